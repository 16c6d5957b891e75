#include "common/space/main/SpaceComponents.h"

#include "common/space/main/SpaceStateManager.h"

SpaceComponents::~SpaceComponents() = default;
