#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "SeederFixtures.h"
#include "support/Wire.h"
#include "common/gmp/SpaceGroup.h"
#include "common/space/main/message/CursorAllReq.h"
#include "common/space/main/message/CursorReq.h"
#include "common/space/main/message/GetAllEntryCountReq.h"
#include "common/space/main/message/GetEntryCountAck.h"
#include "common/space/main/message/GetEntryCountReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/QueryReq.h"
#include "common/space/main/request/QueryRequest.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/result/CursorNodeState.h"
#include "common/space/query/main/result/CursorNodeStateMap.h"
#include "common/space/query/main/result/ResultSet.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"

using namespace SeederFix;
using ReqFix::codeOf;

namespace {

constexpr int32_t ALL = -1;

struct QueryFixture : SeederFixture<SeederProcessor> {
    // A filter compiled and checked as the space facade hands it over.
    Core::Ref<SpaceFilter> filterOf(const char* text) {
        Core::Ref<SpaceFilter> filter(new SpaceFilter(text));
        EXPECT_FALSE(filter->initialize("ms.space"));
        EXPECT_FALSE(filter->validate(host->tupleDef, host->keyDef));
        return filter;
    }
    Core::Ref<QueryAllReq> queryAll(const char* text, int64_t prefetch, int64_t limit) {
        return Core::Ref<QueryAllReq>(
            new QueryAllReq(ReqTest::id(1).get(), filterOf(text).get(), prefetch, limit, ALL, nullptr));
    }
    // One member's share as another member asks for it.
    Core::Ref<QueryReq> queryFrom(uint16_t requester, const char* text, int64_t prefetch,
                                  Core::Connection* connection) {
        Core::Ref<Core::ResourceId> rid(new Core::ResourceId(member(requester), 77));
        Core::Ref<QueryReq> q(new QueryReq(rid.get(), filterOf(text).get(), prefetch, -1, ALL, nullptr, nullptr));
        q->setInstanceNum(0);
        q->setViewNum(host->viewNum);
        q->setConnection(connection);
        return q;
    }
};

struct RequestProcessorQueryTest : QueryFixture {};

// Rows in each answer piece, and which pieces were marked last.
std::vector<uint64_t> rowsOf(const std::vector<QueryAck*>& acks) {
    std::vector<uint64_t> out;
    for (QueryAck* a : acks) out.push_back(a->getTuples()->size());
    return out;
}
std::vector<bool> lastOf(const std::vector<QueryAck*>& acks) {
    std::vector<bool> out;
    for (QueryAck* a : acks) out.push_back(a->isLast());
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries over the whole space

TEST_F(RequestProcessorQueryTest, EachSeederGetsItsShareOfPrefetchAndLimit) {
    struct Case {
        int seeders;
        int64_t prefetch, limit;
        SpaceDef::DistributionPolicy distribution;
        int32_t replicationCount;
        int64_t sentPrefetch, sentLimit;
    } cases[] = {
        {3, 10, -1, SpaceDef::DISTRIBUTED, 1, 3, -1},
        {3, 2, -1, SpaceDef::DISTRIBUTED, 1, 1, -1},
        {3, 0, -1, SpaceDef::DISTRIBUTED, 1, 0, -1},
        {3, -1, -1, SpaceDef::DISTRIBUTED, 1, -1, -1},
        {4, -1, 10, SpaceDef::DISTRIBUTED, 1, -1, 5},  // ceil(10 x 2 / 4)
        {4, -1, 10, SpaceDef::DISTRIBUTED, -1, -1, 10},
        {4, -1, 10, SpaceDef::NON_DISTRIBUTED, 1, -1, 10},
        {4, -1, 0, SpaceDef::DISTRIBUTED, 1, -1, 1},
        {4, -1, 10, SpaceDef::DISTRIBUTED, 9, -1, 10},  // every seeder sees all
    };
    for (const Case& c : cases) {
        host->sends.clear();
        host->seederPorts.clear();
        for (int i = 0; i < c.seeders; ++i) {
            host->seederPorts.push_back(static_cast<uint16_t>(2 + i));
            host->peers[static_cast<uint16_t>(2 + i)] = ReqFix::SEEDER;
        }
        def->setDistributionPolicy(c.distribution);
        def->setReplicationCount(c.replicationCount);
        auto q = queryAll("a >= 0", c.prefetch, c.limit);
        auto record = issue(q.get());
        ASSERT_FALSE(processor->process(q.get()));
        std::vector<QueryReq*> children = sentOf<QueryReq>();
        ASSERT_EQ(children.size(), static_cast<size_t>(c.seeders));
        for (QueryReq* child : children) {
            EXPECT_EQ(child->getPrefetch(), c.sentPrefetch) << c.prefetch << " over " << c.seeders;
            EXPECT_EQ(child->getLimit(), c.sentLimit) << c.limit << " over " << c.seeders << " rc "
                                                      << c.replicationCount;
            EXPECT_EQ(child->getFilter().str(), "a >= 0");
            EXPECT_EQ(child->getParentRequestId()->compare(q->getRequestId()), 0);
        }
        record->cancel(manager.get());
    }
}

TEST_F(RequestProcessorQueryTest, TheLocalSeederAnswersInTheSameTurnIntoTheRecordedAnswer) {
    withResponses();
    fill(0, 30);
    host->seederPorts = {1, 2, 3};
    auto q = queryAll("a = 4", -1, -1);
    auto record = issue(q.get());
    SpaceRsp* parentAnswerAtDelivery = nullptr;
    host->onDeliver = [&](SpaceRsp*) { parentAnswerAtDelivery = record->getResponse(); };
    ASSERT_FALSE(processor->process(q.get()));

    EXPECT_EQ(sentPorts(), (std::vector<uint16_t>{2, 3}));
    auto* collected = dynamic_cast<QueryAllAck*>(record->getResponse());
    ASSERT_TRUE(collected);
    EXPECT_EQ(parentAnswerAtDelivery, collected) << "the parent's answer is recorded before the local child runs";
    EXPECT_FALSE(collected->isMayBePartial());
    // The local rows are in, and the parent waits for the other two seeders.
    ASSERT_EQ(collected->getAcks()->size(), 1u);
    EXPECT_EQ(collected->getAcks()->get(0)->getTuples()->size(), 3u);  // 4, 14, 24
    EXPECT_EQ(record->getChildCount(), 2u);
    for (QueryReq* child : sentOf<QueryReq>())
        EXPECT_TRUE(manager->getRequest(child->getRequestId())) << "remote children wait registered";
}

TEST_F(RequestProcessorQueryTest, WithoutSeedersTheQueryIsAnsweredEmptyAtOnce) {
    auto q = queryAll("a >= 0", -1, -1);
    auto record = issue(q.get());
    ASSERT_FALSE(processor->process(q.get()));
    auto* collected = dynamic_cast<QueryAllAck*>(record->getResponse());
    ASSERT_TRUE(collected);
    EXPECT_EQ(collected->getAcks()->size(), 0u);
    EXPECT_TRUE(record->isComplete());
    EXPECT_TRUE(host->sends.empty());
    EXPECT_TRUE(deliveredOf<QueryAck>().empty());
}

TEST_F(RequestProcessorQueryTest, AFailedSendEndsTheQueryWithTheSendError) {
    withResponses();
    host->seederPorts = {1, 2, 3, 4};
    host->peers[4] = ReqFix::SEEDER;
    host->failSends = {3};
    auto q = queryAll("a >= 0", -1, -1);
    Core::Ref<SpaceRequest> record(
        new SpaceRequest(q.get(), lock.get(), SpaceRequest::ETERNAL_LIFE, SpaceRequest::ETERNAL_LIFE));
    // Issued as the space issues it: the error returned fails the request.
    ASSERT_FALSE(processor->processSpaceRequest(record.get()));

    EXPECT_EQ(sentPorts(), (std::vector<uint16_t>{2})) << "no seeder after the failure is asked";
    EXPECT_TRUE(deliveredOf<QueryAck>().empty()) << "the local child does not run";
    auto* failed = dynamic_cast<SpaceNack*>(record->getResponse());
    ASSERT_TRUE(failed) << "no empty answer that would pass for a result";
    EXPECT_EQ(failed->getException()->getRootCause().str(), "socket_closed");
    EXPECT_TRUE(record->isComplete()) << "nobody waits for ever";
    EXPECT_EQ(manager->size(), 0u) << "the children sent before went with it";
}

TEST_F(RequestProcessorQueryTest, ResultsMayBePartialWhileASeederMovesWithoutReplicas) {
    struct Case {
        int32_t minReplicas;
        uint32_t seederState;
        bool partial;
    } cases[] = {
        {0, SpaceGroup::seeder_join, true},       {0, SpaceGroup::seeder_leave, true},
        {0, SpaceGroup::seeder_join_drop, true},  {0, SpaceGroup::seeder_leave_drop, true},
        {0, SpaceGroup::seeder_drop, false},      {0, SpaceGroup::seeder_state_none, false},
        {1, SpaceGroup::seeder_join, false},
    };
    for (const Case& c : cases) {
        ModuleLog log("ms.space");
        host->minReplicaCount = c.minReplicas;
        host->seederState = c.seederState;
        auto q = queryAll("a >= 0", -1, -1);
        auto record = issue(q.get());
        ASSERT_FALSE(processor->process(q.get()));
        auto* collected = dynamic_cast<QueryAllAck*>(record->getResponse());
        ASSERT_TRUE(collected);
        EXPECT_EQ(collected->isMayBePartial(), c.partial) << c.minReplicas << " " << c.seederState;
        EXPECT_EQ(log.contains("query ack results could be partial, will execute twice"), c.partial);
    }
}

// ---------------------------------------------------------------------------
// One member's answer

namespace {

// A connection that lets a test act between two answer pieces.
class SteppedSends : public ReqFix::KeptSends {
public:
    Core::Ref<Core::Exception> sendMsg(const Core::Value& key, const Core::Value& body) override {
        KeptSends::sendMsg(key, body);
        if (afterSend) afterSend();
        return nullptr;
    }
    std::function<void()> afterSend;
};

// A member whose share of every query is 250,000 key rows, found without
// walking a store of that size.
class LargeShare : public SeederProcessor {
public:
    static constexpr long ROWS = 250000;
    Core::Ref<Core::Exception> queryStore(Core::Ref<ResultSet>& rows, Core::Ref<QueryStats>& record,
                                          QueryReq* request, SpaceFilter*) override {
        XQ_RETURN_IF_ERROR(stats->createQueryStats(record, nullptr, "", "orders", "", "", "", "table_scan", "Query", 0,
                                                   request->getRequestId(), nullptr));
        (void)stats->putQueryStats(record.get());
        rows = Core::Ref<ResultSet>(new ResultSet());
        for (long i = 0; i < ROWS; ++i)
            rows->add(Core::Ref<UniqueTuple>(new UniqueTuple(key.get(), nullptr, -1, true, 0)).get());
        return nullptr;
    }
    KeptStats* stats = nullptr;
    Core::Ref<Core::Tuple> key;
};

struct LargeAnswerTest : SeederFixture<LargeShare> {
    LargeAnswerTest() {
        processor->stats = stats.get();
        processor->key = store.key(42);
    }
    Core::Ref<QueryReq> query(uint64_t n) {
        return Core::Ref<QueryReq>(new QueryReq(ReqTest::id(n).get(), nullptr, 0, -1, ALL, nullptr, nullptr));
    }
    Core::Ref<QueryReq> queryFrom(uint16_t requester, Core::Connection* connection) {
        Core::Ref<Core::ResourceId> rid(new Core::ResourceId(member(requester), 77));
        Core::Ref<QueryReq> q(new QueryReq(rid.get(), nullptr, 0, -1, ALL, nullptr, nullptr));
        q->setInstanceNum(0);
        q->setViewNum(host->viewNum);
        q->setConnection(connection);
        return q;
    }
};

}  // namespace

TEST_F(LargeAnswerTest, ALocalCallerGetsOneAnswerARemoteOneBoundedPieces) {
    struct Case {
        const char* who;
        bool viaConnection;
        bool proxyRecord;  // a record rebuilt for a remote client: no statistics
        std::vector<uint64_t> rows;
        std::vector<bool> last;
    } cases[] = {
        {"local caller", false, false, {250000}, {true}},
        {"remote member", true, false, {100001, 100001, 49998}, {false, false, true}},
        {"remote client through this proxy", false, true, {100001, 100001, 49998}, {false, false, true}},
    };
    for (const Case& c : cases) {
        host->delivered.clear();
        Core::Ref<ReqFix::KeptSends> connection(new ReqFix::KeptSends());
        Core::Ref<QueryReq> q;
        Core::Ref<SpaceRequest> record;
        if (c.viaConnection) {
            q = queryFrom(2, connection.get());
        } else {
            q = query(5);
            record = issue<QueryRequest>(q.get());
            record->setNoStats(c.proxyRecord);
        }
        ASSERT_FALSE(processor->process(q.get())) << c.who;
        std::vector<QueryAck*> acks;
        for (const auto& sent : connection->sent) acks.push_back(dynamic_cast<QueryAck*>(sent.get()));
        for (QueryAck* a : deliveredOf<QueryAck>()) acks.push_back(a);
        EXPECT_EQ(rowsOf(acks), c.rows) << c.who;
        EXPECT_EQ(lastOf(acks), c.last) << c.who;
        ASSERT_FALSE(stats->taken.empty());
        EXPECT_EQ(stats->taken.back().second, QueryStats::COMPLETED) << c.who;
        if (record) record->cancel(manager.get());
    }
}

TEST_F(LargeAnswerTest, AnAbortBetweenPiecesEndsTheAnswerWithACancellation) {
    Core::Ref<SteppedSends> connection(new SteppedSends());
    connection->afterSend = [&] {
        if (connection->sent.size() == 1) stats->running.back()->setAbort(true);
    };
    auto q = queryFrom(2, connection.get());
    ASSERT_FALSE(processor->process(q.get()));
    ASSERT_EQ(connection->sent.size(), 2u);
    auto* first = dynamic_cast<QueryAck*>(connection->sent[0].get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getTuples()->size(), 100001u);
    EXPECT_EQ(connection->lastNack(), "request_cancelled");
    // The statistics tell the query was aborted, not that it completed.
    ASSERT_EQ(stats->taken.size(), 1u);
    EXPECT_EQ(stats->taken[0].second, QueryStats::ABORTED);
}

TEST_F(RequestProcessorQueryTest, AnEmptyResultIsOneEmptyLastAnswer) {
    fill(0, 5);
    Core::Ref<ReqFix::KeptSends> connection(new ReqFix::KeptSends());
    auto q = queryFrom(2, "a > 100", -1, connection.get());
    ASSERT_FALSE(processor->process(q.get()));
    ASSERT_EQ(connection->sent.size(), 1u);
    auto* only = dynamic_cast<QueryAck*>(connection->sent[0].get());
    ASSERT_TRUE(only);
    EXPECT_EQ(only->getTuples()->size(), 0u);
    EXPECT_TRUE(only->isLast());
    EXPECT_EQ(only->getMemberId(), member(1));
}

TEST_F(RequestProcessorQueryTest, AQueryFromAnotherMemberRunsOnTheFilterItCarried) {
    fill(0, 30);
    Core::Ref<ReqFix::KeptSends> connection(new ReqFix::KeptSends());
    auto sent = queryFrom(2, "a = 4 AND id > 10", -1, nullptr);
    Core::Ref<QueryReq> arrived(new QueryReq());
    ASSERT_EQ(TestWire::decode(*arrived, TestWire::encode(*sent)), 0);
    arrived->setConnection(connection.get());
    ASSERT_FALSE(processor->process(arrived.get()));
    ASSERT_EQ(connection->sent.size(), 1u);
    auto* rows = dynamic_cast<QueryAck*>(connection->sent[0].get());
    ASSERT_TRUE(rows);
    std::set<int64_t> ids;
    for (uint64_t i = 0; i < rows->getTuples()->size(); ++i)
        ids.insert(rows->getTuples()->get(i)->getTuple()->getValueByName("id").getInt64());
    EXPECT_EQ(ids, (std::set<int64_t>{14, 24}));
    EXPECT_TRUE(rows->isLast());
}

TEST_F(RequestProcessorQueryTest, AQueryOfAnOlderViewIsDroppedAtTheSeeder) {
    fill(0, 5);
    Core::Ref<ReqFix::KeptSends> connection(new ReqFix::KeptSends());
    // Issued under view 6 while this member has accepted view 7.
    auto stale = queryFrom(2, "", -1, connection.get());
    stale->setViewNum(6);
    EXPECT_FALSE(processor->process(stale.get()));
    EXPECT_TRUE(connection->sent.empty());
    EXPECT_TRUE(stats->running.empty()) << "the query never ran";
}

// ---------------------------------------------------------------------------
// Cursors

namespace {

struct CursorTest : QueryFixture {
    Core::Ref<CursorAllReq> cursorAll(int32_t scope, CursorNodeStateMap* positions = nullptr) {
        Core::Ref<CursorAllReq> c(
            new CursorAllReq(ReqTest::id(20).get(), positions, filterOf("a >= 0").get(), nullptr, 50));
        c->setEntryScope(scope);
        return c;
    }
};

}  // namespace

TEST_F(CursorTest, ASeededScopeCursorReadsOnlyWhatThisMemberSeeds) {
    host->seederPorts = {1, 2, 3};
    struct Case {
        int32_t peerState;
        size_t localPages;
    } cases[] = {
        {SpaceMemberDescriptor::leech_state, 0},
        {SpaceMemberDescriptor::leech_to_seeder_state, 1},
        {SpaceMemberDescriptor::seeder_state, 1},
        {SpaceMemberDescriptor::seeder_to_leech_state, 1},
    };
    for (const Case& c : cases) {
        processor->pages.clear();
        host->localPeerState = c.peerState;
        auto cursor = cursorAll(1);
        auto record = issue(cursor.get());
        ASSERT_FALSE(processor->process(cursor.get()));
        auto* page = dynamic_cast<ObjectAck*>(record->getResponse());
        ASSERT_TRUE(page) << c.peerState;
        auto* map = dynamic_cast<Core::HashMap*>(page->getObject());
        ASSERT_TRUE(map);
        EXPECT_EQ(map->size(), 0u);
        EXPECT_TRUE(host->sends.empty()) << "no other member is asked";
        ASSERT_EQ(processor->pages.size(), c.localPages) << c.peerState;
        EXPECT_EQ(record->getChildCount(), c.localPages);
        if (c.localPages) {
            EXPECT_EQ(processor->pages[0]->getMemberId(), member(1));
        }
        record->cancel(manager.get());
    }
}

TEST_F(CursorTest, EverySeederGetsItsOwnPositionOrAFreshOne) {
    host->seederPorts = {1, 2, 3, 4};
    host->peers[4] = ReqFix::SEEDER;
    def->setWriteTimeout(120);
    def->setSpaceWait(30);
    Core::Ref<CursorNodeStateMap> positions(new CursorNodeStateMap());
    Core::Ref<CursorNodeState> at2(new CursorNodeState(nullptr, member(2), 17, 7));
    Core::Ref<CursorNodeState> at4(new CursorNodeState(nullptr, member(4), 23, 7));
    positions->put(member(2).toString(), at2.get());
    positions->put(member(4).toString(), at4.get());
    auto cursor = cursorAll(0, positions.get());
    auto record = issue(cursor.get());
    record->setNoStats(true);
    ASSERT_FALSE(processor->process(cursor.get()));

    std::vector<CursorReq*> pages = sentOf<CursorReq>();
    ASSERT_EQ(pages.size(), 3u);
    ASSERT_EQ(processor->pages.size(), 1u);
    pages.insert(pages.begin(), processor->pages[0].get());
    const int32_t versions[] = {-1, 17, -1, 23};
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i]->getMemberId(), member(static_cast<uint16_t>(i + 1)));
        EXPECT_EQ(pages[i]->getVersionId(), versions[i]) << i;
        EXPECT_EQ(pages[i]->getPrefetch(), 50);
        EXPECT_EQ(pages[i]->getParentRequestId()->compare(cursor->getRequestId()), 0);
        SpaceRequest* child = manager->getRequest(pages[i]->getRequestId());
        ASSERT_TRUE(child);
        EXPECT_EQ(child->getInitialProtocolLives(), 2);  // 120 ms
        EXPECT_EQ(child->getInitialSpaceLives(), 1);     // 30 ms
        EXPECT_TRUE(child->isNoStats());
    }
    EXPECT_TRUE(dynamic_cast<ObjectAck*>(record->getResponse()));
}

