// Three members of one space in one process over TCP on 127.0.0.1: the
// space's components wired through SpaceHost to the real membership layer,
// entry store and request processing.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/SpaceHarness.h"

using namespace SpaceTest;

namespace {

// Every member's route for a digest, as member names, owner first.
std::vector<std::string> routeOf(HarnessMember& m, uint64_t digest) {
    std::vector<std::string> names;
    m.onActor([&] {
        for (const RequestHost::Candidate& c : m.host->getSeeders(digest)) {
            Node* node = m.host->findNode(c.member);
            names.push_back(node ? node->getMemberDescriptor()->getMemberName().str() : "?");
        }
    });
    return names;
}

class SpaceClusterTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::string& e : harness.actorErrors()) ADD_FAILURE() << "actor: " << e;
    }
    SpaceHarness harness;
};

TEST_F(SpaceClusterTest, ThreeSeedersAgreeOnTheViewAndOnEveryRoute) {
    ASSERT_EQ("", harness.start(3));
    // One accepted view number and one route per digest everywhere: owner
    // and one replica, two distinct members, every member owning some keys.
    std::set<uint32_t> viewNums;
    for (int i = 0; i < 3; ++i)
        viewNums.insert(harness.member(i).read<uint32_t>([&] { return harness.member(i).host->getAcceptedViewNum(); }));
    EXPECT_EQ(1u, viewNums.size());
    std::map<std::string, int> owners;
    for (uint64_t i = 1; i <= 60; ++i) {
        const uint64_t digest = i * 0x9E3779B97F4A7C15ull;
        std::vector<std::string> route = routeOf(harness.member(0), digest);
        ASSERT_EQ(2u, route.size()) << digest;
        EXPECT_NE(route[0], route[1]) << digest;
        EXPECT_EQ(route, routeOf(harness.member(1), digest)) << digest;
        EXPECT_EQ(route, routeOf(harness.member(2), digest)) << digest;
        ++owners[route[0]];
    }
    EXPECT_EQ(3u, owners.size());
}

}  // namespace
