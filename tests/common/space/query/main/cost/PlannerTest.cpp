#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/main/index/IndexFixtures.h"
#include "common/space/main/index/IndexList.h"
#include "common/space/main/index/PrimaryHashIndex.h"
#include "common/space/main/index/PrimaryTreeIndex.h"
#include "common/space/main/index/SecondaryHashIndex.h"
#include "common/space/main/index/SecondaryTreeIndex.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/cost/AndCost.h"
#include "common/space/query/main/cost/BetweenCost.h"
#include "common/space/query/main/cost/InCost.h"
#include "common/space/query/main/cost/LikeCost.h"
#include "common/space/query/main/cost/LiteralCost.h"
#include "common/space/query/main/cost/OrCost.h"
#include "common/space/query/main/cost/RangeCost.h"
#include "common/space/query/main/cost/RangeGroupCost.h"
#include "common/space/query/main/result/ComputedResult.h"
#include "common/space/query/main/result/IndexScanResult.h"
#include "common/space/query/main/result/QueryResultList.h"
#include "common/space/query/main/result/TableScanResult.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/HashSet.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"
#include "support/CaptureLogger.h"

using Core::Ref;
using Core::Value;
using namespace TestIndexes;

namespace {

Ref<QueryCost> rangeCost(const char* field, int32_t op, const Value& value) {
    Ref<RangeCost> cost(new RangeCost());
    cost->setIndexable(true);
    cost->setIdentifier(field);
    cost->setValue(value);
    cost->setOpType(op);
    return cost;
}

Ref<QueryCost> betweenCost(const char* field, const Value& lo, bool loIn, const Value& hi, bool hiIn) {
    Ref<BetweenCost> cost(new BetweenCost());
    cost->setIndexable(true);
    cost->setIdentifier(field);
    cost->setLeftValue(lo);
    cost->setRightValue(hi);
    cost->setLeftInclusive(loIn);
    cost->setRightInclusive(hiIn);
    return cost;
}

Ref<QueryCostList> listOf(std::initializer_list<Ref<QueryCost>> costs) {
    Ref<QueryCostList> list(new QueryCostList());
    for (const Ref<QueryCost>& cost : costs) list->append(cost.get());
    return list;
}

// A space of rows under a hash key index, with secondary indexes the tests
// choose, planned from costs or from filter texts.
class PlannerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestLog::CaptureLogger::install(); }

    void fill(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            Ref<StoredEntry> entry = entryOf(m_def.get(), row);
            m_primary->insert(entry.get());
            for (const Ref<Index>& index : m_secondaries) index->insert(entry.get());
            m_entries.push_back(entry);
        }
    }

    Index* addIndex(const char* name, Core::IndexDef::IndexType type, std::initializer_list<const char*> fields) {
        Ref<Core::IndexDef> def = indexDef(name, type, fields);
        Ref<Index> index;
        if (type == Core::IndexDef::TREE_INDEX)
            index = new SecondaryTreeIndex(def.get());
        else
            index = new SecondaryHashIndex(def.get());
        for (const Ref<StoredEntry>& entry : m_entries) index->insert(entry.get());
        m_secondaries.push_back(index);
        return index.get();
    }

    Ref<IndexList> indexList() {
        Ref<IndexList> list(new IndexList());
        list->append(m_primary);
        for (const Ref<Index>& index : m_secondaries) list->append(index.get());
        return list;
    }

    Ref<QueryResult> plan(QueryCost* cost, Index* sort = nullptr) {
        Ref<QueryResult> result;
        Ref<IndexList> list = indexList();
        Ref<Core::Exception> err = cost->getResult(result, sort ? sort : m_primary, list.get(), m_def.get());
        EXPECT_FALSE(err) << (err ? err->toString() : "");
        EXPECT_TRUE(result);
        return result;
    }

    Ref<SpaceFilter> compile(const std::string& text) {
        Ref<SpaceFilter> filter(new SpaceFilter(text.c_str()));
        Ref<Core::Exception> err = filter->initialize("space");
        EXPECT_FALSE(err) << text << ": " << (err ? err->toString() : "");
        if (!err) err = filter->validate(m_def.get(), m_keyDef.get());
        EXPECT_FALSE(err) << text << ": " << (err ? err->toString() : "");
        return err ? Ref<SpaceFilter>() : filter;
    }

    Ref<QueryResult> planText(const std::string& text, Index* sort = nullptr) {
        Ref<SpaceFilter> filter = compile(text);
        if (!filter) return Ref<QueryResult>();
        Ref<QueryCost> cost = filter->getQueryStmt()->getWhereNode()->getCost();
        return plan(cost.get(), sort);
    }

    // The ids a result yields, in order, at most limit of them.
    static std::vector<long> drain(QueryResult* result, size_t limit = 100000) {
        std::vector<long> ids;
        if (!result) return ids;
        result->init();
        while (result->hasNext() && ids.size() < limit) ids.push_back(idOf(result->next()));
        return ids;
    }

    static std::vector<long> sorted(std::vector<long> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static Index* indexOf(QueryResult* result) {
        IndexScanResult* scan = dynamic_cast<IndexScanResult*>(result);
        return scan ? scan->getIndex() : nullptr;
    }

    Ref<Core::TupleDef> m_def = makeDef();
    Ref<Core::IndexDef> m_keyDef = indexDef("$key", Core::IndexDef::HASH_INDEX, {"id"});
    PrimaryHashIndex m_key{m_keyDef.get()};
    PrimaryTreeIndex m_treeKey{indexDef("$key", Core::IndexDef::TREE_INDEX, {"id"}).get()};
    // The key index the space uses.
    Index* m_primary = &m_key;
    std::vector<Ref<Index>> m_secondaries;
    std::vector<Ref<StoredEntry>> m_entries;
};

