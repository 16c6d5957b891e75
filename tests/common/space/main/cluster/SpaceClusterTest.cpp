// Three members of one space in one process over TCP on 127.0.0.1: the
// space's components wired through SpaceHost to the real membership layer,
// entry store and request processing.

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// Every key's copies on the members not in skip: copy number -> value, one
// map per key; a copy held twice shows as a missing one.
std::map<int64_t, std::map<uint32_t, int64_t>> copiesOf(SpaceHarness& h, int64_t keys, const std::vector<int>& skip = {}) {
    std::map<int64_t, std::map<uint32_t, int64_t>> out;
    for (int i = 0; i < h.size(); ++i) {
        if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
        for (int64_t k = 0; k < keys; ++k) {
            int64_t value = 0;
            uint32_t copy = 0;
            if (h.stored(i, k, value, copy)) out[k][copy] = value;
        }
    }
    return out;
}

TEST_F(SpaceClusterTest, PutsLandAsOwnerAndReplicaAndSurviveTheLossOfAMember) {
    ASSERT_EQ("", harness.start(3));
    constexpr int64_t PER_MEMBER = 1000;
    // Member i puts keys i*1000 .. i*1000+999, with value key+1; in flight
    // side by side, a hundred at a time.
    for (int i = 0; i < 3; ++i) {
        for (int64_t base = 0; base < PER_MEMBER; base += 100) {
            std::vector<Ref<SpaceRequest>> puts;
            for (int64_t k = base; k < base + 100; ++k) puts.push_back(harness.issuePut(i, i * PER_MEMBER + k, i * PER_MEMBER + k + 1));
            for (size_t n = 0; n < puts.size(); ++n) ASSERT_EQ("", SpaceHarness::outcome(puts[n].get())) << i << " " << base + n;
        }
    }
    auto copies = copiesOf(harness, 3 * PER_MEMBER);
    ASSERT_EQ(static_cast<size_t>(3 * PER_MEMBER), copies.size());
    for (const auto& key : copies)
        ASSERT_EQ((std::map<uint32_t, int64_t>{{0, key.first + 1}, {1, key.first + 1}}), key.second) << key.first;

    // Later values for a tenth of the keys, so the survivors must keep the
    // latest.
    for (int64_t k = 0; k < 3 * PER_MEMBER; k += 10) ASSERT_EQ("", harness.put(static_cast<int>(k % 3), k, -k));

    // Member c loses its transport: the others drop it, take over its keys
    // and copy them until every key has its owner and its replica again.
    harness.closeTransport(2);
    ASSERT_TRUE(harness.waitSeeders("a,b", SpaceHarness::WAIT_MS, {2})) << harness.views();
    copies = copiesOf(harness, 3 * PER_MEMBER, {2});
    ASSERT_EQ(static_cast<size_t>(3 * PER_MEMBER), copies.size());
    for (const auto& key : copies) {
        const int64_t latest = key.first % 10 == 0 ? -key.first : key.first + 1;
        EXPECT_EQ((std::map<uint32_t, int64_t>{{0, latest}, {1, latest}}), key.second)
            << key.first << " " << harness.describeKey(0, key.first) << " " << harness.describeKey(1, key.first);
    }
}

}  // namespace
