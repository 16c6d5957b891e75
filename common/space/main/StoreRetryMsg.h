#pragma once

#include "common/space/main/SpaceReqList.h"
#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// A key's pending requests handed to the space actor for replay.
class StoreRetryMsg : public Core::Object {
public:
    Core::Ref<Core::Tuple> key;
    Core::Ref<SpaceReqList> list;
};
