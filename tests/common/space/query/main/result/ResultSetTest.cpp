#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/main/store/StoreFixtures.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/main/result/QueryResultList.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/query/main/result/ResultSet.h"
#include "common/space/system/QueryStatsSpace.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"
#include "support/CaptureLogger.h"
#include "support/ModuleLines.h"

using namespace TestStore;
using Core::Ref;

namespace {

// The store's space ("id" key, "a" hashed, "s" ordered) with a statement
// compiled under the store's module and planned over the store.
class ResultSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestLog::CaptureLogger::install(); }

    Ref<QueryStmt> compile(const char* text) {
        return compileStatement(s, text);
    }

    struct Run {
        long prefetch = -1;
        long limit = -1;
        uint32_t copy = ResultSet::ALL_INSTANCES;
        bool addressed = false;
        bool countOnly = false;
        Core::ResourceId* transaction = nullptr;
        bool withStats = false;
        Core::StringList* select = nullptr;
    };

    Ref<ResultSet> run(const char* text, const Run& r) {
        Ref<QueryStmt> stmt = compile(text);
        Ref<QueryResult> plan;
        Ref<Core::Exception> e =
            stmt->getQueryResult(plan, stats, s.store.get(), nullptr, nullptr, "orders", "Test", nullptr, nullptr);
        EXPECT_FALSE(e) << (e ? e->toString() : "");
        Ref<ResultSet> rs(new ResultSet(stmt->getWhereNode(), plan.get()));
        rs->init(stats.get(), s.store.get(), r.countOnly, r.transaction, r.prefetch, r.limit, r.copy, r.addressed,
                 r.withStats ? &s.host.stats : nullptr, r.select);
        return rs;
    }

    static std::set<long> ids(const ResultSet& rs) {
        std::set<long> out;
        for (uint64_t i = 0; i < rs.getRows()->size(); ++i)
            out.insert(rs.getRows()->get(i)->getTuple()->getValueByName("id").getInt64());
        return out;
    }

    Store s;
    Ref<QueryStats> stats;
};

TEST_F(ResultSetTest, LimitAndPrefetchShapeTheRows) {
    for (long id = 1; id <= 10; ++id) s.put({id, id, "x"});
    TestLog::ModuleLines lines("ms.orders");

    Run limited;
    limited.limit = 3;
    Ref<ResultSet> rs = run("a > 0", limited);
    EXPECT_EQ(3, rs->getSize());
    EXPECT_EQ(3u, rs->size());
    EXPECT_EQ(3, rs->getActualCost());
    EXPECT_TRUE(rs->isPartial());
    EXPECT_TRUE(lines.has(Core::LogDefs::FINE, "Returning partial result, number of rows:3 limit 3"));

    // Limit 0 takes nothing at all.
    Run none;
    none.limit = 0;
    rs = run("a > 0", none);
    EXPECT_EQ(0, rs->getSize());
    EXPECT_EQ(0, rs->getActualCost());
    EXPECT_EQ(0, stats->getActualCost());
    EXPECT_TRUE(rs->isPartial());
    EXPECT_EQ(0u, rs->size());

    // The count keeps no rows but examines every entry.
    Run count;
    count.countOnly = true;
    rs = run("a > 5", count);
    EXPECT_EQ(5, rs->getSize());
    EXPECT_EQ(10, rs->getActualCost());
    EXPECT_EQ(0u, rs->size());
    EXPECT_FALSE(rs->isPartial());
}

TEST_F(ResultSetTest, RowsPastThePrefetchCarryKeyTuples) {
    for (long id = 1; id <= 5; ++id) s.put({id, id, "x", "n"});
    const struct {
        long prefetch;
        int full;
    } cases[] = {{2, 2}, {0, 0}, {-1, 5}};
    for (const auto& c : cases) {
        const int64_t gets = s.host.stats.getCount;
        Ref<Core::StringList> select(new Core::StringList());
        select->push_back("id");
        select->push_back("s");
        Run r;
        r.prefetch = c.prefetch;
        r.withStats = true;
        r.select = select.get();
        Ref<ResultSet> rs = run("a > 0", r);
        ASSERT_EQ(5u, rs->size());
        int full = 0;
        for (uint64_t i = 0; i < rs->size(); ++i) {
            UniqueTuple* row = rs->getRows()->get(i);
            if (row->isKeyTuple()) {
                EXPECT_TRUE(row->getTuple()->getValueByName("s").isNone());
            } else {
                ++full;
                EXPECT_EQ("x", std::string(row->getTuple()->getValueByName("s").getString()->c_str()));
                EXPECT_TRUE(row->getTuple()->getValueByName("note").isNone());  // cut to the select list
            }
            EXPECT_FALSE(row->getTuple()->getValueByName("id").isNone());
            EXPECT_NE(nullptr, row->getId());
        }
        EXPECT_EQ(c.full, full) << c.prefetch;
        EXPECT_EQ(gets + c.full, s.host.stats.getCount) << c.prefetch;
    }
}

