#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BulkFixtures.h"
#include "common/space/main/ClearHandler.h"
#include "common/space/main/UpdateHandler.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/StoreRetryMsg.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/operation/OpResult.h"

using namespace BulkFix;
using ReqFix::codeOf;

namespace {

using ClearTest = BulkFixture;

TEST_F(ClearTest, SlicesOfAThousandEachStartOnceTheTakesBeforeAreAnswered) {
    fill(2500);
    ASSERT_FALSE(processor->processSpaceReq(clearFor("a = 1").get()));
    EXPECT_EQ(1000u, writes().size());
    EXPECT_TRUE(answers().empty());

    // The next slice waits for the last take of this one; each slice answers
    // the count so far once its takes are answered.
    answer(0, 999);
    EXPECT_EQ(1000u, writes().size());
    EXPECT_TRUE(answers().empty());
    answer(999, 1000);
    EXPECT_EQ(2000u, writes().size());
    answer(1000, 2000);
    EXPECT_EQ(2500u, writes().size());
    EXPECT_EQ((std::vector<std::string>{"1000", "2000"}), answers());
    answer(2000, 2500);
    EXPECT_EQ((std::vector<std::string>{"1000", "2000", "2500", "2500f"}), answers());

    // Every matching entry was taken once.
    std::set<long> keys;
    for (SpaceRequest* w : writes())
        keys.insert(static_cast<TakeReq*>(w->getMessage())->getKeyTuple()->getValueByName("id").getInt64());
    EXPECT_EQ(2500u, keys.size());
}

TEST_F(ClearTest, AnEmptySpaceOrNoMatchAnswersOnceWithZero) {
    ASSERT_FALSE(processor->processSpaceReq(clearFor("a = 1").get()));
    fill(3, 2);
    ASSERT_FALSE(processor->processSpaceReq(clearFor("a = 1").get()));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ((std::vector<std::string>{"0f", "0f"}), answers());
}

TEST_F(ClearTest, EachTakeIsARoutedClearThatForgetsTheEntry) {
    fill(3);
    store.put({4, 2});
    def->setLockTtl(700);
    Core::Ref<ClearReq> clear = clearFor("a = 1");
    // The clear is a request in flight here: its takes become its children.
    Core::Ref<SpaceRequest> issued(new SpaceRequest(clear.get(), lock.get(), -1, -1));
    ASSERT_FALSE(processor->processSpaceReq(clear.get()));
    ASSERT_EQ(3u, writes().size());
    EXPECT_EQ(3u, issued->getChildCount());
    std::set<long> keys;
    for (const auto& p : host->posted) {
        EXPECT_EQ(2, p.second);
        auto* w = static_cast<SpaceRequest*>(p.first.get());
        auto* take = dynamic_cast<TakeReq*>(w->getMessage());
        ASSERT_TRUE(take);
        EXPECT_TRUE(take->isDoForget());
        EXPECT_TRUE(take->isDoClear());
        EXPECT_TRUE(take->isRouted());
        EXPECT_FALSE(take->isDoEvict() || take->isDoExpire() || take->isDoCompare());
        EXPECT_FALSE(take->getTransactionId());
        EXPECT_TRUE(take->getLockId());
        EXPECT_EQ(700, take->getLockTtl());
        EXPECT_EQ(clear->getSpaceFilter()->getQueryStmt()->getWhereNode(), take->getFilterNode());
        // Only the key travels.
        EXPECT_EQ(1u, take->getKeyTuple()->size());
        keys.insert(take->getKeyTuple()->getValueByName("id").getInt64());
        EXPECT_EQ(1200, w->getInitialProtocolLives());
        EXPECT_EQ(1200, w->getInitialSpaceLives());
        EXPECT_EQ(SpaceRequest::ETERNAL_LIFE, w->getLockLives());
        EXPECT_EQ(bulk->requestLock.get(), w->getLock());
        EXPECT_TRUE(dynamic_cast<ClearHandler*>(w->getHandler()));
        EXPECT_FALSE(w->getClosure());
    }
    EXPECT_EQ((std::set<long>{1, 2, 3}), keys);
    answer(0, 3);
    EXPECT_EQ(0u, issued->getChildCount());
}

// The owner holds a take it has begun until the completion comes back along
// the route, after the acknowledgement: the clear answers only once its
// takes have left this member's store, and counts only those applied.
TEST_F(ClearTest, TheAnswerWaitsUntilTheAcknowledgedTakesHaveLeftTheStore) {
    bulk->entries = store.store.get();
    fill(3);
    store.put({4, 2});
    ASSERT_FALSE(processor->processSpaceReq(clearFor("a = 1").get()));
    std::vector<SpaceRequest*> takes = writes();
    ASSERT_EQ(3u, takes.size());

    // Keys 1 and 2 are taken and acknowledged; key 3 changed meanwhile and
    // its take is refused.
    for (size_t i = 0; i < 2; ++i) {
        auto* take = static_cast<TakeReq*>(takes[i]->getMessage());
        take->setInstanceNum(0);
        Core::Ref<OpResult> begun(new OpResult(take));
        ASSERT_FALSE(store.store->beginTake(begun.get(), take));
        Core::Ref<SpaceAck> ack(new SpaceAck(take));
        takes[i]->acknowledge(ack.get(), nullptr);
    }
    Core::Ref<Core::Exception> changed = XQ_ERROR(SpaceErrors::ENTRY_MISMATCH, "changed");
    Core::Ref<SpaceNack> refused(new SpaceNack(takes[2]->getMessage(), changed.get()));
    takes[2]->acknowledge(refused.get(), nullptr);
    EXPECT_TRUE(answers().empty());
    EXPECT_TRUE(store.store->isExist(takes[0]->getMessage()->getKeyTuple()));

    // Each completion frees its key; the second ends the walk.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(answers().empty());
        Core::Ref<OpResult> completed(new OpResult());
        SpaceReq* take = takes[i]->getMessage();
        ASSERT_FALSE(store.store->completeTake(completed.get(), take->getRequestId(), take->getKeyTuple()));
        auto retries = store.host.postedOf<StoreRetryMsg>();
        ASSERT_EQ(i + 1, retries.size());
        ASSERT_FALSE(processor->processRetryMsg(retries.back().first));
    }
    EXPECT_EQ((std::vector<std::string>{"2", "2f"}), answers());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(i == 2, store.store->isExist(takes[i]->getMessage()->getKeyTuple())) << i;
    EXPECT_TRUE(store.store->isExist(store.key(4).get()));
}

