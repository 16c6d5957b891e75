#pragma once

#include "common/space/system/SystemSpace.h"

// "$remote_client": the remote clients proxied by members.
class RemoteClientSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"client_id"}; }
};
