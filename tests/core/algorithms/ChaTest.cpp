#include "core/algorithms/Cha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/algorithms/Lookup3.h"

using Core::Cha;
using Core::ChaNode;
using Core::Ref;

namespace {

constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();

// A member ordered by name. Without explicit positions it hashes its name
// with the seed, as real members hash their descriptor; with them, virtual
// node i sits at positions[i] so that tests can place nodes exactly.
class TestNode : public ChaNode {
public:
    explicit TestNode(std::string name, std::vector<uint64_t> positions = {}, std::string host = "h")
        : m_name(std::move(name)), m_positions(std::move(positions)), m_host(std::move(host)) {}

    uint64_t hash(uint64_t seed) const override {
        if (!m_positions.empty()) return m_positions[seed % m_positions.size()];
        return Core::hashBytes(m_name.data(), m_name.size(), seed);
    }
    int64_t compare(const Object* other) const override {
        return m_name.compare(static_cast<const TestNode*>(other)->m_name);
    }
    int64_t compareHost(const ChaNode* other) const override {
        return m_host.compare(static_cast<const TestNode*>(other)->m_host);
    }
    Core::StringValue getHostName() const override { return Core::StringValue(m_host); }
    void streamOut(std::ostream& out, Core::Format, int indent) const override {
        Core::writeIndent(out, indent);
        out << "<TestNode> " << m_name << " </TestNode>";
    }

    const std::string& name() const { return m_name; }
    uint32_t positions() const { return static_cast<uint32_t>(m_positions.size()); }

private:
    std::string m_name;
    std::vector<uint64_t> m_positions;
    std::string m_host;
};

Ref<TestNode> node(const std::string& name, std::vector<uint64_t> positions = {}) {
    return Ref<TestNode>(new TestNode(name, std::move(positions)));
}

std::string nameOf(ChaNode* n) { return n ? static_cast<TestNode*>(n)->name() : "null"; }

// The first steps of a walk, as member names.
std::vector<std::string> walk(const Cha& ring, uint64_t hash, int steps) {
    std::vector<std::string> names;
    Cha::iterator it = ring.find(hash);
    for (int i = 0; i < steps; ++i, ++it) names.push_back(nameOf(*it));
    return names;
}

// The first steps of a walk as (member, index) of each virtual node.
std::vector<std::string> walkNodes(const Cha& ring, uint64_t hash, int steps) {
    std::vector<std::string> out;
    Cha::iterator it = ring.find(hash);
    for (int i = 0; i < steps; ++i, ++it) {
        const Core::VirtualNode* v = it.getVirtualNode();
        out.push_back(nameOf(v->getNode()) + "#" + std::to_string(v->getIndex()));
    }
    return out;
}

TEST(ChaTest, CollisionGoesToTheLaterOrderedMemberInAnyOrder) {
    // a and b both want position 200; b is ordered after a.
    for (bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "a first" : "b first");
        Ref<Cha> ring(new Cha());
        Ref<TestNode> a = node("a", {100, 200});
        Ref<TestNode> b = node("b", {200, 300});
        if (aFirst) {
            EXPECT_EQ(2u, ring->insertNode(a.get(), 2));
            EXPECT_EQ(2u, ring->insertNode(b.get(), 2));  // wins 200
        } else {
            EXPECT_EQ(2u, ring->insertNode(b.get(), 2));
            EXPECT_EQ(1u, ring->insertNode(a.get(), 2));  // loses 200
        }
        EXPECT_EQ(3u, ring->getVirtualNodeCount());
        EXPECT_EQ("b", nameOf(ring->findClosestNode(200)));
        EXPECT_EQ(0u, ring->getPositions().find(200)->get()->getIndex());
        EXPECT_EQ(2u, ring->getNodeInfo(a.get())->m_count);  // the lost index still counts

        // The loser does not get the position back.
        EXPECT_EQ(2u, ring->removeNode(b.get()));
        EXPECT_EQ(1u, ring->getVirtualNodeCount());
        EXPECT_EQ(nullptr, ring->getPositions().find(200));
        EXPECT_EQ(1u, ring->removeNode(a.get()));
        EXPECT_EQ(0u, ring->getNodeCount());
        EXPECT_EQ(nullptr, ring->findClosestNode(200));
    }
}