TEST_F(PlannerTest, EqualityPrefersAOneFieldHashIndex) {
    fill({{1, 5}, {2, 6}, {3, 5}});
    Index* tree = addIndex("tree", Core::IndexDef::TREE_INDEX, {"a"});
    Index* hash = addIndex("hash", Core::IndexDef::HASH_INDEX, {"a"});
    Ref<QueryResult> result = plan(rangeCost("a", RangeCost::EQ, Value(5)).get());
    EXPECT_EQ(hash, indexOf(result.get()));
    EXPECT_EQ((std::vector<long>{1, 3}), sorted(drain(result.get())));
    EXPECT_FALSE(result->needsEval());
    // Whatever their order in the list.
    std::swap(m_secondaries[0], m_secondaries[1]);
    EXPECT_EQ(hash, indexOf(plan(rangeCost("a", RangeCost::EQ, Value(5)).get()).get()));
    // A range cannot use the hash index.
    EXPECT_EQ(tree, indexOf(plan(rangeCost("a", RangeCost::GT, Value(5)).get()).get()));
}

TEST_F(PlannerTest, ATwoFieldHashIndexIsPassedOver) {
    fill({{1, 5, 1}, {2, 6, 1}});
    addIndex("ab", Core::IndexDef::HASH_INDEX, {"a", "b"});
    Ref<QueryResult> scan = plan(rangeCost("a", RangeCost::EQ, Value(5)).get());
    EXPECT_TRUE(dynamic_cast<TableScanResult*>(scan.get()));
    EXPECT_TRUE(scan->needsEval());
    Index* tree = addIndex("tree", Core::IndexDef::TREE_INDEX, {"a", "b"});
    EXPECT_EQ(tree, indexOf(plan(rangeCost("a", RangeCost::EQ, Value(5)).get()).get()));
}

TEST_F(PlannerTest, RangesUseTheLastTreeIndexLedByTheField) {
    fill({{1, 3}, {2, 5}, {3, 7}});
    addIndex("first", Core::IndexDef::TREE_INDEX, {"a"});
    Index* later = addIndex("later", Core::IndexDef::TREE_INDEX, {"a", "b"});
    addIndex("other", Core::IndexDef::TREE_INDEX, {"b"});
    Ref<QueryResult> result = plan(rangeCost("a", RangeCost::GT, Value(5)).get());
    EXPECT_EQ(later, indexOf(result.get()));
    EXPECT_EQ(std::vector<long>{3}, drain(result.get()));
    EXPECT_EQ((std::vector<long>{2, 3}), drain(plan(rangeCost("a", RangeCost::GTE, Value(5)).get()).get()));
    Core::StringValue scanType, indexName;
    result->populateStatsInfo(scanType, indexName);
    EXPECT_EQ(Core::StringValue("later"), indexName);
    // "$locked" tests and other shapes are not indexable: full scan.
    Ref<RangeCost> locked(new RangeCost());
    EXPECT_TRUE(dynamic_cast<TableScanResult*>(plan(locked.get()).get()));
}

