#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ProcessGroup.h"

namespace {

using TestProcess::ProcessGroup;

// Three members of metaspace "ms", each a process of the example member
// program, talking one command and one answer a line.
class GridMemberTest : public ::testing::Test {
protected:
    // Starts a member; discovery "self" makes it the group's first. An
    // autojoining member seeds every space defined in the metaspace.
    int startMember(const std::string& name, const std::string& discovery, bool autojoin = false) {
        std::vector<std::string> args = {"--name", name, "--discovery", discovery, "-member_timeout", "2000"};
        if (autojoin) args.insert(args.end(), {"-autojoin", "true", "-autojoin.role", "seeder"});
        return group.start(XQ_GRID_MEMBER, args);
    }
    // Waits until member i joined the metaspace; the first one's address is
    // kept for the others to discover it.
    bool joined(int i) {
        std::string line;
        if (!group.waitFor(i, "listen ", &line) || !group.waitFor(i, "joined")) return false;
        if (first.empty()) first = line.substr(7);
        return true;
    }

    // The answer to one command: the next line that starts with the
    // command's first two words.
    std::string ask(int i, const std::string& command) {
        const size_t op = command.find(' ');
        const std::string head = command.substr(0, command.find(' ', op + 1) + 1);
        std::string line;
        if (!group.send(i, command)) return "not sent";
        if (!group.waitFor(i, head, &line)) return "no answer";
        return line;
    }

    ProcessGroup group;
    std::string first;
};

TEST_F(GridMemberTest, TradesAreSharedSurviveAKilledSeederAndAreDroppedByTheLastMember) {
    const int a = startMember("a", "self");
    ASSERT_TRUE(a == 0 && joined(a)) << group.log(0);
    const int b = startMember("b", first, true);
    ASSERT_TRUE(b == 1 && joined(b)) << group.log(1);

    // b hears the definition as it is stored; c, started after it, finds it
    // among the records it is given when it joins the metaspace.
    ASSERT_EQ("define trades ok", ask(a, "define trades 1 sync")) << group.log(a);
    ASSERT_EQ("join trades ok", ask(a, "join trades seeder")) << group.log(a);
    const int c = startMember("c", first, true);
    ASSERT_TRUE(c == 2 && joined(c)) << group.log(2);
    for (int i : {b, c}) ASSERT_EQ("joined trades ok", ask(i, "joined trades")) << group.log(i);
    for (int i : {a, b, c}) ASSERT_EQ("seeders trades ok", ask(i, "seeders trades 3")) << group.log(i);

    // Each operation issued on one member and seen from the others.
    struct Step {
        int member;
        const char* command;
        const char* answer;
    };
    const Step steps[] = {
        {a, "put trades 1 10 first", "put trades 1 ok old=none"},
        {b, "get trades 1", "get trades 1 ok {id=1 qty=10 note=first}"},
        {c, "lock trades 1 0", "lock trades 1 ok {id=1 qty=10 note=first}"},
        {b, "lock trades 1 150", "lock trades 1 error entry_lock_timeout"},
        {c, "unlock trades 1", "unlock trades 1 ok"},
        {b, "update trades 1 qty * 3", "update trades 1 ok old={id=1 qty=10 note=first}"},
        {a, "get trades 1", "get trades 1 ok {id=1 qty=30 note=first}"},
        {c, "put trades 2 5", "put trades 2 ok old=none"},
        {a, "take trades 2", "take trades 2 ok {id=2 qty=5}"},
        {b, "get trades 2", "get trades 2 error entry_not_found"},
        {c, "query trades id < 1000", "query trades ok count=1 sample={id=1 qty=30 note=first}"},
    };
    for (const Step& s : steps) EXPECT_EQ(s.answer, ask(s.member, s.command)) << group.log(s.member);

    // c is killed a quarter of the way through a stream of puts: every put
    // is answered, and every acknowledged one is read back and counted.
    const int count = 300;
    for (int k = 0; k < count; ++k)
        ASSERT_TRUE(group.send(a, "put trades " + std::to_string(1000 + k) + " " + std::to_string(k)));
    std::set<int> acknowledged;
    for (int answered = 0; answered < count; ++answered) {
        if (answered == count / 4) group.kill(c);
        std::string line;
        ASSERT_TRUE(group.waitFor(a, "put trades ", &line)) << "put " << answered << " unanswered\n" << group.log(a);
        if (line.find(" ok ") != std::string::npos) acknowledged.insert(std::atoi(line.substr(11).c_str()));
    }
    EXPECT_GE(acknowledged.size(), static_cast<size_t>(count / 4));
    for (int i : {a, b}) ASSERT_EQ("seeders trades ok", ask(i, "seeders trades 2")) << group.log(i);
    for (int k : acknowledged) {
        const std::string want = "get trades " + std::to_string(k) + " ok {id=" + std::to_string(k) +
                                 " qty=" + std::to_string(k - 1000) + "}";
        ASSERT_EQ(want, ask(b, "get trades " + std::to_string(k))) << group.log(b);
    }
    const std::string counted = ask(b, "query trades id >= 1000");
    ASSERT_EQ(0u, counted.find("query trades ok count=")) << counted << group.log(b);
    const size_t stored = std::strtoul(counted.c_str() + 22, nullptr, 10);
    EXPECT_GE(stored, acknowledged.size());
    EXPECT_LE(stored, static_cast<size_t>(count));
    EXPECT_EQ(std::string::npos, counted.find("partial")) << counted;

    // b leaves on SIGTERM; a, the last, leaves, drops and defines again.
    group.kill(b, SIGTERM);
    EXPECT_TRUE(group.waitFor(b, "left")) << group.log(b);
    EXPECT_EQ(0, group.waitExit(b));
    EXPECT_EQ("seeders trades ok", ask(a, "seeders trades 1")) << group.log(a);
    EXPECT_EQ("leave trades ok", ask(a, "leave trades")) << group.log(a);
    EXPECT_EQ("drop trades ok", ask(a, "drop trades")) << group.log(a);
    EXPECT_EQ("define trades ok", ask(a, "define trades 1 sync")) << group.log(a);
    group.kill(a, SIGTERM);
    EXPECT_TRUE(group.waitFor(a, "left")) << group.log(a);
    EXPECT_EQ(0, group.waitExit(a));
    // A leave in order reports no error on the way out.
    for (int i : {a, b}) {
        EXPECT_EQ(std::string::npos, group.log(i).find("unhandled_exception")) << group.log(i);
        EXPECT_EQ(std::string::npos, group.log(i).find("not connected to metaspace")) << group.log(i);
    }
}

}  // namespace
