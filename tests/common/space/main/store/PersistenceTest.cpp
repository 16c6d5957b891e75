#include <gtest/gtest.h>

#include <vector>

#include "StoreFixtures.h"
#include "common/space/main/StoreClean.h"
#include "core/services/file/FileData.h"

using namespace TestStore;

namespace {

class FakePersister : public StorePersister {
public:
    Core::Ref<Core::Exception> persistPut(StoreUpdate* u) override { return hand(u); }
    Core::Ref<Core::Exception> persistTake(StoreUpdate* u) override { return hand(u); }
    Core::Ref<Core::Exception> asyncPersistPut(StoreUpdate* u) override { return hand(u); }
    Core::Ref<Core::Exception> asyncPersistTake(StoreUpdate* u) override { return hand(u); }
    bool isSuspended() const override { return suspended; }

    Core::Ref<Core::Exception> hand(StoreUpdate* u) {
        handed.push_back(Core::Ref<StoreUpdate>::share(u));
        return Core::Ref<Core::Exception>();
    }
    std::vector<Core::Ref<StoreUpdate>> handed;
    bool suspended = false;
};

SpaceOptions sharedAll() {
    SpaceOptions o;
    o.persistence = SpaceDef::SHARED_ALL;
    return o;
}

// A shared-all store with keys 1..n stored and a put update waiting on each.
struct Buffered {
    explicit Buffered(long n) : s(sharedAll()) {
        s.host.persister = &persister;
        for (long id = 1; id <= n; ++id) {
            s.put({id, id});
            s.pendUpdate(id);
        }
    }
    Store s;
    FakePersister persister;
};

TEST(PersisterStateTest, IntervalFollowsTheState) {
    Store s;
    EXPECT_EQ(EntryManager::ONLINE, s.store->getPersisterState());
    EXPECT_EQ(100, s.store->getPersistInterval());
    s.store->moveState(EntryManager::OFFLINE);
    s.store->moveState(EntryManager::OFFLINE);
    EXPECT_EQ(2000, s.store->getPersistInterval());
    s.store->moveState(EntryManager::ONLINE);
    EXPECT_EQ(100, s.store->getPersistInterval());
    EXPECT_STREQ("offline", EntryManager::getPersisterStateAsStr(EntryManager::OFFLINE));
    EXPECT_STREQ("unknown persister state", EntryManager::getPersisterStateAsStr(static_cast<EntryManager::PersisterState>(7)));

    SpaceOptions o;
    o.persistence = SpaceDef::SHARED_NOTHING;
    Store sn(o);
    EXPECT_EQ(sn.def->getSpaceDef()->getFileSyncInterval(), sn.store->getPersistInterval());
}

TEST(PersisterStateTest, WillPersistByTypeAndCachePolicy) {
    struct Case {
        SpaceDef::PersistenceType type;
        SpaceDef::CachePolicy cache;
        bool expected;
    };
    for (const Case& c : {Case{SpaceDef::NO_PERSISTENCE, SpaceDef::READ_WRITE_THROUGH, false},
                          Case{SpaceDef::SHARED_ALL, SpaceDef::READ_WRITE_THROUGH, true},
                          Case{SpaceDef::SHARED_ALL, SpaceDef::READ_THROUGH, false},
                          Case{SpaceDef::SHARED_NOTHING, SpaceDef::READ_THROUGH, true}}) {
        SpaceOptions o;
        o.persistence = c.type;
        Store s(o);
        s.def->getSpaceDef()->setCachePolicy(c.cache);
        EXPECT_EQ(c.expected, s.store->willPersist()) << c.type << " " << c.cache;
    }
}

TEST(ScanForPersistTest, HandsOverOldestFirstAndStopsAtAPersistingUpdate) {
    Buffered b(4);
    b.s.store->getStoredEntry(b.s.key(2).get())->setInstanceNum(1);  // a replica waits
    ASSERT_FALSE(b.s.store->scanForPersist());
    ASSERT_EQ(3u, b.persister.handed.size());
    EXPECT_EQ(b.s.store->getPendingUpdate(b.s.key(1).get()), b.persister.handed[0].get());
    EXPECT_EQ(b.s.store->getPendingUpdate(b.s.key(4).get()), b.persister.handed[2].get());
    EXPECT_EQ(4u, b.s.store->getPersistMapSize());
    // The oldest update is still persisting: nothing more goes out.
    b.s.put({5, 5});
    b.s.pendUpdate(5);
    ASSERT_FALSE(b.s.store->scanForPersist());
    EXPECT_EQ(3u, b.persister.handed.size());
}

TEST(ScanForPersistTest, OfflineProbesWithOneUpdateAndNotReadyHandsNone) {
    Buffered b(3);
    b.s.host.spaceState = 1;  // loading
    ASSERT_FALSE(b.s.store->scanForPersist());
    EXPECT_TRUE(b.persister.handed.empty());
    b.s.host.spaceState = 2;
    b.s.store->moveState(EntryManager::OFFLINE);
    ASSERT_FALSE(b.s.store->scanForPersist());
    EXPECT_EQ(1u, b.persister.handed.size());
    // A key whose entry went away is dropped with a warning.
    b.s.store->takeStoredEntry(b.s.key(1).get());
    b.s.store->getPendingUpdate(b.s.key(2).get());
    ASSERT_FALSE(b.s.store->scanForPersist());
    EXPECT_FALSE(b.s.store->getPendingUpdate(b.s.key(1).get()));
    EXPECT_EQ(2u, b.persister.handed.size());
}

TEST(CompleteAsyncPersistTest, AcknowledgedUpdateIsCleanedAndOthersLeftAlone) {
    Buffered b(1);
    b.s.store->moveState(EntryManager::OFFLINE);
    StoreUpdate* update = b.s.store->getPendingUpdate(b.s.key(1).get());
    ASSERT_FALSE(b.s.store->completeAsyncPersist(b.s.key(1).get(), idOf(12345).get(), nullptr));
    EXPECT_EQ(EntryManager::ONLINE, b.s.store->getPersisterState());  // any answer shows it is back
    EXPECT_EQ(StoreUpdate::PERSIST, update->getPersistState());
    EXPECT_TRUE(b.s.host.processed.empty());

    ASSERT_FALSE(b.s.store->completeAsyncPersist(b.s.key(1).get(), update->getEntryId(), nullptr));
    EXPECT_EQ(StoreUpdate::PERSISTED, update->getPersistState());
    ASSERT_EQ(1u, b.s.host.processed.size());
    auto* clean = dynamic_cast<StoreClean*>(b.s.host.processed[0].get());
    ASSERT_TRUE(clean);
    EXPECT_EQ(StoreClean::PUT, clean->kind);
    EXPECT_EQ(0, clean->entryId->compare(update->getEntryId()));
    EXPECT_TRUE(clean->isRetry);
}

TEST(FlushPersistMapTest, HandsOverUpToTheCountAndDrainsWithMinusOne) {
    SpaceOptions o;
    o.persistence = SpaceDef::SHARED_NOTHING;
    Store s(o);
    FakePersister persister;
    s.host.persister = &persister;
    for (long id : {1, 2})
        for (uint64_t n = 0; n < 2; ++n)
            s.store->handlePersistException("file_write_failure",
                                            putUpdate(entryFormOf(s.def.get(), {id}, 10 * id + n).get()).get());
    EXPECT_EQ(4, s.host.stats.pendingPersistCount);
    persister.suspended = true;
    ASSERT_FALSE(s.store->flushPersistMap(-1));
    EXPECT_TRUE(persister.handed.empty());
    persister.suspended = false;
    ASSERT_FALSE(s.store->flushPersistMap(1));
    EXPECT_EQ(1u, persister.handed.size());
    EXPECT_EQ(3u, s.store->getRetryUpdateCount());
    ASSERT_FALSE(s.store->scanForSNPersist());
    EXPECT_EQ(4u, persister.handed.size());
    EXPECT_EQ(0u, s.store->getRetryUpdateCount());
    EXPECT_EQ(0, s.host.stats.pendingPersistCount);
    // Four failed writes answered, four handed out again.
    EXPECT_EQ(0, s.store->getOutstandingPersistCount());
}

TEST(PersistCompletionTest, SyncCompletionAndFailureCount) {
    Store s(sharedAll());
    Core::Ref<StoredEntry> entry = s.put({1, 1});
    Core::Ref<Core::FileData> record(new Core::FileData(512, 1));
    ASSERT_FALSE(s.store->completeSyncPersist(record.get(), entry.get()));
    EXPECT_FALSE(entry->getFileData());  // not persisting: unchanged
    entry->setFileData(record.get());
    ASSERT_FALSE(s.store->beginPersist(entry.get()));
    EXPECT_FALSE(entry->getFileData());
    EXPECT_EQ(Entry::PERSISTING, entry->getPersistState());
    ASSERT_FALSE(s.store->completeSyncPersist(record.get(), entry.get()));
    EXPECT_EQ(record.get(), entry->getFileData());
    EXPECT_EQ(Entry::PERSISTED, entry->getPersistState());

    Core::Ref<Core::Exception> offline(new Core::Exception(SpaceErrors::PERSISTER_OFFLINE, "x", 1, "f"));
    Core::Ref<Core::Exception> failed(new Core::Exception(SpaceErrors::ENTRY_NOT_PERSISTED, "x", 1, "f"));
    s.store->updatePersistFailCount(offline.get());
    s.store->updatePersistFailCount(nullptr);
    EXPECT_EQ(0, s.store->getPersistFailCount());
    s.store->updatePersistFailCount(failed.get());
    EXPECT_EQ(1, s.store->getPersistFailCount());
}

TEST(LoadTest, SharedNothingLoadRefusesAnExistingKeyAndKeepsOnlyIndexedFields) {
    SpaceOptions o;
    o.persistence = SpaceDef::SHARED_NOTHING;
    o.capacity = 10;
    o.eviction = SpaceDef::EVICTION_LRU;
    Store s(o);
    EntryManager::LoadRequest req;
    req.requestId = idOf(70, 7);
    req.tuple = tupleOf(s.def.get(), {1, 5, "five", "kept on disk"});
    req.ttl = 4000;
    Core::Ref<StoredEntry> stored;
    ASSERT_FALSE(s.store->load(stored, req));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.get(), s.store->getStoredEntry(s.key(1).get()));
    EXPECT_TRUE(stored->isEvicted());
    EXPECT_TRUE(stored->isLoaded());
    EXPECT_FALSE(stored->getValueTuple()->isExist(Core::Value("note")));
    EXPECT_EQ(5, stored->getValueTuple()->getValueByName("a").getInt64());
    EXPECT_EQ(0, stored->getEntryId()->compare(req.requestId.get()));
    EXPECT_EQ(1u, s.store->getIndex("by_a")->size());
    EXPECT_EQ(0u, s.store->getEntryListSize());  // evicted entries stay off the list
    EXPECT_EQ(1u, s.store->getTtlBucketCount());
    EXPECT_EQ(1, s.host.stats.originalCount);
    EXPECT_EQ(1, s.host.stats.putCount);

