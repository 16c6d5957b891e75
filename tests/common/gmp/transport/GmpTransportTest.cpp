#include "common/gmp/transport/GmpTransport.h"

#include <gtest/gtest.h>

namespace {

// The chain's role follows the local member's; a demoted manager drops its
// outstanding updates and becomes a member chain.
TEST(GmpTransportTest, RoleFollowsTheLocalMember) {
    using R = MemberDescriptor;
    const struct {
        R::Role from;
        R::Role to;
        R::Role expected;
        bool outboxEmptied;
    } cases[] = {
        {R::no_role, R::manager, R::manager, false},
        {R::no_role, R::member, R::member, false},
        {R::member, R::manager, R::manager, false},
        {R::member, R::no_role, R::no_role, false},
        {R::manager, R::member, R::member, true},
        {R::manager, R::no_role, R::no_role, false},
        {R::dropped, R::manager, R::dropped, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(R::getRoleAsString(c.from)) + " -> " + R::getRoleAsString(c.to));
        Core::Ref<GmpTransport> chain(new GmpTransport());
        chain->init("ms.$gmp", nullptr, nullptr);
        // Walk into the starting role (dropped is only reachable from no role).
        if (c.from == R::manager || c.from == R::member || c.from == R::dropped)
            chain->setRole(c.from);
        ASSERT_EQ(c.from, chain->getRole());
        chain->sendMsg(Core::Value("update"));
        EXPECT_FALSE(chain->setRole(c.to));
        EXPECT_EQ(c.expected, chain->getRole());
        EXPECT_EQ(c.outboxEmptied ? 0u : 1u, chain->getOutboxSize());
    }
}

}  // namespace
