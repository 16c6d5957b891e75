// Writes by key on a small grid: members 1, 2 and 3, each a request
// processor over its own entry store, joined by a pump that carries what one
// member sends to another as a wire copy; member 9 is the requester.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RequestFixtures.h"
#include "common/remote/ProxyResponder.h"
#include "common/site/GlobalSpace.h"
#include "common/site/SiteDef.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/main/LocalNode.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/WellKnownIds.h"
#include "common/space/main/message/ForwardReq.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/TriggerSyncAck.h"
#include "common/space/main/message/TriggerSyncReq.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "common/space/main/operation/Increment.h"
#include "common/space/main/operation/Update.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/query/main/tree/FieldValueNode.h"
#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/router/RouterSpace.h"
#include "store/StoreFixtures.h"

using namespace ReqFix;

namespace {

constexpr uint16_t REQUESTER = 9;

// The persister link of one member: records what it is handed, can fail,
// and answers reads from what the test stored in it.
class FakePersister : public PersisterSpace {
public:
    Core::Ref<Core::Exception> persistPut(PutUpdate*, StoredEntry*) override {
        ++puts;
        return failWith.isEmpty() ? nullptr : XQ_ERROR(failWith, "disk full");
    }
    Core::Ref<Core::Exception> persistTake(TakeUpdate*) override {
        ++takes;
        return failWith.isEmpty() ? nullptr : XQ_ERROR(failWith, "disk full");
    }
    Core::Ref<Core::Exception> read(Core::Ref<Entry>& entry, Core::FileData* record) override {
        ++reads;
        if (!readError.isEmpty()) return XQ_ERROR(readError, "read failed");
        auto found = files.find(record);
        if (found != files.end()) entry = found->second;
        return nullptr;
    }
    Core::Ref<Core::Exception> read(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key, uint64_t) override {
        ++reads;
        if (!readError.isEmpty()) return XQ_ERROR(readError, "read failed");
        auto found = rows.find(key->getValueByName("id").getInt64());
        if (found != rows.end()) tuple = found->second;
        return nullptr;
    }
    int puts = 0, takes = 0, reads = 0;
    Core::StringValue failWith, readError;
    std::map<Core::FileData*, Core::Ref<Entry>> files;
    std::map<long, Core::Ref<Core::Tuple>> rows;
};

// A router, a site log and a global counter that keep what they are handed.
class FakeRouter : public RouterSpace {
public:
    Core::Ref<Core::Exception> routePutAsync(PutUpdate*, Core::Object* cookie) override { return note(cookie); }
    Core::Ref<Core::Exception> routeTakeAsync(TakeUpdate*, Core::Object* cookie) override { return note(cookie); }
    Core::Ref<Core::Exception> routeTransactionAsync(TransactionLog* record, Core::Object* cookie, bool replaced,
                                                     bool) override {
        records.push_back(Core::Ref<TransactionLog>::share(record));
        replacedFlags.push_back(replaced);
        return note(cookie);
    }
    Core::Ref<Core::Exception> note(Core::Object* cookie) {
        cookies.push_back(Core::Ref<Core::Object>::share(cookie));
        return failWith.isEmpty() ? nullptr : XQ_ERROR(failWith, "router gone");
    }
    std::vector<Core::Ref<Core::Object>> cookies;
    std::vector<Core::Ref<TransactionLog>> records;
    std::vector<bool> replacedFlags;
    Core::StringValue failWith;
};

class FakeLog : public TransactionLogSpace {
public:
    Core::Ref<Core::Exception> putTransactionLogAsync(Core::ObjectHandler*, Core::Object*, TransactionLog* record,
                                                      int64_t logNum, bool routed) override {
        records.push_back(Core::Ref<TransactionLog>::share(record));
        logNums.push_back(logNum);
        EXPECT_TRUE(routed);
        return nullptr;
    }
    Core::Ref<Core::Exception> fromTuple(Core::Ref<TransactionLog>& record, Core::Tuple*) override {
        record = new TransactionLog();
        return nullptr;
    }
    std::vector<Core::Ref<TransactionLog>> records;
    std::vector<int64_t> logNums;
};

class FakeCounters : public GlobalSpace {
public:
    Core::Ref<Core::Exception> nextLogNumAsync(Core::ObjectHandler*, Core::Object* cookie) override {
        asked.push_back(Core::Ref<Core::Object>::share(cookie));
        return nullptr;
    }
    Core::Ref<Core::Exception> backupPut(Core::Tuple*) override {
        ++backups;
        return nullptr;
    }
    std::vector<Core::Ref<Core::Object>> asked;
    int backups = 0;
};

// One member's view of the space: the processor's hooks reach the member's
// own entry store; everything sent leaves as a wire copy.
class MemberHost : public RouteHost {
public:
    Core::Ref<Core::Exception> sendObject(const Core::MemberId& m, NodeKind, const Core::StringValue& key,
                                          Core::Object* object) override {
        auto* r = dynamic_cast<SpaceReq*>(object);
        sends.push_back({m.getPort(), key.str(), object->clone(), r ? static_cast<int32_t>(r->getInstanceNum()) : -2,
                         local});
        return nullptr;
    }
    Core::Ref<Core::Exception> completeEntry(CompleteReq* c) override {
        RouteHost::completeEntry(c);
        Core::Ref<OpResult> result(new OpResult(c));
        return store->complete(result.get(), c);
    }
    bool willPersist() const override { return store->willPersist(); }
    void addPendingUpdate(Core::Tuple* key, SpaceUpdate* update) override {
        RouteHost::addPendingUpdate(key, update);
        store->addPendingUpdate(key, update);
    }
    Core::TupleDef* getTupleDef() const override { return tupleDef; }
    Core::Lock* getSpaceLock() const override { return spaceLock.get(); }
    void countMiss() override { ++misses; }
    SiteDef* getLocalSiteDef() const override { return site.get(); }
    RouterSpace* getRouterSpace() const override { return router.get(); }
    TransactionLogSpace* getTransactionLogSpace() const override { return log.get(); }
    GlobalSpace* getGlobalSpace() const override { return counters.get(); }
    bool isViewSynched() const override { return viewSynched; }
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& out) override {
        out = new Core::ResourceId(member(local), 1000 + ++issued);
        return nullptr;
    }
    std::vector<Core::MemberId> getSeederMembers() const override { return seederMembers; }

    EntryManager* store = nullptr;
    Core::TupleDef* tupleDef = nullptr;
    Core::Ref<Core::Mutex> spaceLock{new Core::Mutex()};
    int misses = 0;
    uint64_t issued = 0;
    bool viewSynched = true;
    std::vector<Core::MemberId> seederMembers;
    Core::Ref<SiteDef> site;
    Core::Ref<FakeRouter> router;
    Core::Ref<FakeLog> log;
    Core::Ref<FakeCounters> counters;
};

struct Member {
    Member(uint16_t port, const TestStore::SpaceOptions& options) : store(options) {
        host->local = port;
        host->store = store.store.get();
        host->tupleDef = store.def->getTupleDef();
        host->peers = {{1, SEEDER}, {2, SEEDER}, {3, SEEDER}, {REQUESTER, SEEDER}};
        for (uint16_t p : {1, 2, 3, 9}) store.host.nodes.push_back(member(p));
        manager->initialize(host.get());
        components->m_moduleName = "ms.space";
        components->m_spaceName = "space";
        components->m_spaceDef = Core::Ref<SpaceDef>::share(store.def->getSpaceDef());
        components->m_requestManager = manager;
        components->m_responseHost = host;
        components->m_entryManager = store.store.get();
        components->m_persisterSpace = persister;
        processor->initialize(components.get());
    }
    SpaceDef* def() { return store.def->getSpaceDef(); }
    StoredEntry* entry(long id) { return store.store->getStoredEntry(store.key(id).get()); }
    // The stored value of "a" for id; -1 when the key holds nothing.
    long valueOf(long id) {
        StoredEntry* e = entry(id);
        if (!e || e->isNull() || !e->getValueTuple()) return -1;
        return e->getValueTuple()->getValueByName("a").getInt64();
    }

