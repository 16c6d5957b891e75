// Members in processes of their own, over loopback TCP with a TCP discovery
// list: joining, one member list everywhere, names, leaving and the manager
// handing over.

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestMembers.h"

using TestProcess::TestMembers;

namespace {

// a becomes manager of a new cluster; b and c find it through a's address.
// Later joiners sort first, so the list reads c,b,a.
struct Three {
    TestMembers m;
    int a = -1, b = -1, c = -1;

    void start(const std::vector<std::string>& extra = {}) {
        a = m.startMember("a", "self", extra);
        ASSERT_GE(a, 0);
        ASSERT_EQ("a", m.waitJoined(a));
        b = m.startMember("b", m.address(a), extra);
        ASSERT_GE(b, 0);
        ASSERT_EQ("a", m.waitJoined(b));
        c = m.startMember("c", m.address(a), extra);
        ASSERT_GE(c, 0);
        ASSERT_EQ("a", m.waitJoined(c));
        for (int i : {a, b, c}) ASSERT_TRUE(m.waitMembers(i, "c,b,a", "a")) << "member " << i;
    }
};

TEST(MemberProcessTest, ThreeMembersAgreeOnOneListWhoseFirstIsManagerAndOneLeaves) {
    Three t;
    ASSERT_NO_FATAL_FAILURE(t.start());
    for (int i : {t.a, t.b, t.c}) EXPECT_EQ("members c,b,a manager=a", t.m.members(i));

    // A name that is taken is refused at the manager.
    const int d = t.m.startMember("b", t.m.address(t.a));
    ASSERT_GE(d, 0);
    std::string line;
    EXPECT_EQ("", t.m.waitJoined(d, &line));
    EXPECT_NE(std::string::npos, line.find("name_not_available")) << line;
    for (int i : {t.a, t.b, t.c}) EXPECT_EQ("members c,b,a manager=a", t.m.members(i));

    // A member that leaves ends on an empty list; the others drop it.
    ASSERT_TRUE(t.m.send(t.b, "leave"));
    EXPECT_TRUE(t.m.waitFor(t.b, "left"));
    for (int i : {t.a, t.c}) EXPECT_TRUE(t.m.waitMembers(i, "c,a", "a")) << "member " << i;
    EXPECT_EQ("members  manager=", t.m.members(t.b));
}

TEST(MemberProcessTest, LeavingManagerHandsOverAndTheOthersAgree) {
    Three t;
    ASSERT_NO_FATAL_FAILURE(t.start());
    ASSERT_TRUE(t.m.send(t.a, "leave"));
    EXPECT_TRUE(t.m.waitFor(t.a, "left"));
    for (int i : {t.b, t.c}) EXPECT_TRUE(t.m.waitMembers(i, "c,b", "b")) << "member " << i;
    EXPECT_EQ(t.m.members(t.b), t.m.members(t.c));

    // The new manager admits a newcomer.
    const int d = t.m.startMember("d", t.m.address(t.b));
    ASSERT_GE(d, 0);
    EXPECT_EQ("b", t.m.waitJoined(d));
    for (int i : {t.b, t.c, d}) EXPECT_TRUE(t.m.waitMembers(i, "d,c,b", "b")) << "member " << i;

    // A member told to quit stops its front and ends cleanly.
    ASSERT_TRUE(t.m.send(d, "quit"));
    EXPECT_TRUE(t.m.waitFor(d, "bye"));
    EXPECT_EQ(0, t.m.waitExit(d));
}

// A member that dies is suspected by the others and, after the member
// time-out (short here) and the grace period, dropped everywhere.
TEST(MemberProcessTest, KilledMemberIsDroppedByTheOthers) {
    Three t;
    ASSERT_NO_FATAL_FAILURE(t.start({"member.timeout=1000"}));
    t.m.kill(t.c);
    EXPECT_EQ(128 + SIGKILL, t.m.waitExit(t.c));
    for (int i : {t.a, t.b}) EXPECT_TRUE(t.m.waitMembers(i, "b,a", "a")) << "member " << i;
}

}  // namespace
