#pragma once

#include <cstdint>

#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// An unlock the entry store posts to its own actor (an expired lock, or a
// lock whose holder left), with the lives of the request that carries it.
class StoreUnlock : public Core::Object {
public:
    Core::Ref<Core::ResourceId> requestId;
    Core::Ref<Core::Tuple> key;
    uint64_t digest = 0;
    Core::Ref<Core::ResourceId> lockId;
    bool noEntry = false;      // no entry in the answer
    bool unlockAll = false;
    bool expiredOnly = false;  // applies only to a lock marked expired
    int32_t protocolLife = 0;
    int32_t spaceLife = 0;
    bool isRetry = true;
    bool isLocalClient = true;
};