    TestStore::Store store;
    Core::Ref<MemberHost> host{new MemberHost()};
    Core::Ref<RequestManager> manager{new RequestManager()};
    Core::Ref<SpaceComponents> components{new SpaceComponents()};
    Core::Ref<FakePersister> persister{new FakePersister()};
    Core::Ref<RequestProcessor> processor{new RequestProcessor()};
};

struct Answer {
    uint16_t from;
    Core::Ref<Core::Object> message;
    // "ack" or the refusal's last cause.
    std::string code() const {
        auto* nack = dynamic_cast<SpaceNack*>(message.get());
        if (!nack) return "ack";
        return nack->getException() ? nack->getException()->getLastCause().str() : "nack";
    }
};

inline TestStore::SpaceOptions spaceOf(int64_t capacity, SpaceDef::EvictionPolicy eviction,
                                       SpaceDef::PersistenceType persistence) {
    TestStore::SpaceOptions o;
    o.capacity = capacity;
    o.eviction = eviction;
    o.persistence = persistence;
    return o;
}

struct Grid : ::testing::Test {
    explicit Grid(TestStore::SpaceOptions options = TestStore::SpaceOptions()) {
        TestLog::CaptureLogger::install();
        for (uint16_t p : {1, 2, 3}) members[p].reset(new Member(p, options));
    }
    ~Grid() override { RequestProcessor::forgetMemoryEstimate(); }

    Member& at(uint16_t port) { return *members.at(port); }
    void eachDef(const std::function<void(SpaceDef*)>& change) {
        for (auto& m : members) change(m.second->def());
    }
    void replicate(SpaceDef::ReplicationPolicy policy, int32_t count) {
        eachDef([&](SpaceDef* d) {
            d->setReplicationPolicy(policy);
            d->setReplicationCount(count);
        });
    }

    Core::Ref<Core::Tuple> row(long id, long a) { return TestStore::tupleOf(at(1).store.def.get(), {id, a}); }
    Core::Ref<PutReq> put(uint64_t n, long id, long a, std::initializer_list<uint16_t> route = {1, 2, 3}) {
        Core::Ref<PutReq> p(new PutReq(
            Core::Ref<Core::ResourceId>(new Core::ResourceId(member(REQUESTER), n)).get(), row(id, a).get(), nullptr,
            nullptr, -1, 0, Core::StringValue(""), nullptr));
        p->setRoute(routeOf(route).get());
        return p;
    }

    Core::Ref<Core::ResourceId> rid(uint64_t n) {
        return Core::Ref<Core::ResourceId>(new Core::ResourceId(member(REQUESTER), n));
    }
    // A put of the requester, begun in a member's store and left in transition.
    Core::Ref<PutReq> beginOnly(uint16_t port, uint64_t n, long id, long a, uint32_t copy) {
        Core::Ref<PutReq> p = put(n, id, a);
        p->setInstanceNum(copy);
        Core::Ref<OpResult> result(new OpResult(p.get()));
        EXPECT_FALSE(at(port).store.store->beginPut(result.get(), p.get()));
        return p;
    }
    // Ends a write begun with beginOnly on that member alone.
    void completeOnly(uint16_t port, PutReq* p) {
        Core::Ref<CompleteReq> c(new CompleteReq(p));
        Core::Ref<OpResult> result(new OpResult(c.get()));
        EXPECT_FALSE(at(port).store.store->complete(result.get(), c.get()));
    }

    // Hands a request to a member as a message from the requester, then
    // carries every send until all is quiet. The handler's own error comes
    // back (the space's dispatch would refuse the request with it).
    Core::Ref<Core::Exception> send(uint16_t to, SpaceReq* request, uint32_t instance = 0) {
        Core::Ref<Core::Object> copy = request->clone();
        auto* r = dynamic_cast<SpaceReq*>(copy.get());
        r->setInstanceNum(instance);
        Core::Ref<Core::Exception> err = at(to).processor->processSpaceReq(r);
        pump();
        return err;
    }

    // The requester completes a write under synchronous replication with
    // copies, over the connection of the answer it got.
    bool requesterCompletes() const {
        SpaceDef* d = members.at(1)->def();
        return d->getReplicationPolicy() == SpaceDef::SYNC_REPLICATION &&
               (d->getReplicationCount() > 0 || d->getReplicationCount() == -1);
    }

    void pump() {
        for (int round = 0; round < 200; ++round) {
            bool moved = false;
            for (auto& m : members) {
                Member& from = *m.second;
                std::vector<RouteHost::Send> sends;
                sends.swap(from.host->sends);
                for (RouteHost::Send& s : sends) {
                    moved = true;
                    deliver(s.port, s.object.get(), s.from);
                }
                auto posted = std::move(from.host->posted);
                from.host->posted.clear();
                for (auto& p : posted) {
                    moved = true;
                    deliver(from.host->local, p.first->clone().get(), from.host->local);
                }
                auto retries = std::move(from.store.host.posted);
                from.store.host.posted.clear();
                for (auto& p : retries) {
                    if (auto* retry = dynamic_cast<StoreRetryMsg*>(p.first.get())) {
                        moved = true;
                        (void)from.processor->processRetryMsg(retry);
                    }
                }
            }
            if (!moved) return;
        }
        ADD_FAILURE() << "the grid never came to rest";
    }

    void deliver(uint16_t port, Core::Object* object, uint16_t from) {
        // A wire copy reads its tuples once it knows their definition.
        if (auto* rsp = dynamic_cast<SpaceRsp*>(object)) rsp->setTupleDef(at(1).host->tupleDef);
        if (port == REQUESTER || !members.count(port)) {
            answers.push_back({from, Core::Ref<Core::Object>::share(object)});
            auto* rsp = dynamic_cast<SpaceRsp*>(object);
            if (port != REQUESTER || !rsp || !requesterCompletes()) return;
            auto* nack = dynamic_cast<SpaceNack*>(rsp);
            bool undo = nack && (nack->isUndoOnFailure() ||
                                 (at(1).def()->getPersistenceType() == SpaceDef::SHARED_ALL && nack->getException() &&
                                  nack->getException()->getLastCause() == SpaceErrors::PERSISTER_FAILURE));
            Core::Ref<CompleteReq> c(nack ? new CompleteReq(nack, undo) : new CompleteReq(rsp));
            c->setInstanceNum(0);
            (void)at(from).processor->processSpaceReq(c.get());
            return;
        }
        if (auto* rsp = dynamic_cast<SpaceRsp*>(object)) {
            received[port].push_back(Core::Ref<SpaceRsp>::share(rsp));
            return;
        }
        auto* r = dynamic_cast<SpaceReq*>(object);
        if (!r) return;
        Core::Ref<Core::Exception> err = at(port).processor->processSpaceReq(r);
        if (err) {
            Core::Ref<SpaceNack> nack(new SpaceNack(r, err.get()));
            at(port).processor->sendNack(r, nack.get());
        }
    }

    std::vector<std::string> codes() const {
        std::vector<std::string> out;
        for (const Answer& a : answers) out.push_back(a.code());
        return out;
    }
    std::vector<long> values(long id) {
        std::vector<long> out;
        for (auto& m : members) out.push_back(m.second->valueOf(id));
        return out;
    }
    std::vector<int> writeStates(long id) {
        std::vector<int> out;
        for (auto& m : members) {
            StoredEntry* e = m.second->entry(id);
            out.push_back(e ? static_cast<int>(e->getWriteState()) : -1);
        }
        return out;
    }

    std::map<uint16_t, std::unique_ptr<Member>> members;
    std::vector<Answer> answers;
    std::map<uint16_t, std::vector<Core::Ref<SpaceRsp>>> received;
};

const std::vector<int> SETTLED{Entry::NO_WRITE, Entry::NO_WRITE, Entry::NO_WRITE};

}  // namespace

// ---------------------------------------------------------------------------
// Put along the route

