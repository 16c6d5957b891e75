#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/metaspace/Metaspace.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceTimers.h"
#include "common/space/main/SpaceHost.h"
#include "common/space/main/UserSpace.h"
#include "common/admin/AdminRequest.h"
#include "common/site/SiteState.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/RouterSpace.h"
#include "common/space/system/ClientStats.h"
#include "common/space/system/ClientStatsSpace.h"
#include "common/space/system/SpaceStats.h"
#include "common/space/system/SpaceStatsSpace.h"
#include <functional>
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/system/SpaceMemberSpace.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/watchdog/Watchdog.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/base/Dispatcher.h"

namespace {

using Core::Ref;

Ref<FullSpaceDef> spaceDef(SpaceDef::PersistenceType type = SpaceDef::NO_PERSISTENCE,
                           SpaceDef::PersistencePolicy policy = SpaceDef::PERSISTENCE_SYNC,
                           Core::IndexDef::IndexType keyType = Core::IndexDef::HASH_INDEX) {
    Ref<SpaceDef> space(new SpaceDef());
    space->setSpaceName("orders");
    space->setPersistenceType(type);
    space->setPersistencePolicy(policy);
    space->setMinSeeders(1);
    Ref<Core::TupleDef> t(new Core::TupleDef());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_LONG)).get());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("v", Core::FieldDef::FIELD_LONG, true)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("$key");
    key->setIndexType(keyType);
    key->addFieldName("k");
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    Ref<FullSpaceDef> def(new FullSpaceDef());
    EXPECT_FALSE(def->initialize(space.get(), t.get(), key.get(), distribution.get(), indexes.get()));
    return def;
}

class SystemTestSpace : public Space {
public:
    bool isSystemSpace() const override { return true; }
};

class StatsTestSpace : public Space {
public:
    bool isSystemSpace() const override { return true; }
    bool isStatsSpace() const override { return true; }
};

// An actor whose stop fails while told to, as a stop called on the actor's
// own thread does.
class StubbornActor : public SpaceActor {
public:
    bool refuse = true;
    Ref<Core::Exception> stop() override {
        if (refuse) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "stop refused");
        return SpaceActor::stop();
    }
};

class StubbornSpace : public Space {
public:
    Ref<SpaceActor> createSpaceActor() override { return Ref<SpaceActor>(new StubbornActor()); }
    StubbornActor* actor() const { return static_cast<StubbornActor*>(getSpaceActor()); }
};

// A bare metaspace (no membership yet) with a member id for its identifiers.
struct SpaceFixture : public ::testing::Test {
    Ref<Metaspace> metaspace{new Metaspace()};
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    SpaceFixture() { metaspace->getResourceIdFactory()->setLocalMemberId(Core::MemberId(1, 0x7f000001, 9, 1)); }

    void init(Space* space, const char* name, FullSpaceDef* def) {
        Ref<Core::Exception> err = space->initialize(name, metaspace.get(), def, nullptr, dispatcher.get(), nullptr);
        ASSERT_FALSE(err) << err->toString();
    }

    std::vector<uint32_t> activeKinds(Space* space) {
        std::vector<uint32_t> active;
        for (uint32_t kind : space->getTimers().getKinds())
            if (space->getTimer(kind)->isActive()) active.push_back(kind);
        return active;
    }
};

using SpaceLifeTest = SpaceFixture;

