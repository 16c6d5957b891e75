#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/space/main/index/IndexFixtures.h"
#include "common/space/main/index/PrimaryHashIndex.h"
#include "common/space/main/index/SecondaryTreeIndex.h"
#include "common/space/query/main/result/ComputedResult.h"
#include "common/space/query/main/result/IndexScanResult.h"
#include "common/space/query/main/result/QueryResultList.h"
#include "common/space/query/main/result/TableScanResult.h"
#include "support/CaptureLogger.h"

using Core::Ref;
using Core::Value;
using namespace TestIndexes;

namespace {

// A key index and an index on a over six entries whose a runs backwards.
class QueryResultTest : public ::testing::Test {
protected:
    // The range searches' FINEST lines stay out of the output.
    static void SetUpTestSuite() { TestLog::CaptureLogger::install(); }

    void SetUp() override {
        for (long id = 1; id <= 6; ++id) {
            Ref<StoredEntry> entry = entryOf(m_def.get(), {id, 10 - id});
            m_key.insert(entry.get());
            m_byA.insert(entry.get());
            m_entries.push_back(entry);
        }
    }

    static std::vector<long> drain(QueryResult& result) {
        std::vector<long> ids;
        result.init();
        while (result.hasNext() && ids.size() < 100) ids.push_back(idOf(result.next()));
        return ids;
    }

    static std::pair<std::string, std::string> stats(const QueryResult& result) {
        Core::StringValue scanType("x"), indexName("y");
        result.populateStatsInfo(scanType, indexName);
        return {scanType.str(), indexName.str()};
    }

    Ref<IndexScanResult> scanOfA(int32_t marker, long value) {
        IndexIter first, last;
        long count = 0;
        m_byA.find(first, last, searchKey({Value(value)}, marker), count);
        return Ref<IndexScanResult>(
            new IndexScanResult(first, last, count, static_cast<Value::Bound>(marker), &m_byA));
    }

    static std::string dump(const Core::Object& object, int indent = 0) {
        std::ostringstream out;
        object.streamOut(out, Core::FORMAT_COMPACT, indent);
        return out.str();
    }