TEST_F(Grid, PutIsStoredAsCopiesZeroToTwoAndSettlesOnEveryMember) {
    struct Case {
        SpaceDef::ReplicationPolicy policy;
        int32_t count;
        std::vector<uint16_t> route;
        uint16_t answeredBy;
    } cases[] = {
        {SpaceDef::SYNC_REPLICATION, 2, {1, 2, 3}, 3},
        {SpaceDef::ASYNC_REPLICATION, 2, {1, 2, 3}, 1},
        {SpaceDef::SYNC_REPLICATION, -1, {1, 2, 3}, 3},
        {SpaceDef::SYNC_REPLICATION, 0, {1}, 1},
    };
    long id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + "/" + std::to_string(c.count));
        replicate(c.policy, c.count);
        answers.clear();
        Core::Ref<PutReq> p = put(static_cast<uint64_t>(id), id, 5);
        Core::Ref<Route> route(new Route());
        for (uint16_t m : c.route) route->pushBack(member(m));
        p->setRoute(route.get());
        EXPECT_FALSE(send(1, p.get()));
        ASSERT_EQ(codes(), std::vector<std::string>{"ack"});
        EXPECT_EQ(answers[0].from, c.answeredBy);
        for (size_t i = 0; i < c.route.size(); ++i) {
            StoredEntry* e = at(c.route[i]).entry(id);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->getInstanceNum(), i);
            EXPECT_EQ(e->getWriteState(), Entry::NO_WRITE);
            EXPECT_EQ(at(c.route[i]).valueOf(id), 5);
        }
        ++id;
    }
}

TEST_F(Grid, OwnerPendsWritesOnABusyKeyAndRefusesLockedTransactedAndMismatchedOnes) {
    replicate(SpaceDef::SYNC_REPLICATION, 0);

    // A key in transition: the put waits silently and runs once the key is free.
    Core::Ref<PutReq> held = beginOnly(1, 100, 1, 1, 0);
    EXPECT_FALSE(send(1, put(101, 1, 2, {1}).get()));
    EXPECT_TRUE(answers.empty());
    completeOnly(1, held.get());
    pump();
    ASSERT_EQ(codes(), std::vector<std::string>{"ack"});
    EXPECT_EQ(static_cast<SpaceRsp*>(answers[0].message.get())->getRequestId()->getNumber(), 101u);
    EXPECT_EQ(at(1).valueOf(1), 2);

    struct Case {
        const char* name;
        std::function<Core::Ref<PutReq>()> first;  // stored before, null for none
        std::function<Core::Ref<PutReq>()> second;
        std::string code;
        bool returned;  // refused through the dispatch rather than answered in place
    } cases[] = {
        {"locked",
         [&] {
             Core::Ref<PutReq> p(new PutReq(rid(110).get(), row(2, 1).get(), nullptr, id(77).get(), -1, 0, "", nullptr));
             p->setDoLock(true);
             return p;
         },
         [&] { return put(111, 2, 2); }, "entry_locked", false},
        {"transacted",
         [&] { return Core::Ref<PutReq>(new PutReq(rid(120).get(), row(3, 1).get(), id(55).get(), nullptr, -1, 0, "", nullptr)); },
         [&] { return put(121, 3, 2); }, "entry_transacted", false},
        {"compare failed",
         [&] { return put(130, 4, 1); },
         [&] {
             return Core::Ref<PutReq>(new PutReq(rid(131).get(), row(4, 2).get(), row(4, 99).get(), nullptr, nullptr, -1,
                                                 0, "", nullptr));
         },
         "tuple_mismatch", true},
        {"another entry expected",
         [&] { return put(140, 5, 1); },
         [&] {
             Core::Ref<PutReq> p = put(141, 5, 2);
             p->setEntryId(id(999).get());
             return p;
         },
         "entry_mismatch", false},
    };
    long key = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        Core::Ref<PutReq> first = c.first();
        first->setRoute(routeOf({1}).get());
        EXPECT_FALSE(send(1, first.get()));
        ASSERT_EQ(codes(), std::vector<std::string>{"ack"});
        answers.clear();
        Core::Ref<PutReq> second = c.second();
        second->setRoute(routeOf({1}).get());
        Core::Ref<Core::Exception> err = send(1, second.get());
        if (c.returned) {
            EXPECT_EQ(codeOf(err), c.code);
            EXPECT_TRUE(answers.empty());
        } else {
            EXPECT_FALSE(err);
            EXPECT_EQ(codes(), std::vector<std::string>{c.code});
        }
        EXPECT_EQ(at(1).valueOf(key), 1);
        EXPECT_EQ(at(1).entry(key)->getWriteState(), Entry::NO_WRITE);
        ++key;
    }
}

TEST_F(Grid, ReplicaThatCannotStoreLogsAndTheChainGoesOn) {
    replicate(SpaceDef::SYNC_REPLICATION, 2);
    // Member 2's copy of key 7 is held by a transaction the others never saw.
    Core::Ref<PutReq> foreign(new PutReq(rid(150).get(), row(7, 1).get(), id(66).get(), nullptr, -1, 0, "", nullptr));
    foreign->setInstanceNum(1);
    Core::Ref<OpResult> result(new OpResult(foreign.get()));
    ASSERT_FALSE(at(2).store.store->beginPut(result.get(), foreign.get()));
    completeOnly(2, foreign.get());

    size_t before = TestLog::CaptureLogger::install().count("inconsistency detected");
    EXPECT_FALSE(send(1, put(151, 7, 5).get()));
    EXPECT_EQ(TestLog::CaptureLogger::install().count("inconsistency detected"), before + 1);
    ASSERT_EQ(codes(), std::vector<std::string>{"ack"});
    EXPECT_EQ(answers[0].from, 3);
    EXPECT_EQ(values(7), (std::vector<long>{5, 1, 5}));
    EXPECT_EQ(writeStates(7), SETTLED);
}

struct FullGrid : Grid {
    FullGrid() : Grid(spaceOf(1, SpaceDef::EVICTION_NONE, SpaceDef::NO_PERSISTENCE)) {}
};

TEST_F(FullGrid, FullSpaceRefusesNewKeysOnly) {
    replicate(SpaceDef::SYNC_REPLICATION, 0);
    EXPECT_FALSE(send(1, put(1, 1, 1, {1}).get()));
    Core::Ref<Core::Exception> err = send(1, put(2, 2, 1, {1}).get());
    EXPECT_EQ(codeOf(err), "capacity_exceeded");
    EXPECT_EQ(err->getRootMsg().str(), "");
    EXPECT_EQ(at(1).valueOf(2), -1);
    // An existing key is replaced in a full space.
    EXPECT_FALSE(send(1, put(3, 1, 2, {1}).get()));
    EXPECT_EQ(at(1).valueOf(1), 2);
    // A write that already carries its log number from another site is
    // taken, unless it is to be routed on.
    Core::Ref<PutReq> logged = put(4, 2, 1, {1});
    logged->setHasLogNum(true);
    EXPECT_FALSE(send(1, logged.get()));
    EXPECT_EQ(at(1).valueOf(2), 1);
    Core::Ref<PutReq> routed = put(5, 3, 1, {1});
    routed->setHasLogNum(true);
    routed->setRouted(true);
    EXPECT_EQ(codeOf(send(1, routed.get())), "capacity_exceeded");
    EXPECT_EQ(codes(), (std::vector<std::string>{"ack", "ack", "ack"}));
}

TEST_F(Grid, LowMemoryRefusesAtTheOwnerOnly) {
    replicate(SpaceDef::SYNC_REPLICATION, 2);
    RequestProcessor::forgetMemoryEstimate();
    for (uint16_t m : {1, 2}) {
        at(m).host->hasStats = true;
        at(m).host->residentBytes = 50 * 1024 * 1024;
        at(m).host->loadPct = 50;
    }
    EXPECT_EQ(codeOf(send(1, put(1, 1, 1).get())), "capacity_exceeded");
    EXPECT_EQ(values(1), (std::vector<long>{-1, -1, -1}));
    // A copy after the owner stores what the owner took.
    EXPECT_FALSE(send(2, put(2, 2, 1, {1, 2, 3}).get(), 1));
    EXPECT_EQ(at(2).valueOf(2), 1);
}

