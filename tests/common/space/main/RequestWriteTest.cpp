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
#include "common/site/GlobalSpace.h"
#include "common/site/SiteDef.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/main/LocalNode.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/WellKnownIds.h"
#include "common/space/main/message/ForwardReq.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/TriggerSyncAck.h"
#include "common/space/main/message/TriggerSyncReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "common/space/main/operation/Increment.h"
#include "common/space/main/operation/Update.h"
#include "common/space/persister/PersisterSpace.h"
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

    EntryManager* store = nullptr;
    Core::TupleDef* tupleDef = nullptr;
    Core::Ref<Core::Mutex> spaceLock{new Core::Mutex()};
    int misses = 0;
    uint64_t issued = 0;
    bool viewSynched = true;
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
        if (port == REQUESTER) {
            answers.push_back({from, Core::Ref<Core::Object>::share(object)});
            auto* rsp = dynamic_cast<SpaceRsp*>(object);
            if (!rsp || !requesterCompletes()) return;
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
