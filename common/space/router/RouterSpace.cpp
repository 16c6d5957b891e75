#include "common/space/router/RouterSpace.h"

RouterSpace::~RouterSpace() = default;