TEST_F(Grid, PersistStepRunsWhereThePersistenceSettingsSay) {
    replicate(SpaceDef::SYNC_REPLICATION, 2);
    struct Case {
        SpaceDef::PersistenceType type;
        SpaceDef::PersistencePolicy policy;
        bool transacted, load;
        std::vector<int> written, buffered;  // members 1, 2, 3
    } cases[] = {
        {SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_SYNC, false, false, {0, 0, 1}, {0, 0, 0}},
        {SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_ASYNC, false, false, {0, 0, 0}, {1, 1, 1}},
        {SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_SYNC, false, false, {1, 1, 1}, {0, 0, 0}},
        {SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_ASYNC, false, false, {1, 1, 1}, {0, 0, 0}},
        {SpaceDef::NO_PERSISTENCE, SpaceDef::PERSISTENCE_SYNC, false, false, {0, 0, 0}, {0, 0, 0}},
        {SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_SYNC, true, false, {0, 0, 0}, {0, 0, 0}},
        {SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_SYNC, false, true, {0, 0, 0}, {0, 0, 0}},
    };
    long key = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.policy) + (c.transacted ? " tx" : "") +
                     (c.load ? " load" : ""));
        eachDef([&](SpaceDef* d) {
            d->setPersistenceType(c.type);
            d->setPersistencePolicy(c.policy);
        });
        for (auto& m : members) {
            m.second->persister->puts = 0;
            m.second->host->pendingUpdates = 0;
        }
        Core::Ref<PutReq> p(new PutReq(rid(static_cast<uint64_t>(key)).get(), row(key, 5).get(),
                                       c.transacted ? id(40).get() : nullptr, nullptr, -1, 0, "", nullptr));
        p->setLoad(c.load);
        p->setRoute(routeOf({1, 2, 3}).get());
        EXPECT_FALSE(send(1, p.get()));
        std::vector<int> written, buffered;
        for (auto& m : members) {
            written.push_back(m.second->persister->puts);
            buffered.push_back(m.second->host->pendingUpdates);
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(buffered, c.buffered);
        EXPECT_EQ(values(key), (std::vector<long>{5, 5, 5}));
        ++key;
    }
}

TEST_F(Grid, PersistFailureFailsThePutAndUndoesEveryCopy) {
    eachDef([](SpaceDef* d) {
        d->setPersistenceType(SpaceDef::SHARED_ALL);
        d->setPersistencePolicy(SpaceDef::PERSISTENCE_SYNC);
    });
    struct Case {
        SpaceDef::ReplicationPolicy policy;
        int32_t count;
        std::vector<uint16_t> route;
        int32_t requesterState;
        std::vector<std::string> answered;
    } cases[] = {
        // The requester completes with an undo along the route.
        {SpaceDef::SYNC_REPLICATION, 2, {1, 2, 3}, SEEDER, {"persistence_failure"}},
        // The owner has answered already; the pivot undoes back to it.
        {SpaceDef::ASYNC_REPLICATION, 2, {1, 2, 3}, SEEDER, {"ack", "persistence_failure"}},
        {SpaceDef::SYNC_REPLICATION, 0, {1}, SEEDER, {"persistence_failure"}},
        // Nobody to answer: the pivot undoes by itself.
        {SpaceDef::SYNC_REPLICATION, 2, {1, 2, 3}, DROPPING, {}},
    };
    long key = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + "/" + std::to_string(c.count));
        replicate(c.policy, c.count);
        answers.clear();
        for (auto& m : members) {
            m.second->host->peers[REQUESTER] = c.requesterState;
            m.second->persister->failWith = m.first == c.route.back() ? "io_error" : "";
        }
        Core::Ref<PutReq> p = put(static_cast<uint64_t>(key), key, 5);
        Core::Ref<Route> route(new Route());
        for (uint16_t m : c.route) route->pushBack(member(m));
        p->setRoute(route.get());
        EXPECT_FALSE(send(1, p.get()));
        EXPECT_EQ(codes(), c.answered);
        for (const Answer& a : answers) {
            if (auto* nack = dynamic_cast<SpaceNack*>(a.message.get())) {
                EXPECT_EQ(nack->getException()->getRootCause().str(), "io_error");
            }
        }
        EXPECT_EQ(values(key), (std::vector<long>{-1, -1, -1}));
        ++key;
    }

    // A shared-nothing store keeps a failed write for another try; the put stands.
    eachDef([](SpaceDef* d) { d->setPersistenceType(SpaceDef::SHARED_NOTHING); });
    replicate(SpaceDef::SYNC_REPLICATION, 2);
    answers.clear();
    for (auto& m : members) {
        m.second->host->peers[REQUESTER] = SEEDER;
        m.second->persister->failWith = "io_error";
    }
    EXPECT_FALSE(send(1, put(50, 50, 5).get()));
    EXPECT_EQ(codes(), std::vector<std::string>{"ack"});
    EXPECT_EQ(values(50), (std::vector<long>{5, 5, 5}));

    // A commit's failed write is only reported.
    answers.clear();
    Core::Ref<CommitReq> commit(new CommitReq());
    commit->setRequestId(rid(60).get());
    size_t before = TestLog::CaptureLogger::install().count("write action failed from persistence for commit");
    Core::Ref<Core::Exception> failure = XQ_ERROR(Core::StringValue("io_error"), "disk full");
    EXPECT_FALSE(at(1).processor->handlePersistException(failure.get(), commit.get()));
    pump();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(TestLog::CaptureLogger::install().count("write action failed from persistence for commit"), before + 1);
}

// ---------------------------------------------------------------------------
// Misses read back from the persister

namespace {

template <SpaceDef::PersistenceType TYPE>
struct CacheGrid : Grid {
    CacheGrid() : Grid(spaceOf(10, SpaceDef::EVICTION_LRU, TYPE)) {
        // The pivot completes the refill by itself: no requester owes it.
        replicate(SpaceDef::ASYNC_REPLICATION, 2);
        for (auto& m : members)
            for (uint16_t p : {1, 2, 3}) m.second->host->seeders.push_back({true, member(p), SEEDER});
    }
    Core::Ref<GetReq> get(uint64_t n, long id) {
        Core::Ref<GetReq> g(new GetReq(rid(n).get(), at(1).store.key(id).get(), nullptr, "", nullptr, nullptr));
        g->setRoute(routeOf({1, 2, 3}).get());
        g->setInstanceNum(0);
        return g;
    }
    GetAck* lastGetAck() {
        return answers.empty() ? nullptr : dynamic_cast<GetAck*>(answers.back().message.get());
    }
};
using SharedAllCache = CacheGrid<SpaceDef::SHARED_ALL>;
using SharedNothingCache = CacheGrid<SpaceDef::SHARED_NOTHING>;

}  // namespace

