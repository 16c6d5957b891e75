#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/LocalSpaceMember.h"
#include "common/space/main/NodeManager.h"
#include "tests/common/space/main/SpaceMemberFixtures.h"
#include "common/space/main/SpaceErrors.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/TreeMap.h"
#include "core/collection/TupleDef.h"
#include "support/ModuleLines.h"

namespace {

using Core::Ref;
using PS = SpaceMemberDescriptor::PeerState;
typedef Ref<Core::Exception> Err;

class LoadingPersister : public Persister {
public:
    Err handleLoad(Core::ObjectHandler* receiver) override {
        ++loads;
        this->receiver = receiver;
        return Err();
    }
    int loads = 0;
    Core::ObjectHandler* receiver = nullptr;
};

class NullActor : public Core::ObjectHandler {
public:
    Err handleObject(Core::Object*, int32_t) override { return Err(); }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 2; }
};

// A shared-nothing space "orders" with its state record, and the node
// managers of the user space and of its persister space.
struct Fixture {
    Ref<SpaceManager> spaces{new SpaceManager()};
    Ref<SpaceGroup> group{new SpaceGroup("orders")};
    Ref<SpaceComponents> user{new SpaceComponents()};
    Ref<SpaceComponents> persisterSide{new SpaceComponents()};
    Ref<SpaceStateManager> state{new SpaceStateManager()};
    Ref<PersisterSpace> persisterSpace{new PersisterSpace()};
    Ref<NodeManager> userNodes{new NodeManager()};
    Ref<NodeManager> nodes{new NodeManager()};
    Ref<NullActor> actor{new NullActor()};
    std::vector<Ref<SpaceMember>> members;

    explicit Fixture(int32_t replication = 1) {
        user->m_spaceName = "orders";
        user->m_moduleName = "ms.orders";
        user->m_spaceDef = Ref<SpaceDef>(new SpaceDef());
        user->m_spaceDef->setPersistenceType(SpaceDef::SHARED_NOTHING);
        user->m_spaceDef->setReplicationCount(replication);
        user->m_spaceDef->setMinSeeders(1);
        user->m_spaceManager = spaces;
        user->m_stateManager = state.get();
        user->m_persisterSpace = persisterSpace;
        user->m_actor = actor.get();
        state->initialize(user.get());
        userNodes->initialize(user.get());

        persisterSide->m_spaceName = "orders";
        persisterSide->m_moduleName = "ms.orders.persister";
        persisterSide->m_kind = SpaceComponents::PERSISTER_SPACE;
        persisterSide->m_spaceDef = Ref<SpaceDef>(new SpaceDef());
        persisterSide->m_servedSpaceDef = user->m_spaceDef;
        persisterSide->m_servedStateManager = state;
        persisterSide->m_stateManager = state.get();
        persisterSide->m_actor = actor.get();
        nodes->initialize(persisterSide.get());
        EXPECT_FALSE(state->tryInitial());
    }

    Ref<SpaceState> record() { return state->getSpaceState(); }
    void setRecord(const std::function<void(SpaceState&)>& change) {
        Ref<SpaceState> r = record();
        ASSERT_TRUE(r);
        change(*r);
        spaces->getSpaceStateSpace()->putImage("orders", SpaceStateSpace::toTuple(*r).get());
    }

    // Adds a member's node to both node managers.
    SpaceMember* add(const std::string& name, uint32_t weight, PS peerState, bool local = false) {
        uint16_t port = 1;
        for (char c : name) port = static_cast<uint16_t>(port * 31 + static_cast<unsigned char>(c));
        Ref<MemberDescriptor> md(new MemberDescriptor(name.c_str(), 0x7F000001, port, 9, 0, weight));
        Ref<Member> m(new TestSpaceMembers::PlainMember(md.get()));
        if (local)
            members.push_back(Ref<SpaceMember>(new LocalSpaceMember(nullptr, group.get(), m.get(), peerState)));
        else
            members.push_back(Ref<SpaceMember>(new TestSpaceMembers::PeerSpaceMember(nullptr, group.get(), m.get(), peerState)));
        SpaceMember* sm = members.back().get();
        sm->getSpaceMemberDescriptor()->setPeerState(peerState);
        EXPECT_FALSE(nodes->addNode(sm, sm->getSpaceMemberDescriptor()));
        EXPECT_FALSE(userNodes->addNode(sm, sm->getSpaceMemberDescriptor()));
        // A local seeder is one as if its join were through.
        if (local && peerState != SpaceMemberDescriptor::leech_state) {
            EXPECT_FALSE(nodes->addSeederNode(nodes->getLocalNode()));
            EXPECT_FALSE(userNodes->addSeederNode(userNodes->getLocalNode()));
        }
        return sm;
    }
    static std::string idOf(SpaceMember* m) { return m->getMember()->getDescriptor()->getMemberId().toString().str(); }
    Node* node(SpaceMember* m) { return nodes->getNode(m->getMember()->getDescriptor()->getMemberId()); }
};