TEST(ChaTest, InsertionOrderDoesNotChangeTheWalk) {
    // Hashed members, plus two that contest positions of the others.
    std::vector<Ref<TestNode>> members = {node("m1"), node("m2"), node("m3")};
    std::vector<uint64_t> stolen;
    for (uint32_t i = 0; i < 5; ++i) stolen.push_back(members[0]->hash(i));
    members.push_back(node("z-thief", stolen));
    members.push_back(node("0-loser", {members[1]->hash(3), members[2]->hash(7)}));

    std::vector<size_t> order(members.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<std::vector<std::string>> expected;
    int permutations = 0;
    do {
        Ref<Cha> ring(new Cha());
        for (size_t i : order) {
            const uint32_t count = members[i]->positions() ? members[i]->positions() : 40;
            ring->insertNode(members[i].get(), count);
        }
        std::vector<std::vector<std::string>> walks;
        for (uint64_t k = 0; k < 64; ++k) walks.push_back(walkNodes(*ring, Core::hashBytes(&k, sizeof k), 12));
        for (uint32_t i = 0; i < 5; ++i) walks.push_back(walkNodes(*ring, stolen[i], 3));
        if (expected.empty())
            expected = walks;
        else
            ASSERT_EQ(expected, walks) << "permutation " << permutations;
        ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(120, permutations);
    // The thief holds the contested positions, whichever came first.
    EXPECT_EQ("z-thief#0", expected[64][0]);
}

TEST(ChaTest, InsertRemoveEdges) {
    Ref<Cha> ring(new Cha());
    Ref<TestNode> a = node("a");
    EXPECT_EQ(0u, ring->insertNode(a.get(), 0));
    EXPECT_EQ(0u, ring->getNodeCount());

    // A second batch continues at the next indexes.
    EXPECT_EQ(10u, ring->insertNode(a.get(), 10));
    EXPECT_EQ(10u, ring->insertNode(a.get(), 10));
    EXPECT_EQ(20u, ring->getVirtualNodeCount());
    EXPECT_EQ(20u, ring->getNodeInfo(a.get())->m_count);
    std::vector<uint32_t> indexes;
    for (const auto& p : ring->getPositions()) indexes.push_back(p.m_value->getIndex());
    std::sort(indexes.begin(), indexes.end());
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(i, indexes[i]);

    // A member that is not in the ring: nothing happens.
    Ref<TestNode> stranger = node("stranger");
    EXPECT_EQ(0u, ring->removeNode(stranger.get()));
    EXPECT_EQ(1u, ring->getNodeCount());
    EXPECT_EQ(20u, ring->getVirtualNodeCount());

    // A batch that would wrap the member's count is refused whole, so that
    // removal still reaches every position the member holds.
    EXPECT_EQ(0u, ring->insertNode(a.get(), std::numeric_limits<uint32_t>::max()));
    EXPECT_EQ(20u, ring->getNodeInfo(a.get())->m_count);
    EXPECT_EQ(20u, ring->getVirtualNodeCount());

    EXPECT_EQ(20u, ring->removeNode(a.get()));
    EXPECT_EQ(0u, ring->getVirtualNodeCount());
    EXPECT_EQ(nullptr, ring->getNodeInfo(a.get()));
    EXPECT_EQ(1, a->getRefCount());  // the ring let go of the member
}

// a at 1000 and 3000, b at 2000, c at 5000.
class ChaWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ring->insertNode(a.get(), 2);
        ring->insertNode(b.get(), 1);
        ring->insertNode(c.get(), 1);
    }
    Ref<TestNode> a = node("a", {1000, 3000});
    Ref<TestNode> b = node("b", {2000});
    Ref<TestNode> c = node("c", {5000});
    Ref<Cha> ring{new Cha()};
};

