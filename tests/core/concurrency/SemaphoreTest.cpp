#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/concurrency/ConditionVar.h"
#include "core/concurrency/NamedSemaphore.h"
#include "core/concurrency/RecloseableGate.h"
#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"

namespace {

using Core::CoreErrors;
using Core::Exception;
using Core::Ref;

int64_t nowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(ConditionVarTest, DeadlineIsOnTheMonotonicClockWithCarry) {
    struct timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    const struct timespec at = Core::ConditionVar::deadline(1500);
    struct timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);
    ASSERT_GE(at.tv_nsec, 0);
    ASSERT_LT(at.tv_nsec, 1000000000L);
    auto ns = [](const struct timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
    EXPECT_GE(ns(at) - ns(before), 1500000000LL);
    EXPECT_LE(ns(at) - ns(after), 1500000000LL);
}

TEST(ConditionVarTest, TimedWaitTimesOutAndSignalWakes) {
    Ref<Core::Mutex> mutex(new Core::Mutex());
    Core::ConditionVar cond;
    mutex->lock();
    const int64_t start = nowMs();
    EXPECT_EQ(cond.wait(mutex.get(), 30), -1);
    EXPECT_GE(nowMs() - start, 30);
    mutex->unlock();

    bool ready = false;
    std::thread signaller([&] {
        Core::LockGuard guard(mutex.get());
        ready = true;
        cond.signal();
    });
    {
        Core::LockGuard guard(mutex.get());
        while (!ready) ASSERT_EQ(cond.wait(mutex.get(), 5000), 0);
    }
    signaller.join();
}

struct TakeCase {
    int32_t count;
    int32_t timeout;
    bool taken;
    int32_t countAfter;
    const char* stderrText;
};

TEST(SemaphoreTest, TakeWithoutWaiting) {
    const TakeCase cases[] = {
        {0, 0, false, 0, ""},
        {2, 0, true, 1, ""},
        {1, -5, true, 0, ""},
        {0, -5, false, 0,
         "wait [assertion_failure] failed _cond=timeout >= 0 || timeout == WAIT_FOREVER\n"},
    };
    for (const TakeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "count=" << c.count << " timeout=" << c.timeout);
        Ref<Core::Semaphore> sem(new Core::Semaphore(c.count));
        testing::internal::CaptureStderr();
        Ref<Exception> err = sem->take(c.timeout);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        if (c.taken) {
            EXPECT_FALSE(err);
        } else {
            ASSERT_TRUE(err);
            EXPECT_EQ(err->getRootCause(), CoreErrors::SIGNAL_TIMEOUT);
            EXPECT_EQ(err->getTrace()[0]->getFunction(), "take");
        }
        EXPECT_EQ(sem->getCount(), c.countAfter);
    }
}

TEST(SemaphoreTest, TimedTakeWaitsItsTimeout) {
    Ref<Core::Semaphore> sem(new Core::Semaphore());
    const int64_t start = nowMs();
    Ref<Exception> err = sem->take(40);
    const int64_t waited = nowMs() - start;
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::SIGNAL_TIMEOUT);
    EXPECT_GE(waited, 40);
    EXPECT_LT(waited, 5000);
}

TEST(SemaphoreTest, GivesBeforeTakesAreKept) {
    Ref<Core::Semaphore> sem(new Core::Semaphore());
    sem->give();
    sem->give();
    sem->give();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(sem->take(Core::WAIT_FOREVER));
    EXPECT_TRUE(sem->take(0));
}

// One give wakes exactly one of two blocked takers.
TEST(SemaphoreTest, OneGiveWakesOneWaiter) {
    Ref<Core::Semaphore> sem(new Core::Semaphore());
    Ref<Core::Semaphore> returned(new Core::Semaphore());
    std::atomic<int> woken{0};
    auto taker = [&] {
        EXPECT_FALSE(sem->take(Core::WAIT_FOREVER));
        ++woken;
        returned->give();
    };
    std::thread a(taker);
    std::thread b(taker);
    sem->give();
    ASSERT_FALSE(returned->take(5000));
    EXPECT_EQ(woken.load(), 1);
    EXPECT_TRUE(returned->take(50)) << "a second taker got through on one give";
    sem->give();
    ASSERT_FALSE(returned->take(5000));
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(sem->getCount(), 0);
}