TEST(NodeLoadTest, CollectorsMarkListedNodesAndAdvanceTheRecordWhenAllAreDone) {
    Fixture f;
    std::set<std::string> ids;
    bool all = true;
    // No nodes: never all, whatever the list holds.
    ids.insert("someone");
    f.nodes->setLoadOk(all, &ids);
    EXPECT_FALSE(all);

    SpaceMember* a = f.add("a", 1, SpaceMemberDescriptor::seeder_state);
    SpaceMember* b = f.add("b", 2, SpaceMemberDescriptor::seeder_state);
    f.add("l", 3, SpaceMemberDescriptor::leech_state);
    // Absent and empty lists: false, nothing marked.
    for (const std::set<std::string>* list : {static_cast<const std::set<std::string>*>(nullptr),
                                              static_cast<const std::set<std::string>*>(&ids)}) {
        std::set<std::string> empty;
        all = true;
        f.nodes->setLoaded(all, list ? &empty : nullptr);
        EXPECT_FALSE(all);
        EXPECT_FALSE(f.node(a)->isLoaded());
    }
    // A listed node is marked although not all are done; a later list that
    // lacks it does not take the mark back; the leech counts as done.
    TestLog::ModuleLines log("ms.orders.persister");
    f.setRecord([](SpaceState& r) { r.m_isSeedOk = true; });
    ids = {Fixture::idOf(a)};
    f.nodes->setLoadOk(all, &ids);
    EXPECT_FALSE(all);
    EXPECT_TRUE(f.node(a)->isLoadOk());
    EXPECT_FALSE(f.node(b)->isLoadOk());
    EXPECT_TRUE(log.has(Core::LogDefs::FINEST, "Node loadok a"));
    EXPECT_TRUE(log.has(Core::LogDefs::FINEST, "node not load ok b"));
    EXPECT_FALSE(f.record()->m_isLoadOk);
    ids = {Fixture::idOf(b)};
    f.nodes->setLoadOk(all, &ids);
    EXPECT_TRUE(all);
    EXPECT_TRUE(f.record()->m_isLoadOk);

    ids = {Fixture::idOf(a), Fixture::idOf(b)};
    f.nodes->setLoaded(all, &ids);
    EXPECT_TRUE(all);
    EXPECT_TRUE(log.has(Core::LogDefs::FINEST, "ALL loaded"));
    EXPECT_TRUE(log.has(Core::LogDefs::FINEST, "node loaded a"));
    EXPECT_TRUE(f.record()->m_isLoaded);

    // Reset and replay only mark.
    f.nodes->setReset(all, &ids);
    EXPECT_TRUE(all);
    EXPECT_TRUE(f.node(b)->isReset());
    f.nodes->setCompleteReplay(all, &ids);
    EXPECT_TRUE(all);
    EXPECT_TRUE(f.node(a)->isCompleteReplay());

    // Only leeches, with a list naming nobody: all are done.
    Fixture leeches;
    leeches.add("l1", 1, SpaceMemberDescriptor::leech_state);
    leeches.add("l2", 2, SpaceMemberDescriptor::leech_state);
    leeches.nodes->setReset(all, &ids);
    EXPECT_TRUE(all);
}

TEST(NodeLoadTest, NodeStateFollowsLoadingAndRecoverOnly) {
    const struct {
        int32_t state;
        bool loaded;
        bool reset;
        bool listed;
    } rows[] = {
        {SpaceState::initial, false, false, false}, {SpaceState::loading, true, false, true},
        {SpaceState::ready, false, false, false},   {SpaceState::suspended, false, false, false},
        {SpaceState::recover, false, true, true},
    };
    for (const auto& r : rows) {
        Fixture f;
        SpaceMember* a = f.add("a", 1, SpaceMemberDescriptor::seeder_state);
        f.setRecord([&](SpaceState& s) { s.m_state = r.state; s.m_hasMemberIds = false; s.m_memberIds.clear(); });
        f.nodes->updateNodeState(f.node(a));
        EXPECT_EQ(r.loaded, f.node(a)->isLoaded()) << r.state;
        EXPECT_EQ(r.reset, f.node(a)->isReset()) << r.state;
        EXPECT_EQ(r.listed, f.record()->m_memberIds.count(Fixture::idOf(a)) == 1) << r.state;
        // The user space's node manager leaves nodes alone.
        Node* userNode = f.userNodes->getNode(a->getMember()->getDescriptor()->getMemberId());
        f.userNodes->updateNodeState(userNode);
        EXPECT_FALSE(userNode->isLoaded() || userNode->isReset());
    }
}