TEST_F(SharedAllCache, MissIsAnsweredWithItsFlagAndRefilledAlongTheRoute) {
    at(1).persister->rows[4] = row(4, 40);
    Core::Ref<GetReq> g = get(1, 4);
    EXPECT_FALSE(at(1).processor->handleMiss(g.get(), g->getKeyTuple(), g->getDigest()));
    pump();
    ASSERT_TRUE(lastGetAck());
    EXPECT_TRUE(lastGetAck()->isMiss());
    EXPECT_EQ(lastGetAck()->getEntry()->getValueTuple()->getValueByName("a").getInt64(), 40);
    EXPECT_EQ(values(4), (std::vector<long>{40, 40, 40}));
    EXPECT_EQ(writeStates(4), SETTLED);
    EXPECT_EQ(at(1).host->misses, 1);
    // What is only brought back is not news to listeners.
    for (auto& m : members) EXPECT_TRUE(m.second->host->notified.empty());

    // Read for a browser that does not want it kept: answered, not put back.
    at(1).persister->rows[5] = row(5, 50);
    Core::Ref<GetReq> peek = get(2, 5);
    peek->setPutOnMiss(false);
    EXPECT_FALSE(at(1).processor->handleMiss(peek.get(), peek->getKeyTuple(), peek->getDigest()));
    pump();
    ASSERT_TRUE(lastGetAck());
    EXPECT_TRUE(lastGetAck()->isMiss());
    EXPECT_EQ(values(5), (std::vector<long>{-1, -1, -1}));

    // Nothing persisted, and a failing read: each is still a miss.
    Core::Ref<GetReq> none = get(3, 6);
    Core::Ref<Core::Exception> err = at(1).processor->handleMiss(none.get(), none->getKeyTuple(), none->getDigest());
    EXPECT_EQ(codeOf(err), "entry_not_persisted");
    EXPECT_EQ(err->getRootMsg().str(), "");
    at(1).persister->readError = "io_error";
    err = at(1).processor->handleMiss(none.get(), none->getKeyTuple(), none->getDigest());
    EXPECT_EQ(codeOf(err), "io_error");
    EXPECT_GT(err->getTraceSize(), 1u);
    EXPECT_EQ(at(1).host->misses, 4);
}

TEST_F(SharedAllCache, PutOfAMissedKeyReadsItBackFirstAndThenReplacesIt) {
    at(1).persister->rows[7] = row(7, 70);
    Core::Ref<PutReq> p = put(10, 7, 71);
    p->setCheckMiss(true);
    EXPECT_FALSE(send(1, p.get()));
    ASSERT_EQ(codes(), std::vector<std::string>{"ack"});
    auto* ack = dynamic_cast<PutAck*>(answers[0].message.get());
    ASSERT_TRUE(ack && ack->getOldEntry());
    EXPECT_EQ(ack->getOldEntry()->getValueTuple()->getValueByName("a").getInt64(), 70);
    EXPECT_EQ(values(7), (std::vector<long>{71, 71, 71}));
    EXPECT_EQ(writeStates(7), SETTLED);

    // What the persister does not have is written as a new entry.
    Core::Ref<PutReq> fresh = put(11, 8, 80);
    fresh->setCheckMiss(true);
    EXPECT_FALSE(send(1, fresh.get()));
    EXPECT_EQ(values(8), (std::vector<long>{80, 80, 80}));
    EXPECT_EQ(at(1).host->misses, 2);
}

TEST_F(SharedNothingCache, EvictedEntryIsReadFromItsRecordAndFilledInOnEveryCopy) {
    std::vector<Core::Ref<Core::FileData>> records;
    for (uint16_t m : {1, 2, 3}) {
        Core::Ref<StoredEntry> e = at(m).store.put({3, 30}, m - 1u, 4000);
        records.emplace_back(new Core::FileData(64, m));
        e->setFileData(records.back().get());
        e->setEvicted(true);
    }
    Core::Ref<Entry> onDisk(new Entry());
    onDisk->setEntryId(at(1).entry(3)->getEntryId());
    onDisk->setValueTuple(row(3, 33).get());
    onDisk->setTtl(4000);
    at(1).persister->files[records[0].get()] = onDisk;

    Core::Ref<GetReq> g = get(1, 3);
    EXPECT_FALSE(at(1).processor->handleMiss(g.get(), records[0].get(), at(1).entry(3)->getEntryId()));
    pump();
    ASSERT_TRUE(lastGetAck());
    EXPECT_TRUE(lastGetAck()->isMiss());
    EXPECT_EQ(values(3), (std::vector<long>{33, 33, 33}));
    for (uint16_t m : {1, 2, 3}) {
        EXPECT_FALSE(at(m).entry(3)->isEvicted());
        EXPECT_EQ(at(m).entry(3)->getTtl(), 4000);
    }
    EXPECT_EQ(writeStates(3), SETTLED);
}

// ---------------------------------------------------------------------------
// A key's synchronisation before a write

namespace {

Core::Ref<Core::Vector> nodesOf(std::vector<std::pair<uint16_t, SpaceMemberDescriptor::PeerState>> members) {
    Core::Ref<Core::Vector> nodes(new Core::Vector());
    for (const auto& m : members) {
        Core::Ref<MemberDescriptor> md(new MemberDescriptor("m", 0x7f000001, m.first, 1000, 1, 1));
        Core::Ref<SpaceMemberDescriptor> smd(new SpaceMemberDescriptor("orders", md.get(), m.second));
        nodes->pushBack(Core::Value(Core::Ref<Node>(new LocalNode(smd.get()))));
    }
    return nodes;
}

}  // namespace

TEST_F(Grid, TriggerIsAnsweredByTheFirstMemberHoldingTheKey) {
    for (auto& m : members) m.second->store.host.acceptedViewNum = 5;
    at(1).store.put({6, 60});
    at(2).store.put({8, 80}, 1);
    auto trigger = [&](long key, uint32_t view) {
        Core::Ref<TriggerSyncReq> t(new TriggerSyncReq(id(300 + key).get(), at(1).store.key(key).get()));
        t->setPendingReq(put(static_cast<uint64_t>(key), key, 1).get());
        t->setRoute(routeOf({1, 2, 3}).get());
        t->setInstanceNum(0);
        t->setViewNum(view);
        t->setViewNumSet(true);
        return t;
    };

    // The owner holds the key: it answers itself and sends nothing.
    EXPECT_FALSE(at(1).processor->process(trigger(6, 7).get()));
    EXPECT_TRUE(at(1).host->sends.empty());
    ASSERT_EQ(at(1).host->delivered.size(), 1u);
    auto* own = dynamic_cast<TriggerSyncAck*>(at(1).host->delivered[0].get());
    ASSERT_TRUE(own && own->getEntry());
    EXPECT_EQ(own->getEntry()->getWriteState(), Entry::NO_WRITE);
    EXPECT_EQ(own->getEntry()->getValueTuple()->getValueByName("a").getInt64(), 60);
    EXPECT_TRUE(own->getPendingReq());

    // Not held here: the next member that holds it answers the starter.
    EXPECT_FALSE(at(1).processor->process(trigger(8, 7).get()));
    pump();
    EXPECT_EQ(at(1).host->delivered.size(), 1u);
    ASSERT_EQ(received[1].size(), 1u);
    auto* later = dynamic_cast<TriggerSyncAck*>(received[1][0].get());
    ASSERT_TRUE(later && later->getEntry());
    EXPECT_EQ(later->getEntry()->getValueTuple()->getValueByName("a").getInt64(), 80);

    // A trigger of an older view is dropped further on.
    EXPECT_FALSE(at(1).processor->process(trigger(8, 6).get()));
    pump();
    EXPECT_EQ(received[1].size(), 1u);
}

TEST_F(Grid, PutOfAKeyNotYetCopiedToItsNewHolderWaitsForItsSynchronisation) {
    at(1).store.host.acceptedViewNum = 5;
    at(1).store.put({9, 90});
    at(1).store.host.syncSeeders =
        nodesOf({{1, SpaceMemberDescriptor::seeder_state}, {2, SpaceMemberDescriptor::leech_to_seeder_state}});
    at(1).host->viewSynched = false;
    EXPECT_FALSE(send(1, put(1, 9, 91).get()));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(at(1).valueOf(9), 90);
    ASSERT_EQ(at(1).host->delivered.size(), 1u);
    auto* ack = dynamic_cast<TriggerSyncAck*>(at(1).host->delivered[0].get());
    ASSERT_TRUE(ack && ack->getPendingReq());
    EXPECT_EQ(ack->getPendingReq()->getRequestId()->getNumber(), 1u);

    // With the key's holders all seeders there is nothing to wait for.
    at(1).store.host.syncSeeders =
        nodesOf({{1, SpaceMemberDescriptor::seeder_state}, {2, SpaceMemberDescriptor::seeder_state}});
    EXPECT_FALSE(send(1, put(2, 9, 92, {1}).get()));
    EXPECT_EQ(at(1).valueOf(9), 92);
}

