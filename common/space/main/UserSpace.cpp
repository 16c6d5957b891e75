#include "common/space/main/UserSpace.h"

UserSpace::UserSpace() = default;

UserSpace::~UserSpace() = default;
