#pragma once

// The request processor over a real entry store: keys locked, pended,
// taken and replayed as on a member, with the host recording what leaves.
// The local member is port 1; requesters and other route members are
// ports 2 and 3.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RequestFixtures.h"
#include "common/space/main/store/StoreFixtures.h"
#include "common/space/main/message/CancelAck.h"
#include "common/space/main/message/CancelReq.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/LockAck.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/UnlockUpdate.h"
#include "common/site/GlobalSpace.h"
#include "common/site/SiteDef.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/RouterSpace.h"

namespace KeyFix {

using namespace ReqFix;

// A persister that answers reads of the rows the test gave it.
class RowPersister : public PersisterSpace {
public:
    Core::Ref<Core::Exception> read(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key, uint64_t) override {
        ++reads;
        if (!readError.isEmpty()) return XQ_ERROR(readError, "read failed");
        auto found = rows.find(key->getValueByName("id").getInt64());
        if (found != rows.end()) tuple = found->second;
        return nullptr;
    }
    int reads = 0;
    Core::StringValue readError;
    std::map<long, Core::Ref<Core::Tuple>> rows;
};

// The site log and global counter of a routed site, keeping what they are
// handed.
class SiteLog : public TransactionLogSpace {
public:
    Core::Ref<Core::Exception> putTransactionLogAsync(Core::ObjectHandler*, Core::Object* cookie, TransactionLog*,
                                                      int64_t logNum, bool) override {
        cookies.push_back(Core::Ref<Core::Object>::share(cookie));
        logNums.push_back(logNum);
        return nullptr;
    }
    std::vector<Core::Ref<Core::Object>> cookies;
    std::vector<int64_t> logNums;
};
class Counters : public GlobalSpace {
public:
    Core::Ref<Core::Exception> nextLogNumAsync(Core::ObjectHandler*, Core::Object* cookie) override {
        asked.push_back(Core::Ref<Core::Object>::share(cookie));
        return nullptr;
    }
    std::vector<Core::Ref<Core::Object>> asked;
};
class Router : public RouterSpace {
public:
    Core::Ref<Core::Exception> routeTakeAsync(TakeUpdate*, Core::Object* cookie) override {
        cookies.push_back(Core::Ref<Core::Object>::share(cookie));
        return nullptr;
    }
    std::vector<Core::Ref<Core::Object>> cookies;
};

// Completions reach the store, as the space's own host passes them on.
class StoreHost : public RouteHost {
public:
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& out) override {
        out = new Core::ResourceId(member(local), 2000 + ++issued);
        return nullptr;
    }
    void countMiss() override { ++misses; }
    SiteDef* getLocalSiteDef() const override { return site.get(); }
    TransactionLogSpace* getTransactionLogSpace() const override { return log.get(); }
    GlobalSpace* getGlobalSpace() const override { return counters.get(); }
    RouterSpace* getRouterSpace() const override { return router.get(); }

    Core::TupleDef* getTupleDef() const override { return tupleDef; }
    Core::Ref<Core::Exception> completeEntry(CompleteReq* c) override {
        RouteHost::completeEntry(c);
        Core::Ref<OpResult> result(new OpResult(c));
        return store->complete(result.get(), c);
    }
    void publishUpdate(SpaceUpdate* update, Route* route, bool offRoute) override {
        RouteHost::publishUpdate(update, route, offRoute);
        updates.push_back(Core::Ref<SpaceUpdate>::share(update));
    }
    void notifyUnlock(Entry* entry) override { unlocked.push_back(Core::Ref<Entry>::share(entry)); }

    EntryManager* store = nullptr;
    Core::TupleDef* tupleDef = nullptr;
    uint64_t issued = 0;
    int misses = 0;
    Core::Ref<SiteDef> site;
    Core::Ref<SiteLog> log{new SiteLog()};
    Core::Ref<Counters> counters{new Counters()};
    Core::Ref<Router> router{new Router()};
    std::vector<Core::Ref<SpaceUpdate>> updates;
    std::vector<Core::Ref<Entry>> unlocked;
};

// The processor with a hand-set clock, and with the steps other parts of
// the processor supply recorded.
class KeyProcessor : public RequestProcessor {
public:
    // Each reading moves the clock on by step.
    int64_t currentTimeMillis() const override {
        int64_t t = now;
        now += step;
        return t;
    }
    Core::Ref<Core::Exception> syncEntry(bool& takenOver, SpaceReq* request) override {
        if (takeOver) {
            takenOver = true;
            takenOvers.push_back(Core::Ref<SpaceReq>::share(request));
            return nullptr;
        }
        return RequestProcessor::syncEntry(takenOver, request);
    }

    mutable int64_t now = 10000000;
    int64_t step = 0;
    // Every key is taken over by its synchronisation.
    bool takeOver = false;
    std::vector<Core::Ref<SpaceReq>> takenOvers;
};