// ---------------------------------------------------------------------------
// Updates

TEST_F(Grid, InPlaceUpdateChangesEveryCopyAndTheOwnerAnswers) {
    replicate(SpaceDef::SYNC_REPLICATION, 2);
    EXPECT_FALSE(send(1, put(1, 1, 1).get()));
    answers.clear();
    Core::Ref<Increment> add(new Increment());
    add->setIncrement("a", Core::Value(static_cast<int64_t>(5)));
    Core::Ref<UpdateReq> u(new UpdateReq(rid(2).get(), at(1).store.key(1).get(), add.get(), nullptr, nullptr, -1, 0));
    u->setInPlace(true);
    u->setRoute(routeOf({1, 2, 3}).get());
    EXPECT_FALSE(send(1, u.get()));
    EXPECT_EQ(values(1), (std::vector<long>{6, 6, 6}));
    ASSERT_EQ(codes(), std::vector<std::string>{"ack"});
    EXPECT_EQ(answers[0].from, 1);
    auto* ack = dynamic_cast<PutAck*>(answers[0].message.get());
    ASSERT_TRUE(ack && ack->getNewEntry());
    EXPECT_EQ(ack->getNewEntry()->getValueTuple()->getValueByName("a").getInt64(), 6);
}

TEST_F(Grid, UpdateThatIsNotInPlaceBecomesAPutRoutedAfresh) {
    replicate(SpaceDef::SYNC_REPLICATION, 2);
    for (auto& m : members)
        for (uint16_t p : {1, 2, 3}) m.second->host->seeders.push_back({true, member(p), SEEDER});
    EXPECT_FALSE(send(1, put(1, 1, 1).get()));
    answers.clear();

    Core::Ref<Update> set(new Update());
    set->setUpdate("a", Core::Value(static_cast<int64_t>(9)));
    Core::Ref<UpdateReq> u(new UpdateReq(rid(2).get(), at(1).store.key(1).get(), set.get(), nullptr, nullptr, -1, 0));
    u->setRoute(routeOf({1}).get());  // the put takes its route from the view
    EXPECT_FALSE(send(1, u.get()));
    EXPECT_EQ(values(1), (std::vector<long>{9, 9, 9}));
    ASSERT_EQ(codes(), std::vector<std::string>{"ack"});
    EXPECT_EQ(static_cast<SpaceRsp*>(answers[0].message.get())->getRequestId()->getNumber(), 2u);

    // An operation that yields nothing refuses the update, without frames.
    Core::Ref<Update> swap(new Update());
    swap->setCompare("a", Core::Value(static_cast<int64_t>(100)));
    swap->setUpdate("a", Core::Value(static_cast<int64_t>(3)));
    Core::Ref<UpdateReq> refused(
        new UpdateReq(rid(3).get(), at(1).store.key(1).get(), swap.get(), nullptr, nullptr, -1, 0));
    refused->setRoute(routeOf({1, 2, 3}).get());
    Core::Ref<Core::Exception> err = send(1, refused.get());
    EXPECT_EQ(codeOf(err), "tuple_mismatch");
    EXPECT_EQ(err->getTraceSize(), 1u);
    EXPECT_EQ(values(1), (std::vector<long>{9, 9, 9}));
}

// ---------------------------------------------------------------------------
// Forwarded requests

TEST_F(Grid, ForwardedRequestRunsOnlyForTheClientWhoseConnectionItCameOn) {
    replicate(SpaceDef::SYNC_REPLICATION, 0);
    MemberHost& proxy = *at(1).host;
    proxy.seeders = {{true, member(1), SEEDER}};
    proxy.kinds[20] = ResponseHost::REMOTE_CLIENT_NODE;
    proxy.kinds[21] = ResponseHost::REMOTE_CLIENT_NODE;
    proxy.served = {{2, 20}};
    Core::Ref<KeptSends> client(new KeptSends()), other(new KeptSends()), peer(new KeptSends());
    proxy.connections = {{client.get(), 20}, {other.get(), 21}, {peer.get(), 2}};
    struct Case {
        const char* name;
        KeptSends* connection;
        uint32_t instance;
        uint16_t names;  // the client the request is made for
        bool runs;
    } cases[] = {
        {"from the client", client.get(), UINT32_MAX, 20, true},
        {"from the client, as to an owner", client.get(), 0, 20, true},
        {"from a member serving the client", peer.get(), 0, 20, false},
        {"from another client", other.get(), UINT32_MAX, 20, false},
        {"from the client, in another's name", client.get(), UINT32_MAX, 21, false},
    };
    long key = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        c.connection->sent.clear();
        Core::Ref<PutReq> inner(new PutReq(Core::Ref<Core::ResourceId>(new Core::ResourceId(member(c.names), 1)).get(),
                                           row(key, 5).get(), nullptr, nullptr, -1, 0, "", nullptr));
        inner->setInstanceNum(c.instance);
        Core::Ref<ForwardReq> forward(new ForwardReq(inner.get()));
        forward->setConnection(c.connection);
        forward->setInstanceNum(c.instance);
        EXPECT_FALSE(at(1).processor->processSpaceReq(forward.get()));
        pump();
        EXPECT_EQ(at(1).valueOf(key), c.runs ? 5 : -1);
        if (c.runs) {
            ASSERT_EQ(codes(), std::vector<std::string>{"ack"});
            EXPECT_EQ(inner->getConnection(), c.connection);
        } else {
            EXPECT_EQ(c.connection->lastNack(), "peer_not_initialized");
        }
        ++key;
    }
    // Without a connection there is no client to run it for.
    Core::Ref<ForwardReq> bare(new ForwardReq(put(1, 9, 5, {1}).get()));
    EXPECT_EQ(codeOf(at(1).processor->process(bare.get())), "peer_not_initialized");

    // A request that gathers from every seeder is answered to the client
    // over its connection, by a responder of its own.
    Core::Ref<QueryAllReq> query(new QueryAllReq());
    query->setRequestId(Core::Ref<Core::ResourceId>(new Core::ResourceId(member(20), 2)).get());
    ForwardReq::Lives lives;
    lives.m_protocolLives = 20;
    lives.m_isSelfManaged = true;  // still kept here: nothing else would hold it
    Core::Ref<ForwardReq> gathered(new ForwardReq(query.get(), lives));
    gathered->setConnection(client.get());
    client->sent.clear();
    at(1).host->sends.clear();
    at(1).host->seederMembers = {member(2)};
    EXPECT_FALSE(at(1).processor->processSpaceReq(gathered.get()));
    SpaceRequest* inFlight = at(1).manager->getRequest(query->getRequestId());
    ASSERT_TRUE(inFlight);
    EXPECT_EQ(inFlight->getInitialProtocolLives(), 20);
    auto* responder = dynamic_cast<ProxyResponder*>(inFlight->getHandler());
    ASSERT_TRUE(responder);
    EXPECT_EQ(responder->getConnection(), client.get());
    EXPECT_TRUE(inFlight->isNoStats());
    // The seeder asked is waited for; the gathered answer is recorded.
    EXPECT_TRUE(dynamic_cast<QueryAllAck*>(inFlight->getResponse()));
    ASSERT_EQ(at(1).host->sends.size(), 1u);
    EXPECT_EQ(at(1).host->sends[0].port, 2);
}

// ---------------------------------------------------------------------------
// Site logging and routing

