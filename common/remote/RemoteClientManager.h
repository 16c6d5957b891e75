#pragma once

#include "core/lang/Object.h"

// The remote clients that this member serves as a proxy. Clients are not
// served yet, so the record stays empty.
class RemoteClientManager : public Core::Object {
public:
    RemoteClientManager() = default;
    ~RemoteClientManager() override = default;
};
