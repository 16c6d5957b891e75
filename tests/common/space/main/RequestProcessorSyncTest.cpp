// Syncs, loads, trigger-syncs, commits, rollbacks and the answers of
// asynchronous write steps, on a request processor over a host that scripts
// the entry store and records what reaches the persister, router and log.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "common/site/GlobalSpace.h"
#include "common/site/SiteManager.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/main/EntryList.h"
#include "common/space/main/ResponseProcessor.h"
#include "common/space/main/message/LoadReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/RollbackReq.h"
#include "common/space/main/message/SyncAck.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TriggerSyncAck.h"
#include "common/space/main/message/TriggerSyncReq.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/RouterSpace.h"
#include "core/collection/HashMap.h"
#include "EntryFixtures.h"
#include "RequestFixtures.h"
#include "store/StoreFixtures.h"

using namespace ReqFix;

namespace {

constexpr uint32_t NO_COPY = 0xFFFFFFFFu;
constexpr uint32_t NO_INSTANCE = 0xFFFFFFFEu;

Core::Ref<Core::Exception> failure(const Core::StringValue& code) { return XQ_ERROR(code, "scripted"); }

// What the entry store answers to one begin step.
struct Outcome {
    Core::StringValue error;  // empty: success
    bool applied = true;
    bool persist = true;
    Core::Ref<Entry> entry;
    Core::Ref<Entry> oldEntry;
    int32_t previous = -1;

    Core::Ref<Core::Exception> fill(OpResult* result) const {
        result->m_isApplied = applied;
        result->m_doPersist = persist;
        result->m_entry = entry;
        result->m_oldEntry = oldEntry;
        result->m_prevInstanceNum = previous;
        return error.isEmpty() ? nullptr : failure(error);
    }
};

// The persister, router and site log of the space: each hand-off is
// written in the host's event list beside the sends, so that tests see
// their order.
class EventPersister : public PersisterSpace {
public:
    explicit EventPersister(std::vector<std::string>& events) : m_events(events) {}
    Core::Ref<Core::Exception> persistPut(PutUpdate*, StoredEntry*) override { return note("persist put"); }
    Core::Ref<Core::Exception> persistTake(TakeUpdate*) override { return note("persist take"); }
    Core::Ref<Core::Exception> asyncPersistPut(PutUpdate*) override { return note("persist put"); }
    Core::Ref<Core::Exception> note(const char* what) {
        m_events.push_back(what);
        return failWith.isEmpty() ? nullptr : failure(failWith);
    }
    Core::StringValue failWith;

private:
    std::vector<std::string>& m_events;
};

class EventRouter : public RouterSpace {
public:
    explicit EventRouter(std::vector<std::string>& events) : m_events(events) {}
    Core::Ref<Core::Exception> routePutAsync(PutUpdate*, Core::Object* cookie) override { return note(cookie); }
    Core::Ref<Core::Exception> routeTakeAsync(TakeUpdate*, Core::Object* cookie) override { return note(cookie); }
    Core::Ref<Core::Exception> note(Core::Object* cookie) {
        m_events.push_back("route");
        awaiting = Core::Ref<OpResult>::share(dynamic_cast<OpResult*>(cookie));
        return failWith.isEmpty() ? nullptr : failure(failWith);
    }
    Core::Ref<OpResult> awaiting;
    Core::StringValue failWith;

private:
    std::vector<std::string>& m_events;
};

// A log whose records carry their number in the "transaction_log" field.
class NumberedLog : public TransactionLogSpace {
public:
    Core::Ref<Core::Exception> fromTuple(Core::Ref<TransactionLog>& record, Core::Tuple* tuple) override {
        record = new TransactionLog();
        record->setLogNum(tuple->getValueByName("transaction_log").getInt64());
        return nullptr;
    }
};

// The route host with what these handlers hand on beyond the store.
class StoreHost : public RouteHost {
public:
    void notifySeedingChange(Entry* e, int32_t previous) override {
        seeding.push_back({static_cast<int32_t>(e->getInstanceNum()), previous});
    }
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& out) override {
        if (!idError.isEmpty()) return failure(idError);
        out = id(nextId++);
        return nullptr;
    }
    Core::Ref<Core::Exception> createLockId(Core::Ref<Core::ResourceId>& out) override {
        out = id(5000);
        return nullptr;
    }
    GlobalSpace* getGlobalSpace() const override { return global.get(); }
    SiteManager* getSiteManager() const override { return sites.get(); }
    RouterSpace* getRouterSpace() const override { return router.get(); }
    TransactionLogSpace* getTransactionLogSpace() const override { return log.get(); }
    Core::Ref<Core::Exception> sendObject(const Core::MemberId& m, NodeKind kind, const Core::StringValue& key,
                                          Core::Object* object) override {
        events.push_back("send " + std::to_string(m.getPort()));
        if (!sendError.isEmpty()) return failure(sendError);
        return RouteHost::sendObject(m, kind, key, object);
    }
    void publishUpdate(SpaceUpdate* update, Route* route, bool offRoute) override {
        updates.push_back(Core::Ref<SpaceUpdate>::share(update));
        RouteHost::publishUpdate(update, route, offRoute);
    }

    std::vector<std::string> events;
    Core::StringValue sendError, idError;
    std::vector<std::pair<int32_t, int32_t>> seeding;
    std::vector<Core::Ref<SpaceUpdate>> updates;
    uint64_t nextId = 100;
    Core::Ref<GlobalSpace> global{new GlobalSpace()};
    Core::Ref<SiteManager> sites{new SiteManager()};
    Core::Ref<EventRouter> router{new EventRouter(events)};
    Core::Ref<NumberedLog> log{new NumberedLog()};
};

