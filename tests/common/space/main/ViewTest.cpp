#include "common/space/main/View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/main/LocalNode.h"
#include "common/space/main/RemoteNode.h"

namespace {

using Core::Ref;
using PS = SpaceMemberDescriptor::PeerState;

// Members are told apart by their port, taken from the name.
Ref<Node> makeNode(const std::string& name, uint32_t weight, PS state) {
    uint16_t port = 1;
    for (char c : name) port = static_cast<uint16_t>(port * 31 + static_cast<unsigned char>(c));
    Ref<MemberDescriptor> md(new MemberDescriptor(name.c_str(), 0x7F000001, port, 100, 0, weight));
    Ref<SpaceMemberDescriptor> smd(new SpaceMemberDescriptor("orders", md.get(), state));
    return Ref<Node>(new RemoteNode(smd.get(), nullptr));
}

std::vector<std::string> names(const Core::Vector& route) {
    std::vector<std::string> out;
    for (const Core::Value& v : route.getContainer())
        out.push_back(static_cast<Node*>(v.getObject())->getMemberDescriptor()->getMemberName().str());
    return out;
}

struct Fixture {
    Ref<View> view{new View("ms.orders", "view")};
    std::vector<Ref<Node>> nodes;

    Fixture(View::Distribution distribution, int32_t copies, bool hostAware = false) {
        view->m_distribution = distribution;
        view->m_replicationCount = copies;
        view->setHostAware(hostAware);
    }
    Node* add(const std::string& name, uint32_t weight, PS state, uint32_t points = 16) {
        nodes.push_back(makeNode(name, weight, state));
        view->addSeeder(nodes.back().get(), points);
        return nodes.back().get();
    }
    std::vector<std::string> route(uint64_t hash, View::SeederScope scope = View::NEW_SCOPE,
                                   bool settled = false) const {
        return names(*view->getSeeders(hash, scope, settled));
    }
};

TEST(ViewTest, RoutesDoNotDependOnInsertionOrder) {
    std::vector<std::pair<std::string, uint32_t>> members;
    for (int i = 0; i < 12; ++i)
        members.push_back({"h" + std::to_string(i % 4) + ".m" + std::to_string(i), 1 + i % 3});
    for (bool hostAware : {false, true}) {
        Fixture a(View::RING_DISTRIBUTION, 3, hostAware);
        Fixture b(View::RING_DISTRIBUTION, 3, hostAware);
        for (size_t i = 0; i < members.size(); ++i)
            a.add(members[i].first, members[i].second, SpaceMemberDescriptor::seeder_state,
                  static_cast<uint32_t>(8));
        std::vector<size_t> order(members.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (size_t i : order)
            b.add(members[i].first, members[i].second, SpaceMemberDescriptor::seeder_state, 8);
        std::mt19937_64 rng(11);
        for (int i = 0; i < 10000; ++i) {
            const uint64_t digest = rng();
            const std::vector<std::string> ra = a.route(digest);
            ASSERT_EQ(ra, b.route(digest)) << digest;
            ASSERT_EQ(3u, ra.size());
            if (!hostAware) continue;
            std::set<std::string> hosts;
            for (const std::string& n : ra) hosts.insert(n.substr(0, n.find('.')));
            ASSERT_EQ(ra.size(), hosts.size()) << "host repeated for " << digest;
        }
    }
}

TEST(ViewTest, TieBetweenTwoPointsGoesToTheUpperPoint) {
    // Two members of one point each whose points are an even distance apart.
    for (int i = 0;; ++i) {
        ASSERT_LT(i, 100);
        Fixture f(View::RING_DISTRIBUTION, 1);
        Node* x = f.add("x" + std::to_string(i), 1, SpaceMemberDescriptor::seeder_state, 1);
        Node* y = f.add("y" + std::to_string(i), 1, SpaceMemberDescriptor::seeder_state, 1);
        uint64_t lo = x->hash(0), hi = y->hash(0);
        Node* upper = y;
        if (lo > hi) {
            std::swap(lo, hi);
            upper = x;
        }
        if ((hi - lo) % 2) continue;
        EXPECT_EQ(upper, f.view->getOwner(lo + (hi - lo) / 2));
        EXPECT_EQ(upper == x ? y : x, f.view->getOwner(lo + (hi - lo) / 2 - 1));
        break;
    }
}

TEST(ViewTest, ScopeTable) {
    const struct {
        PS state;
        bool inNew, inOld, inStable;
    } rows[] = {
        {SpaceMemberDescriptor::no_peer_state, false, false, false},
        {SpaceMemberDescriptor::leech_state, false, false, false},
        {SpaceMemberDescriptor::leech_to_seeder_state, true, false, false},
        {SpaceMemberDescriptor::seeder_state, true, true, true},
        {SpaceMemberDescriptor::seeder_to_leech_state, false, true, false},
        {SpaceMemberDescriptor::seeder_to_drop_state, false, true, false},
        {SpaceMemberDescriptor::remote_client_state, false, false, false},
    };
    for (const auto& r : rows) {
        Fixture f(View::RING_DISTRIBUTION, 2);
        f.add("settled", 1, SpaceMemberDescriptor::seeder_state);
        f.add("probe", 2, r.state);
        auto has = [&](View::SeederScope scope) {
            const std::vector<std::string> route = f.route(42, scope);
            return std::find(route.begin(), route.end(), "probe") != route.end();
        };
        const char* text = SpaceMemberDescriptor::getPeerStateAsString(r.state);
        EXPECT_EQ(r.inNew, has(View::NEW_SCOPE)) << text;
        EXPECT_EQ(r.inOld, has(View::OLD_SCOPE)) << text;
        EXPECT_EQ(r.inStable, has(View::STABLE_SCOPE)) << text;
    }
}

TEST(ViewTest, MemberDroppedWhileJoiningLeavesItsHostFree) {
    for (bool droppedJoining : {true, false}) {
        Fixture f(View::LIST_DISTRIBUTION, 2, true);
        Node* dropped = f.add("h1.a", 3, droppedJoining ? SpaceMemberDescriptor::leech_to_seeder_state
                                                        : SpaceMemberDescriptor::seeder_state);
        f.add("h1.b", 2, SpaceMemberDescriptor::seeder_state);
        f.add("h2.c", 1, SpaceMemberDescriptor::seeder_state);
        Ref<SpaceMemberDescriptor> drop(new SpaceMemberDescriptor(
            "orders", dropped->getMemberDescriptor(), SpaceMemberDescriptor::seeder_to_drop_state));
        dropped->setSpaceMemberDescriptor(drop.get());
        EXPECT_EQ(droppedJoining, dropped->isDroppedJoining());
        const std::vector<std::string> want =
            droppedJoining ? std::vector<std::string>{"h1.a", "h1.b"}
                           : std::vector<std::string>{"h1.a", "h2.c"};
        EXPECT_EQ(want, f.route(5, View::OLD_SCOPE));
        EXPECT_EQ((std::vector<std::string>{"h1.b", "h2.c"}), f.route(5, View::NEW_SCOPE));
    }
}

TEST(ViewTest, ListPlacementGivesEveryKeyOneRoute) {
    Fixture f(View::LIST_DISTRIBUTION, 2);
    f.add("small", 1, SpaceMemberDescriptor::seeder_state);
    f.add("big", 9, SpaceMemberDescriptor::seeder_state);
    f.add("joining", 12, SpaceMemberDescriptor::leech_to_seeder_state);
    f.add("mid", 5, SpaceMemberDescriptor::seeder_state);
    const std::vector<std::string> want{"joining", "big"};
    std::mt19937_64 rng(3);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(want, f.route(rng()));
    EXPECT_EQ((std::vector<std::string>{"big", "mid"}), f.route(0, View::STABLE_SCOPE));
    // Settled copies only: the joining member rides along.
    EXPECT_EQ((std::vector<std::string>{"joining", "big", "mid"}), f.route(0, View::NEW_SCOPE, true));
}

TEST(ViewTest, SyncSeedersJoinTheNewAndOldPlacements) {
    Fixture f(View::LIST_DISTRIBUTION, 1);
    f.add("settled", 1, SpaceMemberDescriptor::seeder_state);
    f.add("leaving", 2, SpaceMemberDescriptor::seeder_to_leech_state);
    f.add("joining", 3, SpaceMemberDescriptor::leech_to_seeder_state);
    EXPECT_EQ((std::vector<std::string>{"joining", "settled", "leaving"}),
              names(*f.view->getSyncSeeders(9)));
    f.view->completeSeederChange();
    EXPECT_EQ(2u, f.view->getSeederMap().size());
    EXPECT_EQ((std::vector<std::string>{"joining"}), f.route(9));
}

TEST(ViewTest, InstanceNumbersOwnersAndEmptyViews) {
    Fixture f(View::RING_DISTRIBUTION, 5);
    Node* owner = nullptr;
    EXPECT_EQ(nullptr, f.view->getOwner(1));
    Ref<Node> stranger = makeNode("stranger", 1, SpaceMemberDescriptor::seeder_state);
    EXPECT_EQ(NO_INSTANCE_NUM, f.view->getInstanceNum(stranger.get(), 1));
    EXPECT_EQ(0u, f.view->getSyncSeeders(1)->size());
    for (int i = 0; i < 3; ++i) f.add("m" + std::to_string(i), 1, SpaceMemberDescriptor::seeder_state);
    // More copies wanted than seeders: each seeder once.
    Ref<Core::Vector> route = f.view->getSeeders(77);
    ASSERT_EQ(3u, route->size());
    owner = f.view->getOwner(77);
    EXPECT_EQ(route->getContainer()[0].getObject(), owner);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(i, f.view->getInstanceNum(static_cast<Node*>(route->getContainer()[i].getObject()), 77));
    EXPECT_EQ(NO_INSTANCE_NUM, f.view->getInstanceNum(stranger.get(), 77));

    // Repeated and unknown members change nothing.
    const uint64_t points = f.view->getCha()->getVirtualNodeCount();
    f.view->addSeeder(f.nodes[0].get(), 16);
    f.view->removeSeeder(stranger.get());
    EXPECT_EQ(points, f.view->getCha()->getVirtualNodeCount());
    EXPECT_EQ(3u, f.view->getSeederMap().size());
    for (auto& n : f.nodes) f.view->removeSeeder(n.get());
    EXPECT_EQ(0u, f.view->getSeeders(77)->size());
    EXPECT_EQ(0u, f.view->getCha()->getVirtualNodeCount());

    // A local view holds the local node alone, whatever the seeders.
    Fixture local(View::LOCAL_DISTRIBUTION, 2);
    EXPECT_EQ(0u, local.view->getSeeders(3)->size());
    local.add("peer", 2, SpaceMemberDescriptor::seeder_state);
    Ref<MemberDescriptor> md(new MemberDescriptor("me", 1, 2, 3, 4, 1));
    Ref<SpaceMemberDescriptor> smd(new SpaceMemberDescriptor("orders", md.get(), SpaceMemberDescriptor::leech_state));
    local.view->m_localNode = Ref<Node>(new LocalNode(smd.get()));
    EXPECT_EQ((std::vector<std::string>{"me"}), local.route(3, View::STABLE_SCOPE));
}

TEST(ViewTest, HostAwareCopiesAndCounts) {
    // All seeders on one host: one member per key.
    Fixture one(View::RING_DISTRIBUTION, 3, true);
    for (int i = 0; i < 4; ++i) one.add("h.m" + std::to_string(i), 1, SpaceMemberDescriptor::seeder_state);
    EXPECT_EQ(1u, one.route(123).size());
    EXPECT_EQ(1u, one.view->getHostCounts().size());
    // The second host's only member outside the scope: the route holds one.
    Fixture two(View::RING_DISTRIBUTION, 2, true);
    two.add("h1.a", 1, SpaceMemberDescriptor::seeder_state);
    two.add("h2.b", 1, SpaceMemberDescriptor::leech_to_seeder_state);
    EXPECT_EQ((std::vector<std::string>{"h1.a"}), two.route(99, View::STABLE_SCOPE));
    two.view->removeSeeder(two.nodes[1].get());
    EXPECT_EQ(1u, two.view->getHostCounts().size());
    // Every seeder copies: the count follows the ring.
    Fixture all(View::RING_DISTRIBUTION, -1);
    for (int i = 0; i < 4; ++i) all.add("m" + std::to_string(i), 1, SpaceMemberDescriptor::seeder_state, 1);
    EXPECT_EQ(4u, all.view->getReplicationCount());
    EXPECT_EQ(4u, all.route(8).size());
    Ref<View> copy = all.view->copy();
    EXPECT_EQ(all.route(8), names(*copy->getSeeders(8)));
    std::ostringstream dump;
    all.view->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    EXPECT_NE(std::string::npos, dump.str().find("\t<replication_count> 4294967295 </replication_count>\n"));
    EXPECT_NE(std::string::npos, dump.str().find("\t\t<member_name> m0 </member_name>\n"));
}

}  // namespace