TEST_F(PlannerTest, NotEqualAndBetweenScanAroundTheirLiterals) {
    fill({{1, 3}, {2, 5}, {3, 5}, {4, 7}});
    addIndex("a", Core::IndexDef::TREE_INDEX, {"a"});
    Ref<QueryResult> neq = plan(rangeCost("a", RangeCost::NEQ, Value(5)).get());
    ASSERT_TRUE(dynamic_cast<QueryResultList*>(neq.get()));
    EXPECT_EQ((std::vector<long>{1, 4}), drain(neq.get()));
    EXPECT_FALSE(neq->needsEval());

    m_entries.clear();
    m_key.clear();
    m_secondaries.clear();
    fill({{1, 1}, {2, 3}, {3, 5}, {4, 7}});
    addIndex("a", Core::IndexDef::TREE_INDEX, {"a"});
    Ref<QueryResult> between = plan(betweenCost("a", Value(1), false, Value(5), true).get());
    EXPECT_EQ((std::vector<long>{2, 3}), drain(between.get()));
    EXPECT_FALSE(between->needsEval());
    // Ends the wrong way round give nothing, of size 0.
    Ref<QueryResult> crossed = plan(betweenCost("a", Value(6), true, Value(2), true).get());
    EXPECT_TRUE(drain(crossed.get()).empty());
    EXPECT_EQ(0, crossed->getSize());
    EXPECT_TRUE(drain(plan(betweenCost("a", Value(3), false, Value(3), true).get()).get()).empty());
    EXPECT_EQ(std::vector<long>{2}, drain(plan(betweenCost("a", Value(3), true, Value(3), true).get()).get()));
}

TEST_F(PlannerTest, InLooksUpEachConvertedValueOnce) {
    fill({{1, 5}, {2, 6}, {3, 7}});
    for (Core::IndexDef::IndexType type : {Core::IndexDef::HASH_INDEX, Core::IndexDef::TREE_INDEX}) {
        m_secondaries.clear();
        addIndex("a", type, {"a"});
        Ref<Core::HashSet> values(new Core::HashSet());
        values->insert(Value(5));
        values->insert(Value(5.0));
        values->insert(Value(2.5));
        values->insert(Value("text"));
        Ref<QueryResult> result = plan(Ref<QueryCost>(new InCost("a", values.get())).get());
        ASSERT_TRUE(dynamic_cast<ComputedResult*>(result.get()));
        EXPECT_EQ(std::vector<long>{1}, drain(result.get()));
        EXPECT_EQ(1, result->getSize());
    }
    // NOT IN and an IN without an index: full scan.
    EXPECT_TRUE(dynamic_cast<TableScanResult*>(plan(Ref<QueryCost>(new InCost()).get()).get()));
    Ref<Core::HashSet> values(new Core::HashSet());
    values->insert(Value(1));
    EXPECT_TRUE(dynamic_cast<TableScanResult*>(plan(Ref<QueryCost>(new InCost("b", values.get())).get()).get()));
}

TEST_F(PlannerTest, LikeScansFromThePrefixToTheNextPrefix) {
    fill({{1, {}, {}, "aa"}, {2, {}, {}, "ab"}, {3, {}, {}, "abz"}, {4, {}, {}, "ac"},
          {5, {}, {}, "a\xff"}, {6, {}, {}, "a\xff\xff" "b"}, {7, {}, {}, "b"}});
    addIndex("hash", Core::IndexDef::HASH_INDEX, {"s"});
    EXPECT_TRUE(dynamic_cast<TableScanResult*>(plan(Ref<QueryCost>(new LikeCost("s", "ab")).get()).get()));
    addIndex("s", Core::IndexDef::TREE_INDEX, {"s"});
    Ref<QueryResult> result = plan(Ref<QueryCost>(new LikeCost("s", "ab")).get());
    EXPECT_EQ((std::vector<long>{2, 3}), drain(result.get()));
    EXPECT_FALSE(result->needsEval());
    // Trailing 0xFF bytes: the byte before them is raised, or the scan runs
    // to the end of the index; an empty prefix covers the whole index.
    EXPECT_EQ((std::vector<long>{5, 6}), drain(plan(Ref<QueryCost>(new LikeCost("s", "a\xff")).get()).get()));
    EXPECT_EQ((std::vector<long>{6}), drain(plan(Ref<QueryCost>(new LikeCost("s", "a\xff\xff")).get()).get()));
    EXPECT_EQ((std::vector<long>{6}), drain(plan(Ref<QueryCost>(new LikeCost("s", "a\xff\xff" "b")).get()).get()));
    EXPECT_EQ(7u, drain(plan(Ref<QueryCost>(new LikeCost("s", "")).get()).get()).size());
    EXPECT_TRUE(plan(Ref<QueryCost>(new LikeCost()).get())->needsEval());
}