TEST_F(Grid, RoutedPutWaitsForItsRouterAtOneMemberAndGoesOnWithTheAnswer) {
    struct Case {
        SpaceDef::ReplicationPolicy policy;
        uint16_t router;
    } cases[] = {{SpaceDef::ASYNC_REPLICATION, 1}, {SpaceDef::SYNC_REPLICATION, 3}};
    long key = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        replicate(c.policy, 2);
        eachDef([](SpaceDef* d) { d->setRouted(true); });
        for (auto& m : members) m.second->host->router = new FakeRouter();
        answers.clear();
        Core::Ref<PutReq> p = put(static_cast<uint64_t>(key), key, 5);
        p->setRouted(true);
        EXPECT_FALSE(send(1, p.get()));
        for (auto& m : members)
            EXPECT_EQ(m.second->host->router->cookies.size(), m.first == c.router ? 1u : 0u) << m.first;
        EXPECT_TRUE(answers.empty());
        auto* result = dynamic_cast<OpResult*>(at(c.router).host->router->cookies.at(0).get());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->m_pendingStep, OpResult::ROUTE_ANSWER);
        // The router's answer continues the chain where it stopped.
        EXPECT_FALSE(at(c.router).processor->afterRoute(static_cast<PutReq*>(result->m_request.get()), result));
        pump();
        EXPECT_EQ(codes(), std::vector<std::string>{"ack"});
        EXPECT_EQ(values(key), (std::vector<long>{5, 5, 5}));
        EXPECT_EQ(writeStates(key), SETTLED);
        ++key;
    }
}

TEST_F(Grid, RouterRefusingAtOnceFailsThePutAndUndoesIt) {
    eachDef([](SpaceDef* d) { d->setRouted(true); });
    for (auto& m : members) {
        m.second->host->router = new FakeRouter();
        m.second->host->router->failWith = "router_on_write_failure";
    }
    long key = 1;
    for (auto policy : {SpaceDef::ASYNC_REPLICATION, SpaceDef::SYNC_REPLICATION}) {
        SCOPED_TRACE(policy);
        replicate(policy, 2);
        answers.clear();
        Core::Ref<PutReq> p = put(static_cast<uint64_t>(key), key, 5);
        p->setRouted(true);
        EXPECT_FALSE(send(1, p.get()));
        EXPECT_EQ(codes(), std::vector<std::string>{"router_on_write_failure"});
        EXPECT_EQ(values(key), (std::vector<long>{-1, -1, -1}));
        EXPECT_EQ(writeStates(key), (std::vector<int>{-1, -1, -1}));
        ++key;
    }
}

TEST_F(Grid, RoutedSiteNumbersThePutAndLogsItAtTheRoutingMember) {
    struct Case {
        SpaceDef::ReplicationPolicy policy;
        uint16_t logger;
    } cases[] = {{SpaceDef::ASYNC_REPLICATION, 1}, {SpaceDef::SYNC_REPLICATION, 3}};
    long key = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        replicate(c.policy, 2);
        for (auto& m : members) {
            Core::Ref<SiteDef> site(new SiteDef());
            site->setRouted(true);
            m.second->host->site = site;
            m.second->host->log = new FakeLog();
            m.second->host->counters = new FakeCounters();
        }
        Core::Ref<PutReq> p = put(static_cast<uint64_t>(key), key, 5);
        p->setRouted(true);
        EXPECT_FALSE(send(1, p.get()));
        ASSERT_EQ(at(1).host->counters->asked.size(), 1u);
        EXPECT_TRUE(at(2).host->counters->asked.empty());
        auto* result = dynamic_cast<OpResult*>(at(1).host->counters->asked[0].get());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->m_pendingStep, OpResult::NEXT_LOG_NUM);

        EXPECT_FALSE(at(1).processor->afterCount(static_cast<PutReq*>(result->m_request.get()), result, 77));
        pump();
        for (auto& m : members)
            EXPECT_EQ(m.second->host->log->records.size(), m.first == c.logger ? 1u : 0u) << m.first;
        FakeLog& log = *at(c.logger).host->log;
        ASSERT_EQ(log.logNums, std::vector<int64_t>{77});
        ASSERT_EQ(log.records[0]->getOpList().size(), 1u);
        const TransactionLog::Op& op = log.records[0]->getOpList()[0];
        EXPECT_TRUE(op.isPut);
        EXPECT_EQ(op.spaceName.str(), "space");
        EXPECT_EQ(op.tuple->getValueByName("a").getInt64(), 5);
        ++key;
    }
}

TEST_F(Grid, SiteLogRecordsAreRoutedWithWhetherTheyReplacedAnEntry) {
    replicate(SpaceDef::ASYNC_REPLICATION, 2);
    for (auto& m : members) {
        m.second->components->m_spaceName = "$transaction_logs";
        Core::Ref<SiteDef> site(new SiteDef());
        site->setRouted(true);
        m.second->host->site = site;
        m.second->host->log = new FakeLog();
        m.second->host->router = new FakeRouter();
    }
    for (uint64_t n : {1, 2}) {
        Core::Ref<PutReq> p = put(n, 1, static_cast<long>(n));
        p->setRouted(true);
        p->setHasLogNum(true);
        EXPECT_FALSE(send(1, p.get()));
    }
    EXPECT_EQ(at(1).host->router->replacedFlags, (std::vector<bool>{false, true}));
    EXPECT_TRUE(at(2).host->router->replacedFlags.empty());

    // A record routed by another space is a broken condition, reported.
    size_t before = TestLog::CaptureLogger::install().count("failed _cond=transactionLogSpace != NULL");
    at(2).components->m_spaceName = "space";
    Core::Ref<OpResult> result(new OpResult());
    Core::Ref<PutUpdate> update(new PutUpdate());
    (void)at(2).processor->routeTransactionLog(update.get(), result.get());
    EXPECT_EQ(TestLog::CaptureLogger::install().count("failed _cond=transactionLogSpace != NULL"), before + 1);

    // Without a routed site such a record is refused, and nothing stays written.
    for (auto& m : members) m.second->host->site->setRouted(false);
    answers.clear();
    Core::Ref<PutReq> p = put(3, 2, 1);
    p->setRouted(true);
    p->setHasLogNum(true);
    EXPECT_FALSE(send(1, p.get()));
    EXPECT_EQ(codes(), std::vector<std::string>{"site_not_routed"});
    EXPECT_EQ(values(2), (std::vector<long>{-1, -1, -1}));
}

TEST_F(Grid, KeyUpdateInPlaceTravelsTheRouteAndOtherwiseBecomesAPut) {
    replicate(SpaceDef::SYNC_REPLICATION, 2);
    for (auto& m : members)
        for (uint16_t p : {1, 2, 3}) m.second->host->seeders.push_back({true, member(p), SEEDER});
    EXPECT_FALSE(send(1, put(1, 1, 1).get()));
    auto setA = [](long value) {
        Core::Ref<FieldValueNodeList> sets(new FieldValueNodeList());
        sets->append(Core::Ref<FieldValueNode>(new FieldValueNode(
                         "a", Core::Ref<QueryNode>(new LiteralNode("ms.space", Core::Value(static_cast<int64_t>(value))))
                                  .get()))
                         .get());
        return sets;
    };
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "as a put");
        answers.clear();
        long value = inPlace ? 7 : 8;
        Core::Ref<UpdateKeyReq> u(new UpdateKeyReq(rid(inPlace ? 2 : 3).get(), at(1).store.key(1).get(),
                                                   setA(value).get(), nullptr, nullptr, inPlace, -1, 0, "", nullptr));
        u->setRoute(routeOf({1, 2, 3}).get());
        EXPECT_FALSE(send(1, u.get()));
        EXPECT_EQ(values(1), (std::vector<long>{value, value, value}));
        EXPECT_EQ(writeStates(1), SETTLED);
        ASSERT_EQ(codes(), std::vector<std::string>{"ack"});
        // In place the owner answers at once; a put is answered by its pivot.
        EXPECT_EQ(answers[0].from, inPlace ? 1 : 3);
        auto* ack = dynamic_cast<PutAck*>(answers[0].message.get());
        ASSERT_TRUE(ack && ack->getNewEntry());
        EXPECT_EQ(ack->getNewEntry()->getValueTuple()->getValueByName("a").getInt64(), value);
    }
}

// ---------------------------------------------------------------------------
// Persisting takes and commits