// A processor whose entry-store steps follow a script.
class Scripted : public RequestProcessor {
public:
    Core::Ref<Core::Exception> beginSync(OpResult* r, SyncReq*) override { return store.fill(r); }
    Core::Ref<Core::Exception> beginCommit(OpResult* r, CommitReq*) override { return store.fill(r); }
    Core::Ref<Core::Exception> beginRollback(OpResult* r, RollbackReq*) override { return store.fill(r); }
    Core::Ref<Core::Exception> loadPut(OpResult* r, PutReq* put) override {
        loads.push_back({local(), static_cast<int32_t>(put->getInstanceNum()), Core::Ref<PutReq>::share(put)});
        int64_t key = put->getTuple()->getValueByName("id").getInt64();
        auto it = loadFailures.find(key);
        if (it != loadFailures.end()) return failure(it->second);
        Core::Ref<Entry> stored(new Entry());
        stored->setValueTuple(put->getTuple());
        stored->setEntryId(put->getEntryId());
        stored->setInstanceNum(put->getInstanceNum());
        r->m_entry = stored;
        r->m_isApplied = true;
        return nullptr;
    }
    SpaceUpdate* getPendingUpdate(Core::Tuple*) const override { return pendingUpdate.get(); }
    uint32_t getStateViewNum() const override { return stateViewNum; }
    uint16_t local() const { return static_cast<RouteHost*>(host())->local; }

    struct Load {
        uint16_t at;
        int32_t copy;
        Core::Ref<PutReq> put;
    };
    Outcome store;
    std::map<int64_t, Core::StringValue> loadFailures;
    std::vector<Load> loads;
    Core::Ref<SpaceUpdate> pendingUpdate;
    uint32_t stateViewNum = 0;
};

struct SyncTest : ProcessorFixture<Scripted, StoreHost> {
    SyncTest() {
        components->m_persisterSpace = persister;
        def->setReplicationPolicy(SpaceDef::SYNC_REPLICATION);
        def->setReplicationCount(2);
    }

    Core::Ref<Core::Tuple> tuple(long key) { return TestEntries::makeTuple(tupleDef.get(), key); }
    Core::Ref<Entry> entry(long key, uint32_t copy = 0) {
        Core::Ref<Entry> e(new Entry());
        e->setValueTuple(tuple(key).get());
        e->setInstanceNum(copy);
        e->setEntryId(id(7000 + static_cast<uint64_t>(key)).get());
        return e;
    }
    // A request arrived at this member at position instance on route.
    template <class T>
    Core::Ref<T> arrived(uint64_t n, uint32_t instance, std::initializer_list<uint16_t> route, uint16_t from = 1) {
        Core::Ref<T> r = request<T>(n, from);
        r->setKeyTuple(tuple(static_cast<long>(n)).get());
        r->setRoute(routeOf(route).get());
        r->setInstanceNum(instance);
        r->setViewNum(host->viewNum);
        return r;
    }
    // What was sent, as "port:instance" in order.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& s : host->sends) out.push_back(std::to_string(s.port) + ":" + std::to_string(s.instanceSeen));
        return out;
    }
    template <class T>
    std::vector<T*> sentOf() const {
        std::vector<T*> out;
        for (const auto& s : host->sends)
            if (auto* t = dynamic_cast<T*>(s.object.get())) out.push_back(t);
        return out;
    }
    template <class T>
    std::vector<T*> postedOf() const {
        std::vector<T*> out;
        for (const auto& p : host->posted)
            if (auto* t = dynamic_cast<T*>(p.first.get())) out.push_back(t);
        return out;
    }

    Core::Ref<EventPersister> persister{new EventPersister(host->events)};
    Core::Ref<Core::TupleDef> tupleDef = TestEntries::makeDef();
    TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
};

// ---------------------------------------------------------------------------
// Sync

TEST_F(SyncTest, SyncStartedHereTakesThePendingUpdateAndGoesToTheOwner) {
    processor->pendingUpdate = Core::Ref<SpaceUpdate>(new PutUpdate());
    Core::Ref<SyncReq> sync(new SyncReq(id(1).get(), entry(1).get(), false));
    sync->setRoute(routeOf({2, 3}).get());
    EXPECT_FALSE(processor->processSpaceReq(sync.get()));
    EXPECT_EQ(sync->getEntry()->getPendingUpdate(), processor->pendingUpdate.get());
    EXPECT_EQ(sent(), std::vector<std::string>{"2:0"});
    EXPECT_TRUE(sync->isViewNumSet());
    // Started here and owned here: stored, passed on, and no drop check
    // although the requester is no node of the space.
    host->sends.clear();
    processor->store.entry = entry(1);
    Core::Ref<SyncReq> own(new SyncReq(id(2).get(), entry(1).get(), false));
    own->setRequestId(Core::Ref<Core::ResourceId>(new Core::ResourceId(member(9), 2)).get());
    own->setRoute(routeOf({1, 2}).get());
    EXPECT_FALSE(processor->process(own.get()));
    EXPECT_EQ(sent(), std::vector<std::string>{"2:1"});
}

TEST_F(SyncTest, OwnerRefusalsOfASync) {
    struct Case {
        const char* cause;
        bool retry;
        const char* returned;
        bool answered;  // a SyncAck to the requester
        bool forwarded;
    } cases[] = {
        {"entry_transition_state", false, "", false, false},
        {"entry_already_synced", false, "", true, false},
        {"entry_not_found", false, "", true, false},
        {"entry_locked", false, "entry_locked", false, false},
        {"entry_locked", true, "", false, true},
    };
    uint64_t n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cause) + (c.retry ? " retry" : ""));
        host->sends.clear();
        processor->store = Outcome{c.cause, false};
        auto sync = arrived<SyncReq>(n++, 0, {1, 2}, 3);
        sync->setRetry(c.retry);
        EXPECT_EQ(codeOf(processor->process(sync.get())), c.returned);
        EXPECT_EQ(sentOf<SyncAck>().size(), c.answered ? 1u : 0u);
        EXPECT_EQ(sentOf<SyncReq>().size(), c.forwarded ? 1u : 0u);
    }
}

