#include <gtest/gtest.h>

#include "common/space/main/request/Fakes.h"
#include "common/watchdog/Watchdog.h"
#include "core/concurrency/Semaphore.h"

using namespace ReqTest;

namespace {

// A request with the given initial protocol and space lives.
Core::Ref<SpaceRequest> request(uint64_t n, int32_t protocolLives, int32_t spaceLives = 1) {
    return Core::Ref<SpaceRequest>(new SpaceRequest(req(n).get(), nullptr, protocolLives, spaceLives));
}

struct WatchedSpaceTest : ::testing::Test {
    // A tick boundary plus 10 ms, so one life is due 40 ms later.
    int64_t nowMs = 1000000 * 50 + 10;
    Core::Ref<FakeTarget> space{new FakeTarget()};
    Core::Ref<WatchedSpace> watched{new WatchedSpace(space.get(), [this] { return nowMs; })};
};

}  // namespace

TEST_F(WatchedSpaceTest, LivesDecideTheScanThatRaisesTheRequest) {
    Core::Ref<SpaceRequest> none = request(1, 0), one = request(2, 1), two = request(3, 2);
    Core::Ref<SpaceRequest> eternal = request(4, SpaceRequest::ETERNAL_LIFE);
    for (auto* r : {none.get(), one.get(), two.get(), eternal.get()})
        watched->addRequest(WatchedSpace::GROUP_PROTOCOL, r);
    EXPECT_EQ(eternal->getExpiryTick(), -1);
    EXPECT_EQ(watched->getMap(WatchedSpace::GROUP_PROTOCOL)->size(), 3u);

    watched->scanForExpire();
    ASSERT_EQ(space->kinds(), "P");
    EXPECT_EQ(space->raised[0].second, none);

    nowMs += 39;  // still inside the tick
    watched->scanForExpire();
    EXPECT_EQ(space->kinds(), "P");
    nowMs += 1;  // the next tick: one life spent
    watched->scanForExpire();
    ASSERT_EQ(space->kinds(), "PP");
    EXPECT_EQ(space->raised[1].second, one);
    nowMs += 50;
    watched->scanForExpire();
    EXPECT_EQ(space->kinds(), "PPP");
    nowMs += 1000000;
    watched->scanForExpire();
    EXPECT_EQ(space->kinds(), "PPP");  // never the eternal one
    EXPECT_FALSE(watched->removeRequest(eternal.get()));
}

TEST_F(WatchedSpaceTest, OneScanRaisesSpaceBeforeProtocolLockAndRoute) {
    Core::Ref<SpaceRequest> p = request(1, 0), s = request(2, 1, 0), l = request(3, 5);
    l->setLockLives(0);
    watched->addRequest(WatchedSpace::GROUP_LOCK, l.get());
    watched->addRequest(WatchedSpace::GROUP_PROTOCOL, p.get());
    watched->addRequest(WatchedSpace::GROUP_SPACE, s.get());
    // A plain request has no route lives and is not filed there.
    watched->addRequest(WatchedSpace::GROUP_ROUTE, p.get());
    space->refuse = true;  // refusals are dropped; the others still raised
    watched->scanForExpire();
    EXPECT_EQ(space->kinds(), "SPL");
    for (int g = 0; g < WatchedSpace::NUM_GROUPS; ++g)
        EXPECT_TRUE(watched->getMap(static_cast<WatchedSpace::Group>(g))->empty());
}

TEST_F(WatchedSpaceTest, EqualTicksAreRaisedTogether) {
    Core::Ref<SpaceRequest> a = request(1, 1), b = request(2, 1), c = request(3, 1);
    for (auto* r : {a.get(), b.get(), c.get()}) watched->addRequest(WatchedSpace::GROUP_PROTOCOL, r);
    nowMs += 50;
    watched->scanForExpire();
    EXPECT_EQ(space->kinds(), "PPP");
}

TEST_F(WatchedSpaceTest, LockLivesAreSpentOnBucketsNotYetDue) {
    Core::Ref<SpaceRequest> waiting = request(1, 1), plain = request(2, 1), later = request(3, 1);
    waiting->setLockLives(3);
    waiting->setWaitingOnLock(true);
    later->setLockLives(5);
    later->setWaitingOnLock(true);
    watched->addRequest(WatchedSpace::GROUP_LOCK, waiting.get());  // tick +3
    watched->addRequest(WatchedSpace::GROUP_PROTOCOL, plain.get());
    watched->addRequest(WatchedSpace::GROUP_LOCK, later.get());  // tick +5

    watched->scanForExpire();
    EXPECT_EQ(waiting->getLockLives(), 2);
    EXPECT_EQ(later->getLockLives(), 4);
    EXPECT_EQ(plain->getLockLives(), 0);

    // Past a first bucket that does not wait on a lock the scan stops.
    Core::Ref<SpaceRequest> blocker = request(4, 1);
    blocker->setLockLives(1);
    watched->removeRequest(waiting.get());
    watched->removeRequest(later.get());
    watched->addRequest(WatchedSpace::GROUP_LOCK, blocker.get());
    watched->addRequest(WatchedSpace::GROUP_LOCK, later.get());  // 4 lives now
    watched->scanForExpire();
    EXPECT_EQ(later->getLockLives(), 4);

    // Never below zero.
    Core::Ref<SpaceRequest> spent = request(5, 1);
    spent->setLockLives(1);
    spent->setWaitingOnLock(true);
    watched->addRequest(WatchedSpace::GROUP_LOCK, spent.get());
    spent->setRemainingLockLives(0);
    watched->removeRequest(blocker.get());
    watched->removeRequest(later.get());
    watched->scanForExpire();
    EXPECT_EQ(spent->getLockLives(), 0);
}