TEST_F(ChaWalkTest, FirstMemberAndWalkOrder) {
    struct Case {
        uint64_t hash;
        std::vector<std::string> walk;
    } cases[] = {
        {2000, {"b", "a", "a", "c"}},  // exact hit first
        {1500, {"b", "a", "a", "c"}},  // half-way: the higher position wins
        {1499, {"a", "b", "a", "c"}},
        {1400, {"a", "b", "a", "c"}},  // sides taken by nearest distance
        {1000, {"a", "b", "a", "c"}},
        {4500, {"c", "a", "b", "a"}},
        {4001, {"c", "a", "b", "a"}},
        {4000, {"c", "a", "b", "a"}},  // half-way between 3000 and 5000
        {3999, {"a", "c", "b", "a"}},
        {MAX, {"a", "b", "a", "c"}},   // above the top: on to 1000 across the wrap
        {0, {"a", "b", "a", "c"}},
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(tc.walk, walk(*ring, tc.hash, 4)) << "hash " << tc.hash;
        EXPECT_EQ(tc.walk[0], nameOf(ring->findClosestNode(tc.hash))) << "hash " << tc.hash;
    }
}

TEST_F(ChaWalkTest, WrapAroundDistances) {
    // Above the highest position: the left cursor is the highest, unwrapped;
    // the right one wraps to the lowest, one less than the modular gap.
    Cha::iterator above = ring->find(6000);
    EXPECT_FALSE(above.isLeftWrapped());
    EXPECT_TRUE(above.isRightWrapped());
    EXPECT_EQ(1000u, above.getLeftDistance());
    EXPECT_EQ(uint64_t(1000) - 6000 - 1, above.getRightDistance());
    EXPECT_EQ("c", nameOf(*above));

    // Below the lowest: the mirror image.
    Cha::iterator below = ring->find(10);
    EXPECT_TRUE(below.isLeftWrapped());
    EXPECT_FALSE(below.isRightWrapped());
    EXPECT_EQ(uint64_t(10) - 5000 - 1, below.getLeftDistance());
    EXPECT_EQ(990u, below.getRightDistance());

    // Just under the top of the ring the wrapped side is the nearer one.
    Cha::iterator top = ring->find(MAX - 500);
    EXPECT_EQ("a", nameOf(*top));
    EXPECT_EQ(1500u, top.getRightDistance());  // the modular gap 1501, less one
    EXPECT_EQ(MAX - 500 - 5000, top.getLeftDistance());
}

TEST(ChaTest, SingleVirtualNodeAndEmptyRing) {
    Ref<Cha> ring(new Cha());
    EXPECT_EQ(nullptr, ring->findClosestNode(42));
    Cha::iterator empty = ring->find(42);
    EXPECT_EQ(nullptr, *empty);
    EXPECT_EQ(nullptr, *empty.next());
    EXPECT_EQ(nullptr, *Cha::iterator(ring.get()));

    Ref<TestNode> only = node("only", {777});
    ring->insertNode(only.get(), 1);
    for (uint64_t hash : {uint64_t(0), uint64_t(777), uint64_t(778), MAX}) {
        EXPECT_EQ(std::vector<std::string>(6, "only"), walk(*ring, hash, 6)) << "hash " << hash;
    }
}

TEST(ChaTest, WalkHoldsTheRing) {
    Ref<TestNode> a = node("a", {5});
    Cha::iterator it(nullptr);
    {
        Ref<Cha> ring(new Cha());
        ring->insertNode(a.get(), 1);
        it = ring->find(9);
    }
    EXPECT_EQ("a", nameOf(*it));
    EXPECT_EQ("a", nameOf(*it.next()));
}

// The owner of each of the first `keys` key hashes.
std::vector<ChaNode*> owners(const Cha& ring, uint64_t keys) {
    std::vector<ChaNode*> result(keys);
    for (uint64_t k = 0; k < keys; ++k) result[k] = ring.findClosestNode(Core::hashBytes(&k, sizeof k, 7));
    return result;
}