    Ref<Core::TupleDef> m_def = makeDef();
    PrimaryHashIndex m_key{indexDef("$key", Core::IndexDef::HASH_INDEX, {"id"}).get()};
    SecondaryTreeIndex m_byA{indexDef("byA", Core::IndexDef::TREE_INDEX, {"a"}).get()};
    std::vector<Ref<StoredEntry>> m_entries;
};

TEST_F(QueryResultTest, TableScansWalkTheWholeIndexAndRestart) {
    PrimaryHashIndex empty(indexDef("$key", Core::IndexDef::HASH_INDEX, {"id"}).get());
    TableScanResult none(&empty);
    none.init();
    EXPECT_FALSE(none.hasNext());
    EXPECT_EQ(0, none.getSize());

    // The index of an ORDER BY gives its order, and still counts as a table scan.
    TableScanResult ordered(&m_byA);
    EXPECT_EQ(6, ordered.getSize());
    EXPECT_EQ((std::vector<long>{6, 5, 4, 3, 2, 1}), drain(ordered));
    EXPECT_EQ((std::vector<long>{6, 5, 4, 3, 2, 1}), drain(ordered));
    EXPECT_TRUE(ordered.needsEval());
    EXPECT_EQ(std::make_pair(std::string("TableScan"), std::string("KeyIndex")), stats(ordered));
    EXPECT_EQ("\t<TableScanResult>\n\t\t<cost> 6 </cost>\n\t</TableScanResult>", dump(ordered, 1));
}

TEST_F(QueryResultTest, IndexScansWalkTheirRangeAndNameTheirIndex) {
    Ref<IndexScanResult> scan = scanOfA(3, 6);
    EXPECT_EQ((std::vector<long>{3, 2, 1}), drain(*scan));
    // The tree's estimate of the range, not a count.
    EXPECT_GT(scan->getSize(), 0);
    EXPECT_EQ(Value::BOUND_EXCLUSIVE_LOWER, scan->getBound());
    EXPECT_EQ(std::make_pair(std::string("IndexScan"), std::string("byA")), stats(*scan));

    IndexIter first, last;
    long count = 0;
    m_key.find(first, last, searchKey({Value(2L), anyValue()}, 0), count);
    IndexScanResult byKey(first, last, count, Value::BOUND_NONE, &m_key);
    EXPECT_EQ(std::vector<long>{2}, drain(byKey));
    EXPECT_EQ(std::make_pair(std::string("IndexScan"), std::string("KeyIndex")), stats(byKey));
    const std::string text = dump(byKey);
    EXPECT_EQ(0u, text.find("<IndexScanResult>\n\t<index_to_use>\n\t\t<HashIndex>\n"));
    EXPECT_NE(std::string::npos,
              text.find("\t</index_to_use>\n\t<index_size> 6 </index_size>\n\t<estimated_cost> 1 "
                        "</estimated_cost>\n\t<needs_eval> true </needs_eval>\n</IndexScanResult>"));
}

TEST_F(QueryResultTest, ComputedResultsHoldEachEntryOnce) {
    ComputedResult empty(&m_byA);
    EXPECT_EQ(0, empty.getSize());
    EXPECT_TRUE(drain(empty).empty());

    ComputedResult computed(&m_byA);
    computed.addResult(m_entries[0].get());
    computed.addResult(m_entries[4].get());
    computed.addResult(m_entries[0].get());
    EXPECT_EQ(2, computed.getSize());
    // A tree template orders the set by its fields.
    EXPECT_EQ((std::vector<long>{5, 1}), drain(computed));
    EXPECT_TRUE(dynamic_cast<SecondaryTreeIndex*>(computed.getIndex()));
    EXPECT_EQ(std::make_pair(std::string("IndexScan"), std::string("byA")), stats(computed));
    EXPECT_EQ(5, idOf(computed.getBegin().getValue()));
    EXPECT_TRUE(computed.getEnd().isEnd());

    ComputedResult hashed(&m_key);
    hashed.addResult(m_entries[2].get());
    EXPECT_EQ(std::vector<long>{3}, drain(hashed));
    EXPECT_EQ(std::make_pair(std::string("IndexScan"), std::string("KeyIndex")), stats(hashed));
}

TEST_F(QueryResultTest, ListsChainTheirMembersAndSkipEmptyOnes) {
    QueryResultList empty;
    empty.init();
    EXPECT_FALSE(empty.hasNext());
    EXPECT_EQ(0, empty.getSize());
    EXPECT_EQ(std::make_pair(std::string("TableScan"), std::string("KeyIndex")), stats(empty));

    QueryResultList allEmpty;
    allEmpty.append(scanOfA(0, 42).get());
    allEmpty.append(Ref<QueryResult>(new ComputedResult(&m_byA)).get());
    EXPECT_TRUE(drain(allEmpty).empty());

    QueryResultList list;
    list.append(scanOfA(0, 42).get());
    list.append(Ref<QueryResult>(new ComputedResult(&m_key)).get());
    list.append(scanOfA(2, 7).get());
    list.append(scanOfA(0, 42).get());
    list.append(scanOfA(1, 7).get());
    // a = 7 lies in both ranges: its entry comes twice.
    EXPECT_EQ((std::vector<long>{6, 5, 4, 3, 3, 2, 1}), drain(list));
    EXPECT_EQ((std::vector<long>{6, 5, 4, 3, 3, 2, 1}), drain(list));
    EXPECT_EQ(list.getMember(2)->getSize() + list.getMember(4)->getSize(), list.getSize());

    list.setFilter("a > 1");
    const std::string text = dump(list);
    EXPECT_EQ(0u, text.find("<QueryResultList>\n\t<filter> \"a > 1\" </filter>\n\t<IndexScanResult>\n"));
    EXPECT_NE(std::string::npos, text.find("\t<size> " + std::to_string(list.getSize()) +
                                           " </size>\n</QueryResultList>"));
}

}  // namespace
