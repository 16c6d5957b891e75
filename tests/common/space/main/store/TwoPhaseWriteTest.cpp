#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StoreFixtures.h"
#include "common/space/main/LocalNode.h"
#include "common/space/main/WellKnownIds.h"
#include "common/space/main/message/CleanReq.h"
#include "common/space/main/message/CommitReq.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/RollbackReq.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TriggerSyncReq.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "common/space/main/operation/Increment.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/system/TransactionSpace.h"
#include "support/ScriptedConnection.h"

using namespace TestStore;

namespace {

using Err = Core::Ref<Core::Exception>;

std::string codeOf(const Err& error) { return error ? error->getLastCause().str() : "ok"; }

// A store with builders of the real requests; the host owns every key.
struct Writes {
    explicit Writes(const SpaceOptions& options = SpaceOptions()) : s(options) {}

    Core::Ref<PutReq> put(uint64_t id, const Row& row, uint32_t copy = 0, Core::ResourceId* tx = nullptr) {
        Core::Ref<PutReq> req(new PutReq(idOf(id, 7).get(), tupleOf(s.def.get(), row).get(), tx, nullptr, -1, -1,
                                         "", nullptr));
        req->setInstanceNum(copy);
        req->setViewNum(1);
        return req;
    }
    Core::Ref<TakeReq> take(uint64_t id, long key, uint32_t copy = 0) {
        Core::Ref<TakeReq> req(new TakeReq(idOf(id, 7).get(), s.key(key).get(), nullptr, nullptr, -1, "", nullptr));
        req->setInstanceNum(copy);
        return req;
    }
    Core::Ref<LockReq> lock(uint64_t id, long key, Core::ResourceId* lockId, uint32_t copy = 0) {
        Core::Ref<LockReq> req(new LockReq(idOf(id, 7).get(), s.key(key).get(), nullptr, lockId, -1, "", nullptr));
        req->setInstanceNum(copy);
        return req;
    }
    Core::Ref<UnlockReq> unlock(uint64_t id, long key, Core::ResourceId* lockId, uint32_t copy = 0) {
        Core::Ref<UnlockReq> req(new UnlockReq(idOf(id, 7).get(), s.key(key).get(), 0));
        req->setLockId(lockId);
        req->setInstanceNum(copy);
        return req;
    }
    Err run(Err (EntryManager::*begin)(OpResult*, PutReq*), PutReq* req, Core::Ref<OpResult>* out = nullptr) {
        Core::Ref<OpResult> result(new OpResult(req));
        Err error = (s.store.get()->*begin)(result.get(), req);
        if (out) *out = result;
        return error;
    }
    template <class R>
    Err begin(Err (EntryManager::*phase)(OpResult*, R*), R* req, Core::Ref<OpResult>* out = nullptr) {
        Core::Ref<OpResult> result(new OpResult(req));
        Err error = (s.store.get()->*phase)(result.get(), req);
        if (out) *out = result;
        return error;
    }
    Err complete(SpaceReq* req, bool undo = false, Core::Ref<OpResult>* out = nullptr) {
        Core::Ref<CompleteReq> done(new CompleteReq(req));
        done->setUndoOnFailure(undo);
        Core::Ref<OpResult> result(new OpResult(done.get()));
        Err error = s.store->complete(result.get(), done.get());
        if (out) *out = result;
        return error;
    }
    StoredEntry* stored(long key) { return s.store->getStoredEntry(s.key(key).get()); }
    size_t replays() const { return s.host.postedOf<StoreRetryMsg>().size(); }

