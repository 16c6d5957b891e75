#include "common/space/main/NodeManager.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/space/main/LocalSpaceMember.h"
#include "common/space/main/SpaceErrors.h"

namespace {

using Core::Ref;
using PS = SpaceMemberDescriptor::PeerState;

// A metaspace member as the space group hands it over; the membership actor
// plays no part in the node manager.
class TestMember : public Member {
public:
    explicit TestMember(MemberDescriptor* md) : Member(nullptr, md) {}
    bool canBeManager() const override { return true; }
    bool isActive() override { return true; }
    bool isActivePrecise() override { return true; }
};

class RemoteSpaceMember : public SpaceMember {
public:
    using SpaceMember::SpaceMember;
    ~RemoteSpaceMember() override = default;
};

class CountingPeerChange : public PeerChangeProcessor {
public:
    Ref<Core::Exception> completeJoin() override {
        ++joins;
        return Ref<Core::Exception>();
    }
    Ref<Core::Exception> completeLeave() override {
        ++leaves;
        if (failLeave) return XQ_ERROR(SpaceErrors::STATE_INVALID, "leave refused");
        return Ref<Core::Exception>();
    }
    int joins = 0;
    int leaves = 0;
    bool failLeave = false;
};

struct Fixture {
    Ref<SpaceGroup> group{new SpaceGroup("orders")};
    Ref<SpaceComponents> components{new SpaceComponents()};
    Ref<CountingPeerChange> peerChange{new CountingPeerChange()};
    Ref<NodeManager> manager{new NodeManager()};
    std::vector<Ref<SpaceMember>> members;

    explicit Fixture(int32_t replication = 1, bool hostAware = false,
                     SpaceDef::DistributionPolicy distribution = SpaceDef::DISTRIBUTED) {
        components->m_spaceName = "orders";
        components->m_moduleName = "ms.orders";
        components->m_spaceDef = Ref<SpaceDef>(new SpaceDef());
        components->m_spaceDef->setReplicationCount(replication);
        components->m_spaceDef->setHostAwareReplication(hostAware);
        components->m_spaceDef->setDistributionPolicy(distribution);
        components->m_spaceDef->setVirtualNodeCount(100);
        components->m_peerChangeProcessor = peerChange;
        manager->initialize(components.get());
    }

