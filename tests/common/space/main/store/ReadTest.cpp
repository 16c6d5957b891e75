#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "StoreFixtures.h"
#include "common/space/main/StoreSpaceReq.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/SyncGetReq.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/main/result/QueryStats.h"
#include "core/services/file/FileData.h"
#include "support/CaptureLogger.h"
#include "support/ModuleLines.h"

using namespace TestStore;
using Core::Ref;

namespace {

class ReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestLog::CaptureLogger::install(); }

    explicit ReadTest(const SpaceOptions& options = SpaceOptions()) : s(options) {}

    Ref<QueryStmt> compile(const char* text) {
        return compileStatement(s, text);
    }

    Ref<GetReq> getOf(long id, Core::ResourceId* transaction = nullptr, const char* filter = nullptr) {
        Ref<QueryStmt> stmt = filter ? compile(filter) : Ref<QueryStmt>();
        return Ref<GetReq>(new GetReq(idOf(100 + id, 7).get(), s.key(id).get(), transaction, filter ? filter : "",
                                      stmt ? stmt->getWhereNode() : nullptr, nullptr));
    }

    // The error code of a read, "" on success.
    static std::string codeOf(const Ref<Core::Exception>& e) { return e ? e->getRootCause().str() : ""; }

    Store s;
};

TEST_F(ReadTest, AGetInTransitionIsPendedAndCounted) {
    Ref<StoredEntry> e = s.put({1, 1});
    e->setWriteState(Entry::PUTTING);
    Ref<GetReq> req = getOf(1);
    Ref<OpResult> result(new OpResult(req.get()));
    EXPECT_EQ(SpaceErrors::ENTRY_TRANSITION_STATE.str(), codeOf(s.store->get(result.get(), req.get())));
    EXPECT_EQ(1, s.host.stats.getCount);
    SpaceReqList* pended = s.store->getPendingReqs(e->getValueTuple());
    ASSERT_NE(nullptr, pended);
    ASSERT_EQ(1u, pended->size());
    EXPECT_EQ(0, pended->at(0)->getRequestId()->compare(req->getRequestId()));
    EXPECT_NE(nullptr, dynamic_cast<StoreSpaceReq*>(pended->at(0)));

    // The local read answers the same but pends nothing.
    Ref<GetReq> local = getOf(1);
    Ref<OpResult> localResult(new OpResult(local.get()));
    EXPECT_EQ(SpaceErrors::ENTRY_TRANSITION_STATE.str(), codeOf(s.store->localGet(localResult.get(), local.get())));
    EXPECT_EQ(1u, pended->size());
}

TEST_F(ReadTest, GetCountsAreRaisedOnlyForReadsAnsweredHere) {
    s.put({1, 1});
    Ref<GetReq> answered = getOf(1);
    answered->setAnswered(true);
    Ref<OpResult> result(new OpResult(answered.get()));
    EXPECT_EQ("", codeOf(s.store->get(result.get(), answered.get())));
    EXPECT_EQ(0, s.host.stats.getCount);
    Ref<GetReq> plain = getOf(1);
    EXPECT_EQ("", codeOf(s.store->get(Ref<OpResult>(new OpResult(plain.get())).get(), plain.get())));
    EXPECT_EQ(1, s.host.stats.getCount);
    EXPECT_EQ("", codeOf(s.store->localGet(Ref<OpResult>(new OpResult(plain.get())).get(), plain.get())));
    EXPECT_EQ(2, s.host.stats.getCount);
    // A miss is counted at the owner, not by the local read.
    Ref<GetReq> missing = getOf(9);
    EXPECT_EQ(SpaceErrors::ENTRY_NOT_FOUND.str(),
              codeOf(s.store->localGet(Ref<OpResult>(new OpResult(missing.get())).get(), missing.get())));
    EXPECT_EQ(SpaceErrors::ENTRY_NOT_FOUND.str(),
              codeOf(s.store->get(Ref<OpResult>(new OpResult(missing.get())).get(), missing.get())));
    EXPECT_EQ(3, s.host.stats.getCount);
}