    Core::Ref<Core::Exception> e = s.store->load(stored, req);
    ASSERT_TRUE(e);
    EXPECT_EQ(SpaceErrors::ENTRY_ALREADY_EXISTS, e->getRootCause());
    EXPECT_EQ(1, s.host.stats.originalCount);

    // A shared-all load replaces the stored entry.
    Store all(sharedAll());
    ASSERT_FALSE(all.store->load(stored, req));
    req.requestId = idOf(71, 7);
    ASSERT_FALSE(all.store->load(stored, req));
    EXPECT_EQ(stored.get(), all.store->getStoredEntry(all.key(1).get()));
    EXPECT_FALSE(stored->isEvicted());
}

TEST(ReadEvictedEntryTest, AnswersTheTupleOrNotPersisted) {
    Store s;
    Core::Ref<Core::FileData> record(new Core::FileData(64, 1));
    Core::Ref<Core::Tuple> tuple;
    Core::Ref<Core::Exception> e = s.store->readEvictedEntry(tuple, record.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(SpaceErrors::ENTRY_NOT_PERSISTED, e->getRootCause());
    s.host.records[record.get()] = tupleOf(s.def.get(), {1, 2});
    ASSERT_FALSE(s.store->readEvictedEntry(tuple, record.get()));
    EXPECT_EQ(s.host.records[record.get()].get(), tuple.get());
}

}  // namespace