    SpaceMember* member(const std::string& name, uint32_t weight, bool local = false) {
        uint16_t port = 1;
        for (char c : name) port = static_cast<uint16_t>(port * 31 + static_cast<unsigned char>(c));
        Ref<MemberDescriptor> md(new MemberDescriptor(name.c_str(), 0x7F000001, port, 9, 0, weight));
        Ref<Member> m(new TestMember(md.get()));
        if (local)
            members.push_back(Ref<SpaceMember>(new LocalSpaceMember(nullptr, group.get(), m.get(), SpaceMemberDescriptor::no_peer_state)));
        else
            members.push_back(Ref<SpaceMember>(new RemoteSpaceMember(nullptr, group.get(), m.get(), SpaceMemberDescriptor::no_peer_state)));
        return members.back().get();
    }
    // Adds the member's node in the given peer state.
    SpaceMember* add(const std::string& name, uint32_t weight, PS state, bool local = false) {
        SpaceMember* m = member(name, weight, local);
        m->getSpaceMemberDescriptor()->setPeerState(state);
        EXPECT_FALSE(manager->addNode(m, m->getSpaceMemberDescriptor()));
        return m;
    }
};

std::string nameOf(const Node* node) {
    return node ? node->getMemberDescriptor()->getMemberName().str() : "-";
}

TEST(NodeManagerTest, SetUpFollowsTheDefinition) {
    const struct {
        int32_t replication;
        bool hostAware;
        SpaceDef::DistributionPolicy distribution;
        int32_t copies;
        bool viewHostAware;
        uint32_t points;
        int32_t placement;
    } rows[] = {
        {-1, true, SpaceDef::DISTRIBUTED, -1, false, 1, View::RING_DISTRIBUTION},
        {2, true, SpaceDef::DISTRIBUTED, 3, true, 100, View::RING_DISTRIBUTION},
        {0, false, SpaceDef::NON_DISTRIBUTED, 1, false, 100, View::LIST_DISTRIBUTION},
        {1, false, SpaceDef::ADDRESSED, 2, false, 100, View::LOCAL_DISTRIBUTION},
    };
    for (const auto& r : rows) {
        Fixture f(r.replication, r.hostAware, r.distribution);
        View* view = f.manager->getView();
        ASSERT_TRUE(view);
        EXPECT_EQ(r.copies, view->m_replicationCount) << r.replication;
        EXPECT_EQ(r.viewHostAware, view->isHostAware()) << r.replication;
        EXPECT_EQ(r.points, f.manager->getVirtualNodeCount()) << r.replication;
        EXPECT_EQ(r.placement, view->m_distribution) << r.replication;
    }
    // The persister space of a shared-nothing space keeps every key local.
    Ref<SpaceComponents> persister(new SpaceComponents());
    persister->m_kind = SpaceComponents::PERSISTER_SPACE;
    persister->m_spaceDef = Ref<SpaceDef>(new SpaceDef());
    persister->m_spaceDef->setDistributionPolicy(SpaceDef::DISTRIBUTED);
    persister->m_servedSpaceDef = Ref<SpaceDef>(new SpaceDef());
    persister->m_servedSpaceDef->setPersistenceType(SpaceDef::SHARED_NOTHING);
    Ref<NodeManager> nm(new NodeManager());
    nm->initialize(persister.get());
    EXPECT_TRUE(nm->isPersisterSpace());
    EXPECT_EQ(View::LOCAL_DISTRIBUTION, nm->getView()->m_distribution);
}

TEST(NodeManagerTest, RoleTable) {
    const struct {
        const char* why;
        std::vector<std::pair<uint32_t, PS>> members;  // named m<weight>
        const char* manager;
        const char* next;
        const char* seederManager;
    } rows[] = {
        {"a leech can be manager, never seeder manager",
         {{9, SpaceMemberDescriptor::leech_state}, {5, SpaceMemberDescriptor::seeder_state},
          {3, SpaceMemberDescriptor::seeder_state}},
         "m9", "m5", "m5"},
        {"dropping members hold no role",
         {{9, SpaceMemberDescriptor::seeder_to_drop_state}, {5, SpaceMemberDescriptor::seeder_to_leech_state},
          {3, SpaceMemberDescriptor::leech_to_seeder_state}},
         "m5", "m3", "m5"},
        {"one qualifying member: no next manager",
         {{9, SpaceMemberDescriptor::seeder_state}, {5, SpaceMemberDescriptor::seeder_to_drop_state}},
         "m9", "-", "m9"},
        {"nobody qualifies",
         {{9, SpaceMemberDescriptor::seeder_to_drop_state}, {5, SpaceMemberDescriptor::no_peer_state}},
         "-", "-", "-"},
    };
    for (const auto& r : rows) {
        Fixture f;
        for (const auto& m : r.members) f.add("m" + std::to_string(m.first), m.first, m.second);
        EXPECT_EQ(r.manager, nameOf(f.manager->getManager())) << r.why;
        EXPECT_EQ(r.next, nameOf(f.manager->getNextManager())) << r.why;
        EXPECT_EQ(r.seederManager, nameOf(f.manager->getSeederManager())) << r.why;
        EXPECT_FALSE(f.manager->isLocalManager());
    }
    // The local member takes a role like any other once its node is there.
    Fixture f;
    f.add("peer", 3, SpaceMemberDescriptor::seeder_state);
    f.add("me", 7, SpaceMemberDescriptor::leech_state, true);
    EXPECT_TRUE(f.manager->isLocalManager());
    EXPECT_FALSE(f.manager->isLocalNextManager());
    EXPECT_FALSE(f.manager->isLocalSeederManager());
}

TEST(NodeManagerTest, NodesComeAndGo) {
    Fixture f;
    SpaceMember* a = f.add("a", 2, SpaceMemberDescriptor::seeder_state);
    f.add("b", 1, SpaceMemberDescriptor::seeder_state);
    EXPECT_EQ(2u, f.manager->getView()->getSeederMap().size());
    EXPECT_EQ("b,a", f.manager->getSeederNames().str());
    // A seeder that comes back as a leech leaves the seeders and the view.
    Ref<SpaceMemberDescriptor> leech(new SpaceMemberDescriptor(
        "orders", a->getMember()->getDescriptor(), SpaceMemberDescriptor::leech_state));
    EXPECT_FALSE(f.manager->addNode(a, leech.get()));
    EXPECT_EQ(1u, f.manager->getView()->getSeederMap().size());
    EXPECT_EQ(1u, f.manager->getSeederNodes().size());
    EXPECT_EQ(2u, f.manager->getNodes().size());
    EXPECT_EQ("b", f.manager->getSeederNames().str());

    // The local node: added without seeding, its join and leave completed.
    SpaceMember* me = f.add("me", 5, SpaceMemberDescriptor::leech_to_seeder_state, true);
    EXPECT_EQ(1, f.peerChange->joins);
    ASSERT_TRUE(f.manager->getLocalNode());
    EXPECT_EQ(f.manager->getLocalNode(), f.manager->getView()->m_localNode.get());
    EXPECT_EQ(1u, f.manager->getView()->getSeederMap().size());
    const Core::MemberId myId = me->getMember()->getDescriptor()->getMemberId();
    f.peerChange->failLeave = true;
    EXPECT_TRUE(f.manager->removeNode(myId));
    EXPECT_TRUE(f.manager->getLocalNode());
    f.peerChange->failLeave = false;
    f.manager->addNode(me, me->getSpaceMemberDescriptor());
    EXPECT_FALSE(f.manager->removeNode(me->getSpaceMemberDescriptor()));
    EXPECT_EQ(nullptr, f.manager->getLocalNode());
    EXPECT_EQ(nullptr, f.manager->getNode(myId));
    // Unknown members change nothing.
    EXPECT_FALSE(f.manager->removeNode(myId));
    EXPECT_EQ(2u, f.manager->getNodes().size());

    std::ostringstream dump;
    f.manager->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    EXPECT_NE(std::string::npos, dump.str().find("RemoteNode>\n\t\t\t<member_id> "));
    EXPECT_NE(std::string::npos, dump.str().find("\t<is_accepted>true<is_accepted>\n"));
}

TEST(NodeManagerTest, CopyNumbersAndReplicas) {
    const struct {
        int32_t replication;
        bool hostAware;
        std::vector<const char*> seeders;
        int32_t maxInstance;
    } rows[] = {
        {-1, false, {"h1.a", "h2.b", "h3.c"}, -1},
        {2, false, {"h1.a", "h1.b", "h1.c", "h1.d"}, 2},
        {3, false, {"h1.a", "h1.b"}, 1},
        {3, true, {"h1.a", "h1.b", "h2.c"}, 1},
        {1, true, {"h1.a", "h2.b", "h3.c"}, 1},
        {2, false, {}, -1},
    };
    for (const auto& r : rows) {
        Fixture f(r.replication, r.hostAware);
        uint32_t weight = 1;
        for (const char* s : r.seeders) f.add(s, weight++, SpaceMemberDescriptor::seeder_state);
        EXPECT_EQ(r.maxInstance, f.manager->getMaxInstanceNum())
            << r.replication << " host-aware " << r.hostAware << " seeders " << r.seeders.size();
    }
    Fixture f(2);
    EXPECT_EQ(2, f.manager->getMinReplicaCount());
    f.manager->m_droppedHosts.insert("h1");
    f.manager->m_droppedHosts.insert("h2");
    f.manager->m_droppedHosts.insert("h3");
    EXPECT_EQ(0, f.manager->getMinReplicaCount());
    EXPECT_EQ("", f.manager->getSeederNames().str());
}

TEST(NodeManagerTest, ReplicationLogActorsFollowTheLogSpaceSeederManager) {
    for (const char* space : {"$transaction_logs", "orders"}) {
        Fixture f;
        Ref<SpaceManager> spaces(new SpaceManager());
        f.components->m_spaceManager = spaces;
        f.components->m_spaceName = space;
        spaces->getLogPlayer()->activate(true);
        spaces->getLogCleaner()->activate(true);
        // A peer is the seeder manager: this member neither replays nor cleans.
        f.add("me", 1, SpaceMemberDescriptor::leech_state, true);
        f.add("peer", 2, SpaceMemberDescriptor::seeder_state);
        const bool logSpace = std::string(space) == "$transaction_logs";
        EXPECT_EQ(!logSpace, spaces->getLogPlayer()->isActive()) << space;
        EXPECT_EQ(!logSpace, spaces->getLogCleaner()->isActive()) << space;
    }
}

}  // namespace