TEST_F(SyncTest, SharedNothingCopiesAreWrittenBeforeOrAfterForwarding) {
    struct Case {
        SpaceDef::PersistenceType type;
        SpaceDef::PersistencePolicy policy;
        bool persistFlag;
        std::vector<std::string> events;
    } cases[] = {
        {SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_SYNC, true, {"persist put", "send 3"}},
        {SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_ASYNC, true, {"send 3", "persist put"}},
        {SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_SYNC, false, {"send 3"}},
        {SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_SYNC, true, {"send 3"}},
    };
    uint64_t n = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        def->setPersistenceType(c.type);
        def->setPersistencePolicy(c.policy);
        host->events.clear();
        processor->store = Outcome{};
        processor->store.persist = c.persistFlag;
        processor->store.entry = entry(1, 1);
        auto sync = arrived<SyncReq>(n++, 1, {2, 1, 3}, 2);
        EXPECT_FALSE(processor->process(sync.get()));
        EXPECT_EQ(host->events, c.events);
    }
    // A copy the persister refuses is kept by the entry store; the sync goes on.
    def->setPersistenceType(SpaceDef::SHARED_NOTHING);
    def->setPersistencePolicy(SpaceDef::PERSISTENCE_SYNC);
    host->events.clear();
    persister->failWith = SpaceErrors::PERSISTER_FAILURE;
    EXPECT_FALSE(processor->process(arrived<SyncReq>(n++, 1, {2, 1, 3}, 2).get()));
    EXPECT_EQ(host->events, (std::vector<std::string>{"persist put", "send 3"}));
}

TEST_F(SyncTest, CopiesTakenAndGivenUpReportTheirRoleOnceAndThePivotAnswers) {
    def->setPersistenceType(SpaceDef::SHARED_NOTHING);
    def->setPersistencePolicy(SpaceDef::PERSISTENCE_SYNC);
    // The last member gives its copy up: a take is persisted, the role
    // change reported, the requester answered.
    processor->store.entry = entry(1, NO_COPY);
    processor->store.previous = 1;
    auto last = arrived<SyncReq>(30, 2, {2, 3, 1}, 2);
    EXPECT_FALSE(processor->process(last.get()));
    EXPECT_EQ(host->events, (std::vector<std::string>{"persist take", "send 2"}));
    EXPECT_EQ(sentOf<SyncAck>().size(), 1u);
    EXPECT_EQ(host->seeding, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}}));
    // Not applied at the pivot: "space_req_already_complete", nothing reported.
    host->sends.clear();
    processor->store.applied = false;
    EXPECT_FALSE(processor->process(arrived<SyncReq>(31, 2, {2, 3, 1}, 2).get()));
    auto nacks = sentOf<SpaceNack>();
    ASSERT_EQ(nacks.size(), 1u);
    EXPECT_EQ(nacks[0]->getException()->getRootCause(), SpaceErrors::SPACE_REQ_ALREADY_COMPLETE);
    EXPECT_EQ(host->seeding.size(), 1u);
    // A replica that fails still passes the sync on, naming its place.
    host->sends.clear();
    processor->store = Outcome{SpaceErrors::ENTRY_LOCKED, false};
    EXPECT_FALSE(processor->process(arrived<SyncReq>(32, 1, {2, 1, 3}, 2).get()));
    EXPECT_TRUE(log.contains("inconsistency detected\n\tinstance_num=1\n"));
    EXPECT_EQ(sent(), std::vector<std::string>{"3:2"});
}

// ---------------------------------------------------------------------------
// Loads

TEST_F(SyncTest, ALoadOverThreeSeedersStoresCopiesZeroOneTwoCountedOnce) {
    using C = RequestHost::Candidate;
    host->seeders = {{true, member(1), SEEDER}, {false, member(8), SEEDER}, {true, member(2), SEEDER},
                     {true, member(9), DROPPING}, {true, member(3), SEEDER}};
    Core::Ref<EntryList> batch(new EntryList());
    batch->add(entry(1, NO_INSTANCE).get());
    Core::Ref<LoadReq> load(new LoadReq(id(1).get(), batch.get()));
    load->setForLoading(true);
    load->setDoLoad(true);
    Core::Ref<SpaceRequest> issued(new SpaceRequest(load.get(), lock.get(), 10, 20));
    EXPECT_FALSE(processor->processSpaceRequest(issued.get()));

    // One child per seeder, registered before it is sent; the local one is
    // posted to this space's actor. The batch is acknowledged with zeros.
    ASSERT_EQ(issued->getChildCount(), 3u);
    auto remote = sentOf<LoadReq>();
    auto local = postedOf<LoadReq>();
    ASSERT_EQ(remote.size(), 2u);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(host->posted[0].second, 1);
    auto* counts = dynamic_cast<ObjectAck*>(issued->getResponse());
    ASSERT_NE(counts, nullptr);
    EXPECT_FALSE(issued->isComplete());

    // Each seeder stores its copy and answers the requester (here, posted).
    std::vector<std::pair<uint16_t, LoadReq*>> children = {{1, local[0]}, {2, remote[0]}, {3, remote[1]}};
    for (auto& [seeder, child] : children) {
        EXPECT_TRUE(child->isDoLoad());
        EXPECT_TRUE(child->isForLoading());
        ASSERT_EQ(child->getRoute()->size(), 1u);
        EXPECT_EQ(child->getRoute()->getEntries()[0].m_memberId, member(seeder));
        EXPECT_NE(manager->getRequest(child->getRequestId()), nullptr);
        host->local = seeder;
        EXPECT_FALSE(processor->process(child));
    }
    host->local = 1;
    ASSERT_EQ(processor->loads.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(processor->loads[i].at, i + 1);
        EXPECT_EQ(processor->loads[i].copy, i);
    }
    Core::Ref<ResponseProcessor> responses(new ResponseProcessor());
    responses->initialize(components.get());
    // The requester's own seeder posts its answer; the others send theirs.
    std::vector<ObjectAck*> answers = postedOf<ObjectAck>();
    for (auto* answer : sentOf<ObjectAck>()) answers.push_back(answer);
    ASSERT_EQ(answers.size(), 3u);
    for (auto* answer : answers) EXPECT_FALSE(responses->processSpaceRsp(answer));
    EXPECT_TRUE(issued->isComplete());
    auto* sums = dynamic_cast<Core::Map*>(counts->getObject());
    ASSERT_NE(sums, nullptr);
    EXPECT_EQ(sums->getValue(Core::Value("load_count"))->getInt64(), 1);
    EXPECT_EQ(sums->getValue(Core::Value("fail_count"))->getInt64(), 0);
}