TEST_F(ClearTest, AnAbortAnswersRequestCancelledAndEndsTheWalk) {
    fill(2500);
    Core::Ref<AbortingStats> aborting(new AbortingStats());

    // Aborted in the first slice: no take at all.
    store.host.queryStats = aborting.get();
    ASSERT_FALSE(processor->processSpaceReq(clearFor("a = 1").get()));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ((std::vector<std::string>{"request_cancelled"}), answers());

    // Aborted between slices: the takes out are answered, nothing follows.
    store.host.queryStats = nullptr;
    host->delivered.clear();
    ASSERT_FALSE(processor->processSpaceReq(clearFor("a = 1").get()));
    store.host.queryStats = aborting.get();
    answer(0, 1000);
    EXPECT_EQ(1000u, writes().size());
    EXPECT_EQ((std::vector<std::string>{"1000", "request_cancelled"}), answers());
    store.host.queryStats = nullptr;
    answer(0, 1000);
    EXPECT_EQ(1000u, writes().size());
    EXPECT_EQ(2u, answers().size());
}

TEST_F(ClearTest, AHandOverThatFailsPartWayStillEndsWithTheFinalAnswer) {
    fill(2500);
    bulk->refusePostsAfter = 400;
    Core::Ref<Core::Exception> err = processor->processSpaceReq(clearFor("a = 1").get());
    ASSERT_TRUE(err);
    EXPECT_EQ("actor_stopped", codeOf(err));
    ASSERT_EQ(400u, writes().size());
    EXPECT_TRUE(answers().empty());

    // The 400 handed over end their slice and start the next; the rest of
    // the batch is skipped, as the position moved past it.
    bulk->refusePostsAfter = -1;
    answer(0, 400);
    EXPECT_EQ(1400u, writes().size());
    answer(400, 1400);
    answer(1400, 1900);
    EXPECT_EQ((std::vector<std::string>{"400", "1400", "1900", "1900f"}), answers());
}

