#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/main/store/StoreFixtures.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/main/result/IndexScanResult.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/query/main/result/ResultSet.h"
#include "common/space/query/main/result/TableScanResult.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/system/QueryStatsSpace.h"
#include "support/CaptureLogger.h"
#include "support/ModuleLines.h"

using namespace TestStore;
using Core::Ref;

namespace {

SpaceOptions withIndexes(Core::IndexDef::IndexType keyType, std::vector<Ref<Core::IndexDef>> extra) {
    SpaceOptions o;
    o.keyType = keyType;
    o.extraIndexes = std::move(extra);
    return o;
}

// Statements compiled under the store's module and run on its entries.
class QueryRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestLog::CaptureLogger::install(); }

    static Ref<QueryStmt> compile(Store& s, const char* text) {
        return compileStatement(s, text);
    }

    // The index a plan walks, by name; "" for none.
    static std::string plannedIndex(QueryResult* result) {
        Index* index = nullptr;
        if (auto* scan = dynamic_cast<IndexScanResult*>(result)) index = scan->getIndex();
        if (auto* table = dynamic_cast<TableScanResult*>(result)) index = table->getIndex();
        return index ? index->getIndexDef()->getName().str() : "";
    }

    Ref<QueryStatsSpace> statsSpace{new QueryStatsSpace()};
};

TEST_F(QueryRunTest, OrderByWalksAnIndexThatDeliversTheOrder) {
    // Key on id as a tree; "by_s" and "by_s2" are tree indexes led by s,
    // "by_a" a hash index.
    Store s(withIndexes(Core::IndexDef::TREE_INDEX, {indexDef("by_s2", Core::IndexDef::TREE_INDEX, "s")}));
    for (long id = 1; id <= 5; ++id) s.put({id, id, "x"});
    const struct {
        const char* text;
        const char* index;  // nullptr: no sort index
    } cases[] = {
        {"id > 0 ORDER BY id", "$key"},
        {"id > 0 ORDER BY s", "by_s2"},  // the last qualifying one by name
        {"s = 'x' ORDER BY s DESC", "by_s2"},
        {"id > 0 ORDER BY a", nullptr},
    };
    for (const auto& c : cases) {
        TestLog::ModuleLines lines("ms.orders");
        Ref<QueryStmt> stmt = compile(s, c.text);
        Ref<QueryResult> result;
        Ref<QueryStats> stats;
        Ref<Core::Exception> e = stmt->getQueryResult(result, stats, s.store.get(), nullptr, statsSpace.get(),
                                                      "orders", "Explain", nullptr, nullptr);
        if (!c.index) {
            ASSERT_TRUE(e) << c.text;
            EXPECT_EQ(QueryErrors::BAD_QUERY.str(), e->getRootCause().str()) << c.text;
            EXPECT_EQ("no sort index is available", e->getRootMsg().str());
            EXPECT_FALSE(stats);
            EXPECT_EQ(1u, lines.count(Core::LogDefs::FINER, "cannot use index by_a for order by"));
            continue;
        }
        ASSERT_FALSE(e) << c.text << ": " << e->toString();
        EXPECT_EQ(c.index, plannedIndex(result.get())) << c.text;
        EXPECT_TRUE(lines.has(Core::LogDefs::FINE, std::string("using index ") + c.index)) << c.text;
        ASSERT_TRUE(stats);
        EXPECT_EQ("Explain", stats->getQueryType().str());
    }

    // A key index that is not a tree never gives an order.
    Store hashed(withIndexes(Core::IndexDef::HASH_INDEX, {}));
    TestLog::ModuleLines lines("ms.orders");
    Ref<QueryResult> result;
    Ref<QueryStats> stats;
    EXPECT_TRUE(compile(hashed, "id > 0 ORDER BY id")
                    ->getQueryResult(result, stats, hashed.store.get(), nullptr, nullptr, "orders", "Explain",
                                     nullptr, nullptr));
    EXPECT_EQ(1u, lines.count(Core::LogDefs::FINER, "cannot use key index for order by"));
}

