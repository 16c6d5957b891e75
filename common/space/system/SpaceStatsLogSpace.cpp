#include "common/space/system/SpaceStatsLogSpace.h"

SystemSpace::Settings SpaceStatsLogSpace::getSettings() const {
    Settings s = SpaceStatsSpace::getSettings();
    s.name = "$space_stats_log";
    s.ttl = 900000;
    return s;
}
