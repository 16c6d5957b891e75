#include <gtest/gtest.h>

#include <sstream>

#include "StoreFixtures.h"
#include "common/space/main/index/IndexIter.h"

using namespace TestStore;

namespace {

// Both primary index kinds, for the tests whose behaviour must not depend on it.
class EntryManagerKeyTest : public ::testing::TestWithParam<Core::IndexDef::IndexType> {
protected:
    EntryManagerKeyTest() : s(options()) {}
    static SpaceOptions options() {
        SpaceOptions o;
        o.keyType = GetParam();
        return o;
    }
    Store s;
};

TEST_P(EntryManagerKeyTest, TakingTheEntryUnderACursorMovesItOn) {
    for (long id = 1; id <= 5; ++id) s.put({id, id});
    for (int which = 0; which < 2; ++which) {
        IndexIter& cursor = which == 0 ? s.store->getBuildCursor() : s.store->getSyncCursor();
        cursor = s.store->getPrimaryIndex()->begin();
        cursor.next();
        const long under = idOfEntry(cursor.getValue());
        IndexIter expected = cursor;
        expected.next();
        const long following = expected.isEnd() ? -1 : idOfEntry(expected.getValue());
        Core::Ref<StoredEntry> taken = s.store->takeStoredEntry(s.key(under).get());
        ASSERT_TRUE(taken);
        ASSERT_FALSE(cursor.isEnd());
        EXPECT_EQ(following, idOfEntry(cursor.getValue())) << "cursor " << which;
        // Removing through clearStoredEntry follows the same rule.
        const long next = idOfEntry(cursor.getValue());
        s.store->clearStoredEntry(s.key(next).get());
        EXPECT_TRUE(cursor.isEnd() || idOfEntry(cursor.getValue()) != next);
        s.put({under, under});
        s.put({next, next});
    }
}

TEST_P(EntryManagerKeyTest, ReplacingOrRefilingTheEntryUnderACursorReseatsIt) {
    for (long id = 1; id <= 5; ++id) s.put({id, id});
    IndexIter& sync = s.store->getSyncCursor();
    IndexIter& build = s.store->getBuildCursor();
    sync = s.store->getPrimaryIndex()->find(s.key(3).get());
    build = s.store->getPrimaryIndex()->find(s.key(3).get());
    Core::Ref<StoredEntry> replacement = entryOf(s.def.get(), {3, 30});
    s.store->setStoredEntry(replacement.get());
    ASSERT_FALSE(sync.isEnd());
    EXPECT_EQ(replacement.get(), sync.getValue());
    EXPECT_EQ(replacement.get(), build.getValue());

    Core::Ref<Core::Tuple> reduced = s.key(3);
    s.store->updateStoredEntry(replacement.get(), reduced.get(), true);
    EXPECT_EQ(replacement.get(), sync.getValue());
    EXPECT_TRUE(replacement->isEvicted());
    EXPECT_EQ(reduced.get(), s.store->getStoredEntry(s.key(3).get())->getValueTuple());
}

INSTANTIATE_TEST_SUITE_P(HashAndTree, EntryManagerKeyTest,
                         ::testing::Values(Core::IndexDef::HASH_INDEX, Core::IndexDef::TREE_INDEX));

TEST(EntryManagerTest, UnknownIndexTypeFailsInitializeAndAddIndexToBuild) {
    Core::Ref<FullSpaceDef> def = makeSpace(SpaceOptions());
    (*def->getIndexDefList())[1]->setIndexType(static_cast<Core::IndexDef::IndexType>(5));
    FakeHost host(def.get());
    Core::Ref<EntryManager> store(new EntryManager());
    Core::Ref<Core::Exception> e = store->initialize(&host);
    ASSERT_TRUE(e);
    EXPECT_EQ(SpaceErrors::SPACE_DEF_INVALID, e->getRootCause());
    EXPECT_NE(std::string::npos, e->getRootMsg().str().find("by_s"));
    EXPECT_FALSE(store->getPrimaryIndex());

    Store s;
    e = s.store->addIndexToBuild(indexDef("odd", static_cast<Core::IndexDef::IndexType>(2), "a").get());
    ASSERT_TRUE(e);
    EXPECT_FALSE(s.store->getIndex("odd"));
}

TEST(EntryManagerTest, KeysTakenOrClearedWhileNotSynchedAreRecordedUntilStoredAgain) {
    Store s;
    s.put({1, 1});
    s.put({2, 2});
    Core::Ref<StoredEntry> unnamed = s.put({3, 3});
    unnamed->setWriteState(7);
    s.host.synched = false;
    s.store->takeStoredEntry(s.key(1).get());
    s.store->clearStoredEntry(s.key(2).get());
    s.store->takeStoredEntry(s.key(3).get());
    EXPECT_TRUE(s.store->isSyncedKey(s.key(1).get()));
    EXPECT_TRUE(s.store->isSyncedKey(s.key(2).get()));
    EXPECT_FALSE(s.store->isSyncedKey(s.key(3).get()));
    s.put({1, 1});
    EXPECT_FALSE(s.store->isSyncedKey(s.key(1).get()));
}

TEST(EntryManagerTest, EraseEntryRemovesEveryTraceAndReplaysPendingRequests) {
    SpaceOptions o;
    o.capacity = 10;
    o.eviction = SpaceDef::EVICTION_LRU;
    Store s(o);
    s.host.stats.originalCount = 1;
    Core::Ref<StoredEntry> entry = s.put({1, 5, "x"}, 0, 5000);
    Core::Ref<EntryLock> lock(new EntryLock(idOf(1).get(), s.key(1).get(), 3000));
    s.store->setEntryLock(lock.get());
    s.store->setLockTtl(lock.get());
    s.store->setTransactionId(s.key(1).get(), idOf(50).get());
    s.store->addPendingReq(s.key(1).get(), Core::Ref<TestRequest>(new TestRequest(8)).get());
    s.pendUpdate(1);

    EXPECT_FALSE(s.store->eraseEntry(entry));
    EXPECT_FALSE(s.store->getStoredEntry(s.key(1).get()));
    EXPECT_FALSE(s.store->getEntryLock(s.key(1).get()));
    EXPECT_EQ(0u, s.store->getLockTtlBucketCount());
    EXPECT_EQ(0u, s.store->getTtlBucketCount());
    EXPECT_EQ(0u, s.store->getEntryListSize());
    EXPECT_EQ(0u, s.store->getIndex("by_a")->size());
    EXPECT_EQ(0u, s.store->getIndex("by_s")->size());
    EXPECT_FALSE(s.store->getTransactionId(s.key(1).get()));
    EXPECT_FALSE(s.store->hasPendingUpdate(s.key(1).get()));
    EXPECT_EQ(0, s.host.stats.originalCount);
    auto replays = s.host.postedOf<StoreRetryMsg>();
    ASSERT_EQ(1u, replays.size());
    EXPECT_EQ(0, replays[0].second);
    EXPECT_EQ(1u, replays[0].first->list->size());
}

TEST(EntryManagerTest, PerKeyAccessorsAndReset) {
    Store s;
    s.store->setTransactionId(s.key(1).get(), idOf(4).get());
    s.store->setTransactionId(s.key(1).get(), nullptr);  // no id: the transaction stays
    ASSERT_TRUE(s.store->getTransactionId(s.key(1).get()));
    EXPECT_EQ(4u, s.store->getTransactionId(s.key(1).get())->getNumber());
    EXPECT_FALSE(s.store->getTransactionId(nullptr));

    // A request made here is cloned before the store keeps it; one from a peer is kept.
    Core::Ref<TestRequest> local(new TestRequest(3, false));
    Core::Ref<TestRequest> remote(new TestRequest(3, true));
    EXPECT_NE(local.get(), s.store->createClone(local.get()).get());
    EXPECT_EQ(remote.get(), s.store->createClone(remote.get()).get());

    s.put({1, 1});
    s.pendUpdate(1);
    s.store->doReset();  // not pending: nothing happens
    EXPECT_TRUE(s.store->getStoredEntry(s.key(1).get()));
    s.store->setResetPending(true);
    s.store->doReset();
    EXPECT_FALSE(s.store->isResetPending());
    EXPECT_FALSE(s.store->getStoredEntry(s.key(1).get()));
    // The persister's updates and the index definitions stay.
    EXPECT_TRUE(s.store->hasPendingUpdate(s.key(1).get()));
    ASSERT_TRUE(s.store->getIndex("by_a"));
    EXPECT_EQ(0u, s.store->getIndex("by_a")->size());
}

TEST(EntryManagerTest, DumpCountsEntriesByState) {
    Store s;
    s.put({1, 1});
    s.put({2, 2}, 1);
    Core::Ref<StoredEntry> evicted = s.put({3, 3});
    evicted->setEvicted(true);
    std::ostringstream out;
    s.store->streamOut(out, Core::Format(), 1);
    const std::string dump = out.str();
    EXPECT_EQ(0u, dump.find("\t<EntryManager>\n\t\t<module_name> ms.orders </module_name>\n"));
    for (const char* line : {"\t\t\t<original_count> 2 </original_count>\n", "\t\t\t<replica_count> 1 </replica_count>\n",
                             "\t\t\t<evicted_entry_count> 1 </evicted_entry_count>\n",
                             "\t\t\t<mem_entry_count> 2 </mem_entry_count>\n", "\t\t\t<no_persist> 3 </no_persist>\n"})
        EXPECT_NE(std::string::npos, dump.find(line)) << line;
    EXPECT_EQ('>', dump.back());
}

}  // namespace