TEST_F(SyncTest, BatchesThatCannotBeSplitFail) {
    host->seeders = {{true, member(2), SEEDER}, {true, member(3), SEEDER}};
    Core::Ref<EntryList> batch(new EntryList());
    batch->add(entry(1).get());
    batch->add(entry(2).get());
    struct Case {
        const char* name;
        Core::StringValue idError, sendError;
        const char* code;
        size_t sends;
    } cases[] = {
        {"no request id", SpaceErrors::REQUESTID_NOT_AVAILABLE, "", "requestid_not_available", 0},
        {"send fails", "", SpaceErrors::NOT_ENOUGH_SEEDERS, "not_enough_seeders", 1},
        {"both entries to both seeders", "", "", "", 2},
    };
    uint64_t n = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->events.clear();
        host->delivered.clear();
        host->idError = c.idError;
        host->sendError = c.sendError;
        Core::Ref<LoadReq> load(new LoadReq(id(n++).get(), batch.get()));
        Core::Ref<SpaceRequest> issued(new SpaceRequest(load.get(), lock.get(), 10, 20));
        EXPECT_FALSE(processor->processSpaceRequest(issued.get()));
        EXPECT_EQ(host->events.size(), c.sends);
        // A failed batch is answered at once, so the loader never waits on it.
        if (*c.code) {
            ASSERT_EQ(host->delivered.size(), 1u);
            auto* nack = dynamic_cast<SpaceNack*>(host->delivered[0].get());
            ASSERT_NE(nack, nullptr);
            EXPECT_EQ(nack->getException()->getRootCause().str(), c.code);
        } else {
            for (auto* child : sentOf<LoadReq>()) EXPECT_EQ(child->getEntryList()->size(), 2u);
            EXPECT_NE(issued->getResponse(), nullptr);
        }
    }
}

TEST_F(SyncTest, ChildLoadCountsOwnerCopiesOnly) {
    struct Case {
        const char* name;
        std::vector<uint32_t> copies;  // keys 1, 2, 3... with these copy numbers
        std::map<int64_t, Core::StringValue> failures;
        bool doLoad;
        int32_t requesterState;
        int64_t failed, loaded;
        size_t stored;
        bool answered;
    } cases[] = {
        {"one already exists", {0, 0, 0}, {{2, SpaceErrors::ENTRY_ALREADY_EXISTS}}, true, SEEDER, 0, 3, 3, true},
        {"replicas only", {1, 2}, {}, true, SEEDER, 0, 0, 2, true},
        {"a failed owner copy", {0, 1}, {{1, SpaceErrors::CAPACITY_EXCEEDED}}, true, SEEDER, 1, 0, 2, true},
        {"load flag clear", {0, 1, 0}, {}, false, SEEDER, 0, 2, 0, true},
        {"requester dropping", {0}, {}, true, DROPPING, 0, 1, 1, false},
        {"requester gone", {0}, {}, true, RequestHost::NO_NODE_STATE, 0, 1, 1, false},
    };
    uint64_t n = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->sends.clear();
        processor->loads.clear();
        processor->loadFailures = c.failures;
        if (c.requesterState == RequestHost::NO_NODE_STATE)
            host->peers.erase(4);
        else
            host->peers[4] = c.requesterState;
        Core::Ref<EntryList> list(new EntryList());
        long key = 1;
        for (uint32_t copy : c.copies) list->add(entry(key++, copy).get());
        Core::Ref<LoadReq> child(new LoadReq(Core::Ref<Core::ResourceId>(new Core::ResourceId(member(4), n++)).get(),
                                             list.get()));
        child->setDoLoad(c.doLoad);
        child->setRoute(routeOf({1}).get());
        EXPECT_FALSE(processor->process(child.get()));
        EXPECT_EQ(processor->loads.size(), c.stored);
        auto answers = sentOf<ObjectAck>();
        ASSERT_EQ(answers.size(), c.answered ? 1u : 0u);
        if (!c.answered) continue;
        auto* counts = dynamic_cast<Core::Map*>(answers[0]->getObject());
        ASSERT_NE(counts, nullptr);
        EXPECT_EQ(counts->getValue(Core::Value("fail_count"))->getInt64(), c.failed);
        EXPECT_EQ(counts->getValue(Core::Value("load_count"))->getInt64(), c.loaded);
    }
}

