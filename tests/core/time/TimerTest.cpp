#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"
#include "core/model/Actor.h"
#include "core/time/Timer.h"
#include "core/time/TimerManager.h"

namespace {

using Core::CoreErrors;
using Core::Exception;
using Core::Object;
using Core::ObjectHandler;
using Core::Ref;
using Core::Semaphore;
using Core::Timer;
using Core::WAIT_FOREVER;

class Tick : public Object {
public:
    explicit Tick(int id, Semaphore* gone = nullptr)
        : m_id(id), m_gone(Ref<Semaphore>::share(gone)) {}
    ~Tick() override {
        if (m_gone) m_gone->give();
    }
    int m_id;
    Ref<Semaphore> m_gone;
};

int64_t nowNs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A handler that only records (the timer thread calls it with the manager's
// lock held), refuses the first m_refuse objects, and counts withdrawals.
class Recorder : public ObjectHandler {
public:
    Ref<Exception> handleObject(Object* object, int32_t priority) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_refuse > 0) {
            --m_refuse;
            ++m_refused;
            return XQ_ERROR(CoreErrors::ACTOR_STOPPED, Core::StringValue());
        }
        m_ids.push_back(static_cast<Tick*>(object)->m_id);
        m_priorities.push_back(priority);
        m_atNs.push_back(nowNs());
        m_posted->give();
        return nullptr;
    }
    void cancelObject(Object*) override { ++m_cancels; }
    int32_t getDefaultPriority() const override { return 0; }

    std::vector<int> ids() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_ids;
    }
    bool awaitPosts(int n) {
        for (int i = 0; i < n; ++i)
            if (m_posted->take(5000)) return false;
        return true;
    }

    std::mutex m_mutex;
    std::vector<int> m_ids;
    std::vector<int32_t> m_priorities;
    std::vector<int64_t> m_atNs;
    int m_refuse = 0;
    int m_refused = 0;
    std::atomic<int> m_cancels{0};
    Ref<Semaphore> m_posted{new Semaphore()};
};

int64_t expiryNs(const Timer& timer) {
    const struct timespec at = timer.getExpiry();
    return at.tv_sec * 1000000000LL + at.tv_nsec;
}

TEST(TimerTest, ArmedTimerRefusesASecondStart) {
    Ref<Recorder> handler(new Recorder());
    Ref<Tick> tick(new Tick(1));
    Ref<Timer> timer(new Timer(handler.get(), tick.get(), 0));
    ASSERT_FALSE(timer->start(60000, false));
    EXPECT_TRUE(timer->isActive());
    const int64_t armedAt = expiryNs(*timer);
    Ref<Exception> err = timer->start(0, false);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::TIMER_ALREADY_ACTIVE);
    EXPECT_EQ(err->getTrace()[0]->getFunction(), "start");
    EXPECT_EQ(expiryNs(*timer), armedAt);
    timer->cancel();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(Core::TimerManager::instance()->getTimerCount(), 0u);
}

TEST(TimerTest, OneShotFiresOnceAfterItsIntervalThenCanStartAgain) {
    Ref<Recorder> handler(new Recorder());
    Ref<Tick> tick(new Tick(1));
    Ref<Timer> timer(new Timer(handler.get(), tick.get(), 2));
    const int64_t start = nowNs();
    ASSERT_FALSE(timer->start(30, false));

    // The expiry is an instant of the monotonic clock.
    const int64_t atNs = expiryNs(*timer);
    EXPECT_GE(atNs - start, 30000000LL);
    EXPECT_LT(atNs - start, 30000000LL + 1000000000LL);

    ASSERT_TRUE(handler->awaitPosts(1));
    EXPECT_GE(handler->m_atNs[0], atNs);
    EXPECT_EQ(handler->m_priorities[0], 2);
    // Inactive once fired, so it can be started again.
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(timer->start(0, false));
    ASSERT_TRUE(handler->awaitPosts(1));
    EXPECT_EQ(handler->ids(), (std::vector<int>{1, 1}));
}

TEST(TimerTest, DueAtOnceOrInThePast) {
    for (int32_t ms : {0, -50}) {
        SCOPED_TRACE(ms);
        Ref<Recorder> handler(new Recorder());
        Ref<Tick> tick(new Tick(7));
        Ref<Timer> timer(new Timer(handler.get(), tick.get(), 0));
        ASSERT_FALSE(timer->start(ms, false));
        ASSERT_TRUE(handler->awaitPosts(1));
    }
}

