#pragma once

#include "common/gmp/metaspace/Member.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/MemberId.h"

// Members by member id, in member-id order.
class MemberMap : public Core::Object, public Core::TMap<Core::MemberId, Core::Ref<Member>> {
public:
    MemberMap() = default;
    ~MemberMap() override { clear(); }
};