TEST_F(SyncTest, ALoadedCopyIsAPutForLoadingPublishedByItsRole) {
    processor->stateViewNum = 12;
    def->setTtl(60000);
    Core::Ref<Core::ResourceId> request = id(1);
    Core::Ref<LoadReq> load(new LoadReq(request.get(), nullptr));
    Core::Ref<Entry> owner = entry(1, 0);
    owner->setTtl(PutOptions::UNSET);
    EXPECT_FALSE(processor->loadEntry(load.get(), owner.get()));
    ASSERT_EQ(processor->loads.size(), 1u);
    PutReq* put = processor->loads[0].put.get();
    EXPECT_TRUE(put->isLoad() && put->isForLoading() && put->isDoForget());
    EXPECT_FALSE(put->isLockWait() || put->isRouted() || put->isDoReload());
    EXPECT_EQ(put->getEntryId(), owner->getEntryId());
    EXPECT_EQ(put->getTtl(), 60000);
    EXPECT_TRUE(put->isViewNumSet());
    EXPECT_EQ(put->getViewNum(), 12u);
    EXPECT_NE(put->getLockId(), nullptr);
    // The owner's copy reaches the listening members too; a replica only
    // the remote clients and local listeners.
    EXPECT_FALSE(processor->loadEntry(load.get(), entry(2, 1).get()));
    EXPECT_EQ(host->published, (std::vector<std::pair<uint16_t, bool>>{{1, true}, {1, false}}));
    EXPECT_EQ(host->notified.size(), 2u);
    // Copies without a number: one ERROR for the processor's life.
    size_t before = log.count("loading tuple with bad instance number");
    EXPECT_FALSE(processor->loadEntry(load.get(), entry(3, NO_INSTANCE).get()));
    EXPECT_FALSE(processor->loadEntry(load.get(), entry(4, NO_INSTANCE).get()));
    EXPECT_EQ(log.count("[bad_instance_number] loading tuple with bad instance number"), before + 1);
    // Persisted asynchronously; a failure is the entry store's to keep.
    host->persists = true;
    persister->failWith = SpaceErrors::PERSISTER_FAILURE;
    EXPECT_FALSE(processor->loadEntry(load.get(), entry(5, 0).get()));
    EXPECT_EQ(host->events, std::vector<std::string>{"persist put"});
    EXPECT_EQ(host->published.size(), 5u);
    // A store failure is returned; nothing is published.
    processor->loadFailures[6] = SpaceErrors::CAPACITY_EXCEEDED;
    size_t published = host->published.size();
    EXPECT_EQ(codeOf(processor->loadEntry(load.get(), entry(6, 0).get())), "capacity_exceeded");
    EXPECT_EQ(host->published.size(), published);
}

// The entry-store steps without a script: the space's own store.
struct StoreBackedTest : ProcessorFixture<RequestProcessor, StoreHost> {
    StoreBackedTest() {
        components->m_entryManager = store.store.get();
        components->m_spaceDef = Core::Ref<SpaceDef>::share(store.def->getSpaceDef());
    }
    TestStore::Store store;
};

TEST_F(StoreBackedTest, LoadedCopiesReachTheStoreAndAreReadBack) {
    Core::Ref<LoadReq> load(new LoadReq(id(1).get(), nullptr));
    struct Case {
        long key;
        uint32_t copy;
    } cases[] = {{1, 0}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Core::Ref<Entry> copy = TestStore::entryFormOf(store.def.get(), {c.key, 10 * c.key}, 70 + c.key);
        copy->setInstanceNum(c.copy);
        EXPECT_FALSE(processor->loadEntry(load.get(), copy.get()));
        StoredEntry* stored = store.store->getStoredEntry(store.key(c.key).get());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->getEntryId()->compare(copy->getEntryId()), 0);
        EXPECT_EQ(stored->getInstanceNum(), c.copy);
        Core::Ref<Entry> read;
        EXPECT_FALSE(processor->readEntry(read, store.key(c.key).get()));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getValueTuple()->getValueByName("a").getInt64(), 10 * c.key);
    }
    Core::Ref<Entry> none = TestStore::entryFormOf(store.def.get(), {9}, 1);
    EXPECT_FALSE(processor->readEntry(none, store.key(3).get()));
    EXPECT_EQ(none, nullptr);
}

TEST_F(StoreBackedTest, CommitOfATransactedTakePublishesATakeAndPendsOnABusyKey) {
    Core::Ref<Core::ResourceId> tx = id(77);
    store.put({3, 3});
    store.put({4, 4});
    auto begin = [&](auto* req) {
        Core::Ref<OpResult> result(new OpResult(req));
        if constexpr (std::is_same_v<std::remove_pointer_t<decltype(req)>, TakeReq>)
            return store.store->beginTake(result.get(), req);
        else
            return store.store->beginPut(result.get(), req);
    };
    auto complete = [&](SpaceReq* req) {
        Core::Ref<CompleteReq> done(new CompleteReq(req));
        Core::Ref<OpResult> result(new OpResult(done.get()));
        return store.store->complete(result.get(), done.get());
    };
    Core::Ref<TakeReq> take(new TakeReq(id(13).get(), store.key(3).get(), tx.get(), nullptr, -1, "", nullptr));
    take->setInstanceNum(0);
    ASSERT_FALSE(begin(take.get()));
    ASSERT_FALSE(complete(take.get()));
    // The take's entry has gone; its earlier value is what the commit shows.
    Core::Ref<CommitReq> commit(new CommitReq(id(21).get(), store.key(3).get(), 0, tx.get()));
    commit->setRoute(routeOf({1}).get());
    commit->setInstanceNum(0);
    commit->setViewNum(host->viewNum);
    EXPECT_FALSE(processor->process(commit.get()));
    ASSERT_EQ(host->updates.size(), 1u);
    auto* taken = dynamic_cast<TakeUpdate*>(host->updates[0].get());
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->getOldEntry()->getValueTuple()->getValueByName("a").getInt64(), 3);
    EXPECT_EQ(host->completed.size(), 1u);
    // A put still in flight on key 4: the commit waits on the key, silently.
    Core::Ref<PutReq> busy(new PutReq(id(14).get(), TestStore::tupleOf(store.def.get(), {4, 40}).get(), nullptr,
                                      nullptr, -1, -1, "", nullptr));
    busy->setInstanceNum(0);
    ASSERT_FALSE(begin(busy.get()));
    uint64_t pended = store.store->getPendingKeyCount();
    Core::Ref<CommitReq> waiting(new CommitReq(id(22).get(), store.key(4).get(), 0, tx.get()));
    waiting->setRoute(routeOf({1, 2}).get());
    waiting->setInstanceNum(0);
    waiting->setViewNum(host->viewNum);
    EXPECT_FALSE(processor->process(waiting.get()));
    EXPECT_EQ(store.store->getPendingKeyCount(), pended + 1);
    EXPECT_TRUE(host->sends.empty());
    EXPECT_EQ(host->updates.size(), 1u);
}

