#pragma once

#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// A space request as the entry store keeps it on a key: by its request id.
// The space request messages implement it.
class StoreRequest : public Core::Object {
public:
    virtual Core::ResourceId* getRequestId() const = 0;
    // Received from another member: the store may keep the request itself.
    virtual bool hasConnection() const = 0;
    virtual Core::Ref<StoreRequest> cloneRequest() const = 0;
};
