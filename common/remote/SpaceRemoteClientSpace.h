#pragma once

#include "common/space/system/SystemSpace.h"

// "$space_remote_client": which remote client uses which space.
class SpaceRemoteClientSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"space_name", "client_id"}; }
};