TEST_F(PlannerTest, ACompositeIndexTakesAnEqualityAndARangeAsOneGroup) {
    std::vector<Row> rows;
    for (long id = 1; id <= 20; ++id) rows.push_back({id, id % 2, id % 10});
    fill(rows);
    Index* ab = addIndex("ab", Core::IndexDef::TREE_INDEX, {"a", "b"});
    Ref<QueryCost> a1 = rangeCost("a", RangeCost::EQ, Value(1));
    Ref<QueryCost> b5 = rangeCost("b", RangeCost::GT, Value(5));
    Ref<AndCost> both(new AndCost(listOf({a1, b5})));
    Ref<QueryResult> result = plan(both.get());
    // One group keyed [1, 5 above]: the scan of (a = 1, b > 5).
    ASSERT_EQ(1u, both->getCostList()->size());
    RangeGroupCost* group = dynamic_cast<RangeGroupCost*>((*both->getCostList())[0].get());
    ASSERT_TRUE(group);
    EXPECT_EQ(ab, group->getIndex());
    EXPECT_EQ(2u, group->getMembers()->size());
    EXPECT_TRUE(a1->isGrouped());
    EXPECT_TRUE(b5->isGrouped());
    IndexScanResult* scan = dynamic_cast<IndexScanResult*>(result.get());
    ASSERT_TRUE(scan);
    EXPECT_EQ(Value::BOUND_EXCLUSIVE_LOWER, scan->getBound());
    EXPECT_EQ((std::vector<long>{7, 17, 9, 19}), drain(result.get()));
    EXPECT_FALSE(result->needsEval());

    // Three tests on b: no range group, only the equality prefix [a = 1].
    Ref<QueryCost> eq = rangeCost("a", RangeCost::EQ, Value(1));
    Ref<AndCost> three(new AndCost(listOf({eq, rangeCost("b", RangeCost::GT, Value(2)),
                                           rangeCost("b", RangeCost::LT, Value(9)),
                                           rangeCost("b", RangeCost::NEQ, Value(5))})));
    Ref<QueryResult> prefix = plan(three.get());
    int groups = 0;
    for (const Ref<QueryCost>& cost : *three->getCostList()) {
        if (RangeGroupCost* g = dynamic_cast<RangeGroupCost*>(cost.get())) {
            ++groups;
            EXPECT_EQ(1u, g->getMembers()->size());
        }
    }
    EXPECT_EQ(1, groups);
    EXPECT_TRUE(eq->isGrouped());
    EXPECT_TRUE(prefix->needsEval());
    std::vector<long> ids = sorted(drain(prefix.get()));
    for (long id : {3L, 7L, 13L, 17L}) EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), id)) << id;
}

TEST_F(PlannerTest, ACompositeHashIndexNeedsAnEqualityOnEveryField) {
    std::vector<Row> rows;
    for (long id = 1; id <= 12; ++id) rows.push_back({id, id % 2, id % 3});
    fill(rows);
    Index* hash = addIndex("ab", Core::IndexDef::HASH_INDEX, {"a", "b"});
    Ref<AndCost> both(new AndCost(
        listOf({rangeCost("a", RangeCost::EQ, Value(1)), rangeCost("b", RangeCost::EQ, Value(2))})));
    Ref<QueryResult> result = plan(both.get());
    EXPECT_EQ(hash, indexOf(result.get()));
    EXPECT_EQ((std::vector<long>{5, 11}), sorted(drain(result.get())));
    Ref<AndCost> half(new AndCost(
        listOf({rangeCost("a", RangeCost::EQ, Value(1)), rangeCost("b", RangeCost::GT, Value(0))})));
    EXPECT_TRUE(dynamic_cast<TableScanResult*>(plan(half.get()).get()));
}

