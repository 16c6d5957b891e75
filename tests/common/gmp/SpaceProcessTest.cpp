// One space across member processes: two seeders and a leech agree on one
// view through the manager's view changes, and the survivors of a lost
// seeder agree on the next one.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestMembers.h"

using TestProcess::TestMembers;

namespace {

// Waits until member i reports exactly this state of space "orders".
bool waitSpace(TestMembers& m, int i, const std::string& state) {
    return m.waitLine(i, [&](const std::string& line) { return line == "space orders " + state; });
}

TEST(SpaceProcessTest, SeedersAndALeechAgreeAndALostSeederGivesANewView) {
    TestMembers m;
    // Lost members are dropped soon after their loss.
    const std::vector<std::string> quick = {"member.timeout=500"};
    const int a = m.startMember("a", "self", quick);
    ASSERT_GE(a, 0);
    ASSERT_EQ("a", m.waitJoined(a));
    const int b = m.startMember("b", m.address(a), quick);
    ASSERT_GE(b, 0);
    ASSERT_EQ("a", m.waitJoined(b));
    const int c = m.startMember("c", m.address(a), quick);
    ASSERT_GE(c, 0);
    ASSERT_EQ("a", m.waitJoined(c));
    for (int i : {a, b, c}) ASSERT_TRUE(m.waitMembers(i, "c,b,a", "a")) << "member " << i;

    // All three join as leeches: no view change.
    for (int i : {a, b, c}) ASSERT_TRUE(m.send(i, "space_join orders"));
    for (int i : {a, b, c})
        ASSERT_TRUE(waitSpace(m, i, "v0 view_synched seeder_state_none a:leech_state,b:leech_state,c:leech_state"))
            << "member " << i;

    // The manager seeds, then b: one view each, everybody answering both phases.
    ASSERT_TRUE(m.send(a, "seed orders"));
    for (int i : {a, b, c})
        ASSERT_TRUE(waitSpace(m, i, "v1 view_synched seeder_state_none a:seeder_state,b:leech_state,c:leech_state"))
            << "member " << i;
    ASSERT_TRUE(m.send(b, "seed orders"));
    const std::string agreed = "v2 view_synched seeder_state_none a:seeder_state,b:seeder_state,c:leech_state";
    for (int i : {a, b, c}) ASSERT_TRUE(waitSpace(m, i, agreed)) << "member " << i;

    // Seeder b is lost: the survivors go through a new view without it.
    m.kill(b);
    for (int i : {a, c})
        EXPECT_TRUE(waitSpace(m, i, "v3 view_synched seeder_state_none a:seeder_state,c:leech_state"))
            << "member " << i;
}

}  // namespace
