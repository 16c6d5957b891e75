#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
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
        ASSERT_TRUE(members.waitSeeded(0)) << members.log(0);
        const std::string first = members.address(0);
        for (const char* name : {"b", "c"}) {
            const int i = members.startMember(name, first, args);
            ASSERT_GE(i, 0);
        }
        for (int i = 1; i < 3; ++i) ASSERT_TRUE(members.waitSeeded(i)) << members.log(i);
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

    // Asks each of the given members "view N" until all answer the same
    // synched view (a view change may still be passing between them), at
    // most ten rounds; that common line, or what the last round saw.
    std::string commonView(const std::vector<int>& which, int seeders, std::string* seen = nullptr) {
        std::string all;
        for (int round = 0; round < 10; ++round) {
            std::set<std::string> lines;
            all.clear();
            for (int i : which) {
                const std::string line = ask(i, "view " + std::to_string(seeders));
                lines.insert(line);
                all += "\n  " + std::to_string(i) + ": " + line;
            }
            if (lines.size() == 1 && lines.begin()->compare(0, 6, "view v") == 0) return *lines.begin();
        }
        if (seen) *seen = all;
        return std::string();
    }

    TestMembers members;
};

TEST_F(SpaceProcessTest, ATuplePutOnOneIsReadLockedUpdatedComparedAndTakenOnTheOthers) {
    ASSERT_NO_FATAL_FAILURE(startThree());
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
    ASSERT_NO_FATAL_FAILURE(startThree({"member.timeout=2000"}));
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

// Field of a view line ("view v3/3 manager=a ..."): the text after key.
std::string field(const std::string& line, const std::string& key) {
    const size_t at = line.find(key);
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size();
    return line.substr(from, line.find(' ', from) - from);
}

// The accepted view number of a view line.
std::string acceptedView(const std::string& line) {
    const std::string both = field(line, "view v");
    return both.substr(0, both.find('/'));
}

// A survivor's drop line: the drop of one seeder judged at the view that
// followed it, and the verdict.
void expectDrop(const std::string& drops, const std::string& view, const std::string& seeder, bool lost) {
    EXPECT_EQ(acceptedView(view), field(drops, "drops v")) << drops;
    EXPECT_EQ(seeder, field(drops, "seeders=")) << drops;
    // A member name without a dot is its own host.
    EXPECT_EQ(seeder, field(drops, "hosts=")) << drops;
    // Not host-aware, and a seeder is left.
    EXPECT_EQ("false", field(drops, "all_hosts=")) << drops;
    EXPECT_EQ("false", field(drops, "all_seeders=")) << drops;
    EXPECT_EQ(lost ? "true" : "false", field(drops, "all_copies=")) << drops;
    EXPECT_EQ(lost ? "possible" : "none", field(drops, "loss=")) << drops;
}

// Two seeders, then a third joining as seeder: once the join is synched all
// three place digests 0..9999 alike under the same views and managers; a
// seeder killed then leaves the two survivors agreeing on the next view.
TEST_F(SpaceProcessTest, SeedersAgreeOnViewsManagersAndCopiesThroughAJoinAndAKill) {
    const std::vector<std::string> args{"--space-object", "member.timeout=2000"};
    ASSERT_EQ(0, members.startMember("a", "self", args)) << members.log(0);
    ASSERT_TRUE(members.waitSeeded(0)) << members.log(0);
    ASSERT_EQ(1, members.startMember("b", members.address(0), args));
    ASSERT_TRUE(members.waitSeeded(1)) << members.log(1);
    std::string seen;
    const std::string two = commonView({0, 1}, 2, &seen);
    ASSERT_FALSE(two.empty()) << seen;
    EXPECT_EQ("a,b", field(two, "seeders="));

    ASSERT_EQ(2, members.startMember("c", members.address(0), args));
    ASSERT_TRUE(members.waitSeeded(2)) << members.log(2);
    const std::string three = commonView({0, 1, 2}, 3, &seen);
    ASSERT_FALSE(three.empty()) << seen;
    EXPECT_EQ("a,b,c", field(three, "seeders="));
    EXPECT_NE(field(two, "copies="), field(three, "copies="));
    EXPECT_FALSE(field(three, "manager=").empty());
    EXPECT_NE("-", field(three, "seeder_manager="));
    const int before = std::atoi(field(three, "view v").c_str());
    EXPECT_GT(before, std::atoi(field(two, "view v").c_str()));
    // Joins judge no drop.
    for (int i = 0; i < 3; ++i) EXPECT_EQ("drops none", ask(i, "drops"));

    members.kill(1);
    const std::string next = commonView({0, 2}, 2, &seen);
    ASSERT_FALSE(next.empty()) << seen << "\n" << members.log(0);
    EXPECT_EQ("a,c", field(next, "seeders="));
    EXPECT_GT(std::atoi(field(next, "view v").c_str()), before);
    EXPECT_NE("b", field(next, "manager="));
    EXPECT_NE("b", field(next, "seeder_manager="));
    // Both survivors recorded b's drop at the next view and judged it alike:
    // with one replica, one seeder gone loses no entry.
    const std::string drops = ask(0, "drops");
    EXPECT_EQ(drops, ask(2, "drops"));
    expectDrop(drops, next, "b", false);
}

// Without replicas every entry has one copy: a seeder killed takes the
// copies it held, and every survivor judges the drop a possible loss.
TEST_F(SpaceProcessTest, WithoutReplicasASeederKilledIsJudgedALossOnEverySurvivor) {
    ASSERT_NO_FATAL_FAILURE(startThree({"--replication", "0", "member.timeout=2000"}));
    std::string seen;
    ASSERT_FALSE(commonView({0, 1, 2}, 3, &seen).empty()) << seen;
    members.kill(2);
    const std::string next = commonView({0, 1}, 2, &seen);
    ASSERT_FALSE(next.empty()) << seen << "\n" << members.log(0);
    EXPECT_EQ("a,b", field(next, "seeders="));
    const std::string drops = ask(0, "drops");
    EXPECT_EQ(drops, ask(1, "drops"));
    expectDrop(drops, next, "c", true);
}

// The names of the members by the "id" line each printed once seeded.
std::map<std::string, std::string> memberNames(TestMembers& members) {
    std::map<std::string, std::string> names;
    for (int i = 0; i < static_cast<int>(members.size()); ++i)
        for (const std::string& l : members.lines(i))
            if (l.compare(0, 3, "id ") == 0) names[l.substr(3)] = std::string(1, static_cast<char>('a' + i));
    return names;
}

// "ID=x;ID=y" of a reply after its "ok ", with every id replaced by its
// member's name: "a=x;b=y" in name order. Empty when the reply failed.
std::string byName(const std::string& reply, const std::map<std::string, std::string>& names) {
    const size_t ok = reply.find(" ok");
    if (ok == std::string::npos) return std::string();
    std::map<std::string, std::string> parts;
    std::istringstream in(ok + 4 <= reply.size() ? reply.substr(ok + 4) : std::string());
    std::string part;
    while (std::getline(in, part, ';')) {
        const size_t eq = part.find('=');
        const auto name = names.find(part.substr(0, eq));
        parts[name == names.end() ? "?" + part.substr(0, eq) : name->second] = part.substr(eq + 1);
    }
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : ";") + p.first + "=" + p.second;
    return text;
}

