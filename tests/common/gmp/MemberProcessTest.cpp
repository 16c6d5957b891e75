// Members in processes of their own, over loopback TCP with a TCP discovery
// list: joining, one member list everywhere, names, leaving and the manager
// handing over.

#include <chrono>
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

// A newcomer asks its discovery node for the manager as soon as the
// connection is up and joins on the answer, rather than on the 5-second
// member-connect timer.
TEST(MemberProcessTest, NewcomerAsksForTheManagerOnConnect) {
    TestMembers m;
    const int a = m.startMember("a", "self");
    ASSERT_GE(a, 0);
    ASSERT_EQ("a", m.waitJoined(a));
    const int b = m.startMember("b", m.address(a), {"--log", "4"});
    ASSERT_GE(b, 0);
    ASSERT_EQ("a", m.waitJoined(b));
    const std::string log = m.log(b);
    EXPECT_NE(std::string::npos, log.find("asking manager information to 127.0.0.1:" +
                                          m.address(a).substr(m.address(a).rfind(':') + 1) + " on connect"));
    EXPECT_NE(std::string::npos, log.find("manager info received as a "));
}

// The member time-out the killing tests run with, and the grace period that
// follows it before the lost members are dropped.
constexpr int KILL_MEMBER_TIMEOUT_MS = 1000;
constexpr int DROP_GRACE_MS = 5000;

// Kills member victim and waits until every survivor reports names with
// manager, none of them sooner than the member time-out and the grace.
void killAndWaitDropped(Three& t, int victim, std::initializer_list<int> survivors, const std::string& names,
                        const std::string& manager) {
    const auto killed = std::chrono::steady_clock::now();
    t.m.kill(victim);
    EXPECT_EQ(128 + SIGKILL, t.m.waitExit(victim));
    for (int i : survivors) {
        EXPECT_TRUE(t.m.waitMembers(i, names, manager)) << "member " << i;
        EXPECT_GE(std::chrono::steady_clock::now() - killed,
                  std::chrono::milliseconds(KILL_MEMBER_TIMEOUT_MS + DROP_GRACE_MS))
            << "member " << i << " dropped it before the member time-out and the grace";
    }
}

const std::string KILL_TIMEOUT_SETTING = "member.timeout=" + std::to_string(KILL_MEMBER_TIMEOUT_MS);

// A member that dies is suspected by the others and, after the member
// time-out (short here) and the grace period, dropped everywhere.
TEST(MemberProcessTest, KilledMemberIsDroppedByTheOthers) {
    Three t;
    ASSERT_NO_FATAL_FAILURE(t.start({KILL_TIMEOUT_SETTING}));
    killAndWaitDropped(t, t.c, {t.a, t.b}, "b,a", "a");
}

// A killed manager: each survivor drops it only after the member time-out
// and the grace, the first of them in member order takes over, and its
// cluster update leaves one list everywhere.
TEST(MemberProcessTest, KilledManagerIsReplacedAfterTheMemberTimeOutAndTheGrace) {
    Three t;
    ASSERT_NO_FATAL_FAILURE(t.start({KILL_TIMEOUT_SETTING}));
    killAndWaitDropped(t, t.a, {t.b, t.c}, "c,b", "b");
    EXPECT_EQ(t.m.members(t.b), t.m.members(t.c));
}

// Waits, in bounded rounds, until member i reports names with manager: a
// silent peer costs three heartbeat time-outs before its connection is
// given up, longer than one wait.
bool waitMembersLong(Three& t, int i, const std::string& names, const std::string& manager) {
    for (int round = 0; round < 4; ++round)
        if (t.m.waitMembers(i, names, manager)) return true;
    return false;
}

// A partition by fault injection: member c is stopped (its sockets stay
// open, nothing is answered), so a and b lose it by the heartbeat watch and
// drop it. Resumed, c finds itself alone and becomes manager of a
// one-member side; it meets a again through its discovery list, loses the
// resolution (one member against two, as its log says), resets and rejoins
// a, which both a and b report. (The reset drops c's own listeners, so c
// reports no more lists.)
TEST(MemberProcessTest, SmallerSideOfAPartitionResetsAndRejoins) {
    Three t;
    ASSERT_NO_FATAL_FAILURE(t.start({KILL_TIMEOUT_SETTING}));
    t.m.kill(t.c, SIGSTOP);
    for (int i : {t.a, t.b}) ASSERT_TRUE(waitMembersLong(t, i, "b,a", "a")) << "member " << i;
    t.m.kill(t.c, SIGCONT);
    ASSERT_TRUE(waitMembersLong(t, t.c, "c", "c"));
    for (int i : {t.a, t.b}) EXPECT_TRUE(waitMembersLong(t, i, "c,b,a", "a")) << "member " << i;
    EXPECT_NE(std::string::npos,
              t.m.log(t.c).find("migrating to other metaspace, more member local=1, remote=2, resetting to manager a"));
}

}  // namespace
