#pragma once

// The request processor over a real entry store: keys locked, pended,
// taken and replayed as on a member, with the host recording what leaves.
// The local member is port 1; requesters and other route members are
// ports 2 and 3.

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

namespace KeyFix {

using namespace ReqFix;

// Completions reach the store, as the space's own host passes them on.
class StoreHost : public RouteHost {
public:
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
    Core::Ref<Core::Exception> readBackMiss(SpaceReq* request, StoredEntry*) override {
        readBacks.push_back(Core::Ref<SpaceReq>::share(request));
        return readBackError.isEmpty() ? nullptr : XQ_ERROR(readBackError, "read back");
    }
    Core::Ref<Core::Exception> syncKeyBeforeUse(bool& takenOver, SpaceReq*) override {
        takenOver = takeOver;
        return nullptr;
    }

    mutable int64_t now = 10000000;
    int64_t step = 0;
    std::vector<Core::Ref<SpaceReq>> readBacks;
    Core::StringValue readBackError{"entry_not_persisted"};
    bool takeOver = false;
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
        for (const RouteHost::Send& s : host->sends)
            if (s.port == port)
                if (T* t = dynamic_cast<T*>(s.object.get())) out.push_back(t);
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
        for (auto& p : posted)
            if (auto* retry = dynamic_cast<StoreRetryMsg*>(p.first.get())) ASSERT_FALSE(processor->processRetryMsg(retry));
    }

    std::unique_ptr<TestStore::Store> store;
    // The lock of requests issued here (the base's is hidden by lock()).
    Core::Ref<Core::Mutex> mutex{new Core::Mutex()};
};

}  // namespace KeyFix