size_t countOf(const std::string& keys) { return keys.empty() ? 0 : std::count(keys.begin(), keys.end(), ',') + 1; }

// Each member listens to the copies it owns; puts made on every member are
// heard once, by their owner alone, and the owners' rows are what a query,
// an update and a clear over the whole space reach, counted per member.
TEST_F(SpaceProcessTest, WholeSpaceRequestsAndSeededListenersReachEveryMemberOnce) {
    ASSERT_NO_FATAL_FAILURE(startThree());
    const std::map<std::string, std::string> names = memberNames(members);
    ASSERT_EQ(3u, names.size());
    for (int i = 0; i < 3; ++i) ASSERT_EQ("listen_seeded 0 ok", ask(i, "listen_seeded"));
    const int count = 30;
    for (int k = 1; k <= count; ++k)
        ASSERT_EQ("put " + std::to_string(k) + " ok old=none", ask(k % 3, "put " + std::to_string(k) + " " + std::to_string(k)));

    // What each owner heard is what a query from any member returns for it.
    std::map<std::string, std::string> heard;
    std::set<std::string> all;
    size_t total = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string reply = ask(i, "heard");
        ASSERT_EQ(0u, reply.find("heard 0 ok")) << reply;
        const std::string keys = reply.size() > 11 ? reply.substr(11) : std::string();
        heard[std::string(1, static_cast<char>('a' + i))] = keys;
        std::istringstream in(keys);
        std::string k;
        while (std::getline(in, k, ',')) all.insert(k), ++total;
    }
    EXPECT_EQ(static_cast<size_t>(count), all.size());
    EXPECT_EQ(static_cast<size_t>(count), total) << "a put heard twice";
    const std::string owners = "a=" + heard["a"] + ";b=" + heard["b"] + ";c=" + heard["c"];
    for (const std::string& key : {heard["a"], heard["b"], heard["c"]}) EXPECT_FALSE(key.empty()) << owners;
    EXPECT_EQ(owners, byName(ask(0, "query v > 0"), names));
    EXPECT_EQ(owners, byName(ask(2, "query v > 0"), names));

    std::string counts;
    for (const char* name : {"a", "b", "c"})
        counts += std::string(counts.empty() ? "" : ";") + name + "=" + std::to_string(countOf(heard[name]));
    EXPECT_EQ(counts, byName(ask(1, "update_all set v = v + 100 where v > 0"), names));
    EXPECT_EQ("get 7 ok 107", ask(0, "get 7"));
    EXPECT_EQ(counts, byName(ask(2, "clear_all v > 100"), names));
    EXPECT_EQ("a=;b=;c=", byName(ask(0, "query v > 0"), names));

    // One seeder refusing its part fails the whole query, wherever it runs.
    ASSERT_EQ("refuse_queries 0 ok", ask(1, "refuse_queries"));
    EXPECT_EQ("query 0 error capacity_exceeded", ask(0, "query v > 0"));
    EXPECT_EQ("query 0 error capacity_exceeded", ask(2, "query v > 0"));
}