TEST_F(SpaceLifeTest, TimerKindsPerKindOfSpaceNoneArmedBeforeStart) {
    using V = std::vector<uint32_t>;
    const struct {
        const char* what;
        const char* name;
        Ref<Space> space;
        Ref<FullSpaceDef> def;
        V kinds;
    } cases[] = {
        {"user space", "orders", new Space(), spaceDef(), V{5, 1, 8}},
        {"shared-all async", "orders", new Space(),
         spaceDef(SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_ASYNC), V{5, 1, 3, 8}},
        {"shared-all sync", "orders", new Space(), spaceDef(SpaceDef::SHARED_ALL), V{5, 1, 8}},
        {"shared-nothing", "orders", new Space(), spaceDef(SpaceDef::SHARED_NOTHING), V{5, 1, 9, 8}},
        {"persister companion", "$p.orders", new Space(), spaceDef(SpaceDef::SHARED_NOTHING), V{1, 9}},
        {"router companion", "$r.orders", new Space(), spaceDef(), V{1}},
        {"system space", "$members", new SystemTestSpace(), spaceDef(), V{1}},
        {"statistics space", "$space_stats", new StatsTestSpace(), spaceDef(), V{6, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        init(c.space.get(), c.name, c.def.get());
        EXPECT_EQ(c.kinds, c.space->getTimers().getKinds());
        EXPECT_TRUE(activeKinds(c.space.get()).empty());
        ASSERT_FALSE(c.space->start());
        EXPECT_EQ(c.kinds, activeKinds(c.space.get()));
        ASSERT_FALSE(c.space->stop());
        EXPECT_TRUE(activeKinds(c.space.get()).empty());
    }
}

TEST_F(SpaceLifeTest, InitializeFillsTheRecordAndStopEmptiesItsComponents) {
    Ref<FullSpaceDef> def = spaceDef();
    Ref<Space> space(new Space());
    const size_t watchedBefore = Watchdog::instance()->getSpaceCount();
    init(space.get(), "orders", def.get());
    SpaceComponents* c = space->getComponents();
    EXPECT_STREQ(".orders", space->getModuleName().c_str());  // the bare metaspace has no name
    EXPECT_STREQ(".orders", c->m_moduleName.c_str());
    EXPECT_STREQ("orders", c->m_spaceName.c_str());
    EXPECT_EQ(def.get(), c->m_fullSpaceDef.get());
    EXPECT_EQ(def->getSpaceDef(), c->m_spaceDef.get());
    EXPECT_EQ(metaspace.get(), c->m_metaspace);
    EXPECT_EQ(metaspace->getResourceIdFactory(), space->getIdFactory());
    EXPECT_EQ(space->getSpaceActor(), c->m_actor);
    EXPECT_TRUE(c->m_requestProcessor && c->m_responseProcessor && c->m_nodeManager && c->m_entryManager &&
                c->m_stateManager && c->m_requestManager && c->m_peerChangeProcessor && c->m_watchedSpace);
    EXPECT_TRUE(space->getSpaceLock());
    // The requests of the space are aged by the watchdog.
    EXPECT_EQ(c->m_watchedSpace.get(), space->getSpaceHost()->getWatchedSpace());
    // Its components take request ids from the metaspace's one counter.
    Ref<Core::ResourceId> id;
    const uint64_t before = metaspace->getResourceIdFactory()->getCounter();
    ASSERT_FALSE(c->m_responseHost->createRequestId(id));
    EXPECT_EQ(before + 1, id->getNumber());
    EXPECT_EQ(metaspace->getResourceIdFactory()->getLocalMemberId(), id->getId());
    EXPECT_FALSE(c->m_isSiteRouted);  // no local site definition
    EXPECT_FALSE(c->m_hasSpaceState);
    EXPECT_EQ(SpaceComponents::USER_SPACE, c->m_kind);
    EXPECT_EQ(watchedBefore + 1, Watchdog::instance()->getSpaceCount());

    ASSERT_FALSE(space->start());
    ASSERT_FALSE(space->stop());
    EXPECT_FALSE(c->m_requestProcessor || c->m_responseProcessor || c->m_nodeManager || c->m_entryManager ||
                 c->m_stateManager || c->m_requestManager || c->m_peerChangeProcessor || c->m_watchedSpace ||
                 c->m_actor || c->m_metaspace || c->m_spaceManager || c->m_idFactory);
    EXPECT_STREQ("orders", c->m_spaceName.c_str());
    EXPECT_EQ(def.get(), c->m_fullSpaceDef.get());
    EXPECT_EQ(watchedBefore, Watchdog::instance()->getSpaceCount());

    // Signals find no actor to take them.
    Ref<Core::Exception> err = space->alterSpace(def.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getLastCause()) << err->toString();
    EXPECT_STREQ("space not connected", err->getLastMsg().c_str());
}

TEST_F(SpaceLifeTest, AStoreThatCannotBeBuiltFailsInitializationBeforeTheSpaceIsReachable) {
    Ref<FullSpaceDef> def =
        spaceDef(SpaceDef::NO_PERSISTENCE, SpaceDef::PERSISTENCE_SYNC, static_cast<Core::IndexDef::IndexType>(7));
    const size_t watched = Watchdog::instance()->getSpaceCount();
    Ref<Space> space(new Space());
    Ref<Core::Exception> err =
        space->initialize("orders", metaspace.get(), def.get(), nullptr, dispatcher.get(), nullptr);
    ASSERT_TRUE(err);
    EXPECT_STREQ("initialize", err->getTrace().back()->getFunction().c_str());
    EXPECT_FALSE(dispatcher->hasReceiver(Core::Value(".orders")));
    EXPECT_TRUE(space->getTimers().getKinds().empty());
    EXPECT_EQ(watched, Watchdog::instance()->getSpaceCount());

    // The same space done right is reachable under its module name.
    Ref<Space> good(new Space());
    Ref<FullSpaceDef> goodDef = spaceDef();
    init(good.get(), "orders", goodDef.get());
    EXPECT_TRUE(dispatcher->hasReceiver(Core::Value(".orders")));
    ASSERT_FALSE(good->stop());
    EXPECT_FALSE(dispatcher->hasReceiver(Core::Value(".orders")));
}

TEST_F(SpaceLifeTest, OnlyAUserSpaceKeepsAStateRecord) {
    Ref<FullSpaceDef> def = spaceDef();
    Ref<UserSpace> user(new UserSpace());
    init(user.get(), "orders", def.get());
    EXPECT_TRUE(user->getComponents()->m_hasSpaceState);
    ASSERT_FALSE(user->stop());
    Ref<SystemTestSpace> system(new SystemTestSpace());
    init(system.get(), "$members", def.get());
    EXPECT_FALSE(system->getComponents()->m_hasSpaceState);
    EXPECT_EQ(SpaceComponents::SYSTEM_SPACE, system->getComponents()->m_kind);
    ASSERT_FALSE(system->stop());
}

TEST_F(SpaceLifeTest, ARoutedLocalSiteRoutesTheSpace) {
    Ref<SiteDef> site(new SiteDef());
    site->setRouted(true);
    metaspace->getSpaceManager()->setLocalSiteDef(site.get());
    Ref<FullSpaceDef> def = spaceDef();
    Ref<Space> space(new Space());
    init(space.get(), "orders", def.get());
    EXPECT_TRUE(space->getComponents()->m_isSiteRouted);
    EXPECT_FALSE(space->stop());
}

// A put of key i as an application issues it.
Ref<SpaceRequest> makePut(Space* space, int i, Ref<Core::ResourceId>& id) {
        EXPECT_FALSE(space->getIdFactory()->createRequestId(id));
        Ref<Core::Tuple> tuple(new Core::Tuple(space->getFullSpaceDef()->getTupleDef()));
        Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value("k"), Core::Value(int64_t(i)));
        values->insert(Core::Value("v"), Core::Value(int64_t(i)));
        (void)tuple->fromMap(values.get(), false);
        Ref<PutReq> req(new PutReq(id.get(), tuple.get(), nullptr, nullptr, -1, -1, Core::StringValue(), nullptr));
        Ref<SpaceRequest> request(new SpaceRequest(req.get(), nullptr, -1, -1));
        request->setLocalClient(true);
        return request;
}

// Puts of a space nobody seeds: each either still waits in the actor's queue
// or waits in flight for the space to become ready.
std::vector<Ref<SpaceRequest>> issuePuts(Space* space, int count) {
    std::vector<Ref<SpaceRequest>> requests;
    for (int i = 0; i < count; ++i) {
        Ref<Core::ResourceId> id;
        requests.push_back(makePut(space, i, id));
        EXPECT_FALSE(space->getSpaceActor()->handleObject(requests.back().get(), 2));
    }
    return requests;
}

std::string outcome(SpaceRequest* request) {
    if (request->block(10000)) return "still waiting";
    auto* nack = dynamic_cast<SpaceNack*>(request->getResponse());
    if (!nack) return "answered";
    return nack->getException() ? nack->getException()->getRootCause().str() : "nack";
}

// Holds the actor's thread until the stop has been queued behind the
// requests, so that they are still queued when the stop is handled.
class Gate : public Core::Object {};

class GatedActor : public SpaceActor {
public:
    size_t queuedBeforeStop = 0;
    void processObject(Core::Object* object) override {
        if (!dynamic_cast<Gate*>(object)) return SpaceActor::processObject(object);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (getQueue()->getTotalCount() < queuedBeforeStop + 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

class GatedSpace : public Space {
public:
    Ref<SpaceActor> createSpaceActor() override { return Ref<SpaceActor>(new GatedActor()); }
    GatedActor* actor() const { return static_cast<GatedActor*>(getSpaceActor()); }
};

TEST_F(SpaceLifeTest, StopFailsEveryRequestQueuedOrInFlight) {
    Ref<FullSpaceDef> def = spaceDef();
    for (bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "never started");
        Ref<GatedSpace> space(new GatedSpace());
        init(space.get(), "orders", def.get());
        // In flight: registered with the request manager, as a request sent
        // to its owner waits for the answer.
        std::vector<Ref<SpaceRequest>> requests;
        for (int i = 0; i < 2; ++i) {
            Ref<Core::ResourceId> id;
            requests.push_back(makePut(space.get(), 100 + i, id));
            space->getComponents()->m_requestManager->addRequest(id.get(), requests.back().get());
        }
        if (started) {
            ASSERT_FALSE(space->start());
            space->actor()->queuedBeforeStop = 3;
            ASSERT_FALSE(space->getSpaceActor()->handleObject(Ref<Gate>(new Gate()).get(), 2));
        }
        for (const Ref<SpaceRequest>& queued : issuePuts(space.get(), 3)) requests.push_back(queued);
        ASSERT_FALSE(space->stop());
        for (size_t i = 0; i < requests.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Core::CoreErrors::ACTOR_STOPPED.str(), outcome(requests[i].get()));
        }
    }
}

TEST_F(SpaceLifeTest, AResetWhoseActorFailsToStopChangesNothing) {
    Ref<FullSpaceDef> def = spaceDef();
    Ref<StubbornSpace> space(new StubbornSpace());
    init(space.get(), "orders", def.get());
    ASSERT_FALSE(space->start());
    const std::vector<uint32_t> armed = activeKinds(space.get());
    const size_t watched = Watchdog::instance()->getSpaceCount();
    SpaceComponents* c = space->getComponents();

    Ref<Core::Exception> err = space->reset();
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::CoreErrors::BAD_STATE, err->getRootCause());
    EXPECT_EQ(armed, activeKinds(space.get()));
    EXPECT_EQ(watched, Watchdog::instance()->getSpaceCount());
    EXPECT_TRUE(c->m_requestProcessor && c->m_entryManager && c->m_actor && c->m_watchedSpace);
    EXPECT_FALSE(space->alterSpace(def.get()));  // the actor still takes signals

    // Stop in the same case has cancelled every timer already.
    err = space->stop();
    ASSERT_TRUE(err);
    EXPECT_TRUE(activeKinds(space.get()).empty());
    EXPECT_TRUE(c->m_requestProcessor);

    space->actor()->refuse = false;
    ASSERT_FALSE(space->reset());
    EXPECT_TRUE(activeKinds(space.get()).empty());
    EXPECT_FALSE(c->m_requestProcessor || c->m_actor || c->m_watchedSpace);
    EXPECT_EQ(watched - 1, Watchdog::instance()->getSpaceCount());
}

TEST_F(SpaceLifeTest, AStoppedSpaceIsFreedWithItsLastReference) {
    Ref<FullSpaceDef> def = spaceDef();
    Ref<SpaceComponents> record;
    {
        Ref<Space> space(new Space());
        init(space.get(), "orders", def.get());
        ASSERT_FALSE(space->start());
        ASSERT_FALSE(space->stop());
        record = Ref<SpaceComponents>::share(space->getComponents());
    }
    // Nothing kept the space: the record no longer points back to it.
    EXPECT_EQ(nullptr, record->m_space);
}

}  // namespace