    Store s;
};

TEST(PutPhasesTest, ResentBusyLockWaitAndCompletion) {
    Writes w;
    Core::Ref<PutReq> first = w.put(1, {1, 10});
    Core::Ref<OpResult> result;
    ASSERT_FALSE(w.begin(&EntryManager::beginPut, first.get(), &result));
    EXPECT_TRUE(result->m_isApplied);
    EXPECT_EQ(Entry::PUTTING, w.stored(1)->getWriteState());
    EXPECT_EQ(1, w.s.host.stats.transitionCount);

    // Re-sent while in transition: applied again, nothing new.
    ASSERT_FALSE(w.begin(&EntryManager::beginPut, first.get(), &result));
    EXPECT_TRUE(result->m_isApplied);
    EXPECT_EQ(1, w.s.host.stats.transitionCount);

    // Busy: pended, each id once, replayed in order after the completion.
    Core::Ref<PutReq> second = w.put(2, {1, 20});
    Core::Ref<PutReq> third = w.put(3, {1, 30});
    EXPECT_EQ("entry_transition_state", codeOf(w.begin(&EntryManager::beginPut, second.get())));
    EXPECT_EQ("entry_transition_state", codeOf(w.begin(&EntryManager::beginPut, third.get())));
    EXPECT_EQ("entry_transition_state", codeOf(w.begin(&EntryManager::beginPut, second.get())));
    SpaceReqList* pending = w.s.store->getPendingReqs(w.s.key(1).get());
    ASSERT_EQ(2u, pending->size());
    EXPECT_EQ(0, pending->at(0)->getRequestId()->compare(second->getRequestId()));

    // A completion for another request changes nothing.
    ASSERT_FALSE(w.complete(second.get()));
    EXPECT_EQ(Entry::PUTTING, w.stored(1)->getWriteState());
    ASSERT_FALSE(w.complete(first.get(), false, &result));
    EXPECT_TRUE(result->m_isApplied);
    EXPECT_EQ(Entry::NO_WRITE, w.stored(1)->getWriteState());
    EXPECT_EQ(1, w.s.host.stats.originalCount);
    EXPECT_EQ(0, w.s.host.stats.transitionCount);
    ASSERT_EQ(1u, w.replays());
    EXPECT_EQ(2u, w.s.host.postedOf<StoreRetryMsg>()[0].first->list->size());
    EXPECT_FALSE(w.s.store->getPendingReqs(w.s.key(1).get()));

    // Re-sent after completion: answered, not applied.
    ASSERT_FALSE(w.begin(&EntryManager::beginPut, first.get(), &result));
    EXPECT_FALSE(result->m_isApplied);

    // Replacing: the old entry is the undo copy until completion.
    ASSERT_FALSE(w.begin(&EntryManager::beginPut, second.get(), &result));
    ASSERT_TRUE(result->m_oldEntry);
    EXPECT_EQ(10, result->m_oldEntry->getValueTuple()->getValueByName("a").getInt64());
    EXPECT_EQ(Entry::REPLACING, w.s.store->getUndoEntry(w.s.key(1).get())->getWriteState());
    ASSERT_FALSE(w.complete(second.get(), false, &result));
    EXPECT_EQ(10, result->m_oldEntry->getValueTuple()->getValueByName("a").getInt64());
    EXPECT_FALSE(w.s.store->getUndoEntry(w.s.key(1).get()));
    EXPECT_EQ(1u, w.s.store->getIndex("by_a")->size());
    EXPECT_EQ(1, w.s.host.stats.originalCount);
}

TEST(PhaseModelTest, ResendsBusyKeysAndReplayPerOperation) {
    Core::Ref<Core::ResourceId> holder = idOf(60, 7);
    Core::Ref<Core::ResourceId> tx = idOf(77, 7);
    typedef std::function<Err(EntryManager*, OpResult*, SpaceReq*)> Begin;
    const struct Row {
        const char* op;
        std::function<void(Writes&)> setup;
        std::function<Core::Ref<SpaceReq>(Writes&, uint64_t)> make;
        Begin begin;
        const char* resentAfter;
    } rows[] = {
        {"put", [](Writes& w) { w.s.put({1, 1}); },
         [](Writes& w, uint64_t id) { return Core::Ref<SpaceReq>(w.put(id, {1, static_cast<long>(id)})); },
         [](EntryManager* m, OpResult* r, SpaceReq* q) { return m->beginPut(r, static_cast<PutReq*>(q)); }, "ok"},
        {"take", [](Writes& w) { w.s.put({1, 1}); },
         [](Writes& w, uint64_t id) { return Core::Ref<SpaceReq>(w.take(id, 1)); },
         [](EntryManager* m, OpResult* r, SpaceReq* q) { return m->beginTake(r, static_cast<TakeReq*>(q)); },
         "entry_not_found"},
        {"lock", [](Writes& w) { w.s.put({1, 1}); },
         [&](Writes& w, uint64_t id) { return Core::Ref<SpaceReq>(w.lock(id, 1, holder.get())); },
         [](EntryManager* m, OpResult* r, SpaceReq* q) { return m->beginLock(r, static_cast<LockReq*>(q)); }, "ok"},
        {"unlock",
         [&](Writes& w) {
             w.s.put({1, 1});
             Core::Ref<LockReq> lock = w.lock(90, 1, holder.get());
             ASSERT_FALSE(w.begin(&EntryManager::beginLock, lock.get()));
             ASSERT_FALSE(w.complete(lock.get()));
         },
         [&](Writes& w, uint64_t id) { return Core::Ref<SpaceReq>(w.unlock(id, 1, holder.get())); },
         [](EntryManager* m, OpResult* r, SpaceReq* q) { return m->beginUnlock(r, static_cast<UnlockReq*>(q)); },
         "ok"},
        {"commit",
         [&](Writes& w) {
             Core::Ref<PutReq> put = w.put(90, {1, 1}, 0, tx.get());
             ASSERT_FALSE(w.begin(&EntryManager::beginPut, put.get()));
             ASSERT_FALSE(w.complete(put.get()));
         },
         [&](Writes& w, uint64_t id) {
             Core::Ref<SpaceReq> req(new CommitReq(idOf(id, 7).get(), w.s.key(1).get(), 0, tx.get()));
             req->setInstanceNum(0);
             return req;
         },
         [](EntryManager* m, OpResult* r, SpaceReq* q) { return m->beginCommit(r, static_cast<CommitReq*>(q)); },
         "ok"},
    };
    for (const Row& row : rows) {
        Writes w;
        row.setup(w);
        const size_t replays = w.replays();
        Core::Ref<SpaceReq> first = row.make(w, 1);
        Core::Ref<OpResult> result(new OpResult(first.get()));
        ASSERT_FALSE(row.begin(w.s.store.get(), result.get(), first.get())) << row.op;
        EXPECT_TRUE(result->m_isApplied) << row.op;
        // Resent while in transition: applied, nothing begins twice.
        result = Core::Ref<OpResult>(new OpResult(first.get()));
        EXPECT_EQ("ok", codeOf(row.begin(w.s.store.get(), result.get(), first.get()))) << row.op;
        EXPECT_TRUE(result->m_isApplied) << row.op;
        // Another write on the busy key waits and is replayed at the end.
        Core::Ref<PutReq> other = w.put(2, {1, 99});
        EXPECT_EQ("entry_transition_state", codeOf(w.begin(&EntryManager::beginPut, other.get()))) << row.op;
        ASSERT_FALSE(w.complete(first.get())) << row.op;
        ASSERT_EQ(replays + 1, w.replays()) << row.op;
        EXPECT_EQ(0, w.s.host.postedOf<StoreRetryMsg>().back().first->list->at(0)->getRequestId()->compare(
                         other->getRequestId()))
            << row.op;
        // Resent after its end: answered without applying.
        result = Core::Ref<OpResult>(new OpResult(first.get()));
        EXPECT_EQ(row.resentAfter, codeOf(row.begin(w.s.store.get(), result.get(), first.get()))) << row.op;
        EXPECT_FALSE(result->m_isApplied) << row.op;
    }
}

TEST(PutPhasesTest, UndoRestoresTheOldEntryOrRemovesTheNewKey) {
    Writes w;
    Core::Ref<PutReq> first = w.put(1, {1, 10});
    ASSERT_FALSE(w.begin(&EntryManager::beginPut, first.get()));
    ASSERT_FALSE(w.complete(first.get()));
    Core::Ref<PutReq> second = w.put(2, {1, 20});
    ASSERT_FALSE(w.begin(&EntryManager::beginPut, second.get()));
    Core::Ref<OpResult> result;
    ASSERT_FALSE(w.complete(second.get(), true, &result));
    EXPECT_TRUE(result->m_isApplied);
    EXPECT_EQ(10, w.stored(1)->getValueTuple()->getValueByName("a").getInt64());
    EXPECT_EQ(Entry::NO_WRITE, w.stored(1)->getWriteState());
    EXPECT_FALSE(w.s.store->getSpaceReq(w.s.key(1).get()));
}

TEST(LockHolderTest, WhoHoldsALock) {
    Writes w;
    const Core::MemberId self = member(7);
    const Core::MemberId other = member(8);
    Core::Ref<Core::ResourceId> thread(new Core::ResourceId(self, 41));
    Core::Ref<Core::ResourceId> otherThread(new Core::ResourceId(self, 42));
    Core::Ref<Core::ResourceId> process(new Core::ResourceId(self, ~static_cast<uint64_t>(0)));
    Core::Ref<Core::ResourceId> elsewhere(new Core::ResourceId(other, 41));
    Core::Ref<Core::ResourceId> wildcard(new Core::ResourceId(*ANY_LOCK_ID));
    Core::Ref<TestSupport::ScriptedConnection> wire(new TestSupport::ScriptedConnection());
    const struct {
        const char* why;
        Core::ResourceId* holder;
        Core::ResourceId* lockId;
        bool fromPeer;
        uint32_t copy;
        bool holds;
    } rows[] = {
        {"same id", thread.get(), thread.get(), false, 0, true},
        {"process scope, another thread", process.get(), otherThread.get(), false, 0, true},
        {"thread scope, another thread", thread.get(), otherThread.get(), false, 0, false},
        {"another member", process.get(), elsewhere.get(), false, 0, false},
        {"wildcard on a local refill put", thread.get(), wildcard.get(), false, 0, true},
        {"wildcard over a connection", thread.get(), wildcard.get(), true, 0, false},
        {"wildcard over a connection at a replica", thread.get(), wildcard.get(), true, 1, true},
        {"no lock id", thread.get(), nullptr, false, 0, false},
    };
    for (const auto& r : rows) {
        Core::Ref<EntryLock> lock(new EntryLock(r.holder, w.s.key(1).get(), -1));
        Core::Ref<PutReq> req = w.put(9, {1});
        req->setInstanceNum(r.copy);
        if (r.fromPeer) req->setConnection(wire.get());
        EXPECT_EQ(r.holds, w.s.store->holdsLock(r.lockId, lock.get(), req.get())) << r.why;
    }

    // Through the put: a wildcard put that came over a connection is refused.
    Core::Ref<PutReq> locking = w.put(1, {1, 1});
    Core::Ref<PutReq> lockingWithId(new PutReq(idOf(1, 7).get(), tupleOf(w.s.def.get(), {1, 1}).get(), nullptr,
                                               thread.get(), -1, -1, "", nullptr));
    lockingWithId->setInstanceNum(0);
    lockingWithId->setDoLock(true);
    ASSERT_FALSE(w.begin(&EntryManager::beginPut, lockingWithId.get()));
    ASSERT_FALSE(w.complete(lockingWithId.get()));
    EXPECT_EQ(Entry::LOCKED, w.stored(1)->getLockState());
    Core::Ref<PutReq> remote(new PutReq(idOf(2, 7).get(), tupleOf(w.s.def.get(), {1, 2}).get(), nullptr,
                                        wildcard.get(), -1, -1, "", nullptr));
    remote->setInstanceNum(0);
    remote->setConnection(wire.get());
    EXPECT_EQ("entry_locked", codeOf(w.begin(&EntryManager::beginPut, remote.get())));
    Core::Ref<PutReq> refill(new PutReq(idOf(3, 7).get(), tupleOf(w.s.def.get(), {1, 3}).get(), nullptr,
                                        wildcard.get(), -1, -1, "", nullptr));
    refill->setInstanceNum(0);
    EXPECT_EQ("ok", codeOf(w.begin(&EntryManager::beginPut, refill.get())));
}

TEST(ComparePutTest, CompareFormsOverAbsentTombstoneAndPresentEntries) {
    enum Stored { ABSENT, TOMBSTONE, PRESENT };
    const struct {
        Stored stored;
        bool withCompare;
        bool sameValue;
        const char* code;
        bool tupleAttached;
    } rows[] = {
        {ABSENT, false, false, "ok", false},
        {ABSENT, true, false, "tuple_mismatch", false},
        {TOMBSTONE, false, false, "ok", false},
        {TOMBSTONE, true, false, "tuple_mismatch", false},
        {PRESENT, false, false, "tuple_mismatch", true},
        {PRESENT, true, false, "tuple_mismatch", true},
        {PRESENT, true, true, "ok", false},
    };
    for (const auto& r : rows) {
        Writes w;
        if (r.stored != ABSENT) {
            Core::Ref<StoredEntry> e = w.s.put({1, 5});
            e->setNull(r.stored == TOMBSTONE);
        }
        Core::Ref<Core::Tuple> compare = tupleOf(w.s.def.get(), {1, r.sameValue ? 5 : 6});
        Core::Ref<PutReq> req(new PutReq(idOf(4, 7).get(), tupleOf(w.s.def.get(), {1, 9}).get(),
                                         r.withCompare ? compare.get() : nullptr, nullptr, nullptr, -1, -1, "",
                                         nullptr));
        req->setInstanceNum(0);
        Err error = w.begin(&EntryManager::beginPut, req.get());
        EXPECT_EQ(r.code, codeOf(error)) << r.stored << r.withCompare << r.sameValue;
        if (error) {
            EXPECT_EQ(r.tupleAttached, static_cast<bool>(error->getObject())) << r.stored << r.withCompare;
        }
    }
}

TEST(LockPhasesTest, ReentrantLocksCountAndOthersWait) {
    Writes w;
    w.s.put({1, 1});
    Core::Ref<Core::ResourceId> holder = idOf(50, 7);
    Core::Ref<LockReq> first = w.lock(1, 1, holder.get());
    ASSERT_FALSE(w.begin(&EntryManager::beginLock, first.get()));
    EXPECT_EQ(Entry::LOCKING, w.stored(1)->getLockState());
    ASSERT_FALSE(w.complete(first.get()));
    EXPECT_EQ(Entry::LOCKED, w.stored(1)->getLockState());
    Core::Ref<LockReq> again = w.lock(2, 1, holder.get());
    ASSERT_FALSE(w.begin(&EntryManager::beginLock, again.get()));
    ASSERT_FALSE(w.complete(again.get()));
    EXPECT_EQ(2, w.s.store->getEntryLock(w.s.key(1).get())->getLockCount());

    // Another lock id waits when it asks to, and is refused either way.
    Core::Ref<LockReq> stranger = w.lock(3, 1, idOf(51, 8).get());
    EXPECT_EQ("entry_locked", codeOf(w.begin(&EntryManager::beginLock, stranger.get())));
    EXPECT_FALSE(w.s.store->getPendingReqs(w.s.key(1).get()));
    stranger->setLockWait(true);
    EXPECT_EQ("entry_locked", codeOf(w.begin(&EntryManager::beginLock, stranger.get())));
    EXPECT_EQ(1u, w.s.store->getPendingReqs(w.s.key(1).get())->size());
    // Not the holder: the unlock fails at once and never waits.
    Core::Ref<UnlockReq> wrong = w.unlock(4, 1, idOf(51, 8).get());
    wrong->setLockWait(true);
    EXPECT_EQ("entry_lock_mismatch", codeOf(w.begin(&EntryManager::beginUnlock, wrong.get())));

    // One unlock leaves it locked; the second releases it. Each completion
    // hands what waited back for replay.
    const size_t before = w.replays();
    Core::Ref<UnlockReq> one = w.unlock(5, 1, holder.get());
    ASSERT_FALSE(w.begin(&EntryManager::beginUnlock, one.get()));
    ASSERT_FALSE(w.complete(one.get()));
    EXPECT_EQ(Entry::LOCKED, w.stored(1)->getLockState());
    EXPECT_EQ(1, w.s.store->getEntryLock(w.s.key(1).get())->getLockCount());
    EXPECT_EQ(before + 1, w.replays());
    EXPECT_FALSE(w.s.store->getPendingReqs(w.s.key(1).get()));
    Core::Ref<UnlockReq> two = w.unlock(6, 1, holder.get());
    ASSERT_FALSE(w.begin(&EntryManager::beginUnlock, two.get()));
    ASSERT_FALSE(w.complete(two.get()));
    EXPECT_EQ(Entry::UNLOCKED, w.stored(1)->getLockState());
    EXPECT_FALSE(w.s.store->getEntryLock(w.s.key(1).get()));
    EXPECT_EQ("entry_not_locked", codeOf(w.begin(&EntryManager::beginUnlock, w.unlock(7, 1, holder.get()).get())));

    // A lock of an absent key leaves a placeholder that its unlock removes.
    Core::Ref<LockReq> absent = w.lock(8, 2, holder.get());
    ASSERT_FALSE(w.begin(&EntryManager::beginLock, absent.get()));
    ASSERT_FALSE(w.complete(absent.get()));
    ASSERT_TRUE(w.stored(2));
    EXPECT_TRUE(w.stored(2)->isNull());
    Core::Ref<UnlockReq> release = w.unlock(9, 2, holder.get());
    ASSERT_FALSE(w.begin(&EntryManager::beginUnlock, release.get()));
    ASSERT_FALSE(w.complete(release.get()));
    EXPECT_FALSE(w.stored(2));
    // An expiry unlock needs an expired lock.
    ASSERT_FALSE(w.begin(&EntryManager::beginLock, w.lock(10, 1, holder.get()).get()));
    ASSERT_FALSE(w.complete(w.lock(10, 1, holder.get()).get()));
    Core::Ref<UnlockReq> expiry = w.unlock(11, 1, holder.get());
    expiry->setDoExpire(true);
    expiry->setDoRelease(true);
    EXPECT_EQ("entry_lock_not_expired", codeOf(w.begin(&EntryManager::beginUnlock, expiry.get())));
    w.s.store->getEntryLock(w.s.key(1).get())->setExpired(true);
    ASSERT_FALSE(w.begin(&EntryManager::beginUnlock, expiry.get()));
    ASSERT_FALSE(w.complete(expiry.get()));
    EXPECT_EQ(Entry::UNLOCKED, w.stored(1)->getLockState());
}

TEST(TakePhasesTest, TakeLeavesNoTraceUnlessLockedAndReplaysOnReplicas) {
    Writes w;
    w.s.put({1, 1, "x"});
    Core::Ref<TakeReq> take = w.take(1, 1);
    ASSERT_FALSE(w.begin(&EntryManager::beginTake, take.get()));
    EXPECT_EQ(Entry::TAKING, w.stored(1)->getWriteState());
    ASSERT_FALSE(w.complete(take.get()));
    EXPECT_FALSE(w.stored(1));
    EXPECT_EQ(0u, w.s.store->getIndex("by_a")->size());
    EXPECT_EQ(-1, w.s.host.stats.originalCount);  // the fixture's put counted nothing
    EXPECT_EQ("entry_not_found", codeOf(w.begin(&EntryManager::beginTake, w.take(2, 1).get())));

    // Take-and-lock by the holder of a locked entry: a locked tombstone, count 2.
    w.s.put({3, 3});
    Core::Ref<Core::ResourceId> holder = idOf(60, 7);
    Core::Ref<LockReq> lock = w.lock(3, 3, holder.get());
    ASSERT_FALSE(w.begin(&EntryManager::beginLock, lock.get()));
    ASSERT_FALSE(w.complete(lock.get()));
    Core::Ref<TakeReq> lockingTake(new TakeReq(idOf(4, 7).get(), w.s.key(3).get(), nullptr, holder.get(), -1, "", nullptr));
    lockingTake->setInstanceNum(0);
    lockingTake->setDoLock(true);
    ASSERT_FALSE(w.begin(&EntryManager::beginTake, lockingTake.get()));
    ASSERT_FALSE(w.complete(lockingTake.get()));
    ASSERT_TRUE(w.stored(3));
    EXPECT_TRUE(w.stored(3)->isNull());
    EXPECT_EQ(2, w.s.store->getEntryLock(w.s.key(3).get())->getLockCount());

    // On a replica, requests pended behind a take are replayed at its end.
    w.s.put({5, 5}, 1);
    Core::Ref<TakeReq> replicaTake = w.take(5, 5, 1);
    ASSERT_FALSE(w.begin(&EntryManager::beginTake, replicaTake.get()));
    EXPECT_EQ("entry_transition_state", codeOf(w.begin(&EntryManager::beginPut, w.put(6, {5, 6}, 1).get())));
    const size_t before = w.replays();
    ASSERT_FALSE(w.complete(replicaTake.get()));
    EXPECT_EQ(before + 1, w.replays());
    EXPECT_FALSE(w.stored(5));
}

// A key 1 the transaction created, 2 it replaced, 3 it took, 4 it only locked.
struct Transacted {
    explicit Transacted(uint32_t copy) : copy(copy) {
        tx = idOf(77, 7);
        for (long id : {2, 3, 4}) w.s.put({id, id}, copy);
        if (EntryStoreStats* stats = &w.s.host.stats) (copy == 0 ? stats->originalCount : stats->replicaCount) = 3;
        Core::Ref<PutReq> created = w.put(11, {1, 1}, copy, tx.get());
        step(&EntryManager::beginPut, created.get());
        Core::Ref<PutReq> replaced = w.put(12, {2, 20}, copy, tx.get());
        step(&EntryManager::beginPut, replaced.get());
        Core::Ref<TakeReq> taken(new TakeReq(idOf(13, 7).get(), w.s.key(3).get(), tx.get(), nullptr, -1, "", nullptr));
        taken->setInstanceNum(copy);
        step(&EntryManager::beginTake, taken.get());
        Core::Ref<LockReq> locked(new LockReq(idOf(14, 7).get(), w.s.key(4).get(), tx.get(), idOf(90, 7).get(), 5000, "", nullptr));
        locked->setInstanceNum(copy);
        step(&EntryManager::beginLock, locked.get());
    }
    template <class R>
    void step(Err (EntryManager::*phase)(OpResult*, R*), R* req) {
        ASSERT_FALSE(w.begin(phase, req));
        ASSERT_FALSE(w.complete(req));
    }
    void end(bool commit) {
        uint64_t id = 20;
        for (long key = 1; key <= 4; ++key) {
            Core::Ref<SpaceReq> req;
            if (commit)
                req = Core::Ref<SpaceReq>(new CommitReq(idOf(++id, 7).get(), w.s.key(key).get(), 0, tx.get()));
            else
                req = Core::Ref<SpaceReq>(new RollbackReq(idOf(++id, 7).get(), w.s.key(key).get(), 0, tx.get()));
            req->setInstanceNum(copy);
            Core::Ref<OpResult> result(new OpResult(req.get()));
            Err error = commit ? w.s.store->beginCommit(result.get(), static_cast<CommitReq*>(req.get()))
                               : w.s.store->beginRollback(result.get(), static_cast<RollbackReq*>(req.get()));
            ASSERT_FALSE(error) << codeOf(error) << key;
            EXPECT_EQ(Entry::TRANSACTING, w.stored(key)->getWriteState());
            ASSERT_FALSE(w.complete(req.get()));
        }
    }
    int64_t count() const { return copy == 0 ? w.s.host.stats.originalCount : w.s.host.stats.replicaCount; }
    Writes w;
    uint32_t copy;
    Core::Ref<Core::ResourceId> tx;
};

TEST(TransactionEndTest, CommitAndRollbackTable) {
    for (uint32_t copy : {0u, 1u}) {
        {
            Transacted t(copy);
            EXPECT_EQ(3, t.count()) << copy;  // +1 created, -1 taken
            t.end(true);
            EXPECT_EQ(20, t.w.stored(2)->getValueTuple()->getValueByName("a").getInt64());
            EXPECT_TRUE(t.w.stored(1));
            EXPECT_FALSE(t.w.stored(3));
            EXPECT_EQ(Entry::LOCKED, t.w.stored(4)->getLockState());
            for (long key = 1; key <= 4; ++key) EXPECT_FALSE(t.w.s.store->getTransactionId(t.w.s.key(key).get()));
            EXPECT_EQ(3, t.count()) << copy;
        }
        {
            Transacted t(copy);
            t.end(false);
            EXPECT_FALSE(t.w.stored(1)) << copy;
            EXPECT_EQ(2, t.w.stored(2)->getValueTuple()->getValueByName("a").getInt64());
            ASSERT_TRUE(t.w.stored(3));
            EXPECT_FALSE(t.w.stored(3)->isNull());
            EXPECT_EQ(Entry::UNLOCKED, t.w.stored(4)->getLockState());
            EXPECT_FALSE(t.w.s.store->getEntryLock(t.w.s.key(4).get()));
            EXPECT_EQ(3, t.count()) << copy;  // created removed, taken restored
            for (long key = 1; key <= 4; ++key) EXPECT_FALSE(t.w.s.store->getTransactionId(t.w.s.key(key).get()));
        }
    }
}

TEST(TransactionEndTest, RollbackRestoresTheLockTheTransactionTookAway) {
    Writes w;
    w.s.put({1, 1});
    Core::Ref<Core::ResourceId> holder = idOf(60, 7);
    Core::Ref<LockReq> lock(new LockReq(idOf(1, 7).get(), w.s.key(1).get(), nullptr, holder.get(), 3000, "", nullptr));
    lock->setInstanceNum(0);
    ASSERT_FALSE(w.begin(&EntryManager::beginLock, lock.get()));
    ASSERT_FALSE(w.complete(lock.get()));
    Core::Ref<Core::ResourceId> tx = idOf(77, 7);
    Core::Ref<TakeReq> take(new TakeReq(idOf(2, 7).get(), w.s.key(1).get(), tx.get(), holder.get(), -1, "", nullptr));
    take->setInstanceNum(0);
    take->setDoUnlock(true);
    ASSERT_FALSE(w.begin(&EntryManager::beginTake, take.get()));
    ASSERT_FALSE(w.complete(take.get()));
    EXPECT_FALSE(w.s.store->getEntryLock(w.s.key(1).get()));
    Core::Ref<RollbackReq> rollback(new RollbackReq(idOf(3, 7).get(), w.s.key(1).get(), 0, tx.get()));
    rollback->setInstanceNum(0);
    ASSERT_FALSE(w.begin(&EntryManager::beginRollback, rollback.get()));
    ASSERT_FALSE(w.complete(rollback.get()));
    ASSERT_TRUE(w.stored(1));
    EXPECT_FALSE(w.stored(1)->isNull());
    EXPECT_EQ(Entry::LOCKED, w.stored(1)->getLockState());
    EntryLock* restored = w.s.store->getEntryLock(w.s.key(1).get());
    ASSERT_TRUE(restored);
    EXPECT_NE(-1, restored->getExpireTime());  // filed for lock expiry again
    // A commit of another transaction is refused.
    Core::Ref<CommitReq> stranger(new CommitReq(idOf(4, 7).get(), w.s.key(1).get(), 0, idOf(78, 7).get()));
    stranger->setInstanceNum(0);
    EXPECT_EQ("transaction_id_mismatch", codeOf(w.begin(&EntryManager::beginCommit, stranger.get())));
}

class OwningHost : public FakeHost {
public:
    using FakeHost::FakeHost;
    uint32_t getInstanceNum(uint64_t digest) const override {
        for (uint64_t d : replicaDigests)
            if (d == digest) return 1;
        return 0;
    }
    std::vector<uint64_t> replicaDigests;
};

TEST(TransactionEndTest, WholeTransactionCommitTouchesOnlyOwnedKeysOfIt) {
    Core::Ref<FullSpaceDef> def = makeSpace(SpaceOptions());
    OwningHost host(def.get());
    Core::Ref<EntryManager> store(new EntryManager());
    ASSERT_FALSE(store->initialize(&host));
    Core::Ref<Core::ResourceId> tx = idOf(77, 7);
    for (long id = 1; id <= 4; ++id) store->setTransactionId(tupleOf(def.get(), {id}).get(), id == 4 ? idOf(78, 7).get() : tx.get());
    host.replicaDigests.push_back(tupleOf(def.get(), {2})->getDigest());
    host.synched = false;
    ASSERT_FALSE(store->commitTransaction(tx.get()));
    std::vector<long> committed;
    for (const auto& object : host.processed) {
        CommitReq* commit = dynamic_cast<CommitReq*>(object.get());
        ASSERT_TRUE(commit);
        EXPECT_EQ(0, commit->getTransactionId()->compare(tx.get()));
        committed.push_back(commit->getKeyTuple()->getValueByName("id").getInt64());
    }
    EXPECT_EQ((std::vector<long>{1, 3}), committed);
    ASSERT_TRUE(store->getTransactionOutcome(tx.get()));
    EXPECT_EQ(Transaction::COMMITTED, *store->getTransactionOutcome(tx.get()));
}

class RevisitHost : public OwningHost {
public:
    using OwningHost::OwningHost;
    TransactionSpace* getTransactionSpace() const override { return transactions.get(); }
    Core::Ref<TransactionSpace> transactions{new TransactionSpace()};
};

TEST(TransactionEndTest, RevisitEndsDecidedTransactionsOfIdleOwnedKeys) {
    Core::Ref<FullSpaceDef> def = makeSpace(SpaceOptions());
    RevisitHost host(def.get());
    Core::Ref<EntryManager> store(new EntryManager());
    ASSERT_FALSE(store->initialize(&host));
    // Keys 1, 2: committed; 3: rolled back; 4: still uncommitted; 5: committed
    // but busy; 6: committed but owned elsewhere.
    const struct {
        long key;
        uint64_t tx;
        Transaction::State state;
    } rows[] = {{1, 71, Transaction::COMMITTED},   {2, 71, Transaction::COMMITTED},
                {3, 72, Transaction::ROLLED_BACK}, {4, 73, Transaction::UNCOMMITTED},
                {5, 74, Transaction::COMMITTED},   {6, 75, Transaction::COMMITTED}};
    for (const auto& r : rows) {
        Core::Ref<StoredEntry> entry = entryOf(def.get(), {r.key, r.key});
        if (r.key == 5) entry->setWriteState(Entry::PUTTING);
        store->setStoredEntry(entry.get());
        store->setTransactionId(tupleOf(def.get(), {r.key}).get(), idOf(r.tx, 7).get());
        Core::Ref<Transaction> transaction(new Transaction(idOf(r.tx, 7).get()));
        transaction->setState(r.state);
        host.transactions->putTransaction(transaction.get());
    }
    host.replicaDigests.push_back(tupleOf(def.get(), {6})->getDigest());
    ASSERT_FALSE(store->revisitTransactedEntries());
    std::vector<std::string> ended;
    for (const auto& object : host.processed) {
        if (CommitReq* c = dynamic_cast<CommitReq*>(object.get()))
            ended.push_back("commit " + std::to_string(c->getKeyTuple()->getValueByName("id").getInt64()));
        if (RollbackReq* r = dynamic_cast<RollbackReq*>(object.get()))
            ended.push_back("rollback " + std::to_string(r->getKeyTuple()->getValueByName("id").getInt64()));
    }
    EXPECT_EQ((std::vector<std::string>{"commit 1", "commit 2", "rollback 3"}), ended);
    // Transaction 71 was read once for its two keys.
    EXPECT_EQ(3u, host.transactions->getReadCount());
}

TEST(SyncPhasesTest, DuplicateExcessCopyClearedKeyAndLateOutcome) {
    class SyncHost : public FakeHost {
    public:
        using FakeHost::FakeHost;
        uint32_t getViewNum() const override { return 5; }
        int32_t getMaxInstanceNum() const override { return 1; }
        uint32_t getInstanceNum(uint64_t) const override { return 0; }
    };
    SpaceOptions o;
    Core::Ref<FullSpaceDef> def = makeSpace(o);
    def->getSpaceDef()->setReplicationCount(1);
    SyncHost host(def.get());
    host.synched = false;
    Core::Ref<EntryManager> store(new EntryManager());
    ASSERT_FALSE(store->initialize(&host));
    auto sync = [&](uint64_t id, long key, uint32_t copy, Core::ResourceId* tx = nullptr) {
        Core::Ref<Entry> entry = entryFormOf(def.get(), {key, key}, 100 + key);
        entry->setTransactionId(tx);
        Core::Ref<SyncReq> req(new SyncReq(idOf(id, 7).get(), entry.get(), false));
        req->setInstanceNum(copy);
        req->setViewNum(5);
        return req;
    };
    auto run = [&](SyncReq* req, Core::Ref<OpResult>* out = nullptr) {
        Core::Ref<OpResult> result(new OpResult(req));
        Err error = store->beginSync(result.get(), req);
        if (out) *out = result;
        return error;
    };
    auto finish = [&](SpaceReq* req) {
        Core::Ref<CompleteReq> done(new CompleteReq(req));
        Core::Ref<OpResult> result(new OpResult(done.get()));
        return store->complete(result.get(), done.get());
    };
    // Applied once; the duplicate answers applied without a change.
    Core::Ref<SyncReq> first = sync(1, 1, 0);
    ASSERT_FALSE(run(first.get()));
    EXPECT_EQ(1, host.stats.originalCount);
    Core::Ref<OpResult> again;
    ASSERT_FALSE(run(first.get(), &again));
    EXPECT_TRUE(again->m_isApplied);
    EXPECT_EQ(1, host.stats.originalCount);
    ASSERT_FALSE(finish(first.get()));
    EXPECT_EQ(Entry::NO_WRITE, store->getStoredEntry(tupleOf(def.get(), {1}).get())->getWriteState());
    // Beyond the highest replica number: kept until the completion erases it.
    Core::Ref<SyncReq> excess = sync(2, 2, 2);
    Core::Ref<OpResult> placed;
    ASSERT_FALSE(run(excess.get(), &placed));
    EXPECT_TRUE(placed->m_doPersist);
    EXPECT_TRUE(store->getStoredEntry(tupleOf(def.get(), {2}).get()));
    ASSERT_FALSE(finish(excess.get()));
    EXPECT_FALSE(store->getStoredEntry(tupleOf(def.get(), {2}).get()));
    // A key removed during this change is not brought back.
    Core::Ref<StoredEntry> gone = entryOf(def.get(), {3, 3});
    store->setStoredEntry(gone.get());
    store->takeStoredEntry(tupleOf(def.get(), {3}).get());
    EXPECT_EQ("entry_not_found", codeOf(run(sync(3, 3, 0).get())));
    EXPECT_FALSE(store->getStoredEntry(tupleOf(def.get(), {3}).get()));
    // A transaction committed here before its entry arrived is committed on arrival.
    Core::Ref<Core::ResourceId> tx = idOf(77, 7);
    ASSERT_FALSE(store->commitTransaction(tx.get()));
    Core::Ref<SyncReq> late = sync(4, 4, 0, tx.get());
    ASSERT_FALSE(run(late.get()));
    host.processed.clear();
    ASSERT_FALSE(finish(late.get()));
    ASSERT_EQ(1u, host.processed.size());
    CommitReq* commit = dynamic_cast<CommitReq*>(host.processed[0].get());
    ASSERT_TRUE(commit);
    EXPECT_EQ(4, commit->getKeyTuple()->getValueByName("id").getInt64());
}

TEST(SyncPhasesTest, TriggersReadTheCopyOrWait) {
    class TriggerHost : public FakeHost {
    public:
        using FakeHost::FakeHost;
        uint32_t getViewNum() const override { return 5; }
    };
    Core::Ref<FullSpaceDef> def = makeSpace(SpaceOptions());
    TriggerHost host(def.get());
    Core::Ref<EntryManager> store(new EntryManager());
    ASSERT_FALSE(store->initialize(&host));
    auto trigger = [&](uint64_t id, long key, uint32_t copy, Core::Ref<OpResult>* out) {
        Core::Ref<TriggerSyncReq> req(new TriggerSyncReq(idOf(id, 7).get(), tupleOf(def.get(), {key}).get()));
        req->setInstanceNum(copy);
        Core::Ref<OpResult> result(new OpResult(req.get()));
        Err error = store->beginTriggerSync(result.get(), req.get());
        *out = result;
        return error;
    };
    Core::Ref<OpResult> result;
    ASSERT_FALSE(trigger(1, 1, 0, &result));  // nothing stored: nothing to send
    EXPECT_TRUE(result->m_isApplied);
    EXPECT_FALSE(result->m_storedEntry);

    Core::Ref<StoredEntry> current = entryOf(def.get(), {2, 2});
    current->setViewNum(5);
    store->setStoredEntry(current.get());
    EXPECT_EQ("entry_already_synced", codeOf(trigger(2, 2, 0, &result)));

    // An evicted copy is sent with its value read back; the store keeps it evicted.
    Core::Ref<StoredEntry> evicted = entryOf(def.get(), {3, 3});
    evicted->setViewNum(4);
    evicted->setEvicted(true);
    Core::Ref<Core::FileData> record(new Core::FileData(9, 1));
    evicted->setFileData(record.get());
    host.records[record.get()] = tupleOf(def.get(), {3, 3, "s", "full"});
    store->setStoredEntry(evicted.get());
    ASSERT_FALSE(trigger(3, 3, 0, &result));
    ASSERT_TRUE(result->m_storedEntry);
    EXPECT_NE(evicted.get(), result->m_storedEntry.get());
    EXPECT_FALSE(result->m_storedEntry->isEvicted());
    EXPECT_STREQ("full", result->m_storedEntry->getValueTuple()->getValueByName("note").getString()->c_str());
    EXPECT_TRUE(evicted->isEvicted());

    // Away from the owner a busy key makes the trigger wait.
    evicted->setWriteState(Entry::PUTTING);
    EXPECT_EQ("entry_transition_state", codeOf(trigger(4, 3, 1, &result)));
    EXPECT_EQ(1u, store->getPendingReqs(tupleOf(def.get(), {3}).get())->size());
}

TEST(WriteMendTest, InPlaceUpdateRefilesItsIndexesAndRollsBackUnderATransaction) {
    Writes w;
    w.s.put({1, 5, "x"});
    Core::Ref<Increment> add(new Increment());
    add->setIncrement("a", Core::Value(static_cast<long>(1)));
    Core::Ref<Core::ResourceId> tx = idOf(77, 7);
    Core::Ref<UpdateReq> update(new UpdateReq(idOf(1, 7).get(), w.s.key(1).get(), add.get(), tx.get(), nullptr, -1, -1));
    update->setInstanceNum(0);
    Core::Ref<OpResult> result(new OpResult(update.get()));
    ASSERT_FALSE(w.s.store->getForUpdate(result.get(), update.get()));
    ASSERT_FALSE(w.s.store->updateInPlace(update.get(), result.get()));
    Index* byA = w.s.store->getIndex("by_a");
    EXPECT_EQ(1u, byA->size());
    EXPECT_TRUE(byA->get(tupleOf(w.s.def.get(), {99, 6}).get()));
    EXPECT_FALSE(byA->get(tupleOf(w.s.def.get(), {99, 5}).get()));
    ASSERT_TRUE(w.s.store->getTransactionId(w.s.key(1).get()));
    Core::Ref<RollbackReq> rollback(new RollbackReq(idOf(2, 7).get(), w.s.key(1).get(), 0, tx.get()));
    rollback->setInstanceNum(0);
    ASSERT_FALSE(w.begin(&EntryManager::beginRollback, rollback.get()));
    ASSERT_FALSE(w.complete(rollback.get()));
    EXPECT_EQ(5, w.stored(1)->getValueTuple()->getValueByName("a").getInt64());
    EXPECT_TRUE(byA->get(tupleOf(w.s.def.get(), {99, 5}).get()));
}

TEST(WriteMendTest, UndoneInsertsGiveTheirCapacityBack) {
    SpaceOptions o;
    o.capacity = 2;
    Writes w(o);
    for (uint64_t round = 0; round < 5; ++round) {
        Core::Ref<PutReq> insert = w.put(10 + round, {static_cast<long>(round), 1});
        ASSERT_TRUE(w.s.store->hasCapacity()) << round;
        ASSERT_FALSE(w.begin(&EntryManager::beginPut, insert.get()));
        ASSERT_FALSE(w.complete(insert.get(), true));
    }
    EXPECT_EQ(0, w.s.host.stats.transitionCount);
    EXPECT_TRUE(w.s.store->hasCapacity());
}

TEST(WriteMendTest, TakeAfterARetriedSharedNothingPutRemovesItsRecord) {
    SpaceOptions o;
    o.persistence = SpaceDef::SHARED_NOTHING;
    Writes w(o);
    Core::Ref<PutReq> put = w.put(1, {1, 1});
    Core::Ref<OpResult> result;
    ASSERT_FALSE(w.begin(&EntryManager::beginPut, put.get(), &result));
    ASSERT_FALSE(w.s.store->beginPersist(result.get()));
    ASSERT_FALSE(w.complete(put.get()));
    // The first write fails and is buffered; its retry is written at 12.
    Core::Ref<Entry> written = w.s.store->toEntry(w.stored(1));
    w.s.store->handlePersistException("file_write_failure", putUpdate(written.get()).get());
    EXPECT_EQ(Entry::PERSISTING, w.stored(1)->getPersistState());
    Core::Ref<Core::FileData> record(new Core::FileData(12, 1));
    // The answer carries its own copy of the entry id.
    Core::Ref<Core::ResourceId> copied(
        new Core::ResourceId(written->getEntryId()->getId(), written->getEntryId()->getNumber()));
    ASSERT_FALSE(w.s.store->completeAsyncPersist(w.s.key(1).get(), record.get(), copied.get(), written->getDigest(),
                                                 written->getHash()));
    // The take now knows the record it must delete.
    Core::Ref<TakeReq> take = w.take(2, 1);
    Core::Ref<OpResult> taken;
    ASSERT_FALSE(w.begin(&EntryManager::beginTake, take.get(), &taken));
    ASSERT_TRUE(taken->m_oldEntry);
    ASSERT_TRUE(taken->m_oldEntry->getFileData());
    EXPECT_EQ(12, taken->m_oldEntry->getFileData()->getPos());
}

TEST(CleanPhasesTest, CleanDropsTheAnsweredUpdateAndATombstone) {
    SpaceOptions o;
    o.persistence = SpaceDef::SHARED_ALL;
    Writes w(o);
    Core::Ref<StoredEntry> entry = w.s.put({1, 1});
    w.s.pendUpdate(1);
    StoreUpdate* waiting = w.s.store->getPendingUpdate(w.s.key(1).get());
    Core::Ref<CleanReq> clean(new CleanReq(idOf(1, 7).get(), w.s.key(1).get(), 0, 2, waiting->getEntryId()));
    clean->setInstanceNum(0);
    ASSERT_FALSE(w.begin(&EntryManager::beginClean, clean.get()));
    EXPECT_EQ(Entry::CLEANING, w.stored(1)->getWriteState());
    EXPECT_EQ("entry_transition_state", codeOf(w.begin(&EntryManager::beginPut, w.put(2, {1, 2}).get())));
    entry->setNull(true);
    ASSERT_FALSE(w.complete(clean.get()));
    EXPECT_FALSE(w.s.store->getPendingUpdate(w.s.key(1).get()));
    EXPECT_FALSE(w.stored(1));
    EXPECT_EQ(1u, w.replays());
}

}  // namespace