TEST_F(ReadTest, OtherReadersSeeTheRollbackCopy) {
    Ref<Core::ResourceId> t = idOf(500, 3), u = idOf(501, 3);
    Ref<StoredEntry> changed = s.put({1, 10});
    s.store->setRollbackEntry(entryFormOf(s.def.get(), {1, 1}, 901).get());
    s.store->setTransactionId(changed->getValueTuple(), t.get());
    Ref<StoredEntry> created = s.put({2, 20});
    s.store->setTransactionId(created->getValueTuple(), t.get());

    const struct {
        long id;
        Core::ResourceId* reader;
        const char* code;
        long a;
    } cases[] = {
        {1, t.get(), "", 10}, {1, nullptr, "", 1}, {1, u.get(), "", 1},
        {2, t.get(), "", 20}, {2, nullptr, "entry_not_found", 0}, {2, u.get(), "entry_not_found", 0},
    };
    for (const auto& c : cases) {
        for (bool local : {false, true}) {
            Ref<GetReq> req = getOf(c.id, c.reader);
            Ref<OpResult> result(new OpResult(req.get()));
            Ref<Core::Exception> e =
                local ? s.store->localGet(result.get(), req.get()) : s.store->get(result.get(), req.get());
            EXPECT_EQ(c.code, codeOf(e)) << c.id << " " << local;
            if (!e) {
                ASSERT_TRUE(result->m_entry);
                EXPECT_EQ(c.a, result->m_entry->getValueTuple()->getValueByName("a").getInt64()) << c.id << " " << local;
            }
        }
    }
}

TEST_F(ReadTest, ExpectedEntryIdFilterEvictionAndTombstones) {
    Ref<StoredEntry> e = s.put({1, 1});
    Ref<GetReq> older = getOf(1);
    older->setEntryId(idOf(77).get());
    EXPECT_EQ("entry_mismatch", codeOf(s.store->get(Ref<OpResult>(new OpResult(older.get())).get(), older.get())));
    Ref<GetReq> same = getOf(1);
    same->setEntryId(e->getEntryId());
    EXPECT_EQ("", codeOf(s.store->get(Ref<OpResult>(new OpResult(same.get())).get(), same.get())));

    Ref<GetReq> filtered = getOf(1, nullptr, "a > 5");
    EXPECT_EQ("entry_mismatch",
              codeOf(s.store->get(Ref<OpResult>(new OpResult(filtered.get())).get(), filtered.get())));
    Ref<GetReq> passing = getOf(1, nullptr, "a = 1");
    EXPECT_EQ("", codeOf(s.store->get(Ref<OpResult>(new OpResult(passing.get())).get(), passing.get())));

    Ref<StoredEntry> evicted = s.put({2, 2});
    evicted->setEvicted(true);
    Ref<GetReq> read = getOf(2);
    EXPECT_EQ("entry_not_found", codeOf(s.store->get(Ref<OpResult>(new OpResult(read.get())).get(), read.get())));

    // A locked key without a value: only include-null returns it, with its lock.
    Ref<StoredEntry> tombstone = s.put({3});
    tombstone->setNull(true);
    Ref<GetReq> plain = getOf(3);
    EXPECT_EQ("entry_not_found", codeOf(s.store->get(Ref<OpResult>(new OpResult(plain.get())).get(), plain.get())));
    Ref<GetReq> withNull = getOf(3);
    withNull->setIncludeNull(true);
    Ref<OpResult> result(new OpResult(withNull.get()));
    EXPECT_EQ("", codeOf(s.store->get(result.get(), withNull.get())));
    ASSERT_TRUE(result->m_entry);
    EXPECT_TRUE(result->m_entry->isNull());
    EXPECT_EQ("entry_not_found",
              codeOf(s.store->localGet(Ref<OpResult>(new OpResult(withNull.get())).get(), withNull.get())));
}

class LruReadTest : public ReadTest {
protected:
    static SpaceOptions lru() {
        SpaceOptions o;
        o.capacity = 10;
        o.eviction = SpaceDef::EVICTION_LRU;
        return o;
    }
    LruReadTest() : ReadTest(lru()) {}

    std::vector<long> order() const {
        std::vector<long> ids;
        for (const auto& e : s.store->getEntryList()) ids.push_back(idOfEntry(e.get()));
        return ids;
    }
};

TEST_F(LruReadTest, AGetAtTheOwnerMakesTheEntryMostRecentlyUsed) {
    for (long id = 1; id <= 3; ++id) s.put({id, id});
    EXPECT_EQ((std::vector<long>{1, 2, 3}), order());
    Ref<GetReq> req = getOf(1);
    ASSERT_FALSE(s.store->get(Ref<OpResult>(new OpResult(req.get())).get(), req.get()));
    EXPECT_EQ((std::vector<long>{2, 3, 1}), order());
    // The local read leaves the order alone.
    Ref<GetReq> local = getOf(2);
    ASSERT_FALSE(s.store->localGet(Ref<OpResult>(new OpResult(local.get())).get(), local.get()));
    EXPECT_EQ((std::vector<long>{2, 3, 1}), order());
    // Eviction now takes 2 first.
    s.host.stats.originalCount = 3;
}