TEST_F(StoreBackedTest, TriggerFurtherOnTheRoute) {
    store.put({1, 1});
    store.put({2, 2})->setSyncNull(true);
    store.put({4, 4});
    Core::Ref<PutReq> busy(new PutReq(id(14).get(), TestStore::tupleOf(store.def.get(), {4, 40}).get(), nullptr,
                                      nullptr, -1, -1, "", nullptr));
    busy->setInstanceNum(0);
    Core::Ref<OpResult> inFlight(new OpResult(busy.get()));
    ASSERT_FALSE(store.store->beginPut(inFlight.get(), busy.get()));
    struct Case {
        const char* name;
        long key;
        int32_t viewDelta;  // the trigger's view less the current one
        std::vector<uint16_t> route;  // this member is 1
        bool answered, withEntry, passedOn;
        const char* logged;
    } cases[] = {
        {"older view", 1, -1, {2, 1, 3}, false, false, false, nullptr},
        {"newer view", 1, 1, {2, 1, 3}, true, true, false, nullptr},
        {"holds the key", 1, 0, {2, 1, 3}, true, true, false, nullptr},
        {"holds a sync-null copy", 2, 0, {2, 1, 3}, true, true, true, nullptr},
        {"key in transition", 4, 0, {2, 1, 3}, false, false, false,
         "deferring synchronization of entry because it is being updated"},
        {"last without the key", 3, 0, {2, 3, 1}, true, false, false, nullptr},
        {"middle without the key", 3, 0, {2, 1, 3}, false, false, true, nullptr},
    };
    uint64_t n = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->sends.clear();
        Core::Ref<Core::ResourceId> owner(new Core::ResourceId(member(2), n++));
        Core::Ref<TriggerSyncReq> trigger(new TriggerSyncReq(owner.get(), store.key(c.key).get()));
        Core::Ref<Route> route(new Route());
        for (uint16_t p : c.route) route->pushBack(member(p));
        trigger->setRoute(route.get());
        trigger->setInstanceNum(1);
        trigger->setViewNum(host->viewNum + static_cast<uint32_t>(c.viewDelta));
        TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
        size_t before = c.logged ? log.count(c.logged) : 0;
        EXPECT_FALSE(processor->process(trigger.get()));
        std::vector<TriggerSyncAck*> acks;
        size_t passed = 0;
        for (const auto& sent : host->sends) {
            if (auto* ack = dynamic_cast<TriggerSyncAck*>(sent.object.get())) {
                EXPECT_EQ(sent.port, 2);
                acks.push_back(ack);
            }
            if (dynamic_cast<TriggerSyncReq*>(sent.object.get())) ++passed;
        }
        ASSERT_EQ(acks.size(), c.answered ? 1u : 0u);
        if (c.answered) EXPECT_EQ(acks[0]->getEntry() != nullptr, c.withEntry);
        EXPECT_EQ(passed, c.passedOn ? 1u : 0u);
        if (c.logged) EXPECT_EQ(log.count(c.logged), before + 1);
    }
}

// ---------------------------------------------------------------------------
// Commit and rollback

TEST_F(SyncTest, CommitBeginFailures) {
    struct Case {
        const char* name;
        uint32_t instance;
        const char* cause;
        bool retry;
        const char* returned;
        bool forwarded;
    } cases[] = {
        {"pended at the owner", 0, "entry_transition_state", false, "", false},
        {"refused at the owner", 0, "entry_not_found", false, "entry_not_found", false},
        {"retried at the owner", 0, "entry_not_found", true, "", true},
        {"failed at a replica", 1, "entry_not_found", false, "", true},
    };
    uint64_t n = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->sends.clear();
        host->completed.clear();
        host->updates.clear();
        processor->store = Outcome{c.cause, false};
        auto commit = arrived<CommitReq>(n++, c.instance, {1, 2, 3});
        if (c.instance == 1) commit->setRoute(routeOf({2, 1, 3}).get());
        commit->setRetry(c.retry);
        EXPECT_EQ(codeOf(processor->process(commit.get())), c.returned);
        EXPECT_EQ(sentOf<CommitReq>().size(), c.forwarded ? 1u : 0u);
        EXPECT_TRUE(host->completed.empty());
        EXPECT_TRUE(host->updates.empty());
    }
    EXPECT_TRUE(log.contains("inconsistency detected\n"));
}

TEST_F(SyncTest, CommitPublishesTheWriteThatBecomesVisible) {
    struct Case {
        const char* name;
        bool hasEntry, hasOld, loaded;
        const char* update;  // "put", "take" or none
    } cases[] = {
        {"entry written", true, true, false, "put"},
        {"entry has gone", false, true, false, "take"},
        {"nothing left", false, false, false, nullptr},
        {"written by a load", true, false, true, nullptr},
    };
    uint64_t n = 110;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->completed.clear();
        host->updates.clear();
        processor->store = Outcome{};
        if (c.hasEntry) processor->store.entry = entry(1);
        if (c.hasEntry) processor->store.entry->setLoaded(c.loaded);
        if (c.hasOld) processor->store.oldEntry = entry(1);
        // Alone on the route: the owner is the last member and completes.
        EXPECT_FALSE(processor->process(arrived<CommitReq>(n++, 0, {1}).get()));
        EXPECT_EQ(host->completed.size(), 1u);
        ASSERT_EQ(host->updates.size(), c.update ? 1u : 0u);
        if (!c.update) continue;
        if (std::string(c.update) == "put") {
            auto* put = dynamic_cast<PutUpdate*>(host->updates[0].get());
            ASSERT_NE(put, nullptr);
            EXPECT_EQ(put->getNewEntry(), processor->store.entry.get());
            EXPECT_EQ(put->getOldEntry(), processor->store.oldEntry.get());
        } else {
            auto* take = dynamic_cast<TakeUpdate*>(host->updates[0].get());
            ASSERT_NE(take, nullptr);
            EXPECT_EQ(take->getOldEntry(), processor->store.oldEntry.get());
            EXPECT_FALSE(take->isDoEvict() || take->isDoExpire() || take->isDoClear());
        }
    }
}