TEST(NodeLoadTest, CountsAndTheStartOfALoad) {
    const struct {
        const char* why;
        bool localIsTop;     // the local member is the manager and the seeder manager
        bool failed;         // the last load failed
        bool alreadyLoading;
        SpaceGroup::SeederState seederState;
        int32_t state;
        int loads;
    } rows[] = {
        {"seeder manager below a leech manager starts the load", false, false, false,
         SpaceGroup::seeder_state_none, SpaceState::loading, 1},
        {"manager and seeder manager at once: counts only", true, false, false, SpaceGroup::seeder_state_none,
         SpaceState::loading, 0},
        {"a failed load is not retried", false, true, false, SpaceGroup::seeder_state_none, SpaceState::loading, 0},
        {"already loading", false, false, true, SpaceGroup::seeder_state_none, SpaceState::loading, 0},
        {"being dropped", false, false, false, SpaceGroup::seeder_drop, SpaceState::loading, 0},
        {"not loading", false, false, false, SpaceGroup::seeder_state_none, SpaceState::initial, 0},
    };
    for (const auto& r : rows) {
        Fixture f;
        Ref<LoadingPersister> persister(new LoadingPersister());
        persister->setLoadFailed(r.failed);
        persister->setLoading(r.alreadyLoading);
        f.nodes->setPersister(persister.get());
        f.nodes->m_seederState = r.seederState;
        f.add("me", r.localIsTop ? 9 : 5, SpaceMemberDescriptor::seeder_state, true);
        if (!r.localIsTop) f.add("top", 8, SpaceMemberDescriptor::leech_state);
        f.add("low", 1, SpaceMemberDescriptor::seeder_state);
        // The local node joins the seeders through a view change.
        f.nodes->getLocalNode()->setLoaded(true);
        f.setRecord([&](SpaceState& s) { s.m_state = r.state; });
        f.nodes->updatePersistedSpaceState(f.nodes->getManager());
        EXPECT_EQ(r.loads, persister->loads) << r.why;
        if (r.loads) {
            EXPECT_TRUE(persister->isLoading()) << r.why;
            EXPECT_FALSE(f.nodes->getLocalNode()->isLoaded()) << r.why;
            EXPECT_EQ(f.actor.get(), persister->receiver) << r.why;
        }
        // Only the manager records the persister count.
        EXPECT_EQ(r.localIsTop, f.record()->m_isPersistOk) << r.why;
        f.userNodes->updateSpaceState();
        EXPECT_EQ(r.localIsTop ? 2u : 0u, f.record()->m_numSeeders) << r.why;
    }
}

// The view information a ready shared-nothing space hands to its persister.
TEST(NodeLoadTest, ViewInformationGoesToThePersisterOnlyWhenReady) {
    Fixture f;
    f.add("a", 1, SpaceMemberDescriptor::seeder_state);
    f.add("b", 2, SpaceMemberDescriptor::seeder_state);
    f.userNodes->updatePersisterView();
    f.userNodes->afterLoad();
    EXPECT_EQ(nullptr, f.persisterSpace->getCurrentViewInfo());

    f.setRecord([](SpaceState& s) { s.m_state = SpaceState::ready; });
    f.userNodes->m_currentViewNum = 7;
    f.userNodes->getView()->m_acceptedViewNum = 8;
    f.userNodes->m_isSynched = false;
    f.userNodes->m_incarnation = "inc-1";
    f.userNodes->updatePersisterView();
    Core::Map* info = f.persisterSpace->getCurrentViewInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ("space.set_view_num", std::string(info->getValue(Core::Value("name"))->getString()->c_str()));
    EXPECT_EQ(Core::TYPE_UINT32, info->getValue(Core::Value("current_view_num"))->getType());
    EXPECT_EQ(7u, info->getValue(Core::Value("current_view_num"))->getUint32());
    EXPECT_EQ(8u, info->getValue(Core::Value("prepare_view_num"))->getUint32());
    EXPECT_EQ("a,b", std::string(info->getValue(Core::Value("seeder_list"))->getString()->c_str()));
    EXPECT_TRUE(info->getValue(Core::Value("syncing"))->getBool());
    EXPECT_EQ("inc-1", std::string(info->getValue(Core::Value("inc"))->getString()->c_str()));
    EXPECT_FALSE(info->isExist(Core::Value("cleanup_after_load")));
    f.userNodes->afterLoad();
    info = f.persisterSpace->getCurrentViewInfo();
    ASSERT_TRUE(info->isExist(Core::Value("cleanup_after_load")));
    EXPECT_TRUE(info->getValue(Core::Value("cleanup_after_load"))->getBool());

    // The persister space's own node manager hands nothing over.
    Ref<PersisterSpace> fresh(new PersisterSpace());
    f.user->m_persisterSpace = fresh;
    f.nodes->updatePersisterView();
    EXPECT_EQ(nullptr, fresh->getCurrentViewInfo());
}