namespace {

// Keeps the member list the statistics reset invokes.
class InvokingSpace : public Space {
public:
    std::vector<Core::MemberId> invoked;
    std::string invocable;
    Ref<Core::Exception> invokeMembers(Ref<Core::Map>& results, const Core::StringValue& name,
                                       Core::MemberIdList* members, Core::Map*, int64_t) override {
        results = new Core::HashMap();
        invocable = name.str();
        for (const Core::MemberId& id : *members) invoked.push_back(id);
        return nullptr;
    }
};

Ref<SpaceMemberDescriptor> record(const char* space, uint16_t port) {
    Ref<MemberDescriptor> member(new MemberDescriptor());
    member->setMemberId(Core::MemberId(1, 0x7f000001, port, 0));
    return Ref<SpaceMemberDescriptor>(
        new SpaceMemberDescriptor(space, member.get(), SpaceMemberDescriptor::seeder_state));
}

TEST_F(SpaceLifeTest, StatisticsResetAsksTheMembersOfThisSpaceByItsNameAsAValue) {
    SpaceMemberSpace* records = metaspace->getSpaceManager()->getSpaceMemberSpace();
    records->putSpaceMember(record("orders", 1).get());
    records->putSpaceMember(record("orders2", 2).get());
    records->putSpaceMember(record("other", 3).get());
    records->putSpaceMember(record("orders", 4).get());
    Ref<FullSpaceDef> def = spaceDef();
    const struct {
        const char* name;
        std::vector<uint16_t> ports;
    } cases[] = {
        {"orders", {1, 4}},
        {"nobody", {}},
        // Filter text pasted from the name would select "other" too.
        {"x\" OR space_name = \"other", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<InvokingSpace> space(new InvokingSpace());
        init(space.get(), c.name, def.get());
        ASSERT_FALSE(space->resetSpaceStats());
        std::vector<uint16_t> ports;
        for (const Core::MemberId& id : space->invoked) ports.push_back(id.getPort());
        EXPECT_EQ(c.ports, ports);
        EXPECT_EQ("remote.memberInvocable.$SpaceStatsReset", space->invocable);
        ASSERT_FALSE(space->stop());
    }
}

}  // namespace

namespace {

// Notes what the space hands its actor, then queues it as usual.
class RecordingActor : public SpaceActor {
public:
    struct Posted {
        std::string name;
        int32_t priority;
        bool ordered;
        std::vector<std::string> keys;
    };
    std::vector<Posted> posted;
    Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override {
        Posted p{"", priority, false, {}};
        if (auto* map = dynamic_cast<Core::Map*>(object)) {
            p.ordered = map->isOrdered();
            for (Core::MapConstIter it = static_cast<const Core::Map*>(map)->begin();
                 it != static_cast<const Core::Map*>(map)->end(); ++it) {
                const std::string key = it.key()->getString()->c_str();
                if (key == "name")
                    p.name = it.value()->getString()->c_str();
                else
                    p.keys.push_back(key);
            }
        } else if (auto* admin = dynamic_cast<AdminRequest*>(object)) {
            p.name = "admin";
            (void)admin;
        }
        posted.push_back(p);
        return SpaceActor::handleObject(object, priority);
    }
};

class RecordingSpace : public Space {
public:
    Ref<SpaceActor> createSpaceActor() override { return Ref<SpaceActor>(new RecordingActor()); }
    RecordingActor* actor() const { return static_cast<RecordingActor*>(getSpaceActor()); }
};

TEST_F(SpaceLifeTest, ControlSignalsAsTheActorReceivesThem) {
    Ref<FullSpaceDef> def = spaceDef();
    Ref<RecordingSpace> space(new RecordingSpace());
    init(space.get(), "orders", def.get());
    Ref<RouterSpace> router(new RouterSpace());
    Ref<PersisterSpace> persister(new PersisterSpace());
    Ref<SiteState> site(new SiteState("east"));
    Ref<AdminRequest> unranked(new AdminRequest(Ref<Core::Map>(new Core::TreeMap()).get()));
    Ref<AdminRequest> ranked(new AdminRequest(Ref<Core::Map>(new Core::TreeMap()).get()));
    ranked->setPriority(1);
    Ref<Core::ResourceId> requestId;
    Ref<SpaceRequest> request = makePut(space.get(), 1, requestId);

    using Keys = std::vector<std::string>;
    const struct {
        std::function<Ref<Core::Exception>()> send;
        const char* name;
        int32_t priority;
        bool ordered;
        Keys keys;
    } cases[] = {
        {[&] { return space->alterSpace(def.get()); }, "space.alter_space", 0, true, Keys{"full_space_def"}},
        {[&] { return space->setRouterSpace(router.get()); }, "space.set_router_space", 0, true, Keys{"router_space"}},
        {[&] { return space->setPersisterSpace(persister.get()); }, "space.set_persister_space", 0, true,
         Keys{"persister_space"}},
        {[&] { return space->resumePersistence(); }, "space.resume_persistence", 0, false, Keys{}},
        {[&] { return space->suspendPersistence(); }, "space.suspend_persistence", 0, false, Keys{}},
        {[&] { return space->resetSpaceProfile(); }, "spaceActor.reset_profile", 1, true, Keys{}},
        {[&] { return space->removeSiteState("east"); }, "remove_site_state", 0, false, Keys{"site_name"}},
        {[&] { return space->updateSiteState(site.get()); }, "update_site_state", 0, false, Keys{"site_state"}},
        {[&] { return space->requestAdminInfo(unranked.get()); }, "admin", 0, false, Keys{}},
        {[&] { return space->requestAdminInfo(ranked.get()); }, "admin", 1, false, Keys{}},
        {[&] { return space->handleSpaceTimeout(request.get()); }, "space.space_timeout", 1, true,
         Keys{"space_request"}},
        {[&] { return space->handleLockTimeout(request.get()); }, "space.lock_timeout", 1, true,
         Keys{"space_request"}},
        {[&] { return space->handleRouteTimeout(request.get()); }, "space.route_timeout", 1, true,
         Keys{"router_request"}},
        {[&] { return space->handleRecover("orders", 2, true, 3); }, "space.recover_space", 0, false,
         Keys{"keep_files", "quorum_size", "recovery_policy", "space_name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        space->actor()->posted.clear();
        ASSERT_FALSE(c.send());
        ASSERT_EQ(1u, space->actor()->posted.size());
        const RecordingActor::Posted& p = space->actor()->posted[0];
        EXPECT_EQ(c.name, p.name);
        EXPECT_EQ(c.priority, p.priority);
        if (p.name != "admin") EXPECT_EQ(c.ordered, p.ordered);
        Keys keys = p.keys;
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(c.keys, keys);
    }
    ASSERT_FALSE(space->stop());
    // After stop: refused, nothing retried.
    Ref<Core::Exception> err = space->suspendPersistence();
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getLastCause());
    EXPECT_STREQ("space not connected", err->getLastMsg().c_str());
    EXPECT_STREQ("suspendPersistence", err->getTrace().back()->getFunction().c_str());
}

TEST_F(SpaceLifeTest, ClientStatisticsAreFetchedOnceAndNeverForASystemSpace) {
    Ref<FullSpaceDef> def = spaceDef();
    Ref<Space> space(new Space());
    init(space.get(), "orders", def.get());
    ClientStats* first = space->getClientStats();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, space->getClientStats());
    Ref<ClientStats> kept;
    ASSERT_FALSE(metaspace->getSpaceManager()->getClientStatsSpace()->getClientStats(kept, "orders"));
    EXPECT_EQ(first, kept.get());
    ASSERT_FALSE(space->stop());

    Ref<SystemTestSpace> system(new SystemTestSpace());
    init(system.get(), "$members", def.get());
    EXPECT_FALSE(system->getClientStats());
    ASSERT_FALSE(system->stop());

    // No space manager to ask: nothing, and nothing kept.
    Ref<Space> bare(new Space());
    EXPECT_FALSE(bare->getClientStats());
}

}  // namespace

namespace {

TEST_F(SpaceLifeTest, StopRemovesThisMembersStatisticsEntryOnly) {
    SpaceStatsSpace* records = metaspace->getSpaceManager()->getSpaceStatsSpace();
    const Core::StringValue me = metaspace->getResourceIdFactory()->getLocalMemberId().toString();
    Ref<SpaceStats> mine(new SpaceStats("orders", me)), theirs(new SpaceStats("orders", "someone-else"));
    ASSERT_FALSE(records->putSpaceStats(mine.get()));
    ASSERT_FALSE(records->putSpaceStats(theirs.get()));
    Ref<FullSpaceDef> def = spaceDef();

    // Without a statistics record of its own the space leaves the entries.
    Ref<Space> plain(new Space());
    init(plain.get(), "orders", def.get());
    ASSERT_FALSE(plain->stop());
    EXPECT_EQ(2u, records->size());

    Ref<Space> space(new Space());
    init(space.get(), "orders", def.get());
    space->setSpaceStats(mine.get());
    ASSERT_FALSE(space->stop());
    EXPECT_EQ(1u, records->size());
    Ref<SpaceStats> left;
    ASSERT_FALSE(records->takeSpaceStats(left, "orders", "someone-else"));
    EXPECT_EQ(theirs.get(), left.get());
}

}  // namespace

namespace {

TEST_F(SpaceLifeTest, AManagerReleasedWithARunningSpaceStopsIt) {
    const size_t watched = Watchdog::instance()->getSpaceCount();
    Ref<FullSpaceDef> def = spaceDef();
    Ref<Space> space(new Space());
    init(space.get(), "orders", def.get());
    ASSERT_FALSE(space->start());
    Ref<Space> stopped(new Space());
    init(stopped.get(), "stopped", def.get());
    ASSERT_FALSE(stopped->stop());
    Ref<SpaceManager> manager(new SpaceManager());
    manager->addSpace(space.get());
    manager->addSpace(stopped.get());
    manager = nullptr;
    EXPECT_EQ(watched, Watchdog::instance()->getSpaceCount());
    EXPECT_TRUE(activeKinds(space.get()).empty());
    EXPECT_FALSE(space->getComponents()->m_actor);
}

}  // namespace
