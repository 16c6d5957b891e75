#include "common/space/query/filter/Filter.h"

Filter::~Filter() = default;