// One member's report of its data-store file.
Ref<Core::Map> report(const std::string& name, const char* inc, uint32_t viewNum) {
    Ref<Core::Map> r(new Core::TreeMap());
    r->insert(Core::Value("name"), Core::Value(name.c_str()));
    if (inc) r->insert(Core::Value("inc"), Core::Value(inc));
    r->insert(Core::Value("view_num"), Core::Value(viewNum));
    return r;
}

TEST(NodeLoadTest, IncarnationTallies) {
    const struct {
        std::vector<const char*> incs;  // one report per member m0, m1, ...
        bool ignoreTies;
        const char* chosen;  // nullptr: conflict
    } rows[] = {
        {{"x", "x", "y", "y", "c"}, false, nullptr},
        {{"x", "x", "y", "y", "c"}, true, "x"},
        {{"a", "a", "b", "b", "b", "c", "c", "c"}, false, nullptr},
        {{"a", "a", "a", "b", "b", "c", "c"}, false, "a"},
        {{"b", nullptr, "a", "b"}, false, "b"},
        {{nullptr, ""}, false, ""},
    };
    for (const auto& r : rows) {
        Fixture f;
        NodeManager::LoadViewInfo reports;
        for (size_t i = 0; i < r.incs.size(); ++i) {
            const std::string name = "m" + std::to_string(i);
            f.add(name, static_cast<uint32_t>(i + 1), SpaceMemberDescriptor::seeder_state);
            reports[name] = report(name, r.incs[i], 5);
        }
        Core::StringValue inc;
        bool ok = false;
        Err err = f.nodes->getLoadIncarnation(inc, ok, &reports, r.ignoreTies);
        EXPECT_TRUE(ok);
        if (!r.chosen) {
            ASSERT_TRUE(err);
            EXPECT_EQ(SpaceErrors::INCARNATION_CONFLICT, err->getRootCause());
            const std::string msg = err->getRootMsg().str();
            EXPECT_EQ(0u, msg.find("more than one incarnation with same member count\nincarnation_id="));
            EXPECT_NE(std::string::npos, msg.find("incarnation_id=c, count=")) << msg;
        } else {
            EXPECT_FALSE(err);
            EXPECT_EQ(std::string(r.chosen), inc.isEmpty() ? std::string() : inc.str());
        }
    }
    // A missing report keeps the evaluation waiting; a leech or a node
    // already ready to load needs none.
    Fixture f;
    SpaceMember* a = f.add("a", 1, SpaceMemberDescriptor::seeder_state);
    f.add("b", 2, SpaceMemberDescriptor::seeder_state);
    f.add("l", 3, SpaceMemberDescriptor::leech_state);
    NodeManager::LoadViewInfo reports;
    reports["b"] = report("b", "x", 3);
    reports["stranger"] = report("stranger", "y", 9);
    Core::StringValue inc;
    bool ok = true;
    EXPECT_FALSE(f.nodes->getLoadIncarnation(inc, ok, &reports, false));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(inc.isEmpty());
    f.node(a)->setLoadOk(true);
    EXPECT_FALSE(f.nodes->getLoadIncarnation(inc, ok, &reports, false));
    EXPECT_TRUE(ok);
    EXPECT_EQ("x", inc.str());
}