struct KeyFixture : ProcessorFixture<KeyProcessor, StoreHost> {
    KeyFixture() {
        useStore(TestStore::SpaceOptions());
        host->seeders = {{true, member(1), SEEDER}, {true, member(2), SEEDER}, {true, member(3), SEEDER}};
    }

    // A store over a space of these options, shared by host and processor.
    void useStore(const TestStore::SpaceOptions& options) {
        store.reset(new TestStore::Store(options));
        for (uint16_t p = 1; p <= 3; ++p) store->host.nodes.push_back(member(p));
        components->m_spaceDef = Core::Ref<SpaceDef>::share(store->def->getSpaceDef());
        components->m_entryManager = store->store.get();
        components->m_persisterSpace = persister;
        host->store = store->store.get();
        host->tupleDef = store->def->getTupleDef();
    }
    SpaceDef* space() { return store->def->getSpaceDef(); }
    void replication(SpaceDef::ReplicationPolicy policy, int32_t count) {
        space()->setReplicationPolicy(policy);
        space()->setReplicationCount(count);
    }
    Core::Ref<Core::Tuple> key(long id) { return store->key(id); }
    Core::Ref<Core::ResourceId> idFrom(uint16_t port, uint64_t n) {
        return Core::Ref<Core::ResourceId>(new Core::ResourceId(member(port), n));
    }
    StoredEntry* stored(long id) { return store->store->getStoredEntry(key(id).get()); }
    size_t pendedOn(long id) {
        SpaceReqList* list = store->store->getPendingReqs(key(id).get());
        return list ? list->size() : 0;
    }

    // Requests from a requester port; placed at the owner of route {1} by
    // default, stamped with the current view.
    template <class R>
    Core::Ref<R> placed(Core::Ref<R> r, int32_t place = 0, std::initializer_list<uint16_t> route = {1}) {
        r->setRoute(routeOf(route).get());
        r->setInstanceNum(static_cast<uint32_t>(place));
        r->setViewNum(host->viewNum);
        r->setViewNumSet(true);
        return r;
    }
    Core::Ref<GetReq> get(uint16_t from, uint64_t n, long id) {
        return Core::Ref<GetReq>(new GetReq(idFrom(from, n).get(), key(id).get(), nullptr, "", nullptr, nullptr));
    }
    Core::Ref<TakeReq> take(uint16_t from, uint64_t n, long id, Core::ResourceId* lockId = nullptr) {
        return Core::Ref<TakeReq>(new TakeReq(idFrom(from, n).get(), key(id).get(), nullptr, lockId, -1, "", nullptr));
    }
    Core::Ref<LockReq> lock(uint16_t from, uint64_t n, long id, Core::ResourceId* lockId,
                            Core::ResourceId* tx = nullptr) {
        return Core::Ref<LockReq>(new LockReq(idFrom(from, n).get(), key(id).get(), tx, lockId, -1, "", nullptr));
    }
    Core::Ref<UnlockReq> unlock(uint16_t from, uint64_t n, long id, Core::ResourceId* lockId,
                                Core::ResourceId* tx = nullptr) {
        Core::Ref<UnlockReq> r(new UnlockReq(idFrom(from, n).get(), key(id).get(), 0));
        r->setLockId(lockId);
        r->setTransactionId(tx);
        return r;
    }

    Core::Ref<Core::Exception> run(SpaceReq* r) { return processor->processSpaceReq(r); }

    // Locks key id under lockId for a requester at port 2, completed here.
    void lockHere(long id, Core::ResourceId* lockId, Core::ResourceId* tx = nullptr) {
        ASSERT_FALSE(run(placed(lock(2, 500 + static_cast<uint64_t>(id), id, lockId, tx)).get()));
    }

    // What was sent to a port, of one class, in order.
    template <class T>
    std::vector<T*> sentTo(uint16_t port) const {
        std::vector<T*> out;
        for (const RouteHost::Send& s : host->sends) {
            T* t = s.port == port ? dynamic_cast<T*>(s.object.get()) : nullptr;
            if (t) out.push_back(t);
        }
        return out;
    }
    // The code of the last refusal sent to a port, "" when none.
    std::string nackTo(uint16_t port) const {
        std::vector<SpaceNack*> nacks = sentTo<SpaceNack>(port);
        return nacks.empty() || !nacks.back()->getException() ? "" : nacks.back()->getException()->getLastCause().str();
    }
    // The replays the store has queued, run as the actor would.
    void replayReleased() {
        auto posted = std::move(store->host.posted);
        store->host.posted.clear();
        for (auto& p : posted) {
            if (auto* retry = dynamic_cast<StoreRetryMsg*>(p.first.get())) {
                ASSERT_FALSE(processor->processRetryMsg(retry));
            }
        }
    }

    std::unique_ptr<TestStore::Store> store;
    Core::Ref<RowPersister> persister{new RowPersister()};
    // The lock of requests issued here (the base's is hidden by lock()).
    Core::Ref<Core::Mutex> mutex{new Core::Mutex()};
};

}  // namespace KeyFix