TEST_F(Grid, TakesAndCommitsArePersistedWhereTheSettingsSay) {
    replicate(SpaceDef::SYNC_REPLICATION, 2);
    enum Kind { TAKE, EVICT, CLEAR, TRANSACTED_TAKE, COMMIT };
    struct Case {
        Kind kind;
        SpaceDef::PersistenceType type;
        SpaceDef::PersistencePolicy policy;
        std::vector<int> written, buffered;  // members 1, 2, 3
    } cases[] = {
        {TAKE, SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_SYNC, {1, 1, 1}, {0, 0, 0}},
        {TAKE, SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_SYNC, {0, 0, 1}, {0, 0, 0}},
        // Buffered by each copy, and by the pivot once more before it answers.
        {TAKE, SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_ASYNC, {0, 0, 0}, {1, 1, 2}},
        {EVICT, SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_SYNC, {0, 0, 0}, {0, 0, 0}},
        {TRANSACTED_TAKE, SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_ASYNC, {0, 0, 0}, {0, 0, 0}},
        {CLEAR, SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_SYNC, {0, 0, 0}, {0, 0, 0}},
        {CLEAR, SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_ASYNC, {0, 0, 0}, {0, 0, 0}},
        {CLEAR, SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_ASYNC, {1, 1, 1}, {0, 0, 0}},
        {COMMIT, SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_SYNC, {1, 1, 1}, {0, 0, 0}},
        {COMMIT, SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_SYNC, {0, 0, 1}, {0, 0, 0}},
        {COMMIT, SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_ASYNC, {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.type) + "/" + std::to_string(c.policy));
        eachDef([&](SpaceDef* d) {
            d->setPersistenceType(c.type);
            d->setPersistencePolicy(c.policy);
        });
        Core::Ref<SpaceReq> write;
        Core::Ref<SpaceUpdate> update;
        if (c.kind == COMMIT) {
            Core::Ref<CommitReq> commit(new CommitReq());
            write = commit;
            update = new TakeUpdate();
        } else {
            Core::Ref<TakeReq> take(new TakeReq(rid(1).get(), at(1).store.key(1).get(),
                                                c.kind == TRANSACTED_TAKE ? id(40).get() : nullptr, nullptr, 0, "",
                                                nullptr));
            take->setDoEvict(c.kind == EVICT);
            take->setDoClear(c.kind == CLEAR);
            write = take;
            update = new TakeUpdate();
        }
        write->setRequestId(rid(1).get());
        write->setKeyTuple(at(1).store.key(1).get());
        write->setRoute(routeOf({1, 2, 3}).get());
        std::vector<int> written, buffered;
        for (auto& m : members) {
            m.second->persister->takes = 0;
            m.second->host->pendingUpdates = 0;
            Core::Ref<OpResult> result(new OpResult(write.get()));
            result->m_isApplied = true;
            result->m_update = update;
            result->m_isPivot = m.first == 3;
            write->setInstanceNum(m.first - 1u);
            if (auto* take = dynamic_cast<TakeReq*>(write.get()))
                EXPECT_FALSE(m.second->processor->afterRoute(take, result.get()));
            else
                EXPECT_FALSE(m.second->processor->afterRoute(static_cast<CommitReq*>(write.get()), result.get()));
            m.second->host->sends.clear();
            m.second->host->posted.clear();
            written.push_back(m.second->persister->takes);
            buffered.push_back(m.second->host->pendingUpdates);
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(buffered, c.buffered);
    }
}

TEST_F(Grid, TakesAreNumberedLoggedAndRoutedLikePuts) {
    for (auto& m : members) {
        Core::Ref<SiteDef> site(new SiteDef());
        site->setRouted(true);
        m.second->host->site = site;
        m.second->host->log = new FakeLog();
        m.second->host->router = new FakeRouter();
    }
    auto takeOf = [&](uint64_t n, bool routed) {
        Core::Ref<TakeReq> take(new TakeReq(rid(n).get(), at(1).store.key(1).get(), nullptr, nullptr, 0, "", nullptr));
        take->setRouted(routed);
        take->setRoute(routeOf({1}).get());
        take->setInstanceNum(0);
        return take;
    };
    auto resultOf = [&](TakeReq* take) {
        Core::Ref<OpResult> result(new OpResult(take));
        Core::Ref<TakeUpdate> update(new TakeUpdate());
        Core::Ref<Entry> taken(new Entry());
        taken->setValueTuple(row(1, 4).get());
        update->setOldEntry(taken.get());
        update->setSpaceName("space");
        result->m_update = update;
        result->m_isPivot = true;
        return result;
    };
    for (auto policy : {SpaceDef::ASYNC_REPLICATION, SpaceDef::SYNC_REPLICATION}) {
        SCOPED_TRACE(policy);
        replicate(policy, 0);
        at(1).host->log->records.clear();
        Core::Ref<TakeReq> take = takeOf(1, true);
        Core::Ref<OpResult> result = resultOf(take.get());
        EXPECT_FALSE(at(1).processor->afterCount(take.get(), result.get(), 91));
        EXPECT_TRUE(take->hasLogNum());
        ASSERT_EQ(at(1).host->log->records.size(), 1u);
        EXPECT_EQ(at(1).host->log->logNums.back(), 91);
        const TransactionLog::Op& op = at(1).host->log->records[0]->getOpList().at(0);
        EXPECT_FALSE(op.isPut);
        EXPECT_EQ(op.tuple->getValueByName("a").getInt64(), 4);
        EXPECT_EQ(result->m_pendingStep, OpResult::ROUTE_ANSWER);
    }
    // A write that is not routed goes straight on with its chain.
    Core::Ref<TakeReq> local = takeOf(2, false);
    Core::Ref<OpResult> result = resultOf(local.get());
    size_t logged = at(1).host->log->records.size();
    EXPECT_FALSE(at(1).processor->afterCount(local.get(), result.get(), 92));
    EXPECT_EQ(at(1).host->log->records.size(), logged);

    // A router refusing a take is reported as for a put.
    at(1).host->router->failWith = "router_on_write_failure";
    Core::Ref<OpResult> routed = resultOf(takeOf(3, true).get());
    Core::Ref<Core::Exception> err =
        at(1).processor->routeTake(static_cast<TakeUpdate*>(routed->m_update.get()), routed.get());
    EXPECT_EQ(codeOf(err), "router_on_write_failure");
    EXPECT_EQ(routed->m_pendingStep, OpResult::ROUTE_ANSWER);
    Core::Ref<OpResult> put = resultOf(takeOf(4, true).get());
    Core::Ref<PutUpdate> putUpdate(new PutUpdate());
    EXPECT_EQ(codeOf(at(1).processor->routePut(putUpdate.get(), put.get())), "router_on_write_failure");
}

TEST_F(Grid, RoutedSiteDecidesWhetherAFailedPutIsUndone) {
    replicate(SpaceDef::SYNC_REPLICATION, 2);
    struct Case {
        bool siteRouted;
        SiteDef::SiteReplicationFailurePolicy policy;
        bool asked, carried;
    } cases[] = {
        {true, SiteDef::CONTINUE_WRITE, true, false},
        {true, SiteDef::ROLLBACK_WRITE, false, true},
        {false, SiteDef::CONTINUE_WRITE, true, true},  // only a routed site decides
    };
    long key = 1;
    for (const Case& c : cases) {
        Core::Ref<SiteDef> site(new SiteDef());
        site->setRouted(c.siteRouted);
        site->setReplicationFailurePolicy(c.policy);
        at(1).host->site = site;
        Core::Ref<PutReq> p = put(static_cast<uint64_t>(key), key, 5);
        p->setUndoOnFailure(c.asked);
        p->setHasLogNum(true);  // numbered already: nothing to ask the counters
        p->setInstanceNum(0);
        EXPECT_FALSE(at(1).processor->processSpaceReq(p.get()));
        ASSERT_EQ(at(1).host->sends.size(), 1u);
        EXPECT_EQ(static_cast<SpaceReq*>(at(1).host->sends[0].object.get())->isUndoOnFailure(), c.carried);
        pump();
        ++key;
    }
}
