#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "Fakes.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/BatchRequest.h"
#include "common/space/main/request/QueryRequest.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"

using namespace ReqTest;

namespace {

int32_t wakes(SpaceRequest* r) {
    return dynamic_cast<Core::Semaphore*>(r->getHandler())->getCount();
}

Core::Ref<SpaceNack> nackFor(SpaceRequest* r, const char* code = "entry_locked") {
    Core::Ref<Core::Exception> err = XQ_ERROR(Core::StringValue(code), "refused");
    return Core::Ref<SpaceNack>(new SpaceNack(r->getMessage(), err.get()));
}

struct Fixture : ::testing::Test {
    Fixture() {
        manager = new RequestManager();
        manager->initialize(owner.get());
    }
    Core::Ref<SpaceRequest> request(uint64_t n, int32_t protocolLives = 10) {
        Core::Ref<SpaceRequest> r(new SpaceRequest(req(n).get(), lock.get(), protocolLives, 20));
        manager->addRequest(nullptr, r.get());
        return r;
    }
    Core::Ref<FakeOwner> owner{new FakeOwner()};
    Core::Ref<RequestManager> manager;
    Core::Ref<Core::Mutex> lock{new Core::Mutex()};
};

}  // namespace

TEST(SpaceRequestLives, TimeoutsConvertToLivesOfFiftyMs) {
    struct Case {
        int64_t ms;
        int32_t lives;
    } cases[] = {{-1, SpaceRequest::ETERNAL_LIFE}, {0, 0}, {1, 1},     {49, 1},
                 {50, 1},                          {99, 1}, {100, 2}, {60000, 1200}};
    for (const Case& c : cases) EXPECT_EQ(SpaceRequest::toLives(c.ms), c.lives) << c.ms << " ms";
}

TEST_F(Fixture, AckWithTwoChildrenCompletesOnTheLastChildAndWakesOnce) {
    Core::Ref<SpaceRequest> parent = request(1);
    Core::Ref<SpaceRequest> a = request(2), b = request(3);
    parent->addChild(a.get());
    parent->addChild(b.get());

    Core::Ref<SpaceAck> ack(new SpaceAck(parent->getMessage()));
    parent->acknowledge(ack.get(), manager.get());
    EXPECT_EQ(parent->getResponse(), ack.get());
    EXPECT_FALSE(parent->isComplete());
    EXPECT_EQ(wakes(parent.get()), 0);

    Core::Ref<SpaceAck> ackA(new SpaceAck(a->getMessage()));
    a->acknowledge(ackA.get(), manager.get());
    EXPECT_EQ(wakes(parent.get()), 0);
    EXPECT_EQ(parent->getChildCount(), 1u);
    EXPECT_EQ(a->getParent(), nullptr);

    Core::Ref<SpaceAck> ackB(new SpaceAck(b->getMessage()));
    b->acknowledge(ackB.get(), manager.get());
    EXPECT_EQ(wakes(parent.get()), 1);
    EXPECT_TRUE(parent->isComplete());
    EXPECT_EQ(manager->size(), 0u);
    EXPECT_EQ(parent->getMessage()->getSpaceRequest(), nullptr);

    // Later answers of a completed request change nothing.
    parent->acknowledge(Core::Ref<SpaceAck>(new SpaceAck()).get(), manager.get());
    parent->acknowledge(nackFor(parent.get()).get(), manager.get());
    EXPECT_EQ(parent->getResponse(), ack.get());
    EXPECT_EQ(wakes(parent.get()), 1);
}

