#include <gtest/gtest.h>

#include <vector>

#include "StoreFixtures.h"

using namespace TestStore;

namespace {

std::vector<uint64_t> idsOf(const SpaceReqList* list) {
    std::vector<uint64_t> ids;
    for (uint64_t i = 0; i < list->size(); ++i) ids.push_back(list->at(i)->getRequestId()->getNumber());
    return ids;
}

Core::Ref<EntryLock> lockOn(Store& s, long id, int64_t ttl, uint32_t holder = 3) {
    Core::Ref<EntryLock> lock(new EntryLock(idOf(100 + id, holder).get(), s.key(id).get(), ttl));
    s.store->setEntryLock(lock.get());
    s.store->setLockTtl(lock.get());
    return lock;
}

TEST(LockExpiryTest, LockIsFiledBySecondAndFoundTwoSecondsLater) {
    Store s;
    const int64_t start = s.host.now;
    s.put({1, 1});
    Core::Ref<EntryLock> lock = lockOn(s, 1, 1500);
    EXPECT_EQ(start + 1, lock->getExpireTime());
    EXPECT_TRUE(s.store->isLockFiled(start + 1, s.key(1).get()));

    // In second S+1 the bucket is not yet before the current second.
    s.host.now = start + 1;
    ASSERT_FALSE(s.store->scanForLockExpiration());
    EXPECT_TRUE(s.host.postedOf<StoreUnlock>().empty());
    s.host.now = start + 2;
    ASSERT_FALSE(s.store->scanForLockExpiration());
    auto unlocks = s.host.postedOf<StoreUnlock>();
    ASSERT_EQ(1u, unlocks.size());
    EXPECT_EQ(1, unlocks[0].second);
    const StoreUnlock* unlock = unlocks[0].first;
    EXPECT_TRUE(unlock->noEntry && unlock->unlockAll && unlock->expiredOnly);
    EXPECT_EQ(EntryManager::DEFAULT_SPACE_LIFE, unlock->spaceLife);
    EXPECT_EQ(EntryManager::DEFAULT_PROTOCOL_LIFE, unlock->protocolLife);
    EXPECT_TRUE(unlock->isRetry && unlock->isLocalClient);
    EXPECT_EQ(0, unlock->lockId->compare(lock->getLockId()));
    EXPECT_TRUE(lock->isExpired());

    // The bucket stays until the unlock withdraws it; the unlock is posted
    // again only on every 100th visit.
    for (int i = 0; i < 99; ++i) ASSERT_FALSE(s.store->scanForLockExpiration());
    EXPECT_EQ(1u, s.host.postedOf<StoreUnlock>().size());
    ASSERT_FALSE(s.store->scanForLockExpiration());
    EXPECT_EQ(2u, s.host.postedOf<StoreUnlock>().size());
    s.store->clearLockTtl(lock.get());
    EXPECT_EQ(0u, s.store->getLockTtlBucketCount());
    EXPECT_EQ(-1, lock->getExpireTime());
}

TEST(LockExpiryTest, EternalAndShortLocks) {
    Store s;
    Core::Ref<EntryLock> eternal = lockOn(s, 1, -1);
    EXPECT_EQ(0u, s.store->getLockTtlBucketCount());
    eternal->setExpireTime(42);
    s.store->clearLockTtl(eternal.get());
    EXPECT_EQ(42, eternal->getExpireTime());
    Core::Ref<EntryLock> brief = lockOn(s, 2, 999);
    EXPECT_EQ(s.host.now, brief->getExpireTime());
    // Filing again moves the key to the new second's bucket only.
    s.host.now += 5;
    s.store->setLockTtl(brief.get());
    EXPECT_EQ(1u, s.store->getLockTtlBucketCount());
    EXPECT_TRUE(s.store->isLockFiled(s.host.now, s.key(2).get()));
}

TEST(LockExpiryTest, DepartedHoldersAreUnlockedOthersLeftAlone) {
    Store s;
    s.host.nodes = {member(3)};
    lockOn(s, 1, -1, 3);
    lockOn(s, 2, 5000, 4);
    Core::Ref<EntryLock> old = lockOn(s, 3, -1, 3);
    s.host.now += 100000;
    ASSERT_FALSE(s.store->revisitLockedEntries());
    auto unlocks = s.host.postedOf<StoreUnlock>();
    ASSERT_EQ(1u, unlocks.size());
    EXPECT_EQ(1, unlocks[0].second);
    const StoreUnlock* unlock = unlocks[0].first;
    EXPECT_EQ(0, unlock->key->compare(s.key(2).get()));
    EXPECT_TRUE(unlock->noEntry && unlock->unlockAll);
    EXPECT_FALSE(unlock->expiredOnly);
    EXPECT_EQ(EntryManager::ETERNAL_LIFE, unlock->spaceLife);
    EXPECT_FALSE(old->isExpired());
}

TEST(PendingRequestTest, SameIdReplacesInPlace) {
    Store s;
    Core::Ref<TestRequest> first(new TestRequest(1)), second(new TestRequest(2)), again(new TestRequest(1));
    s.store->addPendingReq(s.key(1).get(), first.get());
    s.store->addPendingReq(s.key(1).get(), second.get());
    s.store->addPendingReq(s.key(1).get(), again.get());
    SpaceReqList* list = s.store->getPendingReqs(s.key(1).get());
    ASSERT_TRUE(list);
    EXPECT_EQ((std::vector<uint64_t>{1, 2}), idsOf(list));
    EXPECT_EQ(again.get(), list->at(0));
}

TEST(PendingRequestTest, ReplayKeepsFirstPendedOrderAndHandedBackRequestsGoFirst) {
    Store s;
    for (uint64_t id : {5, 3, 9}) s.store->addPendingReq(s.key(1).get(), Core::Ref<TestRequest>(new TestRequest(id)).get());
    s.store->retryPendingReqs(s.key(1).get());
    EXPECT_FALSE(s.store->getPendingReqs(s.key(1).get()));
    auto replays = s.host.postedOf<StoreRetryMsg>();
    ASSERT_EQ(1u, replays.size());
    EXPECT_EQ(0, replays[0].second);
    SpaceReqList* replay = replays[0].first->list.get();
    EXPECT_EQ((std::vector<uint64_t>{5, 3, 9}), idsOf(replay));

    // The replay ran 5, found the key in transition again; 7 and 3 were pended meanwhile.
    replay->takeFirst();
    s.store->addPendingReq(s.key(1).get(), Core::Ref<TestRequest>(new TestRequest(7)).get());
    s.store->addPendingReq(s.key(1).get(), Core::Ref<TestRequest>(new TestRequest(3)).get());
    s.store->pendReqs(s.key(1).get(), replay);
    EXPECT_EQ((std::vector<uint64_t>{3, 9, 7}), idsOf(s.store->getPendingReqs(s.key(1).get())));
    // A key without pending requests posts nothing.
    s.store->retryPendingReqs(s.key(2).get());
    EXPECT_EQ(1u, s.host.postedOf<StoreRetryMsg>().size());
}

TEST(PendingRequestTest, CancelRemovesTheIdFromEveryKey) {
    Store s;
    s.store->addPendingReq(s.key(1).get(), Core::Ref<TestRequest>(new TestRequest(4)).get());
    s.store->addPendingReq(s.key(1).get(), Core::Ref<TestRequest>(new TestRequest(6)).get());
    s.store->addPendingReq(s.key(2).get(), Core::Ref<TestRequest>(new TestRequest(4)).get());
    EXPECT_TRUE(s.store->cancelReq(idOf(4, 7).get()));
    EXPECT_EQ((std::vector<uint64_t>{6}), idsOf(s.store->getPendingReqs(s.key(1).get())));
    // An emptied list stays under its key.
    ASSERT_TRUE(s.store->getPendingReqs(s.key(2).get()));
    EXPECT_TRUE(s.store->getPendingReqs(s.key(2).get())->empty());
    EXPECT_FALSE(s.store->cancelReq(idOf(4, 7).get()));
    EXPECT_FALSE(s.store->cancelReq(idOf(6, 8).get()));
}

TEST(UndoTest, RevertsOnlyThePutOfTheGivenRequest) {
    Store s;
    Core::Ref<StoredEntry> before = s.put({1, 10, "old"});
    before->setWriteState(Entry::REPLACING);
    s.store->setUndoStoredEntry(before.get());
    s.store->disownEntry(before.get());
    Core::Ref<StoredEntry> after = s.put({1, 20, "new"});
    Core::Ref<TestRequest> put(new TestRequest(11));
    s.store->setSpaceReq(s.key(1).get(), put.get());
    s.store->addPendingReq(s.key(1).get(), Core::Ref<TestRequest>(new TestRequest(12)).get());

    Core::Ref<StoreRequest> completed;
    ASSERT_FALSE(s.store->undo(completed, idOf(99, 7).get(), s.key(1).get()));
    EXPECT_FALSE(completed);
    EXPECT_EQ(after.get(), s.store->getStoredEntry(s.key(1).get()));
    EXPECT_EQ(put.get(), s.store->getSpaceReq(s.key(1).get()));
    EXPECT_TRUE(s.store->getUndoEntry(s.key(1).get()));
    EXPECT_TRUE(s.host.postedOf<StoreRetryMsg>().empty());

    s.host.synched = false;
    ASSERT_FALSE(s.store->undo(completed, idOf(11, 7).get(), s.key(1).get()));
    EXPECT_EQ(put.get(), completed.get());
    EXPECT_FALSE(s.store->getSpaceReq(s.key(1).get()));
    EXPECT_EQ(before.get(), s.store->getStoredEntry(s.key(1).get()));
    EXPECT_EQ(Entry::NO_WRITE, before->getWriteState());
    EXPECT_FALSE(s.store->isSyncedKey(s.key(1).get()));
    EXPECT_EQ(0u, s.store->getIndex("by_a")->size());  // the new entry left the indexes
    EXPECT_EQ(1u, s.host.postedOf<StoreRetryMsg>().size());
}

TEST(UndoTest, PutOfANewKeyOnlyRemovesTheEntry) {
    Store s;
    s.put({2, 20});
    s.store->setSpaceReq(s.key(2).get(), Core::Ref<TestRequest>(new TestRequest(5)).get());
    Core::Ref<StoreRequest> completed;
    ASSERT_FALSE(s.store->undo(completed, idOf(5, 7).get(), s.key(2).get()));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(s.store->getStoredEntry(s.key(2).get()));
}

}  // namespace