TEST(NodeLoadTest, LoadInfoTakesTheNewestViewOfTheIncarnation) {
    const struct {
        const char* why;
        std::vector<std::pair<const char*, uint32_t>> reports;  // inc, view per member m0...
        uint32_t view;
        std::vector<int> kept;  // members whose reports remain
    } rows[] = {
        {"wrapped numbers count as older than 0", {{"x", 4294967295u}, {"x", 2}}, 2, {1}},
        {"view 0 is never chosen", {{"x", 0}, {"x", 3}}, 3, {1}},
        {"older reports before the newest stay", {{"x", 3}, {"x", 6}, {"x", 4}, {"x", 6}}, 6, {0, 1, 3}},
        {"other incarnations go", {{"x", 3}, {"x", 4}, {"y", 9}}, 4, {0, 1}},
    };
    for (const auto& r : rows) {
        Fixture f;
        NodeManager::LoadViewInfo reports;
        for (size_t i = 0; i < r.reports.size(); ++i) {
            const std::string name = "m" + std::to_string(i);
            f.add(name, static_cast<uint32_t>(i + 1), SpaceMemberDescriptor::seeder_state);
            reports[name] = report(name, r.reports[i].first, r.reports[i].second);
        }
        reports["stranger"] = report("stranger", "z", 1);
        Ref<Core::Map> info;
        uint32_t view = 0;
        bool ok = false;
        EXPECT_FALSE(f.nodes->getLoadInfo(info, view, ok, &reports, false)) << r.why;
        EXPECT_TRUE(ok) << r.why;
        EXPECT_EQ(r.view, view) << r.why;
        ASSERT_TRUE(info) << r.why;
        EXPECT_EQ(r.view, info->getValue(Core::Value("view_num"))->getUint32()) << r.why;
        std::vector<int> kept;
        for (size_t i = 0; i < r.reports.size(); ++i)
            if (reports.count("m" + std::to_string(i))) kept.push_back(static_cast<int>(i));
        EXPECT_EQ(r.kept, kept) << r.why;
        EXPECT_EQ(1u, reports.count("stranger")) << r.why;
    }
}

TEST(NodeLoadTest, DataLossJudgement) {
    typedef std::set<std::string> Names;
    const struct {
        bool hostAware;
        int32_t replication;
        bool syncing;
        Names before;
        Names now;
        const char* message;  // nullptr: no data loss
    } rows[] = {
        {false, 2, false, {"a", "b", "c"}, {"a"}, nullptr},
        {false, 2, false, {"a", "b", "c"}, {}, "not_enough_seeders, current = 0, seeders at shutdown = 3"},
        {false, 1, false, {"a", "b", "c"}, {"a", "x"}, "not_enough_seeders, current = 1, seeders at shutdown = 3"},
        {false, -1, false, {"a", "b", "c"}, {}, nullptr},
        {false, -1, true, {"a", "b"}, {"a"}, "not_enough_seeders, current = 1, seeders at shutdown = 2"},
        {false, 2, true, {"a", "b"}, {"a", "b"}, nullptr},
        {true, 1, false, {"m1.h1.1", "m2.h1.2", "h2.3", "h3"}, {"m1.h1.1", "h2.3", "h3"}, nullptr},
        {true, 0, false, {"m1.h1.1", "m2.h1.2", "h2.3"}, {"m1.h1.1", "h2.3"},
         "not_enough_hosts, current = 1, hosts/seeders at shutdown = 2"},
        {true, 5, false, {"m1.h1.1", "m2.h1.2", "h2.3"}, {"m1.h1.1"},
         "not_enough_hosts, current = 0, hosts/seeders at shutdown = 2"},
        {true, -1, false, {"m1.h1.1", "h2.3"}, {"h2.3"}, nullptr},
        {true, -1, true, {"m1.h1.1", "h2.3"}, {"h2.3"}, "not_enough_hosts, current = 1, hosts/seeders at shutdown = 2"},
    };
    for (const auto& r : rows) {
        Err err = NodeManager::checkForDataloss(&r.before, &r.now, r.replication, r.syncing, r.hostAware);
        if (!r.message) {
            EXPECT_FALSE(err) << err->toString();
            continue;
        }
        ASSERT_TRUE(err) << r.message;
        EXPECT_EQ(SpaceErrors::DATA_LOSS, err->getRootCause());
        EXPECT_EQ(r.message, err->getRootMsg().str());
    }
    NodeManager::HostMap hosts;
    const Names names = {"node1.hostA.4711", "hostA.4712", "hostB"};
    NodeManager::getHostSet(hosts, &names);
    ASSERT_EQ(2u, hosts.size());
    EXPECT_EQ(2u, (*hosts.find("hostA"))->size());
    EXPECT_EQ(1u, (*hosts.find("hostB"))->size());
}

