#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StoreRequestFixtures.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/CursorReq.h"
#include "common/space/main/message/GetEntriesReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/SyncGetReq.h"
#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/result/CursorNodeState.h"
#include "common/space/system/QueryStatsSpace.h"
#include "core/collection/Vector.h"
#include "support/ModuleLines.h"

using namespace KeyFix;

namespace {

// Keeps the statuses records are handed back with; can mark every new
// record aborted, as an administrator would.
class StatsRecorder : public QueryStatsSpace {
public:
    Core::Ref<Core::Exception> putQueryStats(QueryStats* stats) override {
        if (abortAll) stats->setAbort(true);
        return nullptr;
    }
    Core::Ref<Core::Exception> takeQueryStats(QueryStats* stats, QueryStats::Status status) override {
        taken.emplace_back(stats->getStatus(), status);
        return nullptr;
    }
    bool abortAll = false;
    // The record's own status when taken, and the status it was taken with.
    std::vector<std::pair<QueryStats::Status, QueryStats::Status>> taken;
};

struct ReadsTest : KeyFixture {
    ReadsTest() {
        store->host.queryStats = stats.get();
        for (long id = 1; id <= 5; ++id) store->put({id, id * 10});
        host->connections[wire.get()] = 2;
    }
    // The sync-get the decoder makes, for key id from a requester port.
    Core::Ref<SyncGetReq> syncGet(uint16_t from, uint64_t n, long id) {
        Core::Ref<SyncGetReq> r(new SyncGetReq());
        r->setRequestId(idFrom(from, n).get());
        r->setKeyTuple(key(id).get());
        r->setDigest(key(id)->getDigest());
        return r;
    }
    // A page of size rows on seeder port.
    Core::Ref<CursorReq> page(uint16_t seeder, const char* filter, int64_t size, uint64_t n = 1) {
        Core::Ref<CursorNodeState> state(new CursorNodeState(nullptr, member(seeder), -1, -1));
        Core::Ref<SpaceFilter> compiled(new SpaceFilter(filter));
        return Core::Ref<CursorReq>(new CursorReq(idFrom(1, n).get(), nullptr, state.get(), compiled.get(), nullptr, size));
    }
    template <class T>
    std::vector<T*> deliveredOf() const {
        std::vector<T*> out;
        for (const auto& r : host->delivered)
            if (T* t = dynamic_cast<T*>(r.get())) out.push_back(t);
        return out;
    }