TEST_F(SyncTest, RollbackCompletesAtThePivot) {
    // From here to a remote owner: sent with the route built from the view.
    host->seeders = {{true, member(2), SEEDER}, {true, member(1), SEEDER}};
    auto started = request<RollbackReq>(120);
    EXPECT_FALSE(processor->process(started.get()));
    EXPECT_EQ(sent(), std::vector<std::string>{"2:0"});
    EXPECT_TRUE(host->completed.empty());
    // In the middle: passed on, nothing completed; at the last member, the
    // completion starts there at once, a retry's flag with it.
    host->sends.clear();
    EXPECT_FALSE(processor->process(arrived<RollbackReq>(121, 0, {1, 2}).get()));
    EXPECT_EQ(sent(), std::vector<std::string>{"2:1"});
    EXPECT_TRUE(sentOf<CompleteReq>().empty());
    EXPECT_TRUE(host->completed.empty());
    host->sends.clear();
    processor->store = Outcome{SpaceErrors::ENTRY_NOT_FOUND, false};
    auto last = arrived<RollbackReq>(122, 1, {2, 1});
    last->setRetry(true);
    EXPECT_FALSE(processor->process(last.get()));
    // The completion is applied here and goes back along the route.
    auto completions = sentOf<CompleteReq>();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(sent(), std::vector<std::string>{"2:0"});
    EXPECT_TRUE(completions[0]->isRetry());
    EXPECT_EQ(host->completed, (std::vector<std::pair<uint16_t, bool>>{{1, false}}));
    EXPECT_TRUE(host->updates.empty());
}

// The answer a router or the global space gives to an asynchronous step.
Core::Ref<AsyncResponse> answered(SpaceRsp* answer, const Core::Ref<Core::Mutex>& lock) {
    Core::Ref<SpaceReq> sent = request<PutReq>(999);
    Core::Ref<SpaceRequest> call(new SpaceRequest(sent.get(), lock.get(), 10, 20));
    if (answer) call->setResponse(answer);
    return Core::Ref<AsyncResponse>(new AsyncResponse(call.get()));
}

TEST_F(SyncTest, ARoutedCommitContinuesOnce) {
    def->setRouted(true);
    processor->store.entry = entry(1);
    auto commit = arrived<CommitReq>(130, 0, {1, 2});
    EXPECT_FALSE(processor->process(commit.get()));
    // Handed to the router and nothing more until it answers.
    EXPECT_EQ(host->events, std::vector<std::string>{"route"});
    ASSERT_NE(host->router->awaiting, nullptr);
    EXPECT_EQ(host->router->awaiting->m_pendingStep, OpResult::ROUTE_ANSWER);
    EXPECT_TRUE(host->updates.empty());
    Core::Ref<SpaceAck> ack(new SpaceAck(request<PutReq>(999).get()));
    EXPECT_FALSE(processor->processAsyncResponse(answered(ack.get(), lock).get(), host->router->awaiting.get()));
    EXPECT_EQ(host->events, (std::vector<std::string>{"route", "send 2"}));
    EXPECT_EQ(host->updates.size(), 1u);
    // A hand-off that fails brings no answer: the chain goes on at once.
    host->events.clear();
    host->updates.clear();
    host->router->failWith = SpaceErrors::ROUTE_FAILURE;
    EXPECT_FALSE(processor->process(arrived<CommitReq>(131, 0, {1, 2}).get()));
    EXPECT_EQ(host->events, (std::vector<std::string>{"route", "send 2"}));
    EXPECT_EQ(host->updates.size(), 1u);
}

// ---------------------------------------------------------------------------
// Asynchronous steps

// A tuple of "$transaction_logs": its record's log number in "transaction_log".
Core::Ref<Core::Tuple> logRecordTuple(int64_t logNum) {
    Core::Ref<Core::TupleDef> def(new Core::TupleDef());
    def->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
    def->putFieldDef(
        Core::Ref<Core::FieldDef>(new Core::FieldDef("transaction_log", Core::FieldDef::FIELD_LONG)).get());
    Core::Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("id");
    EXPECT_FALSE(def->build(key.get()));
    Core::Ref<Core::TreeMap> values(new Core::TreeMap());
    values->insert(Core::Value("id"), Core::Value(1L));
    values->insert(Core::Value("transaction_log"), Core::Value(static_cast<long>(logNum)));
    Core::Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
    EXPECT_FALSE(tuple->fromMap(values.get(), false));
    return tuple;
}

