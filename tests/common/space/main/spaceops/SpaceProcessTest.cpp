#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/TestMembers.h"

namespace {

using TestProcess::TestMembers;

// Three member processes seeding one space through space objects; each
// command is one line to a member and its reply one line back.
class SpaceProcessTest : public ::testing::Test {
protected:
    // Starts a, b and c (a finds itself, the others find a) and waits until
    // each sees three seeders.
    void startThree(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--space-object"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(0, members.startMember("a", "self", args)) << members.log(0);
        ASSERT_TRUE(members.waitFor(0, "seeded")) << members.log(0);
        const std::string first = members.address(0);
        for (const char* name : {"b", "c"}) {
            const int i = members.startMember(name, first, args);
            ASSERT_GE(i, 0);
        }
        for (int i = 1; i < 3; ++i) ASSERT_TRUE(members.waitFor(i, "seeded")) << members.log(i);
        for (int i = 0; i < 3; ++i) EXPECT_EQ("seeders 3", ask(i, "seeders 3")) << members.log(i);
    }

    // The reply to one command.
    std::string ask(int i, const std::string& command) {
        std::string op = command.substr(0, command.find(' '));
        std::string line;
        if (!members.send(i, command)) return "not sent";
        if (!members.waitLine(i, [&](const std::string& l) { return l.compare(0, op.size() + 1, op + " ") == 0 || l.compare(0, 14, "seeders_short ") == 0; }, &line))
            return "no reply";
        return line;
    }

    TestMembers members;
};

TEST_F(SpaceProcessTest, ATuplePutOnOneIsReadLockedUpdatedComparedAndTakenOnTheOthers) {
    startThree();
    EXPECT_EQ("put 1 ok old=none", ask(0, "put 1 10"));
    EXPECT_EQ("get 1 ok 10", ask(1, "get 1"));
    EXPECT_EQ("get 1 ok 10", ask(2, "get 1"));

    EXPECT_EQ("lock 1 ok 10", ask(1, "lock 1 0"));
    EXPECT_EQ("lock 1 error entry_lock_timeout", ask(2, "lock 1 150"));
    EXPECT_EQ("lock 1 error entry_locked", ask(0, "lock 1 0"));
    EXPECT_EQ("unlock 1 ok", ask(1, "unlock 1"));

    EXPECT_EQ("update 1 ok old=10", ask(2, "update 1 v * 2"));
    EXPECT_EQ("get 1 ok 20", ask(0, "get 1"));
    EXPECT_EQ("cap 1 error tuple_mismatch stored=20", ask(1, "cap 1 10 30"));
    EXPECT_EQ("cap 1 ok", ask(1, "cap 1 20 30"));
    EXPECT_EQ("cap 2 ok", ask(2, "cap 2 none 5"));
    EXPECT_EQ("cat 1 error tuple_mismatch stored=30", ask(2, "cat 1 20"));
    EXPECT_EQ("cat 1 ok", ask(2, "cat 1 30"));
    EXPECT_EQ("take 2 ok 5", ask(0, "take 2"));
    EXPECT_EQ("get 1 error entry_not_found", ask(0, "get 1"));
    EXPECT_EQ("get 2 error entry_not_found", ask(1, "get 2"));
}

// A seeder killed while puts run: every put that was acknowledged is read
// back from a survivor, and every put in flight is answered.
TEST_F(SpaceProcessTest, EveryAcknowledgedPutSurvivesASeederKilledMidway) {
    startThree({"member.timeout=2000"});
    const int count = 300;
    for (int k = 1; k <= count; ++k) ASSERT_TRUE(members.send(0, "put " + std::to_string(k) + " " + std::to_string(k)));
    std::set<int> acknowledged;
    std::string line;
    int answered = 0;
    for (; answered < count; ++answered) {
        if (answered == count / 4) members.kill(2);
        ASSERT_TRUE(members.waitFor(0, "put ", &line)) << "put " << answered + 1 << " never answered\n" << members.log(0);
        const int k = std::atoi(line.substr(4).c_str());
        if (line.find(" ok ") != std::string::npos) acknowledged.insert(k);
    }
    EXPECT_GE(acknowledged.size(), static_cast<size_t>(count / 4));
    for (int k : acknowledged) {
        const std::string want = "get " + std::to_string(k) + " ok " + std::to_string(k);
        ASSERT_EQ(want, ask(1, "get " + std::to_string(k))) << members.log(1);
    }
}

}  // namespace
