#pragma once

#include <cstdint>

#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// A take the entry store posts to its own actor to expire or evict an entry;
// it runs both phases like any other take.
class StoreTake : public Core::Object {
public:
    Core::Ref<Core::ResourceId> requestId;
    Core::Ref<Core::Tuple> key;
    Core::Ref<Core::ResourceId> entryId;
    int64_t lockTtl = -1;
    bool doExpire = false;
    bool doEvict = false;
    bool forLoading = false;  // set for evictions
    bool doForget = true;
    bool isLockWait = true;
    bool forReady = true;
    int32_t protocolLife = 0;
    int32_t spaceLife = 0;
    int32_t lockWaitLife = -1;
    bool isRetry = true;
    bool isLocalClient = true;
};
