#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/gmp/SpaceGroupEvent.h"
#include "common/gmp/SpaceMemberEvent.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/LocalSpaceMember.h"
#include "common/space/main/NodeManager.h"
#include "tests/common/space/main/SpaceMemberFixtures.h"
#include "common/space/main/PeerChangeProcessor.h"
#include "support/ModuleLines.h"

namespace {

using Core::Ref;
typedef Ref<Core::Exception> Err;
typedef SpaceMemberDescriptor SMD;

class Posts : public PeerChangeHost {
public:
    Err joinSpace() override { return note("join"); }
    Err leaveSpace() override { return note("leave"); }
    Err prepareSeeder() override { return note("seeder"); }
    Err prepareLeech() override { return note("leech"); }
    Err acceptedView(uint32_t viewNum) override { return note("accepted " + std::to_string(viewNum)); }
    uint32_t getAcceptedViewNum() const override { return view ? view->m_acceptedViewNum : 0; }
    Err rehandle(SpaceRequest*) override { return note("rehandle"); }
    void clearEntries() override { note("clear"); }
    Err sendViewNum() override { return Err(); }
    Err note(const std::string& what) {
        posts.push_back(what);
        return Err();
    }
    View* view = nullptr;
    std::vector<std::string> posts;
};

class Store : public ViewChangeStore {
public:
    bool hasRequestsInProgress() const override { return inProgress; }
    bool isRecovering() const override { return recovering; }
    void retryOutstandingReqs() override {}
    void retryDroppedReqs() override { ++droppedRetries; }
    Err completeViewSync() override { ++completed; return Err(); }
    Err revisitLockedEntries() override { ++revisits; return Err(); }
    Err revisitTransactedEntries() override { return Err(); }
    bool inProgress = false;
    bool recovering = false;
    int droppedRetries = 0;
    int completed = 0;
    int revisits = 0;
};

class AbortCounter : public PersisterSpace {
public:
    Err abortLoad() override { ++aborts; return Err(); }
    int aborts = 0;
};

struct Fixture {
    Ref<SpaceManager> spaces{new SpaceManager()};
    Ref<SpaceGroup> group{new SpaceGroup("orders")};
    Ref<SpaceComponents> components{new SpaceComponents()};
    Ref<SpaceStateManager> state{new SpaceStateManager()};
    Ref<PeerChangeProcessor> pcp{new PeerChangeProcessor()};
    Ref<AbortCounter> persisterSpace{new AbortCounter()};
    Ref<NodeManager> nodes{new NodeManager()};
    Posts posts;
    Store store;
    std::vector<Ref<SpaceMember>> members;