// ---------------------------------------------------------------------------
// Entry counts

TEST_F(RequestProcessorQueryTest, ACountRefusesABadFilterBeforeAnyChild) {
    host->seederPorts = {1, 2, 3};
    Core::Ref<GetAllEntryCountReq> count(new GetAllEntryCountReq());
    count->setRequestId(ReqTest::id(30).get());
    count->setFilter("nope = 1");
    auto record = issue(count.get());
    EXPECT_TRUE(processor->process(count.get()));
    EXPECT_TRUE(host->sends.empty());
    EXPECT_FALSE(record->getResponse());
    EXPECT_EQ(record->getChildCount(), 0u);
}

TEST_F(RequestProcessorQueryTest, ACountIsGatheredPerSeederWithTheLocalCountInPlace) {
    withResponses();
    fill(0, 20);
    store.put({100, 4}, 1);  // a replica: counted only when every copy is asked
    host->seederPorts = {1, 2, 3};
    def->setWriteTimeout(-1);
    def->setSpaceWait(0);
    struct Case {
        const char* filter;
        int32_t copies;
        uint64_t local;
    } cases[] = {{"", ALL, 21}, {"a = 4", 0, 2}, {"a = 4", ALL, 3}};
    for (const Case& c : cases) {
        host->sends.clear();
        Core::Ref<GetAllEntryCountReq> count(new GetAllEntryCountReq());
        count->setRequestId(ReqTest::id(31).get());
        count->setFilter(c.filter);
        count->setEntryInstanceNum(c.copies);
        auto record = issue(count.get());
        ASSERT_FALSE(processor->process(count.get())) << c.filter;

        std::vector<GetEntryCountReq*> children = sentOf<GetEntryCountReq>();
        ASSERT_EQ(children.size(), 2u);
        for (GetEntryCountReq* child : children) {
            EXPECT_EQ(child->getFilter().str(), c.filter);
            EXPECT_EQ(child->getEntryInstanceNum(), static_cast<uint32_t>(c.copies));
            SpaceRequest* waiting = manager->getRequest(child->getRequestId());
            ASSERT_TRUE(waiting);
            EXPECT_EQ(waiting->getInitialProtocolLives(), SpaceRequest::ETERNAL_LIFE);
            EXPECT_EQ(waiting->getInitialSpaceLives(), 0);
            EXPECT_TRUE(waiting->isStopwatch());
        }
        // The local count has gone into the recorded map under this member.
        auto* gathered = dynamic_cast<ObjectAck*>(record->getResponse());
        ASSERT_TRUE(gathered);
        auto* counts = dynamic_cast<Core::Map*>(gathered->getObject());
        ASSERT_TRUE(counts);
        ASSERT_EQ(counts->size(), 1u) << c.filter;
        EXPECT_EQ(counts->getValueByPos(0)->getUint64(), c.local) << c.filter << " copies " << c.copies;
        record->cancel(manager.get());
    }
}