// Timers armed for one instant fire in the order of their start calls.
TEST(TimerTest, EqualExpiriesFireInStartOrder) {
    Ref<Recorder> handler(new Recorder());
    std::vector<Ref<Timer>> timers;
    for (int i = 0; i < 6; ++i) {
        Ref<Tick> tick(new Tick(i));
        timers.push_back(Ref<Timer>(new Timer(handler.get(), tick.get(), 0)));
    }
    struct timespec base;
    clock_gettime(CLOCK_MONOTONIC, &base);
    // Started in a shuffled order; that order is the firing order.
    const int order[] = {3, 0, 5, 1, 4, 2};
    for (int i : order) ASSERT_FALSE(timers[i]->start(20, false, base));
    for (int i = 1; i < 6; ++i) {
        const Timer& earlier = *timers[order[i - 1]];
        const Timer& later = *timers[order[i]];
        EXPECT_LT(earlier.compare(&later), 0);
        EXPECT_GT(later.compare(&earlier), 0);
    }
    ASSERT_TRUE(handler->awaitPosts(6));
    EXPECT_EQ(handler->ids(), (std::vector<int>{3, 0, 5, 1, 4, 2}));
}

// A repeating timer whose handler refuses stays armed and tries again.
TEST(TimerTest, RepeatingTimerStaysArmedWhenRefused) {
    Ref<Recorder> handler(new Recorder());
    handler->m_refuse = 2;
    Ref<Tick> tick(new Tick(5));
    Ref<Timer> timer(new Timer(handler.get(), tick.get(), 1));
    testing::internal::CaptureStderr();
    ASSERT_FALSE(timer->start(2, true));
    ASSERT_TRUE(handler->awaitPosts(2));
    timer->cancel();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handler->m_refused, 2);
    EXPECT_FALSE(timer->isActive());
    const std::string line = std::string("onTimer handler rejected timer object, handler_type=") +
                             handler->getTypeName() + " object_type=" + tick->getTypeName() + "\n";
    EXPECT_EQ(log, line + line);

    // Once cancel has returned nothing more is posted (a firing may have come
    // in just before it), and the set holds no reference any more.
    const size_t posts = handler->ids().size();
    Core::Thread::sleep(20);
    EXPECT_EQ(handler->ids().size(), posts);
    EXPECT_EQ(timer->getRefCount(), 1);
}