TEST_F(PlannerTest, OrGivesUpOnIndexesOnceTheyReachTheSortIndex) {
    std::vector<Row> rows;
    for (long id = 1; id <= 10; ++id) rows.push_back({id, id <= 3 ? 1 : (id <= 6 ? 2 : 3), id});
    fill(rows);
    addIndex("a", Core::IndexDef::HASH_INDEX, {"a"});
    addIndex("b", Core::IndexDef::TREE_INDEX, {"b"});
    Ref<OrCost> small(new OrCost(
        listOf({rangeCost("a", RangeCost::EQ, Value(1)), rangeCost("a", RangeCost::EQ, Value(2))})));
    Ref<QueryResult> list = plan(small.get());
    ASSERT_TRUE(dynamic_cast<QueryResultList*>(list.get()));
    EXPECT_EQ(6, list->getSize());
    EXPECT_EQ((std::vector<long>{1, 2, 3, 4, 5, 6}), sorted(drain(list.get())));
    // 6 + 5 entries reach the 10 of the key index: a full scan.
    Ref<OrCost> large(new OrCost(
        listOf({rangeCost("b", RangeCost::LTE, Value(6)), rangeCost("b", RangeCost::GT, Value(5))})));
    Ref<QueryResult> scan = plan(large.get());
    EXPECT_TRUE(dynamic_cast<TableScanResult*>(scan.get()));
    EXPECT_TRUE(scan->needsEval());
    EXPECT_TRUE(dynamic_cast<TableScanResult*>(plan(Ref<QueryCost>(new OrCost()).get()).get()));
}

TEST_F(PlannerTest, AConstantFalseAndIsEmptyAndLeafCostsScanTheSortIndex) {
    fill({{1, 2}, {2, 1}});
    Index* byA = addIndex("a", Core::IndexDef::TREE_INDEX, {"a"});
    Ref<QueryResult> none = plan(Ref<QueryCost>(new AndCost()).get());
    ASSERT_TRUE(dynamic_cast<ComputedResult*>(none.get()));
    EXPECT_EQ(0, none->getSize());
    EXPECT_TRUE(drain(none.get()).empty());
    // An ORDER BY's index gives the full scan its order.
    Ref<QueryResult> ordered = plan(Ref<QueryCost>(new LiteralCost()).get(), byA);
    EXPECT_EQ((std::vector<long>{2, 1}), drain(ordered.get()));
    EXPECT_EQ(2, ordered->getSize());
    EXPECT_TRUE(ordered->needsEval());
    // Leaves alone: each a full scan of the same size; the first is kept.
    Ref<AndCost> leaves(new AndCost(listOf({Ref<QueryCost>(new LiteralCost()), Ref<QueryCost>(new LiteralCost())})));
    Ref<QueryResult> first = plan(leaves.get());
    EXPECT_TRUE(dynamic_cast<TableScanResult*>(first.get()));
    EXPECT_TRUE(first->needsEval());
}

TEST_F(PlannerTest, FailuresCarryTheirErrors) {
    fill({{1, 1}, {2, 2}, {3, 3}});
    addIndex("a", Core::IndexDef::TREE_INDEX, {"a"});
    Ref<QueryResult> result;
    Ref<IndexList> list = indexList();
    Ref<QueryCost> bad = rangeCost("a", 42, Value(1));
    Ref<Core::Exception> err = bad->getResult(result, &m_key, list.get(), m_def.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::StringValue("bad_query"), err->getRootCause());
    EXPECT_FALSE(result);
    // Passed up by an OR with a frame of its own; the partial list stays.
    Ref<OrCost> either(new OrCost(listOf({rangeCost("a", RangeCost::EQ, Value(1)), rangeCost("a", 42, Value(1))})));
    err = either->getResult(result, &m_key, list.get(), m_def.get());
    ASSERT_TRUE(err);
    EXPECT_GT(err->getTraceSize(), 1u);
    ASSERT_TRUE(dynamic_cast<QueryResultList*>(result.get()));
}