TEST_F(ResultSetTest, CopySelection) {
    s.put({1, 1});
    s.put({2, 2});
    Ref<StoredEntry> orphan = s.put({3, 3}, 1);
    s.put({4, 4}, 1);
    const struct {
        uint32_t copy;
        bool addressed;
        bool ownerDropped;
        std::set<long> expected;
    } cases[] = {
        {ResultSet::ALL_INSTANCES, false, false, {1, 2, 3, 4}},
        {0, false, false, {1, 2}},
        {1, false, false, {3, 4}},
        {0, true, false, {1, 2, 3, 4}},
        // The owner of 3 was dropped and this member now owns its digest.
        {0, false, true, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        s.host.droppedSeeders.clear();
        s.host.instanceNums.clear();
        if (c.ownerDropped) {
            s.host.droppedSeeders.push_back(member(5));
            s.host.instanceNums[orphan->getDigest()] = 0;
        }
        Run r;
        r.copy = c.copy;
        r.addressed = c.addressed;
        EXPECT_EQ(c.expected, ids(*run("a > 0", r))) << c.copy << " " << c.addressed << " " << c.ownerDropped;
    }
    // A dropped seeder alone does not bring in replicas the view gives to others.
    s.host.droppedSeeders.push_back(member(5));
    s.host.instanceNums.clear();
    Run owners;
    owners.copy = 0;
    EXPECT_EQ((std::set<long>{1, 2}), ids(*run("a > 0", owners)));
}

TEST_F(ResultSetTest, ReadersOutsideATransactionSeeTheCommittedCopies) {
    Ref<Core::ResourceId> t = idOf(500, 3), other = idOf(501, 3);
    // Replaced in t: committed a = 1, now 10.
    Ref<StoredEntry> replaced = s.put({1, 10});
    s.store->setRollbackEntry(entryFormOf(s.def.get(), {1, 1}, 901).get());
    s.store->setTransactionId(replaced->getValueTuple(), t.get());
    // Created in t: nothing committed.
    Ref<StoredEntry> created = s.put({2, 20});
    s.store->setTransactionId(created->getValueTuple(), t.get());
    // Taken in t: a tombstone over the committed a = 3.
    Ref<StoredEntry> taken = s.put({3, 3});
    taken->setNull(true);
    s.store->setRollbackEntry(entryFormOf(s.def.get(), {3, 3}, 903).get());
    s.store->setTransactionId(taken->getValueTuple(), t.get());
    // Put in t over a key taken before: the committed copy is a tombstone.
    Ref<StoredEntry> putOverTombstone = s.put({4, 40});
    Ref<Entry> gone = entryFormOf(s.def.get(), {4}, 904);
    gone->setNull(true);
    s.store->setRollbackEntry(gone.get());
    s.store->setTransactionId(putOverTombstone->getValueTuple(), t.get());
    // Untouched.
    s.put({5, 5});

    auto values = [&](Core::ResourceId* reader) {
        Run r;
        r.transaction = reader;
        Ref<ResultSet> rs = run("a > 0", r);
        std::set<std::pair<long, long>> out;
        for (uint64_t i = 0; i < rs->size(); ++i) {
            Core::Tuple* tuple = rs->getRows()->get(i)->getTuple();
            out.insert({tuple->getValueByName("id").getInt64(), tuple->getValueByName("a").getInt64()});
        }
        return out;
    };
    const std::set<std::pair<long, long>> outside{{1, 1}, {3, 3}, {5, 5}};
    EXPECT_EQ(outside, values(nullptr));
    EXPECT_EQ(outside, values(other.get()));
    EXPECT_EQ((std::set<std::pair<long, long>>{{1, 10}, {2, 20}, {4, 40}, {5, 5}}), values(t.get()));

    // Once the record says committed, every reader sees the stored entries.
    Ref<Transaction> record(new Transaction(t.get()));
    record->setState(Transaction::COMMITTED);
    Ref<TransactionSpace> transactions(new TransactionSpace());
    transactions->putTransaction(record.get());
    s.host.transactionSpace = transactions.get();
    EXPECT_EQ((std::set<std::pair<long, long>>{{1, 10}, {2, 20}, {4, 40}, {5, 5}}), values(nullptr));
}

TEST_F(ResultSetTest, TheLockTestReadsTheLockStateTombstonesIncluded) {
    const struct {
        long id;
        uint8_t lock;
        bool null;
    } rows[] = {{1, Entry::LOCKED, false}, {2, Entry::UNLOCKING, false}, {3, Entry::LOCKING, false},
                {4, Entry::UNLOCKED, false}, {5, Entry::LOCKED, true}};
    for (const auto& r : rows) {
        Ref<StoredEntry> e = s.put({r.id, r.id});
        e->setLockState(r.lock);
        e->setNull(r.null);
    }
    Run count;
    count.countOnly = true;
    EXPECT_EQ(3, run("$locked = true", count)->getSize());
    EXPECT_EQ(2, run("$locked = false", count)->getSize());
    // Other conditions pass over tombstones without examining them.
    Ref<ResultSet> rs = run("a > 0", count);
    EXPECT_EQ(4, rs->getSize());
    EXPECT_EQ(4, rs->getActualCost());
}

TEST_F(ResultSetTest, AnAbortedWalkStopsAtTheThousandthEvaluation) {
    for (long id = 1; id <= 2500; ++id) s.put({id, id});
    Ref<QueryStmt> stmt = compile("a > 0");
    Ref<QueryResult> plan;
    ASSERT_FALSE(stmt->getQueryResult(plan, stats, s.store.get(), nullptr, nullptr, "orders", "Test", nullptr, nullptr));
    stats->setAbort(true);
    Ref<ResultSet> rs(new ResultSet(stmt->getWhereNode(), plan.get()));
    rs->init(stats.get(), s.store.get(), false, nullptr, -1, -1, ResultSet::ALL_INSTANCES, false, nullptr, nullptr);
    EXPECT_EQ(1000, rs->getActualCost());
    EXPECT_EQ(999, stats->getActualCost());
    EXPECT_EQ(999, rs->getSize());
    EXPECT_EQ(999u, rs->size());
    EXPECT_TRUE(rs->isPartial());
}

TEST_F(ResultSetTest, AnEntryFromOverlappingRangesCountsOnce) {
    // s runs "aa", "bb", ... over twenty entries; the two ranges share "cc" and "dd".
    for (long id = 1; id <= 20; ++id) {
        const std::string text(2, static_cast<char>('a' + id - 1));
        s.put({id, id, text.c_str()});
    }
    const char* filter = "s BETWEEN 'bb' AND 'dd' OR s BETWEEN 'cc' AND 'ee'";
    {
        Ref<QueryStmt> stmt = compile(filter);
        Ref<QueryResult> plan;
        ASSERT_FALSE(stmt->getQueryResult(plan, stats, s.store.get(), nullptr, nullptr, "orders", "Test", nullptr,
                                          nullptr));
        ASSERT_NE(nullptr, dynamic_cast<QueryResultList*>(plan.get())) << "the plan must be the union of two ranges";
        plan->init();
        int delivered = 0;
        while (plan->hasNext() && plan->next()) ++delivered;
        EXPECT_EQ(6, delivered);
    }
    Ref<ResultSet> rs = run(filter, Run());
    EXPECT_EQ(4, rs->getSize());
    EXPECT_EQ(4, rs->getActualCost());
    EXPECT_EQ(4u, rs->size());
    Run limited;
    limited.limit = 3;
    Ref<ResultSet> three = run(filter, limited);
    EXPECT_EQ(3u, three->size());
    EXPECT_EQ(3, three->getSize());
    EXPECT_TRUE(three->isPartial());
    Run count;
    count.countOnly = true;
    EXPECT_EQ(4, run(filter, count)->getSize());
}

TEST_F(ResultSetTest, AFailedEvaluationIsNeitherCountedNorAMatch) {
    s.put({1, 0});
    s.put({2, 2});
    Run r;
    Ref<ResultSet> rs = run("10 / a > 1", r);
    EXPECT_EQ((std::set<long>{2}), ids(*rs));
    EXPECT_EQ(1, rs->getActualCost());
}

TEST_F(ResultSetTest, Dump) {
    s.put({1, 1});
    Ref<ResultSet> rs = run("a > 0", Run());
    std::ostringstream out;
    rs->streamOut(out, Core::FORMAT_COMPACT, 0);
    const std::string text = out.str();
    EXPECT_EQ(0u, text.find("<ResultSet>\n"));
    EXPECT_NE(std::string::npos,
              text.find("\n\t<actual_cost>1</actual_cost>\n\t<size>1</size>\n\t<is_partial>0</is_partial>\n</ResultSet>"));
}

}  // namespace