TEST_F(Fixture, LaterNackReplacesAckCancelsChildrenAndFailsOnce) {
    Core::Ref<SpaceRequest> parent = request(1);
    Core::Ref<SpaceRequest> a = request(2), b = request(3);
    parent->addChild(a.get());
    parent->addChild(b.get());
    parent->acknowledge(Core::Ref<SpaceAck>(new SpaceAck(parent->getMessage())).get(), manager.get());

    Core::Ref<SpaceNack> nack = nackFor(parent.get());
    parent->acknowledge(nack.get(), manager.get());
    EXPECT_EQ(parent->getResponse(), nack.get());
    EXPECT_FALSE(parent->hasChildRequest());
    EXPECT_EQ(wakes(parent.get()), 1);
    // The children were completed without answers and woke their callers.
    EXPECT_EQ(wakes(a.get()), 1);
    EXPECT_EQ(a->getResponse(), nullptr);
    EXPECT_EQ(wakes(b.get()), 1);
    EXPECT_EQ(manager->size(), 0u);
}

TEST_F(Fixture, NackWithoutChildrenCompletesAtOnce) {
    Core::Ref<SpaceRequest> r = request(1);
    r->acknowledge(nackFor(r.get()).get(), manager.get());
    EXPECT_EQ(wakes(r.get()), 1);
    EXPECT_EQ(manager->getRequest(id(1).get()), nullptr);
}

TEST_F(Fixture, ResetRestoresProtocolAndSpaceLivesButKeepsLockLives) {
    Core::Ref<SpaceRequest> r = request(1);
    r->setLockLives(8);
    r->setRemainingLockLives(3);
    r->setRemainingProtocolLives(1);
    r->setRemainingSpaceLives(0);
    r->setWaitingOnLock(true);
    r->setRetryOnChildComplete(true);
    Core::Ref<SpaceRequest> child = request(2);
    r->addChild(child.get());
    r->acknowledge(Core::Ref<SpaceAck>(new SpaceAck()).get(), manager.get());

    r->reset(manager.get());
    EXPECT_EQ(r->getProtocolLives(), 10);
    EXPECT_EQ(r->getSpaceLives(), 20);
    EXPECT_EQ(r->getLockLives(), 3);
    EXPECT_FALSE(r->isWaitingOnLock());
    EXPECT_FALSE(r->isRetryOnChildComplete());
    EXPECT_EQ(r->getResponse(), nullptr);
    EXPECT_FALSE(r->hasChildRequest());
    EXPECT_EQ(manager->size(), 0u);
    // Withdrawn, not answered: nobody was woken.
    EXPECT_EQ(wakes(r.get()), 0);
    EXPECT_EQ(wakes(child.get()), 0);
}

TEST_F(Fixture, BlockTimesOutWithSignalTimeoutAndAsyncNeverBlocks) {
    Core::Ref<SpaceRequest> r = request(1);
    Core::Ref<Core::Exception> err = r->block(0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), Core::CoreErrors::SIGNAL_TIMEOUT);
    EXPECT_EQ(manager->size(), 1u);

    Core::Ref<FakeHandler> handler(new FakeHandler());
    Core::Ref<Core::Object> closure(new Core::Object());
    Core::Ref<SpaceRequest> async(
        new SpaceRequest(handler.get(), closure.get(), req(2).get(), lock.get(), 1, 1));
    EXPECT_FALSE(async->block());
    Core::Ref<SpaceAck> ack(new SpaceAck());
    async->acknowledge(ack.get(), manager.get());
    ASSERT_EQ(handler->received.size(), 1u);
    EXPECT_EQ(handler->received[0].second, 2);
    auto* rsp = dynamic_cast<AsyncResponse*>(handler->received[0].first.get());
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(rsp->getSpaceRequest(), async.get());
    EXPECT_EQ(rsp->getSpaceRequest()->getClosure(), closure.get());
    handler->received.clear();  // the response holds the request, which holds the handler
}

TEST_F(Fixture, PreAdmissionAnswerWakesWithoutBookkeeping) {
    Core::Ref<SpaceRequest> r = request(1);
    r->acknowledge(static_cast<SpaceRsp*>(nackFor(r.get()).get()));
    EXPECT_EQ(wakes(r.get()), 1);
    EXPECT_EQ(r->getMessage()->getSpaceRequest(), nullptr);
    EXPECT_EQ(manager->size(), 1u);
}

