#pragma once

#include <cstdint>

#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"

// The clean request the entry store has its actor process at once when the
// persister acknowledged a buffered write: it removes the key's update.
class StoreClean : public Core::Object {
public:
    enum Kind : int32_t { TAKE = 1, PUT = 2 };

    Core::Ref<Core::ResourceId> requestId;
    Core::Ref<Core::Tuple> key;
    uint64_t digest = 0;
    Core::Ref<Core::ResourceId> entryId;
    int32_t kind = PUT;
    bool isRetry = true;
    int32_t protocolLife = 0;
    int32_t spaceLife = 0;
};