namespace {

TEST(EntryManagerDumpTest, RequestsInProgressAreListedOnlyWhileFew) {
    Store s;
    for (long id = 1; id <= 100; ++id)
        s.store->setSpaceReq(s.key(id).get(), Core::Ref<TestRequest>(new TestRequest(id)).get());
    std::ostringstream many;
    s.store->streamOut(many, Core::Format(), 0);
    EXPECT_NE(std::string::npos, many.str().find("<space_req_map_size> 100 </space_req_map_size>"));
    EXPECT_EQ(std::string::npos, many.str().find("<TestRequest"));
    EXPECT_NE(std::string::npos, many.str().find("\t<index_map>\n"));
    EXPECT_NE(std::string::npos, many.str().find("\t<locked_entries>\n\t</locked_entries>\n"));

    Store few;
    few.put({1, 1});
    Core::Ref<EntryLock> lock(new EntryLock(idOf(5).get(), few.key(1).get(), -1));
    few.store->setEntryLock(lock.get());
    few.pendUpdate(1);
    few.store->setSpaceReq(few.key(1).get(), Core::Ref<TestRequest>(new TestRequest(9)).get());
    std::ostringstream out;
    few.store->streamOut(out, Core::Format(), 0);
    EXPECT_NE(std::string::npos, out.str().find("\t\t<locked_entry>\n"));
    EXPECT_NE(std::string::npos, out.str().find("\t\t<pending_persist>\n"));
    EXPECT_NE(std::string::npos, out.str().find("<TestRequest 9/>\n"));
}

}  // namespace