TEST_F(Fixture, StopwatchRecordsStatsUnlessSuppressed) {
    Core::Ref<SpaceRequest> r = request(1);
    r->startStopwatch();
    r->acknowledge(Core::Ref<GetAck>(new GetAck()).get(), manager.get());
    Core::Ref<SpaceRequest> quiet = request(2);
    quiet->startStopwatch();
    quiet->setNoStats(true);
    quiet->acknowledge(Core::Ref<GetAck>(new GetAck()).get(), manager.get());
    EXPECT_EQ(owner->clientStats->getGet().count, 1);
    EXPECT_FALSE(r->isStopwatch());
}

TEST_F(Fixture, TimedCompletionRecordsByResponseClass) {
    Core::Ref<GetAck> miss(new GetAck());
    miss->setMiss(true);
    Core::Ref<SpaceAck> answers[] = {miss, Core::Ref<SpaceAck>(new PutAck()),
                                     Core::Ref<SpaceAck>(new TakeAck()),
                                     Core::Ref<SpaceAck>(new SpaceAck())};
    uint64_t n = 1;
    for (const auto& answer : answers) {
        Core::Ref<SpaceRequest> r = request(n++);
        r->startStopwatch();
        r->acknowledge(answer.get(), manager.get());
    }
    ClientStats* stats = owner->clientStats.get();
    EXPECT_EQ(stats->getGet().count, 1);
    EXPECT_EQ(stats->getMiss().count, 1);
    EXPECT_EQ(stats->getPut().count, 1);
    EXPECT_EQ(stats->getTake().count, 1);
}

TEST(SpaceRequestDump, BareRequestIsFlagLinesOnly) {
    Core::Ref<SpaceRequest> r(new SpaceRequest(nullptr, nullptr, 1, 1));
    std::ostringstream out;
    r->streamOut(out, Core::Format(0), 1);
    EXPECT_EQ(out.str(),
              "\t<SpaceRequest>\n"
              "\t\t<is_retry> false </is_retry>\n"
              "\t\t<remove_on_revisit> true </remove_on_revisit>\n"
              "\t\t<is_local_client> false </is_local_client>\n"
              "\t\t<is_tried> false </is_tried>\n"
              "\t\t<retry_on_child_complete> false </retry_on_child_complete>\n"
              "\t\t<is_self_managed> false </is_self_managed>\n"
              "\t\t<is_waiting_on_lock> false </is_waiting_on_lock>\n"
              "\t</SpaceRequest>\n");
}

TEST_F(Fixture, BatchFillsSlotsByIndexAndWakesOnce) {
    Core::Ref<BatchRequest> batch(new BatchRequest(lock.get(), 3));
    batch->startStopwatch();
    Core::Ref<SpaceRequest> items[3];
    // Ids in reverse of the item order, so the set's order is not the slots'.
    for (int i = 0; i < 3; ++i) {
        items[i] = request(static_cast<uint64_t>(10 - i));
        batch->addItem(i, items[i].get());
    }
    Core::Ref<GetAck> ack2(new GetAck()), ack0(new GetAck());
    Core::Ref<SpaceNack> nack1 = nackFor(items[1].get());
    items[2]->acknowledge(ack2.get(), manager.get());
    items[1]->acknowledge(nack1.get(), manager.get());
    EXPECT_EQ(wakes(batch.get()), 0);
    items[0]->acknowledge(ack0.get(), manager.get());

    EXPECT_EQ(wakes(batch.get()), 1);
    const auto& results = batch->getResults();
    EXPECT_EQ(results[0].get(), ack0.get());
    EXPECT_EQ(results[1].get(), nack1.get());
    EXPECT_EQ(results[2].get(), ack2.get());
    EXPECT_NE(dynamic_cast<SpaceAck*>(batch->getResponse()), nullptr);
    EXPECT_EQ(manager->size(), 0u);
    // Three gets with the batch's time, recorded once; the children are
    // not timed.
    EXPECT_EQ(owner->clientStats->getGet().count, 3);
}