TEST_F(WatchedSpaceTest, MigrationCountsFromTheMoveAndRemovalRaisesNothing) {
    Core::Ref<SpaceRequest> a = request(1, 1, 4), b = request(2, 2, 4);
    watched->addRequest(WatchedSpace::GROUP_PROTOCOL, a.get());
    watched->addRequest(WatchedSpace::GROUP_PROTOCOL, b.get());
    nowMs += 150;  // both protocol time-outs would be due now
    watched->migrateRequests(WatchedSpace::GROUP_PROTOCOL, WatchedSpace::GROUP_SPACE);
    EXPECT_TRUE(watched->getMap(WatchedSpace::GROUP_PROTOCOL)->empty());
    watched->scanForExpire();
    EXPECT_EQ(space->kinds(), "");
    // Moved 10 ms into a tick: due at the fourth tick boundary after the move.
    nowMs += 189;
    watched->scanForExpire();
    EXPECT_EQ(space->kinds(), "");
    nowMs += 1;
    watched->scanForExpire();
    EXPECT_EQ(space->kinds(), "SS");

    watched->addRequest(WatchedSpace::GROUP_SPACE, a.get());
    watched->removeRequests(WatchedSpace::GROUP_SPACE);
    nowMs += 1000;
    watched->scanForExpire();
    EXPECT_EQ(space->kinds(), "SS");
    EXPECT_FALSE(watched->removeRequest(request(9, 1).get()));
}

TEST(WatchdogRegistry, EntriesBelongToSpaceObjectsNotNames) {
    Core::Ref<Watchdog> watchdog(new Watchdog());  // no thread: scans by hand
    int64_t now = 5000000;
    auto clock = [&now] { return now; };
    Core::Ref<FakeTarget> first(new FakeTarget("$members")), second(new FakeTarget("$members"));
    Core::Ref<WatchedSpace> w1 = watchdog->registerSpace(first.get(), clock);
    Core::Ref<WatchedSpace> w2 = watchdog->registerSpace(second.get(), clock);
    EXPECT_NE(w1, w2);
    EXPECT_EQ(watchdog->registerSpace(first.get(), clock), w1);

    Core::Ref<SpaceRequest> r1 = request(1, 0), r2 = request(1, 2);  // same id, other space
    w1->addRequest(WatchedSpace::GROUP_PROTOCOL, r1.get());
    w2->addRequest(WatchedSpace::GROUP_PROTOCOL, r2.get());
    watchdog->scanForExpiration();
    EXPECT_EQ(first->kinds(), "P");
    EXPECT_EQ(second->kinds(), "");
    now += 100;
    watchdog->scanForExpiration();
    EXPECT_EQ(first->kinds(), "P");
    EXPECT_EQ(second->kinds(), "P");

    // The first space goes; the second keeps its entry, and a space made
    // again under the name starts with an empty one.
    watchdog->unregisterSpace(first.get());
    EXPECT_EQ(watchdog->getSpaceCount(), 1u);
    Core::Ref<FakeTarget> again(new FakeTarget("$members"));
    Core::Ref<WatchedSpace> w3 = watchdog->registerSpace(again.get(), clock);
    EXPECT_NE(w3, w1);
    EXPECT_TRUE(w3->getMap(WatchedSpace::GROUP_PROTOCOL)->empty());
    watchdog->unregisterSpace(again.get());
    watchdog->unregisterSpace(second.get());
    EXPECT_EQ(watchdog->getSpaceCount(), 0u);
}

namespace {

// Gives a semaphore on every time-out, for the test of the real thread.
class SignallingTarget : public FakeTarget {
public:
    Core::Ref<Core::Exception> handleProtocolTimeout(SpaceRequest* r) override {
        {
            std::lock_guard<std::mutex> guard(mutex);
            note('P', r);
        }
        raisedSignal->give();
        return nullptr;
    }
    std::mutex mutex;
    Core::Ref<Core::Semaphore> raisedSignal{new Core::Semaphore(0)};
};

}  // namespace

TEST(WatchdogThread, ScansOnItsOwnTimerAndStopsWhenReleased) {
    Core::Ref<Watchdog> watchdog(new Watchdog());
    ASSERT_FALSE(watchdog->initialize());
    Core::Ref<SignallingTarget> space(new SignallingTarget());
    Core::Ref<WatchedSpace> watched = watchdog->registerSpace(space.get());
    Core::Ref<SpaceRequest> r = request(1, 0);
    watched->addRequest(WatchedSpace::GROUP_PROTOCOL, r.get());
    // Due at the next scan; bounded wait for it.
    EXPECT_TRUE(space->raisedSignal->tryTake(10000));
    // Later scans keep running on the re-armed timer: the scan holds the
    // space's mutex, so this request can only be filed after it, and only a
    // later scan raises it.
    Core::Ref<SpaceRequest> r2 = request(2, 0);
    watched->addRequest(WatchedSpace::GROUP_PROTOCOL, r2.get());
    EXPECT_TRUE(space->raisedSignal->tryTake(10000));
    watchdog->unregisterSpace(space.get());
    watchdog = nullptr;  // stops the thread and the timer
}