TEST_F(SyncTest, AsynchronousStepAnswers) {
    enum Answer { LOG_NUM, ACK, NACK, NACK_WITHOUT_ERROR, NONE };
    enum Write { PUT, TAKE, COMMIT, GET, NO_WRITE };
    struct Case {
        const char* name;
        int32_t step;
        Write write;
        Answer answer;
        const char* cause;   // of the refusal
        bool undoOnFailure;  // rollback_write (set) or continue_write (clear)
        bool logSpace;       // the write is a put into "$transaction_logs"
        const char* code;    // returned
        bool forwarded;      // the write went on along its route
        bool undone;         // requester told to undo
        const char* logged;
        uint64_t sitesFailed;
    } cases[] = {
        {"log number arrives", 1, PUT, LOG_NUM, nullptr, false, false, "", true, false, nullptr, 0},
        {"log number for a take", 1, TAKE, LOG_NUM, nullptr, false, false, "", true, false, nullptr, 0},
        {"routed", 2, PUT, ACK, nullptr, false, false, "", true, false, nullptr, 0},
        {"write failure, continue_write", 2, TAKE, NACK, "router_on_write_failure", false, false, "", false,
         true, nullptr, 0},
        {"time-out, rollback_write", 2, PUT, NACK, "router_on_write_timeout", true, false, "", false, true,
         nullptr, 0},
        {"time-out, continue_write", 2, PUT, NACK, "router_on_write_timeout", false, false, "", true, false,
         "[unhandled_exception] \n", 0},
        {"log put times out", 2, PUT, NACK, "protocol_timeout", false, true, "", true, false,
         "time out waiting for async response on routing to remote site: logNum=[77] ", 0},
        {"no routers for the log", 2, PUT, NACK, "not_enough_seeders", false, true, "", true, false,
         "routers not available on routing to remote site: logNum=[77]: scripted", 1},
        {"refusal without an error", 2, COMMIT, NACK_WITHOUT_ERROR, nullptr, false, false, "", true, false,
         nullptr, 0},
        {"no answer", 2, PUT, NONE, nullptr, false, false, "bad_object", false, false, nullptr, 0},
        {"no write", 2, NO_WRITE, ACK, nullptr, false, false, "bad_object", false, false, nullptr, 0},
        {"another step", 0, PUT, ACK, nullptr, false, false, "bad_object", false, false, nullptr, 0},
        {"routed get", 2, GET, ACK, nullptr, false, false, "bad_object", false, false, nullptr, 0},
        {"log number for a commit", 1, COMMIT, LOG_NUM, nullptr, false, false, "bad_object", false, false,
         nullptr, 0},
        {"log number refused", 1, PUT, NACK_WITHOUT_ERROR, nullptr, false, false, "bad_object", false, false,
         nullptr, 0},
    };
    uint64_t n = 140;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->sends.clear();
        host->posted.clear();
        components->m_spaceName = c.logSpace ? "$transaction_logs" : "space";
        host->sites = Core::Ref<SiteManager>(new SiteManager());
        Core::Ref<SpaceReq> write;
        if (c.write == PUT) {
            auto put = arrived<PutReq>(n, 0, {1, 2});
            if (c.logSpace) {
                Core::Ref<PutReq> logPut(new PutReq(id(n).get(), logRecordTuple(77).get(), nullptr, nullptr, -1, -1,
                                                    Core::StringValue(), nullptr));
                logPut->setRoute(routeOf({1, 2}).get());
                logPut->setInstanceNum(0);
                put = logPut;
            }
            put->setRouted(true);
            write = put;
        } else if (c.write == TAKE) {
            write = arrived<TakeReq>(n, 0, {1, 2});
        } else if (c.write == COMMIT) {
            write = arrived<CommitReq>(n, 0, {1, 2});
        } else if (c.write == GET) {
            write = arrived<GetReq>(n, 0, {1, 2});
        }
        ++n;
        if (write) write->setUndoOnFailure(c.undoOnFailure);
        Core::Ref<OpResult> result(new OpResult(write.get()));
        result->m_isApplied = true;
        result->m_pendingStep = c.step;
        Core::Ref<SpaceRsp> answer;
        Core::Ref<SpaceReq> asked = request<PutReq>(999);
        if (c.answer == LOG_NUM) {
            Core::Ref<Core::HashMap> map(new Core::HashMap());
            map->insert(Core::Value("log_num"), Core::Value(42L));
            answer = Core::Ref<SpaceRsp>(new ObjectAck(asked.get(), map.get()));
        } else if (c.answer == ACK) {
            answer = Core::Ref<SpaceRsp>(new SpaceAck(asked.get()));
        } else if (c.answer == NACK) {
            answer = Core::Ref<SpaceRsp>(new SpaceNack(asked.get(), failure(c.cause).get()));
        } else if (c.answer == NACK_WITHOUT_ERROR) {
            answer = Core::Ref<SpaceRsp>(new SpaceNack(asked.get(), nullptr));
        }
        size_t before = c.logged ? log.count(c.logged) : 0;
        EXPECT_EQ(codeOf(processor->processAsyncResponse(answered(answer.get(), lock).get(), result.get())), c.code);
        auto forwarded = sentOf<SpaceReq>();
        ASSERT_EQ(forwarded.size(), c.forwarded ? 1u : 0u);
        if (c.forwarded && c.answer == LOG_NUM) {
            // The number travels with the write along its route.
            if (auto* put = dynamic_cast<PutReq*>(forwarded[0])) {
                EXPECT_TRUE(put->hasLogNum());
                EXPECT_EQ(put->getLogNum(), 42);
            } else {
                auto* take = dynamic_cast<TakeReq*>(forwarded[0]);
                ASSERT_NE(take, nullptr);
                EXPECT_EQ(take->getLogNum(), 42);
            }
        }
        auto nacks = postedOf<SpaceNack>();
        ASSERT_EQ(nacks.size(), c.undone ? 1u : 0u);
        if (c.undone) {
            EXPECT_TRUE(nacks[0]->isUndoOnFailure());
            EXPECT_EQ(nacks[0]->getException()->getLastMsg().str(), c.cause);
        }
        if (c.logged) EXPECT_EQ(log.count(c.logged), before + 1);
        EXPECT_EQ(host->sites->getAllFailedCount(), c.sitesFailed);
    }
    components->m_spaceName = "space";
}

}  // namespace