// Many producers and consumers: every unit given is taken exactly once.
TEST(SemaphoreTest, UnitsAreNeitherLostNorDuplicated) {
    Ref<Core::Semaphore> sem(new Core::Semaphore());
    constexpr int kThreads = 4;
    constexpr int kUnits = 2000;
    std::atomic<int> taken{0};
    std::thread threads[2 * kThreads];
    for (int t = 0; t < kThreads; ++t) {
        threads[t] = std::thread([&] {
            for (int i = 0; i < kUnits; ++i) sem->give();
        });
        threads[kThreads + t] = std::thread([&] {
            for (int i = 0; i < kUnits; ++i) {
                ASSERT_FALSE(sem->take(Core::WAIT_FOREVER));
                ++taken;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(taken.load(), kThreads * kUnits);
    EXPECT_EQ(sem->getCount(), 0);
}

// A unit handed back and forth: each side waits without a limit, now while
// the other is still on its way (a short spin finds it), now after a pause
// long enough for it to sleep. A lost wake-up shows as a timed-out take.
TEST(SemaphoreTest, PingPongAcrossSpinsAndSleeps) {
    Ref<Core::Semaphore> ping(new Core::Semaphore());
    Ref<Core::Semaphore> pong(new Core::Semaphore());
    constexpr int kRounds = 3000;
    std::thread echo([&] {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_FALSE(ping->take(Core::WAIT_FOREVER));
            if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
            pong->give();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        ping->give();
        ASSERT_FALSE(pong->take(10000)) << "round " << i;
    }
    echo.join();
    EXPECT_EQ(ping->getCount(), 0);
    EXPECT_EQ(pong->getCount(), 0);
}

// Callers asleep on semaphores of their own, woken by one giveAll: the
// first woken pass on the wake-ups to the rest. A caller left asleep shows
// as a timed-out take of its report.
TEST(SemaphoreTest, GiveAllWakesEverySleeperThroughTheWokenOnes) {
    for (int sleepers : {1, 2, 3, 7, 16}) {
        std::vector<Ref<Core::Semaphore>> sems;
        for (int i = 0; i < sleepers; ++i) sems.push_back(Ref<Core::Semaphore>(new Core::Semaphore()));
        Ref<Core::Semaphore> woken(new Core::Semaphore());
        std::vector<std::thread> threads;
        for (int i = 0; i < sleepers; ++i)
            threads.emplace_back([&, i] {
                EXPECT_FALSE(sems[i]->take(Core::WAIT_FOREVER));
                woken->give();
            });
        // Each one spins a moment first: wait until all of them sleep.
        const int64_t until = nowMs() + 10000;
        for (int i = 0; i < sleepers; ++i)
            while (!sems[i]->hasForeverSleeper() && nowMs() < until) std::this_thread::yield();
        for (int i = 0; i < sleepers; ++i) EXPECT_TRUE(sems[i]->hasForeverSleeper()) << sleepers << ": " << i;
        Core::Semaphore::giveAll(sems);
        for (int i = 0; i < sleepers; ++i)
            if (woken->take(10000)) {
                ADD_FAILURE() << sleepers << " sleepers, only " << i << " woke";
                break;
            }
        // A caller left asleep is woken here, so that the threads can end.
        for (const Ref<Core::Semaphore>& sem : sems)
            if (sem->hasForeverSleeper()) sem->give();
        for (std::thread& t : threads) t.join();
        for (const Ref<Core::Semaphore>& sem : sems) {
            EXPECT_EQ(sem->getCount(), 0);
            EXPECT_FALSE(sem->hasForeverSleeper());
        }
    }
    // A timed wait is no forever sleeper: nothing would be sure to pass a
    // relay on.
    Ref<Core::Semaphore> timed(new Core::Semaphore());
    std::thread waiter([&] { EXPECT_TRUE(timed->take(300)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(timed->hasForeverSleeper());
    waiter.join();
}

class NamedSemaphoreTest : public testing::Test {
protected:
    void SetUp() override { m_name = "/xq-sem-test-" + std::to_string(getpid()); }
    void TearDown() override { sem_unlink(m_name.c_str()); }
    std::string m_name;
};

TEST_F(NamedSemaphoreTest, TwoObjectsShareOneOwnerOnlyValue) {
    const mode_t mask = umask(0);
    Ref<Core::NamedSemaphore> first(new Core::NamedSemaphore(m_name.c_str(), 0));
    umask(mask);
    ASSERT_TRUE(first->isOpen());
    struct stat info;
    ASSERT_EQ(stat(("/dev/shm/sem." + m_name.substr(1)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The second opening finds the existing semaphore and keeps its value.
    Ref<Core::NamedSemaphore> second(new Core::NamedSemaphore(m_name.c_str(), 5));
    EXPECT_EQ(second->getCount(), 0);
    Ref<Exception> err = second->take(0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::SIGNAL_TIMEOUT);
    first->give();
    EXPECT_EQ(second->getCount(), 1);
    EXPECT_FALSE(second->take(0));

    const int64_t start = nowMs();
    EXPECT_TRUE(first->take(30));
    EXPECT_GE(nowMs() - start, 30);
}

TEST_F(NamedSemaphoreTest, FailedOpeningIsReportedAndNeverUsed) {
    testing::internal::CaptureStderr();
    Ref<Core::NamedSemaphore> sem(new Core::NamedSemaphore("/bad/name", 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "NamedSemaphore [assertion_failure] failed _cond=m_osSem != NULL, _error=" +
                  std::to_string(EINVAL) + "\n");
    EXPECT_FALSE(sem->isOpen());
    sem->give();
    EXPECT_EQ(sem->getCount(), -1);
    EXPECT_TRUE(sem->take(Core::WAIT_FOREVER));
}

// Two announced waiters are released together by one broadcast.
TEST(RecloseableGateTest, BroadcastReleasesEveryAnnouncedWaiter) {
    Ref<Core::RecloseableGate> gate(new Core::RecloseableGate());
    std::atomic<int> released{0};
    auto waiter = [&] {
        gate->prepareWait();
        EXPECT_FALSE(gate->wait(Core::WAIT_FOREVER));
        ++released;
    };
    std::thread a(waiter);
    std::thread b(waiter);
    // Broadcast holds back until both are inside wait.
    while (gate->getPrepared() < 2) Core::Thread::sleep(1);
    gate->broadcast();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(gate->getPrepared(), 0);
    EXPECT_EQ(gate->getWaiting(), 0);
}

TEST(RecloseableGateTest, WithdrawnAndTimedOutWaitersAreNotWaitedFor) {
    Ref<Core::RecloseableGate> gate(new Core::RecloseableGate());
    gate->prepareWait();
    gate->cancelWait();

    gate->prepareWait();
    Ref<Exception> err = gate->wait(20);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::SIGNAL_TIMEOUT);
    EXPECT_EQ(err->getTrace()[0]->getFunction(), "wait");
    EXPECT_EQ(gate->getPrepared(), 0);
    EXPECT_EQ(gate->getWaiting(), 0);

    std::atomic<bool> released{false};
    std::thread waiter([&] {
        gate->prepareWait();
        EXPECT_FALSE(gate->wait(Core::WAIT_FOREVER));
        released = true;
    });
    while (gate->getWaiting() < 1) Core::Thread::sleep(1);
    gate->broadcast();  // returns: the withdrawn and timed-out waiters are not counted
    waiter.join();
    EXPECT_TRUE(released.load());
}

}  // namespace