// An actor whose loop is busy, reached through a handler that tells when
// the timer has posted.
class Slow : public Core::Actor {
public:
    Slow() : Actor(true, DEFAULT_STACK_SIZE, Core::NO_LIMIT, 2) {}
    ~Slow() override { stop(); }
    void processObject(Object* object) override {
        Tick* tick = static_cast<Tick*>(object);
        if (tick->m_id == 0) {
            m_busy->give();
            m_release->take(WAIT_FOREVER);
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_ids.push_back(tick->m_id);
    }
    Ref<Semaphore> m_busy{new Semaphore()};
    Ref<Semaphore> m_release{new Semaphore()};
    std::mutex m_mutex;
    std::vector<int> m_ids;
};

class Forwarder : public ObjectHandler {
public:
    explicit Forwarder(ObjectHandler* target) : m_target(Ref<ObjectHandler>::share(target)) {}
    Ref<Exception> handleObject(Object* object, int32_t priority) override {
        Ref<Exception> err = m_target->handleObject(object, priority);
        m_posted->give();
        return err;
    }
    void cancelObject(Object* object) override { m_target->cancelObject(object); }
    int32_t getDefaultPriority() const override { return m_target->getDefaultPriority(); }
    Ref<ObjectHandler> m_target;
    Ref<Semaphore> m_posted{new Semaphore()};
};

TEST(TimerTest, CancelWithdrawsTheObjectStillQueued) {
    Ref<Slow> actor(new Slow());
    ASSERT_FALSE(actor->start());
    Ref<Tick> busy(new Tick(0));
    ASSERT_FALSE(actor->handleObject(busy.get(), 0));
    ASSERT_FALSE(actor->m_busy->take(5000));

    Ref<Forwarder> forwarder(new Forwarder(actor.get()));
    Ref<Tick> tick(new Tick(1));
    Ref<Timer> timer(new Timer(forwarder.get(), tick.get(), 1));
    ASSERT_FALSE(timer->start(0, false));
    ASSERT_FALSE(forwarder->m_posted->take(5000));
    EXPECT_EQ(actor->getQueue()->getObjectCount(1), 1u);
    timer->cancel();
    EXPECT_EQ(actor->getQueue()->getTotalCount(), 0u);

    Ref<Tick> marker(new Tick(2));
    ASSERT_FALSE(actor->handleObject(marker.get(), 0));
    actor->m_release->give();
    ASSERT_FALSE(actor->stop());
    EXPECT_EQ(actor->m_ids, (std::vector<int>{0, 2}));
}

TEST(TimerTest, CancelOfAnUnarmedTimerStillWithdraws) {
    Ref<Recorder> handler(new Recorder());
    Ref<Tick> tick(new Tick(1));
    Ref<Timer> timer(new Timer(handler.get(), tick.get(), 0));
    const uint64_t armed = Core::TimerManager::instance()->getTimerCount();
    timer->cancel();
    EXPECT_EQ(handler->m_cancels.load(), 1);
    EXPECT_EQ(Core::TimerManager::instance()->getTimerCount(), armed);
}

// The manager keeps an armed timer (and its object) alive; a one-shot timer
// goes right after its last firing.
TEST(TimerTest, ArmedTimerOutlivesItsOwner) {
    Ref<Recorder> handler(new Recorder());
    Ref<Semaphore> gone(new Semaphore());
    {
        Ref<Tick> tick(new Tick(3, gone.get()));
        Ref<Timer> timer(new Timer(handler.get(), tick.get(), 0));
        ASSERT_FALSE(timer->start(10, false));
    }
    ASSERT_TRUE(handler->awaitPosts(1));
    ASSERT_FALSE(gone->take(5000));

    Timer* repeating;
    {
        Ref<Tick> tick(new Tick(4));
        Ref<Timer> timer(new Timer(handler.get(), tick.get(), 0));
        ASSERT_FALSE(timer->start(1, true));
        repeating = timer.get();
    }
    ASSERT_TRUE(handler->awaitPosts(3));
    repeating->cancel();  // the last reference goes with it
    EXPECT_EQ(Core::TimerManager::instance()->getTimerCount(), 0u);
}

// A handler whose withdrawal lets another thread start the timer while the
// cancel is under way, and waits (bounded) for that start to return.
class StartDuringCancel : public Recorder {
public:
    void cancelObject(Object*) override {
        if (!m_armed.exchange(false)) return;
        m_inCancel->give();
        m_startReturned->take(1000);
    }
    std::atomic<bool> m_armed{false};
    Ref<Semaphore> m_inCancel{new Semaphore()};
    Ref<Semaphore> m_startReturned{new Semaphore()};
};

// A start that lands inside a cancel either waits for it or comes after it:
// the timer ends armed and in the set, never in the set and marked inactive
// (where the next start would re-sort it inside the set).
TEST(TimerTest, StartDuringCancelLeavesFlagAndSetTogether) {
    Ref<StartDuringCancel> handler(new StartDuringCancel());
    Ref<Tick> tick(new Tick(1));
    Ref<Timer> timer(new Timer(handler.get(), tick.get(), 0));
    Core::TimerManager* manager = Core::TimerManager::instance();
    const uint64_t before = manager->getTimerCount();
    handler->m_armed = true;
    std::thread starter([&] {
        ASSERT_FALSE(handler->m_inCancel->take(5000));
        EXPECT_FALSE(timer->start(600000, false));
        handler->m_startReturned->give();
    });
    timer->cancel();
    starter.join();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(before + 1, manager->getTimerCount());
    // Armed once more it must refuse; cancelled it leaves the set.
    Ref<Exception> err = timer->start(600000, false);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::TIMER_ALREADY_ACTIVE);
    timer->cancel();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(before, manager->getTimerCount());
}

TEST(TimerTest, TimerWithoutHandlerIsNeverArmed) {
    Ref<Tick> tick(new Tick(1));
    testing::internal::CaptureStderr();
    Ref<Timer> timer(new Timer(nullptr, tick.get(), 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Timer [assertion_failure] failed _cond=objectHandler != __null\n");
    Ref<Exception> err = timer->start(0, false);
    ASSERT_TRUE(err);
    EXPECT_FALSE(timer->isActive());
    timer->cancel();

    testing::internal::CaptureStderr();
    Core::TimerManager::instance()->startTimer(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "startTimer [assertion_failure] failed _cond=timer != __null\n");
}

TEST(TimerTest, OneTimerThreadNamedTimerManager) {
    Core::TimerManager* manager = Core::TimerManager::instance();
    EXPECT_EQ(manager, Core::TimerManager::instance());
    ASSERT_TRUE(manager->getThread());
    EXPECT_EQ(manager->getThread()->getName(), "TimerManager");
    EXPECT_EQ(manager->getThread()->getState(), Core::Thread::RUNNING);
}

}  // namespace
