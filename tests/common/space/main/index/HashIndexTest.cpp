#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/space/main/index/PrimaryHashIndex.h"
#include "common/space/main/index/SecondaryHashIndex.h"
#include "common/space/main/index/IndexFixtures.h"

using Core::Ref;
using Core::Value;
using namespace TestIndexes;

namespace {

class HashIndexTest : public ::testing::Test {
protected:
    Ref<StoredEntry> add(Index& index, const Row& row) {
        Ref<StoredEntry> entry = entryOf(m_def.get(), row);
        index.insert(entry.get());
        m_entries.push_back(entry);
        return entry;
    }

    StoredEntry* byId(long id) const {
        for (const Ref<StoredEntry>& entry : m_entries)
            if (idOf(entry.get()) == id) return entry.get();
        return nullptr;
    }

    static std::vector<long> sorted(std::vector<long> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static std::vector<long> upTo(long last) {
        std::vector<long> ids;
        for (long i = 1; i <= last; ++i) ids.push_back(i);
        return ids;
    }

    // A walk visits each entry once; resuming with findNext from every entry
    // gives the walk's order; after an erase, findNext of the erased entry
    // gives the entry that followed it.
    void checkWalkAndResume(Index& index, long count) {
        const std::vector<long> order = walkAll(index);
        ASSERT_EQ(upTo(count), sorted(order));
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            IndexIter next = index.findNext(rowOf(byId(order[i])).get());
            ASSERT_FALSE(next.isEnd()) << order[i];
            EXPECT_EQ(order[i + 1], idOf(next.getValue())) << "after " << order[i];
        }
        EXPECT_TRUE(index.findNext(rowOf(byId(order.back())).get()).isEnd());
        EXPECT_TRUE(index.findPrevious(rowOf(byId(order[1])).get()).isEnd());

        const size_t gone = order.size() / 2;
        Ref<UniqueTuple> erased = rowOf(byId(order[gone]));
        index.erase(byId(order[gone]));
        IndexIter next = index.findNext(erased.get());
        ASSERT_FALSE(next.isEnd());
        EXPECT_EQ(order[gone + 1], idOf(next.getValue()));
    }