Ref<FullSpaceDef> definitionAtShutdown(int32_t replication) {
    Ref<SpaceDef> space(new SpaceDef());
    space->setSpaceName("orders");
    space->setReplicationCount(replication);
    space->setHostAwareReplication(false);
    Ref<Core::TupleDef> tuple(new Core::TupleDef());
    Ref<Core::FieldDef> field(new Core::FieldDef("k", Core::FieldDef::FIELD_STRING, false));
    tuple->putFieldDef(field.get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("key");
    key->addFieldName("k");
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    Ref<FullSpaceDef> def(new FullSpaceDef());
    EXPECT_FALSE(def->initialize(space.get(), tuple.get(), key.get(), distribution.get(), indexes.get()));
    return def;
}

TEST(NodeLoadTest, EvaluationRecordsTheLoadViewOrTheDataLoss) {
    const struct {
        int32_t policy;
        const char* seederList;  // nullptr: none in the report
        bool present;            // whether the second seeder at shutdown is back
        bool ok;
        bool dataLost;
        bool fast;
        const char* cause;       // the start of the recorded text
    } rows[] = {
        {2, "a,b", true, true, false, true, ""},
        {2, "a,b,gone", false, false, true, false, "not_enough_seeders, current = 2, seeders at shutdown = 3"
                                                   "\n\t\tCurrent = a,b\n\t\tSeeders at shutdown = a,b,gone"
                                                   "\n\t\tTo force recovery"},
        {4, "a,b", true, true, false, false, ""},
        {1, "a,b,gone", false, true, false, true, ""},
        {1, nullptr, true, true, false, false, "seeder_list_empty, old_file\n\t\tCurrent = a,b"},
        {0, "a,b,gone", false, true, false, false, ""},
        {5, "a,b,gone", false, true, false, false, ""},
    };
    for (const auto& r : rows) {
        Fixture f(0);
        f.add("a", 1, SpaceMemberDescriptor::seeder_state, true);
        f.add("b", 2, SpaceMemberDescriptor::seeder_state);
        f.setRecord([&](SpaceState& s) { s.m_state = SpaceState::recover; s.m_recoveryPolicy = r.policy; });
        NodeManager::LoadViewInfo reports;
        for (const char* name : {"a", "b"}) {
            Ref<Core::Map> rep = report(name, "x", name[0] == 'a' ? 4 : 6);
            if (r.seederList) rep->insert(Core::Value("seeder_list"), Core::Value(r.seederList));
            rep->insert(Core::Value("space_def"), Core::Value(definitionAtShutdown(0)));
            rep->insert(Core::Value("syncing"), Core::Value(false));
            reports[name] = rep;
        }
        Ref<SpaceState> record = f.record();
        bool ok = !r.ok;
        f.nodes->setLoadViewInfo(ok, &reports, record.get());
        const std::string why = "policy " + std::to_string(r.policy);
        EXPECT_EQ(r.ok, ok) << why;
        Ref<SpaceState> after = f.record();
        EXPECT_EQ(r.dataLost, after->m_isDataLost) << why;
        EXPECT_EQ(0u, after->m_exception.str().find(r.cause)) << why << ": " << after->m_exception;
        if (r.cause[0] == '\0') EXPECT_TRUE(after->m_exception.isEmpty()) << why;
        if (!r.dataLost) {
            EXPECT_EQ(6u, after->m_loadViewNum) << why;
            EXPECT_EQ(r.fast, after->m_isFastLoad) << why;
        }
    }
    // No reports: nothing recorded.
    Fixture f;
    f.add("a", 1, SpaceMemberDescriptor::seeder_state);
    NodeManager::LoadViewInfo none;
    Ref<SpaceState> record = f.record();
    bool ok = true;
    f.nodes->setLoadViewInfo(ok, &none, record.get());
    EXPECT_FALSE(ok);
    // A conflict between incarnations is data loss with the error's text.
    f.add("b", 2, SpaceMemberDescriptor::seeder_state);
    f.setRecord([](SpaceState& s) { s.m_state = SpaceState::recover; s.m_recoveryPolicy = 2; });
    NodeManager::LoadViewInfo split;
    split["a"] = report("a", "x", 3);
    split["b"] = report("b", "y", 3);
    record = f.record();
    f.nodes->setLoadViewInfo(ok, &split, record.get());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(f.record()->m_isDataLost);
    EXPECT_EQ(0u, f.record()->m_exception.str().find("incarnation_conflict, more than one incarnation"));
}

}  // namespace
