#pragma once

// Members as a space group hands them to a node manager: the membership
// actor plays no part in these tests.

#include "common/gmp/metaspace/Member.h"
#include "common/space/main/SpaceMember.h"

namespace TestSpaceMembers {

class PlainMember : public Member {
public:
    explicit PlainMember(MemberDescriptor* md) : Member(nullptr, md) {}
    bool canBeManager() const override { return true; }
    bool isActive() override { return true; }
    bool isActivePrecise() override { return true; }
};

// A peer's member of a space.
class PeerSpaceMember : public SpaceMember {
public:
    using SpaceMember::SpaceMember;
    ~PeerSpaceMember() override = default;
};

}  // namespace TestSpaceMembers
