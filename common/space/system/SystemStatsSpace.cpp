#include "common/space/system/SystemStatsSpace.h"
#include "common/space/main/SpaceDefaults.h"

SystemSpace::Settings SystemStatsSpace::getSettings() const {
    Settings s;
    s.name = "$sys_stats";
    s.distribution = SpaceDef::ADDRESSED;
    s.virtualNodes = 1;
    return s;
}