TEST(ChaTest, DefaultVirtualNodesSpreadKeysEvenly) {
    constexpr uint64_t KEYS = 1000000;
    for (int members : {3, 5, 10}) {
        SCOPED_TRACE(std::to_string(members) + " members");
        Ref<Cha> ring(new Cha());
        std::vector<Ref<TestNode>> nodes;
        for (int i = 0; i < members; ++i) {
            nodes.push_back(node("member-" + std::to_string(i)));
            EXPECT_EQ(1000u, ring->insertNode(nodes.back().get(), 1000));
        }
        std::vector<ChaNode*> owner = owners(*ring, KEYS);
        ring->calcDistances();
        const double even = double(KEYS) / members;
        for (const Ref<TestNode>& n : nodes) {
            const double count = double(std::count(owner.begin(), owner.end(), n.get()));
            EXPECT_NEAR(even, count, even * 0.06) << n->name();
            // Keys follow the computed shares up to sampling noise.
            const double share = double(ring->getNodeInfo(n.get())->m_distance) / 18446744073709551616.0;
            EXPECT_NEAR(share * KEYS, count, KEYS * 0.002) << n->name();
        }
    }
}

TEST(ChaTest, MembershipChangesMoveOnlyTheirOwnKeys) {
    constexpr uint64_t KEYS = 200000;
    Ref<Cha> ring(new Cha());
    std::vector<Ref<TestNode>> nodes;
    for (int i = 0; i < 5; ++i) {
        nodes.push_back(node("member-" + std::to_string(i)));
        ring->insertNode(nodes.back().get(), 1000);
    }
    const std::vector<ChaNode*> before = owners(*ring, KEYS);

    // A newcomer takes keys from everyone and nothing else moves.
    Ref<TestNode> newcomer = node("newcomer");
    ring->insertNode(newcomer.get(), 1000);
    const std::vector<ChaNode*> grown = owners(*ring, KEYS);
    uint64_t taken = 0;
    for (uint64_t k = 0; k < KEYS; ++k) {
        if (grown[k] == newcomer.get())
            ++taken;
        else if (grown[k] != before[k])
            FAIL() << "key " << k << " moved between old members";
    }
    EXPECT_NEAR(KEYS / 6.0, double(taken), KEYS / 6.0 * 0.1);

    // Its removal hands every key back.
    EXPECT_EQ(1000u, ring->removeNode(newcomer.get()));
    EXPECT_TRUE(owners(*ring, KEYS) == before);

    // An old member leaves: only its keys move, to all the others.
    ChaNode* leaving = nodes[2].get();
    ring->removeNode(leaving);
    const std::vector<ChaNode*> shrunk = owners(*ring, KEYS);
    std::vector<uint64_t> received(5);
    for (uint64_t k = 0; k < KEYS; ++k) {
        if (before[k] != leaving) {
            if (shrunk[k] != before[k]) FAIL() << "key " << k << " of a staying member moved";
        } else {
            ASSERT_NE(leaving, shrunk[k]);
            ++received[std::find_if(nodes.begin(), nodes.end(),
                                    [&](const Ref<TestNode>& n) { return n.get() == shrunk[k]; }) -
                       nodes.begin()];
        }
    }
    for (int i : {0, 1, 3, 4}) EXPECT_GT(received[i], 0u) << i;
}

TEST(ChaTest, CopyIsIndependent) {
    Ref<Cha> ring(new Cha());
    Ref<TestNode> a = node("a"), b = node("b");
    ring->insertNode(a.get(), 20);
    ring->insertNode(b.get(), 20);
    Ref<Cha> copy = ring->copy();
    EXPECT_EQ(walkNodes(*ring, 12345, 10), walkNodes(*copy, 12345, 10));

    copy->removeNode(a.get());
    copy->insertNode(b.get(), 5);
    EXPECT_EQ(40u, ring->getVirtualNodeCount());
    EXPECT_EQ(20u, ring->getNodeInfo(b.get())->m_count);
    EXPECT_EQ(25u, copy->getNodeInfo(b.get())->m_count);
    EXPECT_EQ(std::vector<std::string>(5, "b"), walk(*copy, 12345, 5));
}