// A member invocation over all three, one of them killed while it runs
// the call: three results in list order, the lost member's failed.
TEST_F(SpaceProcessTest, InvokingEveryMemberGivesOneResultEachWhenOneDiesMidCall) {
    ASSERT_NO_FATAL_FAILURE(startThree({"member.timeout=2000"}));
    const std::map<std::string, std::string> names = memberNames(members);
    ASSERT_EQ(3u, names.size());
    std::string ids[3];
    for (const auto& n : names) ids[n.second[0] - 'a'] = n.first;
    const std::string list = ids[0] + ";" + ids[1] + ";" + ids[2];

    std::string reply = ask(0, "invoke_members nobody " + list);
    EXPECT_EQ("invoke_members 0 ok " + ids[0] + ":ok:a;" + ids[1] + ":ok:b;" + ids[2] + ":ok:c", reply);

    ASSERT_TRUE(members.send(0, "invoke_members c " + list));
    ASSERT_TRUE(members.waitFor(2, "invoked")) << members.log(2);
    members.kill(2);
    ASSERT_TRUE(members.waitFor(0, "invoke_members ", &reply)) << members.log(0);
    // Failed once the member is dropped, not at the call's time-out.
    EXPECT_EQ("invoke_members 0 ok " + ids[0] + ":ok:a;" + ids[1] + ":ok:b;" + ids[2] + ":error:peer_not_found",
              reply);
}

// The rows of a query reply "query 0 ok ID=k,k;ID=k".
size_t rowsOf(const std::string& reply) {
    size_t rows = 0;
    std::istringstream in(reply.substr(std::string("query 0 ok ").size()));
    std::string part;
    while (std::getline(in, part, ';')) rows += countOf(part.substr(part.find('=') + 1));
    return rows;
}

// A seeder that quits stops its space object and leaves the metaspace
// without leaving the space first: the survivors still take it out of the
// space, and a query from either of them answers, with every row, rather
// than waiting on the member that went.
// The leaver is an ordinary member (c) or the metaspace's manager (a).
class LeavingSeeder : public SpaceProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(LeavingSeeder, ASeederThatLeavesTheMetaspaceLeavesItsSpacesAndQueriesStillAnswer) {
    ASSERT_NO_FATAL_FAILURE(startThree());
    const int leaver = GetParam();
    const int count = 30;
    for (int k = 1; k <= count; ++k)
        ASSERT_EQ("put " + std::to_string(k) + " ok old=none", ask(k % 3, "put " + std::to_string(k) + " " + std::to_string(k)));
    ASSERT_TRUE(members.send(leaver, "quit"));
    ASSERT_TRUE(members.waitFor(leaver, "bye")) << members.log(leaver);
    EXPECT_EQ(0, members.waitExit(leaver));
    for (int i : {0, 1, 2}) {
        if (i == leaver) continue;
        const std::string reply = ask(i, "query v > 0");
        ASSERT_EQ(0u, reply.find("query 0 ok ")) << reply << "\n" << members.log(i);
        EXPECT_EQ(static_cast<size_t>(count), rowsOf(reply)) << reply;
    }
    // Neither the leave nor the drop that follows it reports an error.
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(std::string::npos, members.log(i).find("unhandled_exception")) << members.log(i);
        EXPECT_EQ(std::string::npos, members.log(i).find("not connected to metaspace")) << members.log(i);
    }
}

INSTANTIATE_TEST_SUITE_P(MemberOrManager, LeavingSeeder, ::testing::Values(2, 0));

// A query whose share is held by a seeder that is then killed: once the
// survivors drop the seeder, the query answers (the rows the survivors
// own now) or fails; it never waits on the dead member for good.
TEST_F(SpaceProcessTest, AQueryWaitingOnASeederThatDiesAnswers) {
    ASSERT_NO_FATAL_FAILURE(startThree({"member.timeout=2000"}));
    for (int k = 1; k <= 30; ++k)
        ASSERT_EQ("put " + std::to_string(k) + " ok old=none", ask(k % 3, "put " + std::to_string(k) + " " + std::to_string(k)));
    ASSERT_EQ("hold_queries 0 ok", ask(2, "hold_queries"));
    ASSERT_TRUE(members.send(0, "query v > 0"));
    ASSERT_TRUE(members.waitFor(2, "query_held")) << members.log(2);
    members.kill(2);
    std::string reply;
    ASSERT_TRUE(members.waitFor(0, "query 0 ", &reply)) << members.log(0);
    ASSERT_EQ(0u, reply.find("query 0 ok ")) << reply;
    // Asked again of the survivors, every row is there: each had a copy.
    EXPECT_EQ(30u, rowsOf(reply)) << reply;
}

}  // namespace
