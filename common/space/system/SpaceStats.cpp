#include "common/space/system/SpaceStats.h"

SpaceStats::~SpaceStats() = default;