TEST_F(Fixture, BatchChildResetForResendStaysInTheBatch) {
    Core::Ref<BatchRequest> batch(new BatchRequest(lock.get(), 1));
    Core::Ref<SpaceRequest> child = request(1);
    child->setRetry(true);
    batch->addItem(0, child.get());
    manager->retryRequest(child.get());
    EXPECT_EQ(child->getParent(), batch.get());
    EXPECT_TRUE(batch->hasChildRequest());
    manager->addRequest(nullptr, child.get());
    child->acknowledge(Core::Ref<PutAck>(new PutAck()).get(), manager.get());
    EXPECT_EQ(wakes(batch.get()), 1);
    EXPECT_NE(dynamic_cast<PutAck*>(batch->getResults()[0].get()), nullptr);
}

TEST_F(Fixture, QueryCompletesOnlyOnTheFinalPart) {
    Core::Ref<QueryRequest> q(new QueryRequest(req(1).get(), lock.get(), 5, 5));
    manager->addRequest(nullptr, q.get());
    Core::Ref<QueryAck> part(new QueryAck()), last(new QueryAck());
    last->setLast(true);

    q->acknowledge(part.get(), manager.get());
    EXPECT_EQ(wakes(q.get()), 0);
    EXPECT_EQ(q->getResponse(), nullptr);

    Core::Ref<QueryAllAck> all(new QueryAllAck());
    q->acknowledge(all.get(), manager.get());
    EXPECT_EQ(q->getResponse(), all.get());
    EXPECT_FALSE(q->isComplete());

    // A response is already recorded: the final part completes it anyway.
    q->acknowledge(last.get(), manager.get());
    EXPECT_EQ(wakes(q.get()), 1);
    EXPECT_EQ(q->getResponse(), all.get());
    q->acknowledge(part.get(), manager.get());
    EXPECT_EQ(wakes(q.get()), 1);
}

TEST_F(Fixture, CallerBlockedOnAnotherThreadReadsTheResponseAfterWaking) {
    Core::Ref<SpaceRequest> r = request(1);
    Core::Ref<Core::Exception> waited;
    SpaceRsp* seen = nullptr;
    std::thread caller([&] {
        waited = r->block();
        seen = r->getResponse();
    });
    Core::Ref<PutAck> ack(new PutAck());
    r->acknowledge(ack.get(), manager.get());
    caller.join();
    EXPECT_FALSE(waited);
    EXPECT_EQ(seen, ack.get());
}

// An answered request kept for later is freed when the thread next waits, on
// any request, and not before; each thread keeps only its own.
TEST_F(Fixture, AnAnsweredRequestKeptForLaterIsFreedAtTheThreadsNextWait) {
    Core::Ref<SpaceRequest> first(new SpaceRequest(req(1).get(), lock.get(), 10, 20));
    SpaceRequest::releaseLater(first.get());
    EXPECT_EQ(first->getRefCount(), 2);

    // Another thread's wait leaves this thread's request alone.
    std::thread other([&] {
        Core::Ref<SpaceRequest> theirs(new SpaceRequest(req(2).get(), lock.get(), 10, 20));
        dynamic_cast<Core::Semaphore*>(theirs->getHandler())->give();
        EXPECT_FALSE(theirs->block(0));
    });
    other.join();
    EXPECT_EQ(first->getRefCount(), 2);

    Core::Ref<SpaceRequest> second(new SpaceRequest(req(3).get(), lock.get(), 10, 20));
    dynamic_cast<Core::Semaphore*>(second->getHandler())->give();
    EXPECT_FALSE(second->block(0));
    EXPECT_EQ(first->getRefCount(), 1);
    SpaceRequest::releaseLater(second.get());
    SpaceRequest::releaseLater(nullptr);
    EXPECT_EQ(second->getRefCount(), 1);
}
