#include <gtest/gtest.h>

#include "StoreFixtures.h"
#include "core/collection/TreeMap.h"
#include "core/services/file/FileData.h"

using namespace TestStore;

namespace {

SpaceOptions plainSpace(Core::IndexDef::IndexType keyType = Core::IndexDef::TREE_INDEX) {
    SpaceOptions o;
    o.keyType = keyType;
    o.withIndexes = false;
    return o;
}

// Runs the build's continuations as the actor would, one per posted
// message, after buildIndexes ran the first batch; answers the number of
// batches run in all.
int runBuild(Store& s, int limit = 1000) {
    size_t handled = 0;
    while (handled < static_cast<size_t>(limit)) {
        auto maps = s.host.postedOf<Core::TreeMap>();
        if (maps.size() == handled) break;
        EXPECT_EQ(1, maps.back().second);
        ++handled;
        EXPECT_FALSE(s.store->continueBuildIndexes());
    }
    return static_cast<int>(handled) + 1;
}

struct BuildCase {
    long entries;
    int batches;
    uint64_t afterFirst;
};

TEST(IndexBuildTest, BatchesOfAHundredAndTheBuiltFlag) {
    for (const BuildCase& c : {BuildCase{0, 1, 0}, BuildCase{99, 1, 99}, BuildCase{100, 2, 100},
                               BuildCase{250, 3, 100}}) {
        Store s(plainSpace());
        for (long id = 1; id <= c.entries; ++id) s.put({id, id});
        ASSERT_FALSE(s.store->addIndexToBuild(indexDef("by_a", Core::IndexDef::TREE_INDEX, "a").get()));
        Index* index = s.store->getIndex("by_a");
        ASSERT_TRUE(index);
        EXPECT_FALSE(index->isBuilt());
        ASSERT_FALSE(s.store->buildIndexes());
        EXPECT_EQ(c.afterFirst, index->size()) << c.entries;
        EXPECT_EQ(c.batches > 1, !index->isBuilt()) << c.entries;
        if (c.batches > 1) {
            EXPECT_EQ(static_cast<int64_t>(c.afterFirst), s.host.stats.indexSize);
            EXPECT_EQ(c.entries, s.host.stats.keyIndexSize);
            auto maps = s.host.postedOf<Core::TreeMap>();
            ASSERT_EQ(1u, maps.size());
            const Core::Value* name = maps[0].first->getValue(Core::Value("name"));
            ASSERT_TRUE(name);
            Core::StringValue text;
            name->asString(text, false);
            EXPECT_EQ("space.continue_build_indexes", text.str());
        }
        EXPECT_EQ(c.batches, runBuild(s)) << c.entries;
        EXPECT_TRUE(index->isBuilt());
        EXPECT_EQ(static_cast<uint64_t>(c.entries), index->size());
        EXPECT_EQ(-1, s.host.stats.indexSize);
    }
}

TEST(IndexBuildTest, EntriesChangedBetweenBatchesAreFiledAndDroppedIndexesNotMarked) {
    Store s(plainSpace());
    for (long id = 1; id <= 150; ++id) s.put({id, id});
    ASSERT_FALSE(s.store->addIndexToBuild(indexDef("by_a", Core::IndexDef::HASH_INDEX, "a").get()));
    ASSERT_FALSE(s.store->addIndexToBuild(indexDef("by_s", Core::IndexDef::TREE_INDEX, "s").get()));
    ASSERT_FALSE(s.store->buildIndexes());
    Index* byA = s.store->getIndex("by_a");
    // A put while the build runs is in the new index at once; the entry
    // under the cursor is taken and the cursor moves on.
    s.put({500, 500});
    EXPECT_EQ(101u, byA->size());
    const long under = idOfEntry(s.store->getBuildCursor().getValue());
    Core::Ref<StoredEntry> taken = s.store->takeStoredEntry(s.key(under).get());
    s.store->disownEntry(taken.get());
    ASSERT_FALSE(s.store->getBuildCursor().isEnd());
    EXPECT_NE(under, idOfEntry(s.store->getBuildCursor().getValue()));
    s.store->dropIndex(indexDef("by_s", Core::IndexDef::TREE_INDEX, "s").get());
    s.store->dropIndex(indexDef("nothing", Core::IndexDef::TREE_INDEX, "s").get());
    EXPECT_FALSE(s.store->getIndex("by_s"));
    EXPECT_EQ(2, runBuild(s));
    EXPECT_TRUE(byA->isBuilt());
    EXPECT_EQ(150u, byA->size());
}

TEST(IndexBuildTest, HashPrimaryIndexThatGrowsRestartsThePass) {
    Store s(plainSpace(Core::IndexDef::HASH_INDEX));
    for (long id = 1; id <= 150; ++id) s.put({id, id});
    ASSERT_FALSE(s.store->addIndexToBuild(indexDef("by_a", Core::IndexDef::TREE_INDEX, "a").get()));
    ASSERT_FALSE(s.store->buildIndexes());
    Index* index = s.store->getIndex("by_a");
    ASSERT_TRUE(s.store->getBuildCursor().isValid());
    // Grow the primary table without filing in the new index.
    for (long id = 1000; id < 3000; ++id) s.store->setStoredEntry(entryOf(s.def.get(), {id, id}).get());
    EXPECT_FALSE(s.store->getBuildCursor().isValid());
    // The first batch, then a pass over all 2150 entries from the first one
    // in 22 batches; the index is built only at the end of that pass.
    EXPECT_EQ(23, runBuild(s));
    EXPECT_TRUE(index->isBuilt());
    EXPECT_EQ(2150u, index->size());
}

TEST(IndexBuildTest, EvictedEntryIsReadBackAndKeepsOnlyItsIndexedFields) {
    Store s;  // by_a and by_s built with the space
    Core::Ref<StoredEntry> entry = s.put({1, 7, "seven", "not indexed"});
    s.store->clearIndexes(entry.get());
    Core::Ref<Core::FileData> record(new Core::FileData(4096, 1));
    entry->setFileData(record.get());
    s.host.records[record.get()] = tupleOf(s.def.get(), {1, 7, "seven", "not indexed"});
    s.store->updateStoredEntry(entry.get(), s.key(1).get(), true);
    s.store->clearIndexes(entry.get());
    ASSERT_FALSE(s.store->addIndexToBuild(indexDef("by_note", Core::IndexDef::HASH_INDEX, "a").get()));
    ASSERT_FALSE(s.store->buildIndexes());
    Core::Tuple* tuple = entry->getValueTuple();
    EXPECT_EQ(7, tuple->getValueByName("a").getInt64());
    Core::StringValue s7;
    tuple->getValueByName("s").asString(s7, false);
    EXPECT_EQ("seven", s7.str());
    EXPECT_FALSE(tuple->isExist(Core::Value("note")));
    for (const char* name : {"by_a", "by_s", "by_note"}) EXPECT_EQ(1u, s.store->getIndex(name)->size()) << name;
}

}  // namespace