TEST_F(ClearTest, ALaterSliceThatHandsNothingOverEndsWithItsError) {
    fill(1500);
    ASSERT_FALSE(processor->processSpaceReq(clearFor("a = 1").get()));
    bulk->refusePostsAfter = 0;
    answer(0, 1000);
    EXPECT_EQ((std::vector<std::string>{"1000", "actor_stopped"}), answers());
    bulk->refusePostsAfter = -1;
    answer(0, 1000);
    EXPECT_EQ(1000u, writes().size());
}

TEST_F(ClearTest, AClearFromAnotherMemberCompilesItsFilterAndAnswersOverItsConnection) {
    fill(5);
    store.put({6, 2});
    // As it arrives: through the encoding, without its compiled filter.
    Core::Ref<ClearReq> clear = clearFor("a = 1", 2);
    clear->setSpaceFilter(nullptr);
    Core::Ref<Core::Object> copy = clear->clone();
    Core::Ref<ClearReq> arrived = Core::Ref<ClearReq>::share(dynamic_cast<ClearReq*>(copy.get()));
    ASSERT_TRUE(arrived);
    ASSERT_FALSE(arrived->getSpaceFilter());
    Core::Ref<ReqFix::KeptSends> connection(new ReqFix::KeptSends());
    host->connections[connection.get()] = 2;
    arrived->setConnection(connection.get());
    ASSERT_FALSE(processor->processSpaceReq(arrived.get()));
    ASSERT_TRUE(arrived->getSpaceFilter());
    EXPECT_EQ(5u, writes().size());
    answer(0, 5);
    ASSERT_EQ(2u, connection->sent.size());
    auto* last = dynamic_cast<ClearAck*>(connection->sent.back().get());
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isLast());
    EXPECT_EQ(5u, last->getClearCount());
    EXPECT_EQ(member(1), last->getMemberId());
    EXPECT_TRUE(host->delivered.empty());

    // A filter that travelled compiled is used as it came.
    Core::Ref<ClearReq> compiled = clearFor("a = 1", 2);
    copy = compiled->clone();
    Core::Ref<ClearReq> arrivedCompiled = Core::Ref<ClearReq>::share(dynamic_cast<ClearReq*>(copy.get()));
    ASSERT_TRUE(arrivedCompiled && arrivedCompiled->getSpaceFilter());
    arrivedCompiled->setConnection(connection.get());
    ASSERT_FALSE(processor->processSpaceReq(arrivedCompiled.get()));
    EXPECT_EQ(10u, writes().size());

    // Invalid text fails with the filter's own error before any take.
    Core::Ref<ClearAllReq> badAll(new ClearAllReq(ReqTest::id(20).get(), Core::Ref<SpaceFilter>(
                                                                             new SpaceFilter("nosuch = 1")).get()));
    Core::Ref<ClearReq> bad(new ClearReq(ReqTest::id(21).get(), badAll.get(), 7));
    bad->setSpaceFilter(nullptr);
    Core::Ref<Core::Exception> err = processor->processSpaceReq(bad.get());
    ASSERT_TRUE(err);
    EXPECT_EQ("unknown_field", codeOf(err));
    EXPECT_EQ(10u, writes().size());
}

TEST_F(ClearTest, AnswersWithoutTheirRequestAndOtherObjectsAreRefused) {
    Core::Ref<SliceHandler> handlers[] = {
        Core::Ref<SliceHandler>(new ClearHandler(processor.get(), clearFor("a = 1").get())),
        Core::Ref<SliceHandler>(new UpdateHandler(processor.get(), updateFor("SET a = 2", false).get())),
    };
    const char* names[] = {"ClearHandler", "UpdateHandler"};
    for (size_t i = 0; i < 2; ++i) {
        Core::Ref<AsyncResponse> empty(new AsyncResponse(nullptr));
        Core::Ref<Core::Exception> err = handlers[i]->handleObject(empty.get(), 0);
        ASSERT_TRUE(err);
        EXPECT_EQ("bad_object", codeOf(err));
        EXPECT_EQ(std::string(names[i]) + ": asyncRespnse doesn't contain SpaceRequest", err->getRootMsg().str());
        err = handlers[i]->handleObject(ReqTest::id(3).get(), 0);
        ASSERT_TRUE(err);
        EXPECT_EQ("bad_object", codeOf(err));
        EXPECT_EQ(0, handlers[i]->getDefaultPriority());
    }
}

}  // namespace
