#pragma once

#include "common/space/system/SystemSpace.h"

// "$sys_stats": the members' system statistics; holds nothing yet.
class SystemStatsSpace : public SystemSpace {
public:
    Settings getSettings() const override;
};