    Core::Ref<StatsRecorder> stats{new StatsRecorder()};
    Core::Ref<KeptSends> wire{new KeptSends()};
};

// ---------------------------------------------------------------------------
// Sync-get

TEST_F(ReadsTest, SyncGetFromAConnectionIsRefusedUnread) {
    Core::Ref<SyncGetReq> r = placed(syncGet(2, 1, 1));
    r->setConnection(wire.get());
    Core::Ref<Core::Exception> err = run(r.get());
    EXPECT_EQ(codeOf(err), "unexpected_message");
    EXPECT_TRUE(wire->sent.empty());
    EXPECT_EQ(store->host.stats.getCount, 0);
}

TEST_F(ReadsTest, SyncGetMadeHereIsServedByTheOwner) {
    host->seeders = {{true, member(1), SEEDER}};
    ASSERT_FALSE(run(syncGet(1, 1, 3).get()));
    auto acks = deliveredOf<GetAck>();
    ASSERT_EQ(acks.size(), 1u);
    ASSERT_TRUE(acks[0]->getEntry());
    EXPECT_EQ(acks[0]->getEntry()->getValueTuple()->getValueByName("a").getInt64(), 30);
    EXPECT_FALSE(acks[0]->isMiss());
    EXPECT_EQ(codeOf(run(syncGet(1, 2, 9).get())), "entry_not_found");
    // A key in transition: nothing is answered; the request waits it out.
    Core::Ref<TakeReq> busy = placed(take(3, 3, 2));
    ASSERT_FALSE(store->store->beginTake(Core::Ref<OpResult>(new OpResult(busy.get())).get(), busy.get()));
    EXPECT_FALSE(run(syncGet(1, 4, 2).get()));
    EXPECT_EQ(deliveredOf<GetAck>().size(), 1u);
    // Another owner is asked in its turn.
    host->seeders = {{true, member(2), SEEDER}};
    ASSERT_FALSE(run(syncGet(1, 5, 3).get()));
    ASSERT_EQ(sentTo<SyncGetReq>(2).size(), 1u);
    EXPECT_EQ(host->sends.back().instanceSeen, 0);
}

// ---------------------------------------------------------------------------
// Local entries of a filter

TEST_F(ReadsTest, GetEntriesAcknowledgesItsLocalRequest) {
    Core::Ref<Core::Vector> list(new Core::Vector());
    Core::Ref<GetEntriesReq> r(new GetEntriesReq(idFrom(1, 1).get(), list.get(), "a = 30", 0xFFFFFFFFu));
    Core::Ref<SpaceRequest> issued(new SpaceRequest(r.get(), mutex.get(), 10, 20));
    r->setSpaceRequest(issued.get());
    ASSERT_FALSE(processor->processSpaceRequest(issued.get()));
    ASSERT_TRUE(issued->isComplete());
    auto* ack = dynamic_cast<ObjectAck*>(issued->getResponse());
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->getObject(), list.get());
    EXPECT_EQ(list->size(), 1u);
    ASSERT_EQ(stats->taken.size(), 1u);
    EXPECT_EQ(stats->taken[0].second, QueryStats::COMPLETED);

    // Never sent between members: one that arrives is refused.
    Core::Ref<Core::Vector> other(new Core::Vector());
    Core::Ref<GetEntriesReq> arrived(new GetEntriesReq(idFrom(2, 2).get(), other.get(), "a > 20", 0xFFFFFFFFu));
    arrived->setInstanceNum(0);
    arrived->setConnection(wire.get());
    EXPECT_EQ(codeOf(run(arrived.get())), "unexpected_message");
    EXPECT_EQ(other->size(), 0u);
}

// ---------------------------------------------------------------------------
// Cursor pages

TEST_F(ReadsTest, CursorPageForThisMemberIsReadHere) {
    host->viewNum = 9;
    ASSERT_FALSE(run(page(1, "a > 10", 2).get()));
    auto acks = deliveredOf<CursorAck>();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0]->getTuples()->size(), 2u);
    EXPECT_EQ(acks[0]->getSeederViewNum(), 9u);
    EXPECT_EQ(acks[0]->getMemberId(), member(1));
    EXPECT_NE(acks[0]->getVersionId(), -1);
    // The record is marked as answering before it is handed back.
    ASSERT_EQ(stats->taken.size(), 1u);
    EXPECT_EQ(stats->taken[0].first, QueryStats::SENDING_RESPONSE);
    EXPECT_EQ(stats->taken[0].second, QueryStats::COMPLETED);
    // A filter that does not fit the space fails the page.
    EXPECT_NE(codeOf(run(page(1, "nope > 1", 2, 2).get())), "");
    EXPECT_EQ(deliveredOf<CursorAck>().size(), 1u);
}

TEST_F(ReadsTest, CursorPageForAnotherMemberIsForwarded) {
    struct Case {
        uint16_t seeder;
        const char* code;
        bool sent;
    } cases[] = {{2, "", true}, {9, "peer_not_found", false}, {4, "", false}};
    host->kinds[4] = ResponseHost::REMOTE_CLIENT_NODE;
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seeder);
        host->sends.clear();
        Core::Ref<CursorReq> r = page(c.seeder, "a > 10", 2, n++);
        EXPECT_EQ(codeOf(run(r.get())), c.code);
        ASSERT_EQ(sentTo<CursorReq>(c.seeder).size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(host->sends[0].instanceSeen, 0);
            EXPECT_EQ(r->getViewNum(), 7u);
            EXPECT_TRUE(r->isViewNumSet());
        }
    }
    EXPECT_TRUE(deliveredOf<CursorAck>().empty());
    EXPECT_TRUE(stats->taken.empty());
}

