// The system spaces of members in processes of their own, on 127.0.0.1.

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/TestMembers.h"

namespace {

using TestProcess::TestMembers;

// A short member time-out, so a killed member is dropped within a wait.
const char* const MEMBER_TIMEOUT = "member_timeout=1000";

class SystemSpacesProcessTest : public ::testing::Test {
protected:
    // Starts the named members through space objects: the first finds
    // itself, the others find it. Each has joined the metaspace, and so its
    // system spaces, when it reports "seeded".
    void start(const std::vector<std::string>& names, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--space-object", MEMBER_TIMEOUT};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const std::string& name : names) {
            const int i = members.startMember(name, members.size() ? members.address(0) : "self", args);
            ASSERT_GE(i, 0) << name;
            ASSERT_TRUE(members.waitSeeded(i)) << members.log(i);
        }
    }

    // The reply to one command: the next line that starts with the
    // command's word.
    std::string ask(int i, const std::string& command, int timeoutMs = TestProcess::WAIT_MS) {
        const std::string op = command.substr(0, command.find(' '));
        std::string line;
        if (!members.send(i, command)) return "not sent";
        if (!members.waitLine(i, [&](const std::string& l) { return l.compare(0, op.size(), op) == 0; }, &line,
                              timeoutMs))
            return "no reply";
        return line;
    }

    TestMembers members;
};

// Each member keeps its own "$members" from its own membership events: all
// three see the three, and the two survivors of a SIGKILL see two.
TEST_F(SystemSpacesProcessTest, EachMemberHoldsTheSystemSpacesAndListsTheLiveMembers) {
    ASSERT_NO_FATAL_FAILURE(start({"a", "b", "c"}));
    for (int i = 0; i < 3; ++i) {
        // The nineteen, the router companion of "$transaction_logs" and the
        // user space "s"; statistics records for the thirteen system spaces
        // joined after the first six and for the companion.
        EXPECT_EQ("sys_spaces 21 members_object=0 stats=14", ask(i, "sys_spaces")) << members.log(i);
        EXPECT_EQ("sys_members a,b,c", ask(i, "sys_members 3", 100000)) << members.log(i);
    }
    members.kill(2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ("sys_members a,b", ask(i, "sys_members 2", 100000)) << members.log(i);
}

// A member that loses its peers and meets them again as the smaller side
// is reset: its spaces are reset, and the rejoin builds new system spaces
// whose "$members" lists the three again.
TEST_F(SystemSpacesProcessTest, AResetMemberRejoinsWithNewSystemSpaces) {
    ASSERT_NO_FATAL_FAILURE(start({"a", "b", "c"}));
    for (int i = 0; i < 3; ++i) ASSERT_EQ("sys_members a,b,c", ask(i, "sys_members 3", 100000)) << members.log(i);
    ASSERT_EQ(0u, ask(2, "sys_spaces").find("sys_spaces 21 members_object=0 "));

    // Stopped, c answers nothing: a and b drop it.
    members.kill(2, SIGSTOP);
    for (int i = 0; i < 2; ++i) ASSERT_EQ("sys_members a,b", ask(i, "sys_members 2", 100000)) << members.log(i);
    members.kill(2, SIGCONT);

    const std::string rebuilt = ask(2, "sys_rebuilt", 100000);
    EXPECT_EQ(0u, rebuilt.find("sys_rebuilt ")) << rebuilt << "\n" << members.log(2);
    EXPECT_NE(std::string::npos, rebuilt.find("members_object=1")) << rebuilt;
    EXPECT_EQ("sys_members a,b,c", ask(2, "sys_members 3", 100000)) << members.log(2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ("sys_members a,b,c", ask(i, "sys_members 3", 100000)) << members.log(i);
}

// With two seeders required, a put on the only seeder waits; the second
// seeder's join lets it through.
TEST_F(SystemSpacesProcessTest, ASpaceNeedingTwoSeedersTakesAWaitingPutWhenTheSecondJoins) {
    ASSERT_NO_FATAL_FAILURE(start({"a"}, {"--min-seeders", "2"}));
    ASSERT_TRUE(members.send(0, "put 1 10"));
    // No answer while a is the only seeder.
    EXPECT_FALSE(members.waitFor(0, "put 1 ", nullptr, 3000)) << members.log(0);

    ASSERT_NO_FATAL_FAILURE(start({"b"}, {"--min-seeders", "2"}));
    std::string line;
    ASSERT_TRUE(members.waitFor(0, "put 1 ", &line)) << members.log(0);
    EXPECT_EQ("put 1 ok old=none", line);
    EXPECT_EQ("get 1 ok 10", ask(1, "get 1"));
}

}  // namespace