    Fixture(int32_t replication = 1, bool hostAware = false,
            SpaceDef::PersistenceType persistence = SpaceDef::NO_PERSISTENCE) {
        components->m_spaceName = "orders";
        components->m_moduleName = "ms.orders";
        components->m_spaceDef = Ref<SpaceDef>(new SpaceDef());
        components->m_spaceDef->setReplicationCount(replication);
        components->m_spaceDef->setHostAwareReplication(hostAware);
        components->m_spaceDef->setPersistenceType(persistence);
        components->m_spaceDef->setMinSeeders(1);
        components->m_spaceManager = spaces;
        components->m_stateManager = state.get();
        components->m_persisterSpace = persisterSpace;
        components->m_peerChangeProcessor = pcp;
        state->initialize(components.get());
        EXPECT_FALSE(state->tryInitial());
        pcp->initialize(components.get(), &posts);
        nodes->initialize(components.get());
        nodes->setViewChangeStore(&store);
        posts.view = nodes->getView();
    }
    SpaceMember* member(const std::string& name, uint32_t weight, bool local = false) {
        uint16_t port = 1;
        for (char c : name) port = static_cast<uint16_t>(port * 31 + static_cast<unsigned char>(c));
        Ref<MemberDescriptor> md(new MemberDescriptor(name.c_str(), 0x7F000001, port, 9, 0, weight));
        Ref<Member> m(new TestSpaceMembers::PlainMember(md.get()));
        if (local)
            members.push_back(Ref<SpaceMember>(new LocalSpaceMember(nullptr, group.get(), m.get(), SMD::leech_state)));
        else
            members.push_back(Ref<SpaceMember>(new TestSpaceMembers::PeerSpaceMember(nullptr, group.get(), m.get(), SMD::seeder_state)));
        return members.back().get();
    }
    // The member takes the peer state; the event keeps a copy of it as it is now.
    static Ref<SpaceMemberEvent> change(int32_t kind, SpaceMember* m, SMD::PeerState peerState) {
        m->getSpaceMemberDescriptor()->setPeerState(peerState);
        return Ref<SpaceMemberEvent>(
            new SpaceMemberEvent("orders", static_cast<SpaceMemberEvent::Event>(kind), m, 0, 0));
    }
    Err event(bool initial, SpaceGroup::ViewState view, SpaceGroup::SeederState seeder, uint32_t num,
              std::vector<Ref<SpaceMemberEvent>> changes = {}) {
        Ref<SpaceGroupEvent> e(new SpaceGroupEvent(group.get(), 0, "inc-9"));
        e->setInitial(initial);
        e->setViewState(view);
        e->setSeederState(seeder);
        for (const Ref<SpaceMemberEvent>& c : changes) e->addSpaceMemberEvent(c.get());
        e->setViewNum(num);
        return nodes->processSpaceGroupEvent(e.get());
    }
    // The initial event: the given seeders, and the local member as a leech.
    void start(const std::vector<std::string>& seeders, uint32_t view = 3) {
        std::vector<Ref<SpaceMemberEvent>> changes;
        uint32_t weight = 10;
        for (const std::string& s : seeders) changes.push_back(change(1, member(s, weight++), SMD::seeder_state));
        changes.push_back(change(1, member("me", 1, true), SMD::leech_state));
        EXPECT_FALSE(event(true, SpaceGroup::view_synched, SpaceGroup::seeder_state_none, view, changes));
    }
    SpaceMember* find(const std::string& name) {
        for (auto& m : members)
            if (m->getMember()->getDescriptor()->getMemberName() == name.c_str()) return m.get();
        return nullptr;
    }
};

TEST(ViewChangeTest, TheCycleSetsFlagsViewNumbersAndTheSeederState) {
    Fixture f;
    f.start({"a", "b"});
    const struct {
        SpaceGroup::ViewState view;
        SpaceGroup::SeederState seeder;
        uint32_t num;
        bool accepted;
        bool synched;
        uint32_t current;
        uint32_t viewNum;
        SpaceGroup::SeederState after;
    } rows[] = {
        {SpaceGroup::view_accepting, SpaceGroup::seeder_join, 4, false, false, 3, 4, SpaceGroup::seeder_join},
        {SpaceGroup::view_synching, SpaceGroup::seeder_join, 4, true, false, 3, 4, SpaceGroup::seeder_join},
        {SpaceGroup::view_synched, SpaceGroup::seeder_join, 4, true, true, 4, 4, SpaceGroup::seeder_state_none},
    };
    EXPECT_TRUE(f.nodes->m_isAccepted && f.nodes->m_isSynched);
    EXPECT_EQ(3u, f.nodes->m_currentViewNum);
    EXPECT_EQ("inc-9", f.nodes->m_incarnation.str());
    EXPECT_EQ(3u, f.nodes->getNodes().size());
    EXPECT_EQ(SMD::leech_state, f.pcp->getPeerState());
    for (const auto& r : rows) {
        EXPECT_FALSE(f.event(false, r.view, r.seeder, r.num)) << r.view;
        EXPECT_EQ(r.accepted, f.nodes->m_isAccepted) << r.view;
        EXPECT_EQ(r.synched, f.nodes->m_isSynched) << r.view;
        EXPECT_EQ(r.current, f.nodes->m_currentViewNum) << r.view;
        EXPECT_EQ(r.viewNum, f.nodes->getView()->m_acceptedViewNum) << r.view;
        EXPECT_EQ(r.after, f.nodes->m_seederState) << r.view;
    }
    EXPECT_EQ(std::vector<std::string>{"accepted 4"}, f.posts.posts);
    EXPECT_EQ(1, f.store.completed);
    // A second synched event ends nothing more.
    EXPECT_FALSE(f.event(false, SpaceGroup::view_synched, SpaceGroup::seeder_state_none, 4));
    EXPECT_EQ(1, f.store.completed);

    // An initial event in synching: accepted, not synched.
    Fixture g;
    EXPECT_FALSE(g.event(true, SpaceGroup::view_synching, SpaceGroup::seeder_join, 8,
                         {Fixture::change(2, g.member("x", 5), SMD::seeder_state)}));
    EXPECT_TRUE(g.nodes->m_isAccepted);
    EXPECT_FALSE(g.nodes->m_isSynched);
    EXPECT_EQ(8u, g.nodes->m_currentViewNum);
    EXPECT_EQ(1u, g.nodes->getNodes().size());
}

TEST(ViewChangeTest, AcceptanceWaitsForWritesAndRecoveryHoldsAllButDrops) {
    Fixture f;
    f.start({"a", "b", "c"});
    TestLog::ModuleLines log("ms.orders");
    f.store.inProgress = true;
    EXPECT_FALSE(f.event(false, SpaceGroup::view_accepting, SpaceGroup::seeder_join, 5));
    EXPECT_TRUE(f.posts.posts.empty());
    EXPECT_TRUE(log.has(Core::LogDefs::FINE, "cannot accept view due to pending reqs 5"));
    // The completion of the write accepts it.
    f.store.inProgress = false;
    EXPECT_FALSE(f.nodes->acceptView());
    EXPECT_EQ(std::vector<std::string>{"accepted 5"}, f.posts.posts);

    const struct {
        SpaceGroup::SeederState seeder;
        bool accepted;
    } rows[] = {{SpaceGroup::seeder_join, false}, {SpaceGroup::seeder_leave, false}, {SpaceGroup::seeder_drop, true}};
    for (const auto& r : rows) {
        Fixture g(2);
        g.start({"a", "b", "c"});
        g.store.recovering = true;
        std::vector<Ref<SpaceMemberEvent>> changes;
        if (r.seeder == SpaceGroup::seeder_drop)
            changes.push_back(Fixture::change(3, g.find("a"), SMD::seeder_to_drop_state));
        EXPECT_FALSE(g.event(false, SpaceGroup::view_accepting, r.seeder, 6, changes));
        EXPECT_EQ(r.accepted, !g.posts.posts.empty()) << r.seeder;
    }
}

TEST(ViewChangeTest, DropJudgement) {
    const struct {
        const char* why;
        int32_t replication;
        bool hostAware;
        std::vector<std::string> seeders;
        std::vector<std::string> drops;  // in one change
        std::vector<std::string> warnings;  // the first line of each
    } rows[] = {
        {"second of two drops exceeds the copies", 1, false, {"a", "b", "c"}, {"a", "b"},
         {"Possible data loss due to seeder drop, dropped_seeders exceeds replication_count\n\tdropped_seeders=2"
          "\n\treplication_count=1"}},
        {"one drop within the copies", 1, false, {"a", "b", "c"}, {"a"}, {}},
        {"every seeder copies: only the last one matters", -1, false, {"a", "b"}, {"a", "b"},
         {"Possible data loss due to drop of all seeders\n\tdropped_seeders=2\n\treplication_count=-1"}},
        {"host-aware: one host of three", 1, true, {"h1.a", "h2.b", "h3.c"}, {"h1.a"}, {}},
        {"host-aware: two hosts", 1, true, {"h1.a", "h2.b", "h3.c"}, {"h1.a", "h2.b"},
         {"Possible data loss due to seeder drop, affected_hosts exceeds replication_count\n\tdropped_seeders=2"
          "\n\taffected_hosts=2\n\ttotal_hosts=3\n\treplication_count=1"}},
        {"host-aware: every host", 1, true, {"h1.a", "h2.b"}, {"h1.a", "h2.b"},
         {"Possible data loss due to seeder drop, all hosts affected\n\tdropped_seeders=2"
          "\n\taffected_hosts=2\n\ttotal_hosts=2\n\treplication_count=1"}},
    };
    for (const auto& r : rows) {
        Fixture f(r.replication, r.hostAware);
        f.start(r.seeders);
        TestLog::ModuleLines log("ms.orders");
        std::vector<Ref<SpaceMemberEvent>> changes;
        for (const std::string& d : r.drops) changes.push_back(Fixture::change(3, f.find(d), SMD::seeder_to_drop_state));
        EXPECT_FALSE(f.event(false, SpaceGroup::view_accepting, SpaceGroup::seeder_drop, 4, changes)) << r.why;
        EXPECT_EQ(r.drops.size(), f.nodes->getSeederDropCount()) << r.why;
        EXPECT_EQ(r.warnings.size(), log.count(Core::LogDefs::WARNING, "")) << r.why;
        for (const std::string& w : r.warnings) EXPECT_TRUE(log.has(Core::LogDefs::WARNING, w)) << r.why;
        // The verdict of the last drop names every seeder dropped so far.
        NodeManager::DropVerdict verdict;
        ASSERT_TRUE(f.nodes->getLastDropVerdict(verdict)) << r.why;
        EXPECT_EQ(4u, verdict.viewNum) << r.why;
        EXPECT_EQ(r.drops, verdict.seeders) << r.why;
        EXPECT_EQ(!r.warnings.empty(), verdict.possibleLoss) << r.why;
        EXPECT_EQ(verdict.possibleLoss, verdict.allHostsDropped || verdict.allSeedersDropped || verdict.allCopiesLost)
            << r.why;
        // The drop records last until the change is synched.
        EXPECT_FALSE(f.event(false, SpaceGroup::view_synching, SpaceGroup::seeder_drop, 4, changes)) << r.why;
        EXPECT_EQ(r.drops.size(), f.nodes->getSeederDropCount()) << r.why;
        EXPECT_FALSE(f.event(false, SpaceGroup::view_synched, SpaceGroup::seeder_state_none, 4)) << r.why;
        EXPECT_EQ(0u, f.nodes->getSeederDropCount()) << r.why;
        // The verdict outlives them.
        NodeManager::DropVerdict after;
        ASSERT_TRUE(f.nodes->getLastDropVerdict(after)) << r.why;
        EXPECT_EQ(r.drops, after.seeders) << r.why;
        EXPECT_EQ(verdict.possibleLoss, after.possibleLoss) << r.why;
    }
    {
        Fixture f;
        f.start({"a", "b"});
        NodeManager::DropVerdict none;
        EXPECT_FALSE(f.nodes->getLastDropVerdict(none));
    }

    // A drop while loading: the manager of a persisted space marks data
    // lost, and a shared-nothing member aborts its load.
    for (SpaceDef::PersistenceType persistence : {SpaceDef::SHARED_NOTHING, SpaceDef::SHARED_ALL}) {
        Fixture f(1, false, persistence);
        std::vector<Ref<SpaceMemberEvent>> changes;
        changes.push_back(Fixture::change(1, f.member("a", 1), SMD::seeder_state));
        changes.push_back(Fixture::change(1, f.member("b", 2), SMD::seeder_state));
        changes.push_back(Fixture::change(1, f.member("me", 9, true), SMD::leech_state));
        EXPECT_FALSE(f.event(true, SpaceGroup::view_synched, SpaceGroup::seeder_state_none, 2, changes));
        ASSERT_TRUE(f.nodes->isLocalManager());
        Ref<SpaceState> record = f.state->getSpaceState();
        record->m_state = SpaceState::loading;
        f.spaces->getSpaceStateSpace()->putImage("orders", SpaceStateSpace::toTuple(*record).get());
        EXPECT_FALSE(f.event(false, SpaceGroup::view_accepting, SpaceGroup::seeder_drop, 3,
                             {Fixture::change(3, f.find("a"), SMD::seeder_to_drop_state)}));
        EXPECT_TRUE(f.state->getSpaceState()->m_isDataLost) << persistence;
        // A drop while loading is a possible loss though a copy is left.
        NodeManager::DropVerdict verdict;
        ASSERT_TRUE(f.nodes->getLastDropVerdict(verdict));
        EXPECT_FALSE(verdict.allCopiesLost || verdict.allSeedersDropped || verdict.allHostsDropped);
        EXPECT_TRUE(verdict.possibleLoss);
        EXPECT_EQ(persistence == SpaceDef::SHARED_NOTHING ? 1 : 0, f.persisterSpace->aborts);
    }
}

}  // namespace