// Takes every line, FINEST included, while it is installed.
class FinestLogger : public Core::Logger {
public:
    FinestLogger() : m_previous(Core::Log::m_logger.exchange(this)) {}
    ~FinestLogger() override { Core::Log::m_logger.store(m_previous); }
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level) const override { return true; }
    void log(const Core::StringValue&, Core::LogDefs::Level level, Core::LogDefs::Format, const char*, int,
             const char* function, const std::string& text) override {
        if (level == Core::LogDefs::FINEST) m_lines.push_back(std::string(function) + ": " + text);
    }
    // A line that begins with start.
    bool has(const std::string& start) const {
        for (const std::string& line : m_lines)
            if (line.compare(0, start.size(), start) == 0) return true;
        return false;
    }

    std::vector<std::string> m_lines;

private:
    Core::Logger* m_previous;
};

TEST_F(PlannerTest, LiteralsThatDoNotConvertAreLoggedAndKept) {
    fill({{1, 5}, {2, 6}});
    addIndex("a", Core::IndexDef::TREE_INDEX, {"a"});
    FinestLogger logger;
    // Text that is no number: kept, and ordered after every number.
    Ref<QueryResult> result = plan(rangeCost("a", RangeCost::LT, Value("x")).get());
    EXPECT_EQ((std::vector<long>{1, 2}), drain(result.get()));
    EXPECT_TRUE(logger.has("getValue: cast failed for value=x. Cast attempt from string to int64"));
    EXPECT_TRUE(logger.has("getResult: LT size="));
    // An IN leaves such a value out of its look-ups.
    Ref<Core::HashSet> values(new Core::HashSet());
    values->insert(Value("x"));
    values->insert(Value(6));
    EXPECT_EQ(std::vector<long>{2}, drain(plan(Ref<QueryCost>(new InCost("a", values.get())).get()).get()));
    EXPECT_TRUE(logger.has("getResult: cast failed for value=x. cast attempt from string to int64"));
    // A field the definition lacks converts to nothing: logged, kept.
    Ref<QueryCost> missing = rangeCost("zz", RangeCost::EQ, Value(1));
    static_cast<RangeCost*>(missing.get())->getValue(m_def.get());
    EXPECT_TRUE(logger.has("getValue: cast failed for value=1. Cast attempt from int32 to none"));
}