TEST_F(ReadTest, SyncGetReadsEvictedValuesBack) {
    Ref<StoredEntry> plain = s.put({1, 1});
    Ref<Entry> rollback = entryFormOf(s.def.get(), {1, 0}, 901);
    s.store->setRollbackEntry(rollback.get());
    Ref<SyncGetReq> req(new SyncGetReq());
    req->setKeyTuple(s.key(1).get());
    Ref<OpResult> result(new OpResult(req.get()));
    ASSERT_FALSE(s.store->syncGet(result.get(), req.get()));
    EXPECT_EQ(1, s.host.stats.getCount);
    EXPECT_EQ(rollback.get(), result->m_entry->getRollbackEntry());
    EXPECT_EQ(plain.get(), result->m_storedEntry.get());

    // The data store gives the value back: the answer carries it and the
    // entry is evicted again.
    Ref<StoredEntry> evicted = s.put({2, 0});
    evicted->setEvicted(true);
    Ref<Core::FileData> record(new Core::FileData(512, 1));
    evicted->setFileData(record.get());
    s.host.records[record.get()] = tupleOf(s.def.get(), {2, 22, "back"});
    req->setKeyTuple(s.key(2).get());
    result = new OpResult(req.get());
    const size_t posted = s.host.posted.size();
    ASSERT_FALSE(s.store->syncGet(result.get(), req.get()));
    EXPECT_EQ(22, result->m_entry->getValueTuple()->getValueByName("a").getInt64());
    EXPECT_EQ(0, evicted->getValueTuple()->getValueByName("a").getInt64()) << "the stored entry is not changed";
    EXPECT_GT(s.host.posted.size(), posted);

    // The read fails: a warning, and the entry as kept in memory.
    Ref<StoredEntry> lost = s.put({3, 3});
    lost->setEvicted(true);
    lost->setFileData(Ref<Core::FileData>(new Core::FileData(1024, 1)).get());
    req->setKeyTuple(s.key(3).get());
    result = new OpResult(req.get());
    TestLog::ModuleLines lines("ms.orders");
    ASSERT_FALSE(s.store->syncGet(result.get(), req.get()));
    EXPECT_EQ(3, result->m_entry->getValueTuple()->getValueByName("a").getInt64());
    EXPECT_EQ(1u, lines.count(Core::LogDefs::WARNING, "entry_not_persisted"));

    // In transition: not answered, not pended.
    lost->setWriteState(Entry::TAKING);
    EXPECT_EQ("entry_transition_state", codeOf(s.store->syncGet(Ref<OpResult>(new OpResult(req.get())).get(), req.get())));
    EXPECT_EQ(nullptr, s.store->getPendingReqs(lost->getValueTuple()));
}

// Cursor batches over "a" (a hash index) or "s" (a tree index).
class CursorReadTest : public ReadTest {
protected:
    explicit CursorReadTest(const SpaceOptions& options = SpaceOptions()) : ReadTest(options) {}

    struct Batch {
        std::vector<long> ids;
        int32_t version = -2;
        Ref<UniqueTuple> last;
    };

    Batch next(QueryStmt* stmt, const Batch* after, long size, int32_t versionOverride = -2) {
        Batch b;
        Ref<UniqueTupleList> list;
        Ref<QueryStats> stats;
        UniqueTuple* position = after ? after->last.get() : nullptr;
        const int32_t version = versionOverride != -2 ? versionOverride : (after ? after->version : -1);
        Ref<Core::Exception> e = s.store->cursorGet(list, b.version, stats, "Cursor", position, version, stmt,
                                                    nullptr, size, nullptr, nullptr);
        EXPECT_FALSE(e) << (e ? e->toString() : "");
        EXPECT_TRUE(stats);
        if (stats) EXPECT_EQ("Cursor", stats->getQueryType().str());
        for (uint64_t i = 0; list && i < list->size(); ++i)
            b.ids.push_back(list->get(i)->getTuple()->getValueByName("id").getInt64());
        if (list && list->size() > 0) b.last = Ref<UniqueTuple>::share(list->get(list->size() - 1));
        return b;
    }
};

TEST_F(CursorReadTest, BatchesResumeAfterTheLastRow) {
    for (long id = 1; id <= 2500; ++id) s.put({id, 1});
    Ref<QueryStmt> stmt = compile("a = 1");
    Batch first = next(stmt.get(), nullptr, 1000);
    Batch second = next(stmt.get(), &first, 1000);
    Batch third = next(stmt.get(), &second, 1000);
    Batch fourth = next(stmt.get(), &third, 1000);
    EXPECT_EQ(1000u, first.ids.size());
    EXPECT_EQ(1000u, second.ids.size());
    EXPECT_EQ(500u, third.ids.size());
    EXPECT_EQ(0u, fourth.ids.size());
    std::set<long> all;
    for (const Batch* b : {&first, &second, &third}) all.insert(b->ids.begin(), b->ids.end());
    EXPECT_EQ(2500u, all.size());
    EXPECT_EQ(2500, s.host.stats.getCount);

    // A position from another version of the hash index starts over.
    Batch again = next(stmt.get(), &first, 1000, first.version + 1);
    EXPECT_EQ(first.ids, again.ids);
}