// A hash at a position is served by the position's member, whatever came
// and went before: a lookup must see every change of the ring, and a copy
// changed apart must not see the original's, nor the original the copy's.
TEST(ChaTest, LookupsFollowEveryChangeOfTheRing) {
    Ref<TestNode> a = node("a"), b = node("b"), c = node("c"), d = node("d");
    auto servesItsOwn = [](const Cha& ring, const Ref<TestNode>& member, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            if (nameOf(ring.findClosestNode(member->hash(i))) != member->name()) return false;
        return true;
    };
    auto serves = [](const Cha& ring, const Ref<TestNode>& member) {
        for (uint64_t h = 0; h < 4000; ++h)
            if (ring.findClosestNode(h * 0x9E3779B97F4A7C15ull) == member.get()) return true;
        return false;
    };
    Ref<Cha> ring(new Cha());
    ring->insertNode(a.get(), 50);
    EXPECT_TRUE(servesItsOwn(*ring, a, 50));
    ring->insertNode(b.get(), 50);
    ring->insertNode(c.get(), 50);
    EXPECT_TRUE(servesItsOwn(*ring, b, 50));
    EXPECT_TRUE(servesItsOwn(*ring, c, 50));

    ring->removeNode(b.get());
    EXPECT_FALSE(serves(*ring, b));
    EXPECT_TRUE(servesItsOwn(*ring, c, 50));

    Ref<Cha> copy = ring->copy();
    EXPECT_TRUE(servesItsOwn(*copy, c, 50));
    copy->insertNode(d.get(), 50);
    copy->removeNode(a.get());
    EXPECT_TRUE(servesItsOwn(*copy, d, 50));
    EXPECT_FALSE(serves(*copy, a));
    EXPECT_FALSE(serves(*ring, d));
    EXPECT_TRUE(servesItsOwn(*ring, a, 50));

    ring->removeNode(a.get());
    ring->removeNode(c.get());
    EXPECT_EQ(nullptr, ring->findClosestNode(12345));
}

TEST(ChaTest, TextFormSharesAndStats) {
    Ref<Cha> ring(new Cha());
    Ref<TestNode> a = node("a", {100, 300});
    Ref<TestNode> b = node("b", {200});
    ring->insertNode(b.get(), 1);
    ring->insertNode(a.get(), 2);

    // b owns half of each gap to its neighbours: 100. a owns the rest, less
    // one for each wrapped span and the rounding.
    std::ostringstream out;
    ring->streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ(
        "\t<Cha>\n"
        "\t\t<virtual_node_count> 3 </virtual_node_count>\n"
        "\t\t<NodeInfoMap>\n"
        "\t\t\t<NodeInfo>\n"
        "\t\t\t\t<TestNode> a </TestNode>\n"
        "\t\t\t\t<distance> 18446744073709551514 </distance>\n"
        "\t\t\t</NodeInfo>\n"
        "\t\t\t<NodeInfo>\n"
        "\t\t\t\t<TestNode> b </TestNode>\n"
        "\t\t\t\t<distance> 100 </distance>\n"
        "\t\t\t</NodeInfo>\n"
        "\t\t</NodeInfoMap>\n"
        "\t</Cha>",
        out.str());

    Core::Stats stats;
    ring->getStats(stats);
    EXPECT_FALSE(stats.m_first);
    EXPECT_EQ(2u, stats.m_count);
    EXPECT_EQ(0.0, stats.m_min);
    EXPECT_EQ(4294967295.0, stats.m_max);
    EXPECT_EQ(4294967295.0, stats.m_sum);

    // One virtual node owns the whole ring but one, halved.
    Ref<Cha> single(new Cha());
    single->insertNode(b.get(), 1);
    single->calcDistances();
    EXPECT_EQ(MAX / 2, single->getNodeInfo(b.get())->m_distance);
}

}  // namespace
