#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

#include "common/space/main/index/PrimaryTreeIndex.h"
#include "common/space/main/index/SecondaryTreeIndex.h"
#include "common/space/main/index/IndexFixtures.h"
#include "support/CaptureLogger.h"

using Core::Ref;
using Core::Value;
using namespace TestIndexes;

namespace {

class TreeIndexTest : public ::testing::Test {
protected:
    // The range searches' FINEST lines stay out of the output.
    static void SetUpTestSuite() { TestLog::CaptureLogger::install(); }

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

    Ref<Core::TupleDef> m_def = makeDef();
    Ref<Core::IndexDef> m_key = indexDef("$key", Core::IndexDef::TREE_INDEX, {"id"});
    Ref<Core::IndexDef> m_byA = indexDef("byA", Core::IndexDef::TREE_INDEX, {"a"});
    Ref<Core::IndexDef> m_byAB = indexDef("byAB", Core::IndexDef::TREE_INDEX, {"a", "b"});
    std::vector<Ref<StoredEntry>> m_entries;
};

// Every marker against values below, at, between and above the held ones:
// the range yields exactly the entries the marker's test accepts, in key
// order, and an empty range has its two ends at the same place.
TEST_F(TreeIndexTest, MarkersSelectTheirRanges) {
    SecondaryTreeIndex index(m_byA.get());
    const long values[] = {1, 3, 3, 5, 7};
    for (long i = 0; i < 5; ++i) add(index, {i + 1, values[i]});
    const struct {
        int32_t marker;
        std::function<bool(long, long)> test;
    } markers[] = {
        {0, [](long x, long v) { return x == v; }}, {1, [](long x, long v) { return x >= v; }},
        {2, [](long x, long v) { return x <= v; }}, {3, [](long x, long v) { return x > v; }},
        {4, [](long x, long v) { return x < v; }},
    };
    for (const auto& m : markers) {
        for (long v : {0L, 1L, 3L, 4L, 7L, 8L}) {
            IndexIter first, last;
            long count = -1;
            index.find(first, last, searchKey({Value(v)}, m.marker), count);
            std::vector<long> expected;
            for (long i = 0; i < 5; ++i)
                if (m.test(values[i], v)) expected.push_back(i + 1);
            EXPECT_EQ(expected, walk(first, last)) << "marker " << m.marker << " value " << v;
            if (expected.empty()) {
                EXPECT_EQ(0, count);
                EXPECT_TRUE(first == last);
            } else {
                EXPECT_GT(count, 0);
            }
        }
    }
}

TEST_F(TreeIndexTest, EstimatesAreExactOnEmptyAndOneNodeTrees) {
    SecondaryTreeIndex index(m_byA.get());
    IndexIter first, last;
    long count = -1;
    index.find(first, last, searchKey({Value(5L)}, 0), count);
    EXPECT_EQ(0, count);
    EXPECT_TRUE(first.isEnd());
    EXPECT_TRUE(last.isEnd());
    EXPECT_TRUE(index.findNear(tupleOf(m_def.get(), {1, 5}).get()).isEnd());

    add(index, {1, 5});
    TreeIndex::Traits::Iter it;
    uint64_t lt = 9, gt = 9;
    index.findBegin(it, searchKey({Value(5L)}, 0), lt, gt);
    EXPECT_EQ(byId(1), it.value().get());
    EXPECT_EQ(0u, lt);
    EXPECT_EQ(1u, gt);
    index.findEnd(it, searchKey({Value(5L)}, 0), lt, gt);
    EXPECT_TRUE(it.isEnd());
    EXPECT_EQ(1u, lt);
    EXPECT_EQ(0u, gt);
    index.find(first, last, searchKey({Value(5L)}, 0), count);
    EXPECT_EQ(1, count);

    // One value alone: at most runs from the first entry, at least to the end.
    index.findBegin(it, searchKey({Value(9L)}, 2), lt, gt);
    EXPECT_EQ(byId(1), it.value().get());
    EXPECT_EQ(0u, lt);
    EXPECT_EQ(1u, gt);
    index.findEnd(it, searchKey({Value(0L)}, 1), lt, gt);
    EXPECT_TRUE(it.isEnd());
    EXPECT_EQ(1u, lt);
    EXPECT_EQ(0u, gt);
}

TEST_F(TreeIndexTest, EstimatesFollowTheRangeOnALargerTree) {
    SecondaryTreeIndex index(m_byA.get());
    for (long id = 1; id <= 1000; ++id) add(index, {id, id});
    IndexIter first, last;
    long count = 0;
    index.find(first, last, searchKey({Value(100L)}, 1), count);
    EXPECT_EQ(901u, walk(first, last).size());
    // A path estimate, not a count: near the truth for a balanced tree.
    EXPECT_GT(count, 700);
    EXPECT_LT(count, 1000);
}

TEST_F(TreeIndexTest, CompositePrefixesCoverTheirLeadingValues) {
    SecondaryTreeIndex index(m_byAB.get());
    long id = 0;
    for (long a = 0; a < 3; ++a)
        for (long b = 0; b < 4; ++b) add(index, {++id, a, b});
    IndexIter first, last;
    long count = 0;
    index.find(first, last, searchKey({Value(1L)}, 0), count);
    EXPECT_EQ((std::vector<long>{5, 6, 7, 8}), walk(first, last));
    index.find(first, last, searchKey({Value(1L), Value(1L)}, 3), count);
    EXPECT_EQ((std::vector<long>{7, 8}), walk(first, last));
    index.find(first, last, searchKey({Value(1L), Value(2L)}, 2), count);
    EXPECT_EQ((std::vector<long>{5, 6, 7}), walk(first, last));
    index.find(first, last, searchKey({Value(2L), Value(1L)}, 4), count);
    EXPECT_EQ((std::vector<long>{9}), walk(first, last));
    index.find(first, last, searchKey({Value(0L), Value(3L)}, 0), count);
    EXPECT_EQ((std::vector<long>{4}), walk(first, last));
}

TEST_F(TreeIndexTest, EqualValuesTakeSeparateNodesInEntryIdOrder) {
    SecondaryTreeIndex index(m_byA.get());
    add(index, {9, 4});
    add(index, {2, 4});
    add(index, {5, 4});
    add(index, {1, 8});
    // An entry without the field sorts before every value.
    add(index, {7, std::nullopt});
    EXPECT_EQ(5u, index.size());
    EXPECT_EQ((std::vector<long>{7, 2, 5, 9, 1}), walkAll(index));
    index.erase(byId(5));
    EXPECT_EQ((std::vector<long>{7, 2, 9, 1}), walkAll(index));
    // Exact finds of the secondary index answer the end.
    EXPECT_TRUE(index.find(byId(2)).isEnd());
    EXPECT_TRUE(index.find(byId(2)->getValueTuple()).isEnd());
    Ref<Core::Tuple> probe = tupleOf(m_def.get(), {0, 4});
    EXPECT_EQ(4, index.get(probe.get())->getValueTuple()->getValueByName("a").getInt64());

    // Walking backwards from the end gives the reverse order.
    std::vector<long> back;
    IndexIter pos = index.end();
    for (int i = 0; i < 4; ++i) {
        pos.prev();
        back.push_back(idOf(pos.getValue()));
    }
    EXPECT_EQ((std::vector<long>{1, 9, 2, 7}), back);
}

TEST_F(TreeIndexTest, NextAndPreviousAtBothEndsAndAfterAnErase) {
    SecondaryTreeIndex secondary(m_byA.get());
    PrimaryTreeIndex primary(m_key.get());
    for (Index* index : {static_cast<Index*>(&secondary), static_cast<Index*>(&primary)}) {
        EXPECT_TRUE(index->findNext(rowOf(entryOf(m_def.get(), {1, 1}).get()).get()).isEnd());
        EXPECT_TRUE(index->findPrevious(rowOf(entryOf(m_def.get(), {1, 1}).get()).get()).isEnd());
    }
    m_entries.clear();
    // Ids and values rise together; 3 and 4 share a value.
    const long values[] = {10, 20, 30, 30, 40};
    for (long i = 0; i < 5; ++i) {
        Ref<StoredEntry> entry = entryOf(m_def.get(), {i + 1, values[i]});
        secondary.insert(entry.get());
        primary.insert(entry.get());
        m_entries.push_back(entry);
    }
    for (Index* index : {static_cast<Index*>(&secondary), static_cast<Index*>(&primary)}) {
        EXPECT_TRUE(index->findNext(rowOf(byId(5)).get()).isEnd());
        EXPECT_TRUE(index->findPrevious(rowOf(byId(1)).get()).isEnd());
        EXPECT_EQ(4, idOf(index->findNext(rowOf(byId(3)).get()).getValue()));
        EXPECT_EQ(3, idOf(index->findPrevious(rowOf(byId(4)).get()).getValue()));
        Ref<UniqueTuple> gone = rowOf(byId(3));
        index->erase(byId(3));
        EXPECT_EQ(4, idOf(index->findNext(gone.get()).getValue()));
        EXPECT_EQ(2, idOf(index->findPrevious(gone.get()).getValue()));
        EXPECT_EQ(4u, index->size());
    }
}

TEST_F(TreeIndexTest, PrimaryIsUniqueOnTheKey) {
    PrimaryTreeIndex index(m_key.get());
    for (long id = 5; id >= 1; --id) add(index, {id, id});
    EXPECT_EQ((std::vector<long>{1, 2, 3, 4, 5}), walkAll(index));
    Ref<StoredEntry> replacement = entryOf(m_def.get(), {3, 33});
    index.insert(replacement.get());
    EXPECT_EQ(5u, index.size());
    Ref<Core::Tuple> probe = tupleOf(m_def.get(), {3});
    EXPECT_EQ(replacement.get(), index.get(probe.get()));
    EXPECT_EQ(replacement.get(), index.find(probe.get()).getValue());
    EXPECT_EQ(replacement.get(), index.findNear(probe.get()).getValue());
    IndexIter pos = index.find(replacement.get());
    index.erase(pos);
    EXPECT_EQ((std::vector<long>{1, 2, 4, 5}), walkAll(index));
    IndexIter end = index.end();
    index.erase(end);
    EXPECT_EQ(4u, index.size());
    // A range over the key index uses value keys like any other.
    IndexIter first, last;
    long count = 0;
    index.find(first, last, searchKey({Value(2L)}, 3), count);
    EXPECT_EQ((std::vector<long>{4, 5}), walk(first, last));
}

TEST_F(TreeIndexTest, DumpsItsDefinitionAndSize) {
    SecondaryTreeIndex index(m_byA.get());
    add(index, {1, 1});
    std::ostringstream out;
    index.streamOut(out, Core::FORMAT_COMPACT, 1);
    const std::string text = out.str();
    EXPECT_EQ(0u, text.find("\t<TreeIndex>\n"));
    EXPECT_NE(std::string::npos, text.find("\n\t\t<size>1</size>\n\t</TreeIndex>"));
}

}  // namespace