TEST_F(CursorReadTest, DescendingOverATreeIndex) {
    for (long id = 1; id <= 20; ++id) {
        const std::string text(2, static_cast<char>('a' + id - 1));
        s.put({id, id, text.c_str()});
    }
    Ref<QueryStmt> stmt = compile("s >= 'cc' AND s <= 'hh' ORDER BY s DESC");
    Batch first = next(stmt.get(), nullptr, 4);
    Batch second = next(stmt.get(), &first, 4);
    Batch third = next(stmt.get(), &second, 4);
    EXPECT_EQ((std::vector<long>{8, 7, 6, 5}), first.ids);
    EXPECT_EQ((std::vector<long>{4, 3}), second.ids);
    EXPECT_TRUE(third.ids.empty());
    EXPECT_EQ(0, first.version);

    Ref<QueryStmt> up = compile("s >= 'cc' AND s <= 'hh' ORDER BY s");
    Batch a = next(up.get(), nullptr, 4);
    Batch b = next(up.get(), &a, 4);
    EXPECT_EQ((std::vector<long>{3, 4, 5, 6}), a.ids);
    EXPECT_EQ((std::vector<long>{7, 8}), b.ids);
}

TEST_F(CursorReadTest, ReplicasOnlyForALostOwnerAndTheCommittedView) {
    s.put({1, 1});
    Ref<StoredEntry> replica = s.put({2, 1}, 1);
    Ref<StoredEntry> other = s.put({3, 1}, 1);
    Ref<Core::ResourceId> t = idOf(500, 3);
    Ref<StoredEntry> created = s.put({4, 1});
    s.store->setTransactionId(created->getValueTuple(), t.get());
    Ref<QueryStmt> stmt = compile("a = 1");
    std::vector<long> ids = next(stmt.get(), nullptr, 100).ids;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<long>{1}), ids);
    s.host.droppedSeeders.push_back(member(5));
    s.host.instanceNums[replica->getDigest()] = 0;
    ids = next(stmt.get(), nullptr, 100).ids;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<long>{1, 2}), ids);
}

// Asks every query to stop as soon as its record is handed over.
class AbortingStatsSpace : public QueryStatsSpace {
public:
    Ref<Core::Exception> putQueryStats(QueryStats* stats) override {
        stats->setAbort(true);
        return Ref<Core::Exception>();
    }
};

TEST_F(CursorReadTest, AnAbortedBatchEndsWithWhatItFound) {
    for (long id = 1; id <= 2500; ++id) s.put({id, 1});
    Ref<QueryStmt> stmt = compile("a = 1");
    Ref<AbortingStatsSpace> aborting(new AbortingStatsSpace());
    s.host.queryStats = aborting.get();
    Ref<UniqueTupleList> list;
    int32_t version = 0;
    Ref<QueryStats> stats;
    ASSERT_FALSE(s.store->cursorGet(list, version, stats, "Cursor", nullptr, -1, stmt.get(), nullptr, 5000, nullptr,
                                    nullptr));
    ASSERT_TRUE(stats);
    EXPECT_TRUE(stats->isAbort());
    EXPECT_EQ(999u, list->size());
    s.host.queryStats = nullptr;
}

// Only the key: the half million entries this takes are stored quickly.
class LargeCursorTest : public CursorReadTest {
protected:
    static SpaceOptions bare() {
        SpaceOptions o;
        o.withIndexes = false;
        return o;
    }
    LargeCursorTest() : CursorReadTest(bare()) {}
};

TEST_F(LargeCursorTest, TheLargeQueryWarningComesWithTheFirstBatchOnly) {
    const long n = EntryManager::MAX_QUERY_SIZE + 1;
    for (long id = 1; id <= n; ++id) s.put({id});
    Ref<QueryStmt> stmt = compile("note = 'x'");
    TestLog::ModuleLines lines("ms.orders");
    Batch first = next(stmt.get(), nullptr, 10);
    EXPECT_TRUE(first.ids.empty());
    EXPECT_EQ(1u, lines.count(Core::LogDefs::WARNING, "Large query, scanned_count=500001, filter = [note = 'x'] "));
    // A later call with a position scans as much and says nothing.
    Batch later;
    later.version = first.version;
    later.last = new UniqueTuple(s.key(1).get(), s.store->getStoredEntry(s.key(1).get())->getEntryId(), -1, false, 0);
    next(stmt.get(), &later, 10);
    EXPECT_EQ(1u, lines.count(Core::LogDefs::WARNING, "Large query"));
}

}  // namespace
