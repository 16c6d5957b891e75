// "$space_members" following the changes of the space groups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/gmp/SpaceMemberEvent.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/system/SpaceMemberSpace.h"
#include "core/collection/MemberIdList.h"
#include "tests/common/space/main/SpaceMemberFixtures.h"

namespace {

using Core::Ref;
typedef SpaceMemberDescriptor SMD;

struct Group {
    Ref<SpaceGroup> group;
    explicit Group(const char* space) : group(new SpaceGroup(space)) {}
    Ref<SpaceMember> member(const char* name, uint16_t port, SMD::PeerState state) {
        Ref<MemberDescriptor> md(new MemberDescriptor(name, 0x7F000001, port, 100, 0, port));
        Ref<Member> m(new TestSpaceMembers::PlainMember(md.get()));
        return Ref<SpaceMember>(new TestSpaceMembers::PeerSpaceMember(nullptr, group.get(), m.get(), state));
    }
};

std::vector<Core::MemberId> membersOf(SpaceMemberSpace& records) {
    Core::MemberIdList ids;
    EXPECT_FALSE(records.getMembers(ids, nullptr));
    std::vector<Core::MemberId> out;
    for (size_t i = 0; i < ids.size(); ++i) out.push_back(ids[i]);
    return out;
}

TEST(SpaceMemberSpaceTest, AddsUpdatesAndRemovesRecordsByEventAndRefusesUnknownKinds) {
    SpaceMemberSpace records;
    Group orders("orders"), trades("trades");
    Ref<SpaceMember> a = orders.member("a", 10, SMD::seeder_state);
    Ref<SpaceMember> b = orders.member("b", 20, SMD::leech_state);
    Ref<SpaceMember> aTrades = trades.member("a", 10, SMD::seeder_state);
    const Core::MemberId idA = a->getMember()->getDescriptor()->getMemberId();
    const Core::MemberId idB = b->getMember()->getDescriptor()->getMemberId();
    auto apply = [&](const char* space, SpaceMemberEvent::Event kind, SpaceMember* m) {
        Ref<SpaceMemberEvent> e(new SpaceMemberEvent(space, kind, m, 1, 1));
        return records.processSpaceMemberEvent(e.get());
    };

    ASSERT_FALSE(apply("orders", SpaceMemberEvent::add_member_event, a.get()));
    ASSERT_FALSE(apply("orders", SpaceMemberEvent::add_member_event, b.get()));
    ASSERT_FALSE(apply("trades", SpaceMemberEvent::add_member_event, aTrades.get()));
    // An update replaces the record; a connection update changes nothing.
    ASSERT_FALSE(apply("orders", SpaceMemberEvent::update_member_event, b.get()));
    ASSERT_FALSE(apply("orders", SpaceMemberEvent::update_connection_event, a.get()));
    EXPECT_EQ((std::vector<Core::MemberId>{idA, idB, idA}), membersOf(records));

    // A removal forgets that member's record of that space only.
    ASSERT_FALSE(apply("orders", SpaceMemberEvent::remove_member_event, a.get()));
    EXPECT_EQ((std::vector<Core::MemberId>{idB, idA}), membersOf(records));
    ASSERT_FALSE(apply("orders", SpaceMemberEvent::remove_member_event, a.get()));

    Ref<Core::Exception> err = apply("orders", SpaceMemberEvent::no_event, b.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::BAD_EVENT, err->getRootCause());
    EXPECT_EQ("bad event=0", err->getLastMsg().str());
    EXPECT_EQ(2u, membersOf(records).size());
}

}  // namespace
