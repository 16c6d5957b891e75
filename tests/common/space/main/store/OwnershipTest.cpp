#include <gtest/gtest.h>

#include "StoreFixtures.h"

using namespace TestStore;

namespace {

class RedistributionHost : public FakeHost {
public:
    using FakeHost::FakeHost;
    uint32_t getInstanceNum(uint64_t digest) const override {
        return hasLocalNode ? static_cast<uint32_t>(digest % 2) : EntryManager::NO_INSTANCE_NUM;
    }
    bool isConsistencyCheck() const override { return consistency; }
    bool hasLocalNode = true;
    bool consistency = false;
};

TEST(TriggerSyncTest, CompletesOnlyItsOwnRequestAndLeavesNoTrace) {
    SpaceOptions o;
    o.capacity = 10;
    o.eviction = SpaceDef::EVICTION_LRU;
    Store s(o);
    Core::Ref<StoredEntry> entry = s.put({1, 1, "x"}, 0, 5000);
    Core::Ref<TestRequest> req(new TestRequest(40));
    s.store->setSpaceReq(s.key(1).get(), req.get());
    s.store->addPendingReq(s.key(1).get(), Core::Ref<TestRequest>(new TestRequest(41)).get());
    bool applied = true;
    ASSERT_FALSE(s.store->completeTriggerSync(applied, idOf(39, 7).get(), s.key(1).get()));
    EXPECT_FALSE(applied);
    EXPECT_EQ(entry.get(), s.store->getStoredEntry(s.key(1).get()));
    EXPECT_EQ(req.get(), s.store->getSpaceReq(s.key(1).get()));

    ASSERT_FALSE(s.store->completeTriggerSync(applied, idOf(40, 7).get(), s.key(1).get()));
    EXPECT_TRUE(applied);
    EXPECT_FALSE(s.store->getStoredEntry(s.key(1).get()));
    EXPECT_FALSE(s.store->getSpaceReq(s.key(1).get()));
    EXPECT_TRUE(s.store->isSyncedKey(s.key(1).get()));
    EXPECT_EQ(0u, s.store->getIndex("by_a")->size());
    EXPECT_EQ(0u, s.store->getIndex("by_s")->size());
    EXPECT_EQ(0u, s.store->getTtlBucketCount());
    EXPECT_EQ(0u, s.store->getEntryListSize());
    EXPECT_EQ(1u, s.host.postedOf<StoreRetryMsg>().size());
}

TEST(SyncCountersTest, CountOnlyWhileNotSynchedAndNeverOnSystemSpaces) {
    Store s;
    s.put({1, 1});
    s.put({2, 2});
    s.store->resetSync();
    EXPECT_EQ(2, s.host.stats.syncKeyCount);
    EXPECT_EQ(0, s.host.stats.syncCounter);
    ASSERT_FALSE(s.store->getSyncCursor().isEnd());
    s.store->incrementSyncCounter();  // synched: nothing
    EXPECT_EQ(0, s.host.stats.syncCounter);
    s.host.synched = false;
    s.store->incrementSyncCounter();
    EXPECT_EQ(1, s.host.stats.syncCounter);
    s.store->cancelSync();
    EXPECT_TRUE(s.store->getSyncCursor().isEnd());
    EXPECT_EQ(0, s.host.stats.syncCounter);

    Core::Ref<FullSpaceDef> def = makeSpace(SpaceOptions());
    def->getSpaceDef()->setSpaceName("$space_state");
    FakeHost host(def.get());
    Core::Ref<EntryManager> store(new EntryManager());
    ASSERT_FALSE(store->initialize(&host));
    host.synched = false;
    store->incrementSyncCounter();
    EXPECT_EQ(0, host.stats.syncCounter);
}

TEST(VerifyInstanceTest, CountsEntriesOutOfPlace) {
    Core::Ref<FullSpaceDef> def = makeSpace(SpaceOptions());
    RedistributionHost host(def.get());
    Core::Ref<EntryManager> store(new EntryManager());
    ASSERT_FALSE(store->initialize(&host));
    int32_t wrong = 0;
    for (long id = 1; id <= 6; ++id) {
        Core::Ref<StoredEntry> entry = entryOf(def.get(), {id, id});
        const uint32_t right = static_cast<uint32_t>(entry->getDigest() % 2);
        if (id % 3 == 0) {
            entry->setInstanceNum(right == 0 ? 1 : 0);
            ++wrong;
        } else {
            entry->setInstanceNum(right);
        }
        store->setStoredEntry(entry.get());
    }
    EXPECT_EQ(wrong, store->verifyInstance());
    host.hasLocalNode = false;
    EXPECT_EQ(6, store->verifyInstance());
}

TEST(ConsistencyCheckTest, TakenEntryStaysUntilTheNextRun) {
    Core::Ref<FullSpaceDef> def = makeSpace(SpaceOptions());
    RedistributionHost host(def.get());
    host.consistency = true;
    Core::Ref<EntryManager> store(new EntryManager());
    ASSERT_FALSE(store->initialize(&host));
    ASSERT_TRUE(store->isConsistencyCheck());
    Core::Ref<StoredEntry> taken = entryOf(def.get(), {1, 1});
    store->setStoredEntry(taken.get());
    store->ownEntry(taken.get());
    taken->setNull(true);
    store->setLogNum(taken->getValueTuple(), 77);
    store->addConsistencyCheckEntry(taken.get());
    ASSERT_TRUE(store->getLogNum(taken->getValueTuple()));

    // A replaced key keeps its newer entry when the check runs.
    Core::Ref<StoredEntry> replaced = entryOf(def.get(), {2, 2});
    store->setStoredEntry(replaced.get());
    store->setLogNum(replaced->getValueTuple(), 78);
    store->addConsistencyCheckEntry(replaced.get());
    Core::Ref<StoredEntry> newer = entryOf(def.get(), {2, 3});
    store->setStoredEntry(newer.get());

    EXPECT_EQ(taken.get(), store->getStoredEntry(taken->getValueTuple()));
    ASSERT_FALSE(store->clearConsistencyCheckMap());
    EXPECT_FALSE(store->getStoredEntry(taken->getValueTuple()));
    EXPECT_FALSE(store->getLogNum(taken->getValueTuple()));
    EXPECT_EQ(0u, store->getIndex("by_a")->size());
    EXPECT_EQ(newer.get(), store->getStoredEntry(newer->getValueTuple()));
    ASSERT_FALSE(store->clearConsistencyCheckMap());  // empty list: nothing
}

TEST(ConsistencyCheckTest, SwitchingOffDropsBarePlaceholdersButKeepsLockedOnes) {
    Core::Ref<FullSpaceDef> def = makeSpace(SpaceOptions());
    RedistributionHost host(def.get());
    host.consistency = true;
    Core::Ref<EntryManager> store(new EntryManager());
    ASSERT_FALSE(store->initialize(&host));
    Core::Ref<StoredEntry> bare = entryOf(def.get(), {1, 1});
    Core::Ref<StoredEntry> locked = entryOf(def.get(), {2, 2});
    for (StoredEntry* e : {bare.get(), locked.get()}) {
        e->setNull(true);
        store->setStoredEntry(e);
        store->ownEntry(e);
        store->setLogNum(e->getValueTuple(), 5);
    }
    locked->setLockState(Entry::LOCKED);
    store->setConsistencyCheck(false);
    EXPECT_FALSE(store->getStoredEntry(bare->getValueTuple()));
    EXPECT_EQ(locked.get(), store->getStoredEntry(locked->getValueTuple()));
    EXPECT_FALSE(store->getLogNum(locked->getValueTuple()));
    EXPECT_EQ(1u, store->getIndex("by_a")->size());
}

}  // namespace
