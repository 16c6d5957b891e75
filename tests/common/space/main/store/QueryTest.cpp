#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StoreFixtures.h"
#include "common/space/main/message/QueryReq.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/query/main/result/ResultSet.h"
#include "core/collection/HashMap.h"
#include "core/collection/Vector.h"
#include "core/collection/Map.h"
#include "support/CaptureLogger.h"

using namespace TestStore;
using Core::Ref;

namespace {

constexpr uint32_t ALL = ResultSet::ALL_INSTANCES;

long idOfValue(const Core::Value& v) { return idOfEntry(static_cast<StoredEntry*>(v.getObject())); }

std::string text(const Core::Map& map, const char* key) {
    const Core::Value* v = map.getValue(Core::Value(key));
    return v && v->getString() ? v->getString()->c_str() : "<none>";
}

class StoreQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestLog::CaptureLogger::install(); }
    Store s;
};

TEST_F(StoreQueryTest, AFilterThatFailsToParseIsCountedExceptByExplain) {
    Ref<QueryStats> stats;
    Ref<Core::Vector> out(new Core::Vector());
    Ref<Core::Exception> e = s.store->getEntries(out.get(), ALL, stats, "a >", nullptr);
    ASSERT_TRUE(e);
    EXPECT_EQ("getEntries", e->getTrace().back()->getFunction().str());
    EXPECT_EQ(1, s.host.stats.queryCount);
    long count = -1;
    e = s.store->getEntryHandlesCount(count, nullptr, nullptr, ALL, "a >");
    ASSERT_TRUE(e);
    EXPECT_EQ("getEntryHandlesCount", e->getTrace().back()->getFunction().str());
    EXPECT_EQ(2, s.host.stats.queryCount);
    Ref<Core::Map> plan;
    e = s.store->explainQuery(plan, ALL, "a >", nullptr, nullptr);
    ASSERT_TRUE(e);
    EXPECT_EQ("explainQuery", e->getTrace().back()->getFunction().str());
    EXPECT_FALSE(plan);
    EXPECT_EQ(2, s.host.stats.queryCount);
    // A field the space lacks fails the check the same way.
    EXPECT_TRUE(s.store->getEntries(out.get(), ALL, stats, "nope = 1", nullptr));
    EXPECT_EQ(0u, out->size());
    EXPECT_EQ(3, s.host.stats.queryCount);
}

TEST_F(StoreQueryTest, GetEntriesSelectsCopiesAndSettledEntries) {
    s.put({1, 1});
    s.put({2, 2});
    s.put({3, 3}, 1);
    Ref<StoredEntry> putting = s.put({4, 4});
    putting->setWriteState(Entry::PUTTING);
    const struct {
        uint32_t copy;
        std::set<long> expected;
    } cases[] = {{ALL, {1, 2, 3}}, {0, {1, 2}}, {1, {3}}};
    for (const auto& c : cases) {
        Ref<QueryStats> stats;
        Ref<Core::Vector> list(new Core::Vector());
        ASSERT_FALSE(s.store->getEntries(list.get(), c.copy, stats, "a > 0", nullptr));
        std::set<long> got;
        for (uint64_t i = 0; i < list->size(); ++i) got.insert(idOfValue(*list->getValueByPos(i)));
        EXPECT_EQ(c.expected, got) << c.copy;
        EXPECT_EQ(c.expected.size(), list->size()) << "each entry once";
        ASSERT_TRUE(stats);
        EXPECT_EQ("Get Entries", stats->getQueryType().str());
    }
    // The filter decides, whatever the plan walks: a scan, and a key range
    // whose other half only the filter checks.
    for (const auto& c : std::initializer_list<std::pair<const char*, std::set<long>>>{
             {"a >= 2 and a < 3", {2}}, {"id > 1 and a != 3", {2, 4}}, {"a = 9", {}}}) {
        Ref<QueryStats> stats;
        Ref<Core::Vector> list(new Core::Vector());
        putting->setWriteState(Entry::NO_WRITE);
        ASSERT_FALSE(s.store->getEntries(list.get(), ALL, stats, c.first, nullptr));
        std::set<long> got;
        for (uint64_t i = 0; i < list->size(); ++i) got.insert(idOfValue(*list->getValueByPos(i)));
        EXPECT_EQ(c.second, got) << c.first;
    }
    // Into a map: each entry with the value 1.
    Ref<QueryStats> stats;
    Ref<Core::HashMap> map(new Core::HashMap());
    ASSERT_FALSE(s.store->getEntries(map.get(), 0, stats, "a > 1", nullptr));
    ASSERT_EQ(1u, map->size());
    const Core::Value* one = map->getValue(Core::Value(s.store->getStoredEntry(s.key(2).get())));
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(Core::TYPE_UINT32, one->getType());
    EXPECT_EQ(1u, one->getUint32());
}