TEST_F(ReadsTest, AbortedPageIsAnsweredRequestCancelled) {
    stats->abortAll = true;
    ASSERT_FALSE(run(page(1, "a > 10", 2).get()));
    EXPECT_TRUE(deliveredOf<CursorAck>().empty());
    auto nacks = deliveredOf<SpaceNack>();
    ASSERT_EQ(nacks.size(), 1u);
    EXPECT_EQ(nacks[0]->getException()->getLastCause().str(), "request_cancelled");
    EXPECT_TRUE(stats->taken.empty());
}

TEST_F(ReadsTest, SlowPageIsReportedWithItsTime) {
    TestLog::ModuleLines lines("ms.space");
    processor->step = 6000;
    ASSERT_FALSE(run(page(1, "a > 10", 2).get()));
    EXPECT_TRUE(lines.has(Core::LogDefs::INFO,
                          "long executed query from local client, query_time=6000 ms, filter=[a > 10] , query_count=0"));
}

// ---------------------------------------------------------------------------
// Large and slow queries

TEST_F(ReadsTest, LargeResultsWarnEveryTime) {
    TestLog::ModuleLines lines("ms.space");
    const unsigned long start = static_cast<unsigned long>(processor->now);
    processor->logLargeQuery(nullptr, "a > 0", 500000, start);
    EXPECT_EQ(lines.count(Core::LogDefs::WARNING, "large query"), 0u);
    processor->logLargeQuery(nullptr, "a > 0", 500001, start);
    processor->logLargeQuery(nullptr, "a > 0", 500001, start);
    EXPECT_EQ(lines.count(Core::LogDefs::WARNING,
                          "large query from local client, match_count=500001, filter=[a > 0] "),
              2u);
    EXPECT_EQ(lines.count(Core::LogDefs::INFO, "long executed query"), 0u);
}

TEST_F(ReadsTest, SlowQueriesAreReportedAtMostOncePerFiveMinutesWithTheirCount) {
    int64_t& now = processor->now;
    const int64_t t0 = now;
    auto slow = [&](int64_t at, int64_t took) {
        now = at;
        processor->logLargeQuery(nullptr, "q", 1, static_cast<unsigned long>(at - took));
    };
    auto report = [](int64_t took, int count) {
        return "long executed query from local client, query_time=" + std::to_string(took) +
               " ms, filter=[q] , query_count=" + std::to_string(count);
    };
    {
        TestLog::ModuleLines lines("ms.space");
        slow(t0, 4999);
        EXPECT_EQ(lines.count(Core::LogDefs::INFO, "long executed"), 0u);
        slow(t0, 5000);
        EXPECT_TRUE(lines.has(Core::LogDefs::INFO, report(5000, 0)));
        slow(t0 + 10000, 7000);
        slow(t0 + 299999, 5000);
        EXPECT_EQ(lines.count(Core::LogDefs::INFO, "long executed"), 1u);
        slow(t0 + 300000, 8000);
        EXPECT_TRUE(lines.has(Core::LogDefs::INFO, report(8000, 2)));
        slow(t0 + 301000, 5000);
    }
    // INFO off: nothing is written, yet the time and the count start over.
    slow(t0 + 600000, 5000);
    TestLog::ModuleLines lines("ms.space");
    slow(t0 + 600001, 5000);
    EXPECT_EQ(lines.count(Core::LogDefs::INFO, "long executed"), 0u);
    slow(t0 + 900000, 6000);
    EXPECT_TRUE(lines.has(Core::LogDefs::INFO, report(6000, 1)));
}

}  // namespace
