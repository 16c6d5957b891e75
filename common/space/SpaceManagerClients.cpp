// The spaces of a remote client.

#include "common/space/SpaceManager.h"
#include "core/lang/CoreErrors.h"
