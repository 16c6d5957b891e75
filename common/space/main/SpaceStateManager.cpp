#include "common/space/main/SpaceStateManager.h"

SpaceStateManager::~SpaceStateManager() = default;