TEST_F(StoreQueryTest, ExplainNamesThePlan) {
    for (long id = 1; id <= 6; ++id) s.put({id, id % 3, "x", "n"});
    const struct {
        const char* filter;
        const char* scan;
        const char* index;
        int64_t estimate;
    } cases[] = {
        {"note = 'n'", "TableScan", "KeyIndex", 6},
        {"a = 1", "IndexScan", "by_a", 2},
    };
    for (const auto& c : cases) {
        Ref<Core::Map> plan;
        ASSERT_FALSE(s.store->explainQuery(plan, ALL, c.filter, nullptr, nullptr)) << c.filter;
        ASSERT_TRUE(plan);
        EXPECT_EQ(3u, plan->size());
        EXPECT_EQ(c.scan, text(*plan, "scan_type"));
        EXPECT_EQ(c.index, text(*plan, "index_name"));
        Core::Value estimate = *plan->getValue(Core::Value("estimate_cost"));
        EXPECT_EQ(Core::TYPE_INT64, estimate.getType());
        EXPECT_EQ(c.estimate, estimate.getInt64()) << c.filter;
    }
    EXPECT_EQ(0, s.host.stats.queryCount);
    // An index still being built is left out of the plan.
    s.store->getIndex("by_a")->setBuilt(false);
    Ref<Core::Map> plan;
    ASSERT_FALSE(s.store->explainQuery(plan, ALL, "a = 1", nullptr, nullptr));
    EXPECT_EQ("TableScan", text(*plan, "scan_type"));
}

TEST_F(StoreQueryTest, CountsAndQueriesRunTheStatement) {
    for (long id = 1; id <= 8; ++id) s.put({id, id});
    s.put({9, 9}, 1);
    long count = -1;
    ASSERT_FALSE(s.store->getEntryHandlesCount(count, nullptr, nullptr, ALL, "a > 4"));
    EXPECT_EQ(5, count);
    ASSERT_FALSE(s.store->getEntryHandlesCount(count, nullptr, nullptr, 0, "a > 4"));
    EXPECT_EQ(4, count);

    Ref<QueryStmt> stmt;
    Ref<QueryParser> parser(new QueryParser("ms.orders"));
    ASSERT_FALSE(parser->parse(stmt, "a > 2"));
    ASSERT_FALSE(stmt->initialize());
    ASSERT_FALSE(stmt->verify(s.def->getTupleDef(), s.def->getKeyDef()));
    Ref<ResultSet> rs;
    Ref<QueryStats> stats;
    const int64_t before = s.host.stats.queryCount;
    ASSERT_FALSE(s.store->query(rs, stats, nullptr, nullptr, 0, stmt.get(), 2, 4));
    EXPECT_EQ(before + 1, s.host.stats.queryCount);
    EXPECT_EQ(4, rs->getSize());
    EXPECT_TRUE(rs->isPartial());
    EXPECT_EQ(4, stats->getLimit());
    EXPECT_EQ("Query", stats->getQueryType().str());
    EXPECT_EQ(2, s.host.stats.getCount);  // the two full rows

    // In an addressed space copy 0 takes every copy.
    SpaceOptions addressed;
    addressed.distribution = SpaceDef::ADDRESSED;
    Store a(addressed);
    a.put({1, 1});
    a.put({2, 2}, 1);
    ASSERT_FALSE(a.store->getEntryHandlesCount(count, nullptr, nullptr, 0, "a > 0"));
    EXPECT_EQ(2, count);
}

TEST_F(StoreQueryTest, MinMaxAndTupleSize) {
    unsigned long total = 7, count = 7;
    s.store->getTupleSize(total, count);
    EXPECT_EQ(0u, total);
    EXPECT_EQ(0u, count);
    Core::Value kept(42L);
    s.store->getMax(kept, "a");
    EXPECT_EQ(42, kept.getInt64());

    Ref<StoredEntry> e1 = s.put({1, 5});
    s.put({2});  // no a
    Ref<StoredEntry> e3 = s.put({3, 9});
    s.put({4, 7}, 1);
    Core::Value max, min;
    s.store->getMax(max, "a");
    s.store->getMin(min, "a");
    EXPECT_EQ(9, max.getInt64());
    EXPECT_EQ(5, min.getInt64());
    s.store->getTupleSize(total, count);
    EXPECT_EQ(4u, count);
    unsigned long expected = 0;
    for (long id = 1; id <= 4; ++id) expected += s.store->getStoredEntry(s.key(id).get())->getValueTuple()->getImageSize();
    EXPECT_EQ(expected, total);
}

}  // namespace
