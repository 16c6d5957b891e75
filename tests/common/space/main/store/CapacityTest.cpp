#include <gtest/gtest.h>

#include <set>

#include "StoreFixtures.h"
#include "core/services/file/FileData.h"

using namespace TestStore;

namespace {

SpaceOptions lru(int64_t capacity, SpaceDef::PersistenceType persistence = SpaceDef::NO_PERSISTENCE) {
    SpaceOptions o;
    o.capacity = capacity;
    o.eviction = SpaceDef::EVICTION_LRU;
    o.persistence = persistence;
    return o;
}

TEST(CapacityTest, HasCapacityCountsOwnedAndTransitionEntries) {
    struct Case {
        int64_t capacity;
        int64_t owned;
        int64_t transition;
        bool expected;
    };
    for (const Case& c : {Case{-1, 1000, 5, true}, Case{10, 9, 1, false}, Case{10, 9, 0, true}, Case{10, 10, 0, false}}) {
        SpaceOptions o;
        o.capacity = c.capacity;
        Store s(o);
        s.host.stats.originalCount = c.owned;
        s.host.stats.transitionCount = c.transition;
        EXPECT_EQ(c.expected, s.store->hasCapacity()) << c.capacity << " " << c.owned << " " << c.transition;
    }
}

TEST(ExpiryTest, ExpirySecondIsComputedOnceAndFiledOnce) {
    Store s;
    const int64_t start = s.host.now;
    Core::Ref<StoredEntry> slow = s.put({1, 1}, 0, 1500);
    Core::Ref<StoredEntry> quick = s.put({2, 2}, 0, 999);
    EXPECT_EQ(start + 1, slow->getExpireTime());
    EXPECT_EQ(start, quick->getExpireTime());
    s.host.now += 10;
    s.store->ownEntry(slow.get());
    EXPECT_EQ(start + 1, slow->getExpireTime());
    EXPECT_EQ(1u, s.store->countTtlFiled(start + 1));
    EXPECT_EQ(2u, s.store->getTtlBucketCount());

    // A replica gets its expiry second but no bucket; an entry without ttl neither.
    Core::Ref<StoredEntry> replica = s.put({3, 3}, 1, 4000);
    Core::Ref<StoredEntry> forever = s.put({4, 4});
    EXPECT_EQ(s.host.now + 4, replica->getExpireTime());
    EXPECT_EQ(-1, forever->getExpireTime());
    EXPECT_EQ(2u, s.store->getTtlBucketCount());

    s.store->disownEntry(slow.get());
    EXPECT_EQ(-1, slow->getExpireTime());
    EXPECT_EQ(1u, s.store->getTtlBucketCount());
    forever->setExpireTime(77);
    s.store->clearEntryTtl(forever.get());  // no ttl: the expiry time is not touched
    EXPECT_EQ(77, forever->getExpireTime());
}

TEST(ExpiryTest, ExpireAndEvictPostMarkedTakesAtLevelOne) {
    Store s;
    Core::Ref<StoredEntry> entry = s.put({1, 1}, 0, 2000);
    ASSERT_FALSE(s.store->expireEntry(entry.get()));
    ASSERT_FALSE(s.store->evictEntry(entry.get()));
    auto takes = s.host.postedOf<StoreTake>();
    ASSERT_EQ(2u, takes.size());
    for (const auto& take : takes) {
        EXPECT_EQ(1, take.second);
        EXPECT_EQ(0, take.first->key->compare(s.key(1).get()));
        EXPECT_EQ(0, take.first->entryId->compare(entry->getEntryId()));
        EXPECT_TRUE(take.first->doForget && take.first->isLockWait && take.first->forReady);
        EXPECT_EQ(EntryManager::ETERNAL_LIFE, take.first->lockWaitLife);
    }
    EXPECT_TRUE(takes[0].first->doExpire);
    EXPECT_FALSE(takes[0].first->doEvict || takes[0].first->forLoading);
    EXPECT_TRUE(takes[1].first->doEvict && takes[1].first->forLoading);
    EXPECT_FALSE(takes[1].first->doExpire);
    EXPECT_FALSE(takes[0].first->requestId->compare(takes[1].first->requestId.get()) == 0);
}

TEST(EvictionTest, ExcessOverCapacityIsEvictedOnceLeastRecentlyUsedFirst) {
    Store s(lru(100));
    for (long id = 1; id <= 103; ++id) s.put({id, id});
    s.store->ownEntry(s.store->getStoredEntry(s.key(1).get()));  // now most recently used
    ASSERT_FALSE(s.store->scanForEviction());
    auto takes = s.host.postedOf<StoreTake>();
    ASSERT_EQ(3u, takes.size());
    for (size_t i = 0; i < takes.size(); ++i) {
        EXPECT_EQ(static_cast<long>(i) + 2, takes[i].first->key->getValueByName("id").getInt64());
        EXPECT_TRUE(s.store->getStoredEntry(takes[i].first->key.get())->isMarkedForEvict());
    }
    // The marked entries count as evicted while their takes run.
    ASSERT_FALSE(s.store->scanForEviction());
    EXPECT_EQ(3u, s.host.postedOf<StoreTake>().size());
}

TEST(EvictionTest, IneligibleEntriesArePassedOver) {
    Store s(lru(2, SpaceDef::SHARED_NOTHING));
    Core::Ref<Core::FileData> record(new Core::FileData(0, 1));
    s.put({1, 1});  // never written to the data store
    for (long id = 2; id <= 6; ++id) s.put({id, id})->setFileData(record.get());
    s.store->setTransactionId(s.key(2).get(), idOf(40).get());
    s.pendUpdate(3);
    s.store->getStoredEntry(s.key(4).get())->setWriteState(Entry::PUTTING);
    ASSERT_FALSE(s.store->scanForEviction());
    auto takes = s.host.postedOf<StoreTake>();
    ASSERT_EQ(2u, takes.size());
    EXPECT_EQ(5, takes[0].first->key->getValueByName("id").getInt64());
    EXPECT_EQ(6, takes[1].first->key->getValueByName("id").getInt64());

    // No capacity or no policy: nothing is evicted.
    Store unbounded;
    for (long id = 1; id <= 3; ++id) unbounded.put({id, id});
    ASSERT_FALSE(unbounded.store->scanForEviction());
    EXPECT_TRUE(unbounded.host.postedOf<StoreTake>().empty());
}

TEST(EvictionTest, EvictionIntoTheDataStoreLeavesTheList) {
    Store s(lru(10, SpaceDef::SHARED_NOTHING));
    Core::Ref<StoredEntry> entry = s.put({1, 1, "x"});
    entry->setMarkedForEvict(true);
    s.store->updateStoredEntry(entry.get(), s.key(1).get(), true);
    EXPECT_FALSE(s.store->isInEntryList(entry.get()));
    EXPECT_FALSE(entry->isMarkedForEvict());
    EXPECT_TRUE(entry->isEvicted());
    // An evicted entry owned again stays out of the list.
    s.store->ownEntry(entry.get());
    EXPECT_EQ(0u, s.store->getEntryListSize());
}

TEST(KeepEntryTest, OnlyABarePlaceholderMayBeDropped) {
    struct Case {
        const char* name;
        bool null;
        bool locked;
        bool force;
        bool pendingUpdate;
        bool transaction;
        bool keep;
    };
    const Case cases[] = {
        {"value", false, false, false, false, false, true},
        {"bare placeholder", true, false, false, false, false, false},
        {"locked", true, true, false, false, false, true},
        {"forced", true, false, true, false, false, true},
        {"persisting", true, false, false, true, false, true},
        {"transacted", true, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        Store s;
        Core::Ref<StoredEntry> entry = s.put({1, 1});
        entry->setNull(c.null);
        if (c.locked) entry->setLockState(Entry::LOCKED);
        if (c.pendingUpdate) s.pendUpdate(1);
        if (c.transaction) s.store->setTransactionId(s.key(1).get(), idOf(4).get());
        EXPECT_EQ(c.keep, s.store->keepEntry(entry.get(), c.force)) << c.name;
    }
}

// Owning and disowning as owner, replica, host-aware replica and a copy
// being dropped keeps the eviction list, secondary indexes and expiry
// buckets consistent.
TEST(OwnershipTest, ListsIndexesAndBucketsFollowOwnership) {
    struct Case {
        const char* name;
        uint32_t copy;
        bool hostAware;
        bool inList;
        uint64_t indexed;
        uint64_t buckets;
        uint64_t indexedAfterDisown;
    };
    const Case cases[] = {
        {"owner", 0, false, true, 1, 1, 0},
        {"replica", 1, false, false, 0, 0, 0},
        {"host-aware replica", 1, true, false, 1, 0, 0},
        {"no instance", EntryManager::NO_INSTANCE_NUM, false, true, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Store s(lru(10));
        s.def->getSpaceDef()->setHostAwareReplication(c.hostAware);
        Core::Ref<StoredEntry> entry = entryOf(s.def.get(), {1, 1, "x"}, c.copy, 3000);
        s.store->setStoredEntry(entry.get());
        if (c.copy == 1)
            s.store->ownReplicaEntry(entry.get());
        else
            s.store->ownEntry(entry.get());
        EXPECT_EQ(c.inList, s.store->isInEntryList(entry.get())) << c.name;
        EXPECT_EQ(c.indexed, s.store->getIndex("by_a")->size()) << c.name;
        EXPECT_EQ(c.indexed, s.store->getIndex("by_s")->size()) << c.name;
        EXPECT_EQ(c.buckets, s.store->getTtlBucketCount()) << c.name;
        if (c.copy == 1)
            s.store->disownReplicaEntry(entry.get());
        else
            s.store->disownEntry(entry.get());
        EXPECT_FALSE(s.store->isInEntryList(entry.get())) << c.name;
        EXPECT_EQ(c.indexedAfterDisown, s.store->getIndex("by_a")->size()) << c.name;
        EXPECT_EQ(0u, s.store->getTtlBucketCount()) << c.name;
    }
}

}  // namespace

namespace {

TEST(ExpiryScanTest, AHundredTakesInFlightThenOnePerAnswer) {
    Store s;
    const int64_t start = s.host.now;
    for (long id = 1; id <= 250; ++id) s.put({id, id}, 0, 1000);
    s.put({500, 500}, 0, 60000);
    s.host.now = start + 1;
    ASSERT_FALSE(s.store->scanForExpiration(true));
    EXPECT_TRUE(s.host.postedOf<StoreTake>().empty());  // due in second S+1: not before S+2
    s.host.now = start + 2;
    ASSERT_FALSE(s.store->scanForExpiration(true));
    EXPECT_EQ(100u, s.host.postedOf<StoreTake>().size());
    EXPECT_EQ(100, s.store->getExpireCount());
    ASSERT_FALSE(s.store->scanForExpiration(true));
    EXPECT_EQ(100u, s.host.postedOf<StoreTake>().size());
    // Each answer frees one slot and issues one entry not issued before.
    for (size_t issued = 101; issued <= 250; ++issued) {
        s.store->setExpireCount(s.store->getExpireCount() - 1);
        ASSERT_FALSE(s.store->scanForExpiration(false));
        ASSERT_EQ(issued, s.host.postedOf<StoreTake>().size());
    }
    std::set<long> ids;
    for (const auto& take : s.host.postedOf<StoreTake>()) {
        EXPECT_TRUE(take.first->doExpire);
        ids.insert(take.first->key->getValueByName("id").getInt64());
    }
    EXPECT_EQ(250u, ids.size());
    EXPECT_EQ(0u, ids.count(500));
}

TEST(ExpiryScanTest, LockedOrTransactedEntriesWaitAndNothingWhileNotReady) {
    Store s;
    const int64_t start = s.host.now;
    for (long id = 1; id <= 3; ++id) s.put({id, id}, 0, 1000);
    Core::Ref<EntryLock> lock(new EntryLock(idOf(9).get(), s.key(1).get(), -1));
    s.store->setEntryLock(lock.get());
    s.store->setTransactionId(s.key(2).get(), idOf(8).get());
    s.host.now = start + 5;
    s.host.spaceState = 1;  // loading
    ASSERT_FALSE(s.store->scanForExpiration(true));
    EXPECT_TRUE(s.host.postedOf<StoreTake>().empty());
    s.host.spaceState = 2;
    ASSERT_FALSE(s.store->scanForExpiration(true));
    ASSERT_EQ(1u, s.host.postedOf<StoreTake>().size());
    EXPECT_EQ(3, s.host.postedOf<StoreTake>()[0].first->key->getValueByName("id").getInt64());
    // Released, they are taken by the next scan.
    s.store->takeEntryLock(s.key(1).get());
    s.store->clearTransactionId(s.key(2).get());
    ASSERT_FALSE(s.store->scanForExpiration(true));
    EXPECT_EQ(3u, s.host.postedOf<StoreTake>().size());
}

TEST(ExpiryScanTest, AnUnansweredTakeIsIssuedAgainEveryHundredthPeriodicScan) {
    Store s;
    s.put({1, 1}, 0, 1000);
    s.host.now += 2;
    StoreLog log;
    for (int scan = 1; scan <= 101; ++scan) ASSERT_FALSE(s.store->scanForExpiration(true));
    EXPECT_EQ(2u, s.host.postedOf<StoreTake>().size());
    EXPECT_TRUE(log.contains("entry is marked for expire, now issuing take again, iteration=101"));
}

TEST(ViewChangeTest, CopyNumberChangesMoveOwnershipLocksAndCounts) {
    Store s;
    s.host.stats.originalCount = 1;
    Core::Ref<StoredEntry> entry = s.put({1, 1}, 0, 5000);
    Core::Ref<EntryLock> lock(new EntryLock(idOf(3).get(), s.key(1).get(), 4000));
    s.store->setEntryLock(lock.get());
    s.store->setLockTtl(lock.get());
    s.store->updateEntry(entry.get(), 0, 1);
    EXPECT_EQ(1u, entry->getInstanceNum());
    EXPECT_EQ(0u, s.store->getIndex("by_a")->size());
    EXPECT_EQ(0u, s.store->getTtlBucketCount());
    EXPECT_EQ(0u, s.store->getLockTtlBucketCount());
    EXPECT_EQ(0, s.host.stats.originalCount);
    EXPECT_EQ(1, s.host.stats.replicaCount);
    s.store->updateEntry(entry.get(), 1, 0);
    EXPECT_EQ(1u, s.store->getIndex("by_a")->size());
    EXPECT_EQ(1u, s.store->getTtlBucketCount());
    EXPECT_EQ(1u, s.store->getLockTtlBucketCount());
    EXPECT_EQ(1, s.host.stats.originalCount);
    EXPECT_EQ(0, s.host.stats.replicaCount);
}

}  // namespace