    Ref<Core::TupleDef> m_def = makeDef();
    Ref<Core::IndexDef> m_key = indexDef("$key", Core::IndexDef::HASH_INDEX, {"id"});
    Ref<Core::IndexDef> m_byA = indexDef("byA", Core::IndexDef::HASH_INDEX, {"a"});
    std::vector<Ref<StoredEntry>> m_entries;
};

TEST_F(HashIndexTest, PrimaryReplacesAnEqualKeyAndErasesOnlyWhatItHolds) {
    PrimaryHashIndex index(m_key.get());
    for (long id = 1; id <= 5; ++id) add(index, {id, id * 10});
    EXPECT_EQ(5u, index.size());
    Ref<Core::Tuple> probe = tupleOf(m_def.get(), {3});
    EXPECT_EQ(byId(3), index.get(probe.get()));

    Ref<StoredEntry> replacement = entryOf(m_def.get(), {3, 99});
    index.insert(replacement.get());
    EXPECT_EQ(5u, index.size());
    EXPECT_EQ(replacement.get(), index.get(probe.get()));
    EXPECT_EQ(replacement.get(), index.find(probe.get()).getValue());

    index.erase(replacement.get());
    index.erase(replacement.get());
    EXPECT_EQ(4u, index.size());
    EXPECT_EQ(nullptr, index.get(probe.get()));
    EXPECT_TRUE(index.find(probe.get()).isEnd());
    IndexIter end = index.end();
    index.erase(end);
    EXPECT_EQ(4u, index.size());
}

TEST_F(HashIndexTest, PrimaryWalksEachEntryOnceAndResumes) {
    PrimaryHashIndex index(m_key.get());
    EXPECT_TRUE(index.begin() == index.end());
    EXPECT_TRUE(index.findNext(rowOf(entryOf(m_def.get(), {1}).get()).get()).isEnd());
    for (long id = 1; id <= 40; ++id) add(index, {id});
    checkWalkAndResume(index, 40);
}

TEST_F(HashIndexTest, PrimaryRangeFindIsOneEntryOrNone) {
    PrimaryHashIndex index(m_key.get());
    for (long id = 1; id <= 20; ++id) add(index, {id});
    IndexIter first, last;
    long count = -1;
    index.find(first, last, searchKey({Value(7L), anyValue()}, 0), count);
    EXPECT_EQ(1, count);
    EXPECT_EQ(std::vector<long>{7}, walk(first, last));

    index.find(first, last, searchKey({Value(70L), anyValue()}, 0), count);
    EXPECT_EQ(0, count);
    EXPECT_TRUE(first.isEnd());
    EXPECT_TRUE(last.isEnd());
}

TEST_F(HashIndexTest, PrimaryGrowthChangesTheVersionAndInvalidatesPositions) {
    PrimaryHashIndex index(m_key.get());
    EXPECT_EQ(-1, index.getVersionId());
    add(index, {1});
    EXPECT_EQ(0, index.getVersionId());
    add(index, {2});
    IndexIter before = index.begin();
    ConstIndexIter constBefore = static_cast<const Index&>(index).begin();
    EXPECT_TRUE(before.isValid());
    EXPECT_TRUE(constBefore.isValid());
    // Two entries fill two buckets: the third doubles the array.
    add(index, {3});
    EXPECT_EQ(1, index.getVersionId());
    EXPECT_FALSE(before.isValid());
    EXPECT_FALSE(constBefore.isValid());
    EXPECT_TRUE(index.begin().isValid());

    const int32_t grown = index.getVersionId();
    index.clear();
    EXPECT_NE(grown, index.getVersionId());
    EXPECT_EQ(0u, index.size());
}

TEST_F(HashIndexTest, SecondaryKeepsOneEntryPerIdUnderEachKey) {
    SecondaryHashIndex index(m_byA.get());
    Ref<StoredEntry> one = add(index, {1, 5});
    index.insert(one.get());
    EXPECT_EQ(1u, index.size());
    Ref<StoredEntry> two = add(index, {2, 5});
    EXPECT_EQ(2u, index.size());
    Ref<Core::Tuple> probe = tupleOf(m_def.get(), {0, 5});
    StoredEntry* found = index.get(probe.get());
    EXPECT_TRUE(found == one.get() || found == two.get());
    EXPECT_EQ(one.get(), index.find(one.get()).getValue());
    EXPECT_TRUE(index.find(entryOf(m_def.get(), {3, 5}).get()).isEnd());

    index.erase(one.get());
    index.erase(one.get());
    EXPECT_EQ(1u, index.size());
    index.erase(two.get());
    EXPECT_EQ(0u, index.size());
    EXPECT_EQ(nullptr, index.get(probe.get()));
    EXPECT_TRUE(index.begin() == index.end());
    EXPECT_TRUE(index.findNear(probe.get()).isEnd());
    EXPECT_EQ(0, index.getVersionId());
}

TEST_F(HashIndexTest, SecondaryRangeFindIsExactlyTheKeysBucket) {
    SecondaryHashIndex index(m_byA.get());
    for (long id = 1; id <= 30; ++id) add(index, {id, id % 4});
    for (long a = 0; a < 4; ++a) {
        IndexIter first, last;
        long count = -1;
        index.find(first, last, searchKey({Value(a), anyValue()}, 0), count);
        std::vector<long> ids = walk(first, last);
        EXPECT_EQ(static_cast<long>(ids.size()), count);
        std::vector<long> expected;
        for (long id = 1; id <= 30; ++id)
            if (id % 4 == a) expected.push_back(id);
        EXPECT_EQ(expected, sorted(ids)) << "a=" << a;
        // The end is the first entry of the next key, or no holder at all.
        if (last.getHolder()) EXPECT_NE(a, last.getValue()->getValueTuple()->getValueByName("a").getInt64());
    }
    // Positions held before are dropped when the key is absent.
    IndexIter first = index.begin();
    IndexIter last = index.begin();
    long count = -1;
    index.find(first, last, searchKey({Value(9L), anyValue()}, 0), count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, first.getHolder());
    EXPECT_EQ(nullptr, last.getHolder());
}

TEST_F(HashIndexTest, SecondaryWalksEachEntryOnceAndResumes) {
    SecondaryHashIndex index(m_byA.get());
    for (long id = 1; id <= 40; ++id) add(index, {id, id % 7});
    checkWalkAndResume(index, 40);
    EXPECT_EQ(0, index.getVersionId());
    IndexIter none;
    index.erase(none);
    EXPECT_EQ(39u, index.size());
}

TEST_F(HashIndexTest, EraseAtAPositionKeepsTheRest) {
    SecondaryHashIndex index(m_byA.get());
    for (long id = 1; id <= 6; ++id) add(index, {id, id % 2});
    IndexIter pos = index.find(byId(3));
    index.erase(pos);
    EXPECT_EQ(5u, index.size());
    EXPECT_EQ((std::vector<long>{1, 2, 4, 5, 6}), sorted(walkAll(index)));

    PrimaryHashIndex primary(m_key.get());
    for (long id = 1; id <= 6; ++id) add(primary, {id});
    IndexIter at = primary.find(byId(4));
    primary.erase(at);
    EXPECT_EQ((std::vector<long>{1, 2, 3, 5, 6}), sorted(walkAll(primary)));
}

TEST_F(HashIndexTest, EndPositionsCompareEqualWithOrWithoutHolder) {
    PrimaryHashIndex primary(m_key.get());
    add(primary, {1});
    IndexIter atEnd = primary.end();
    ASSERT_NE(nullptr, atEnd.getHolder());
    EXPECT_TRUE(atEnd == IndexIter());
    EXPECT_TRUE(IndexIter() == atEnd);
    EXPECT_FALSE(primary.begin() == IndexIter());
    ConstIndexIter constEnd(atEnd);
    EXPECT_TRUE(constEnd == ConstIndexIter());
    ConstIndexIter constBegin(primary.begin());
    EXPECT_TRUE(constBegin == primary.begin());
}

}  // namespace