TEST_F(QueryRunTest, AnIndexNotYetBuiltIsNeverPlanned) {
    Store s;
    for (long id = 1; id <= 50; ++id) s.put({id, id % 5, "x"});
    s.store->getIndex("by_a")->setBuilt(false);
    TestLog::ModuleLines lines("ms.orders");
    Ref<QueryStmt> stmt = compile(s, "a = 3");
    Ref<QueryResult> result;
    Ref<QueryStats> stats;
    ASSERT_FALSE(stmt->getQueryResult(result, stats, s.store.get(), nullptr, nullptr, "orders", "Explain", nullptr,
                                      nullptr));
    EXPECT_NE(nullptr, dynamic_cast<TableScanResult*>(result.get()));
    EXPECT_EQ(1u, lines.count(Core::LogDefs::FINER, "not using index by_a, it is not initialized yet"));

    long count = -1;
    ASSERT_FALSE(stmt->getResultSetSize(count, s.store.get(), nullptr, statsSpace.get(), "orders", nullptr, nullptr,
                                        nullptr, ResultSet::ALL_INSTANCES, false));
    EXPECT_EQ(10, count);
    EXPECT_EQ(1u, lines.count(Core::LogDefs::FINER, "not using index by_a due to not built"));

    s.store->getIndex("by_a")->setBuilt(true);
    ASSERT_FALSE(stmt->getQueryResult(result, stats, s.store.get(), nullptr, nullptr, "orders", "Explain", nullptr,
                                      nullptr));
    EXPECT_EQ("by_a", plannedIndex(result.get()));
}

TEST_F(QueryRunTest, APlanEstimatedAboveTheKeyIndexBecomesAFullScan) {
    Store s;
    for (long id = 1; id <= 20; ++id) {
        const std::string text(2, static_cast<char>('a' + id - 1));
        s.put({id, id < 15 ? 1 : 2, text.c_str()});
    }
    // Ten more entries under a = 1 in the hash index only (an index out of
    // step with the key index): the index's estimate, 24, is above the 20 keys.
    std::vector<Ref<StoredEntry>> strays;
    for (long id = 100; id < 110; ++id) {
        strays.push_back(entryOf(s.def.get(), {id, 1}));
        s.store->getIndex("by_a")->insert(strays.back().get());
    }
    Ref<QueryStmt> stmt = compile(s, "a = 1");
    Ref<ResultSet> rs;
    Ref<QueryStats> stats;
    Ref<QueryResult> planned;
    ASSERT_FALSE(stmt->getQueryResult(planned, stats, s.store.get(), nullptr, nullptr, "orders", "Explain", nullptr,
                                      nullptr));
    EXPECT_EQ("by_a", plannedIndex(planned.get()));
    EXPECT_EQ(24, planned->getSize());
    ASSERT_FALSE(stmt->getResultSet(rs, stats, s.store.get(), nullptr, statsSpace.get(), "orders", nullptr, nullptr,
                                    nullptr, -1, 10, ResultSet::ALL_INSTANCES, false, nullptr));
    EXPECT_EQ("TableScan", stats->getScanType().str());
    EXPECT_EQ("KeyIndex", stats->getIndexName().str());
    EXPECT_EQ(20, stats->getEstimatedCost());
    EXPECT_EQ(10, stats->getLimit());
    EXPECT_EQ("Query", stats->getQueryType().str());
    EXPECT_EQ(10, rs->getSize());
    EXPECT_TRUE(rs->isPartial());
    long count = -1;
    ASSERT_FALSE(stmt->getResultSetSize(count, s.store.get(), nullptr, nullptr, "orders", nullptr, nullptr, nullptr,
                                        ResultSet::ALL_INSTANCES, false));
    EXPECT_EQ(14, count);

    // A range within the keys keeps its index.
    stmt = compile(s, "s >= 'cc' AND s <= 'ee'");
    ASSERT_FALSE(stmt->getResultSet(rs, stats, s.store.get(), nullptr, nullptr, "orders", nullptr, nullptr, nullptr,
                                    -1, -1, ResultSet::ALL_INSTANCES, false, nullptr));
    EXPECT_EQ("IndexScan", stats->getScanType().str());
    EXPECT_EQ("by_s", stats->getIndexName().str());
    EXPECT_EQ(3, rs->getSize());
    EXPECT_EQ(-1, stats->getLimit());
}

TEST_F(QueryRunTest, ACountWithoutMatchesIsZero) {
    Store s;
    s.put({1, 1});
    long count = -1;
    ASSERT_FALSE(compile(s, "a > 5")->getResultSetSize(count, s.store.get(), nullptr, nullptr, "orders", nullptr,
                                                        nullptr, nullptr, ResultSet::ALL_INSTANCES, false));
    EXPECT_EQ(0, count);
}

}  // namespace
