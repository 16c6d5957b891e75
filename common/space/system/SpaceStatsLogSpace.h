#pragma once

#include "common/space/system/SpaceStatsSpace.h"

// "$space_stats_log": the statistics history, the settings of
// "$space_stats" under its own name with entries that live 15 minutes.
class SpaceStatsLogSpace : public SpaceStatsSpace {
public:
    Settings getSettings() const override;
};