// The filter language end to end: the plan of a filter text over random
// entries and random indexes yields, among the entries that match, exactly
// those a full evaluation finds; every walk ends.
TEST_F(PlannerTest, PlansFindWhatAFullEvaluationFinds) {
    std::mt19937 rng(20261217);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Literals of one character read as characters (numbers), which the
    // value order does not place consistently against strings: the texts
    // compared with s have two.
    const char* strings[] = {"aa", "ab", "abz", "ac", "ba", "b", "a\xff", ""};
    const char* fields[] = {"a", "b", "id"};
    const char* ops[] = {"=", "!=", "<", "<=", ">", ">="};
    auto number = [&]() -> std::string {
        switch (pick(6)) {
            case 0: return std::to_string(pick(6)) + ".5";
            case 1: return std::to_string(pick(6)) + ".0";
            case 2: return "-1";
            default: return std::to_string(pick(7));
        }
    };
    std::function<std::string(int)> expr = [&](int depth) -> std::string {
        const int kind = pick(depth > 0 ? 11 : 8);
        const std::string field = fields[pick(3)];
        switch (kind) {
            case 0:
            case 1: return field + " " + ops[pick(6)] + " " + number();
            case 2: return field + " BETWEEN " + number() + " AND " + number();
            case 3: return field + " IN (" + number() + ", " + number() + ", " + number() + ")";
            case 4: return std::string("s LIKE '^") + (pick(2) ? "ab" : "a") + "'";
            case 5: return std::string("s ") + ops[pick(6)] + " '" + strings[pick(5)] + "'";
            case 6: return field + (pick(2) ? " IS NULL" : " IS NOT NULL");
            case 7: return field + " NOT IN (" + number() + ", " + number() + ")";
            case 8: return "NOT (" + expr(depth - 1) + ")";
            case 9: return "(" + expr(depth - 1) + " AND " + expr(depth - 1) + ")";
            default: return "(" + expr(depth - 1) + " OR " + expr(depth - 1) + ")";
        }
    };
    struct Candidate {
        const char* name;
        Core::IndexDef::IndexType type;
        std::initializer_list<const char*> fields;
    };
    const Candidate candidates[] = {
        {"ha", Core::IndexDef::HASH_INDEX, {"a"}},       {"ta", Core::IndexDef::TREE_INDEX, {"a"}},
        {"tab", Core::IndexDef::TREE_INDEX, {"a", "b"}}, {"hab", Core::IndexDef::HASH_INDEX, {"a", "b"}},
        {"tb", Core::IndexDef::TREE_INDEX, {"b"}},       {"hb", Core::IndexDef::HASH_INDEX, {"b"}},
        {"ts", Core::IndexDef::TREE_INDEX, {"s"}},       {"tba", Core::IndexDef::TREE_INDEX, {"b", "a"}},
        {"tid", Core::IndexDef::TREE_INDEX, {"id"}},     {"tabid", Core::IndexDef::TREE_INDEX, {"a", "b", "id"}},
        {"hs", Core::IndexDef::HASH_INDEX, {"s"}},       {"hsa", Core::IndexDef::HASH_INDEX, {"s", "a"}},
    };
    for (int round = 0; round < 500; ++round) {
        m_entries.clear();
        m_key.clear();
        m_treeKey.clear();
        m_secondaries.clear();
        m_primary = pick(2) ? static_cast<Index*>(&m_key) : &m_treeKey;
        std::vector<Row> rows;
        const int n = 1 + pick(40);
        for (long id = 1; id <= n; ++id) {
            Row row{id};
            if (pick(7)) row.a = pick(6);
            if (pick(7)) row.b = pick(6);
            if (pick(5)) row.s = strings[pick(8)];
            rows.push_back(row);
        }
        fill(rows);
        std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        std::shuffle(order.begin(), order.end(), rng);
        const int count = pick(6);
        for (int i = 0; i < count; ++i) {
            const Candidate& c = candidates[order[i]];
            addIndex(c.name, c.type, c.fields);
        }
        Index* sort = m_primary;
        if (!m_secondaries.empty() && pick(4) == 0) sort = m_secondaries[0].get();

        const std::string text = expr(3);
        SCOPED_TRACE(text);
        Ref<SpaceFilter> filter = compile(text);
        ASSERT_TRUE(filter);
        Ref<QueryResult> result = plan(filter->getQueryStmt()->getWhereNode()->getCost().get(), sort);
        ASSERT_TRUE(result);
        auto matches = [&](StoredEntry* entry) {
            bool match = false;
            Ref<Core::Exception> err = filter->evaluate(Core::TupleAdapter(entry->getValueTuple(), nullptr), match);
            EXPECT_FALSE(err) << (err ? err->toString() : "");
            return match;
        };
        std::set<long> planned;
        result->init();
        size_t steps = 0;
        while (result->hasNext()) {
            ASSERT_LT(++steps, 10u * m_entries.size() + 10) << "the walk does not end";
            StoredEntry* entry = result->next();
            if (matches(entry)) planned.insert(idOf(entry));
        }
        std::set<long> full;
        for (const Ref<StoredEntry>& entry : m_entries)
            if (matches(entry.get())) full.insert(idOf(entry.get()));
        if (full != planned) {
            std::ostringstream why;
            for (const Ref<Index>& index : m_secondaries) why << index->getIndexDef()->getName() << ' ';
            why << "sort " << (sort == m_primary ? "key" : "first") << '\n';
            for (const Ref<StoredEntry>& entry : m_entries) {
                for (const char* name : {"id", "a", "b", "s"})
                    why << name << '=' << entry->getValueTuple()->getValueByName(name) << ' ';
                why << '\n';
            }
            why << "yields";
            for (long id : drain(result.get())) why << ' ' << id;
            why << '\n';
            filter->streamOut(why, Core::FORMAT_COMPACT, 0);
            result->streamOut(why, Core::FORMAT_COMPACT, 0);
            ADD_FAILURE() << why.str();
        }
        ASSERT_EQ(full, planned) << "round " << round << ", " << m_secondaries.size() << " indexes";
    }
}

}  // namespace
