#include "common/space/main/SpaceComponents.h"

#include "common/space/SpaceManager.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/router/RouterSpace.h"

SpaceComponents::~SpaceComponents() = default;
