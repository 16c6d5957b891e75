#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/concurrency/Mutex.h"
#include "core/concurrency/ReadWriteLock.h"

namespace {

TEST(MutexTest, RecursiveLockReleasedAfterLastUnlock) {
    Core::Mutex m;
    std::atomic<bool> acquired{false};
    m.lock();
    m.lock();
    m.lock();
    std::thread other([&] {
        m.lock();
        acquired = true;
        m.unlock();
    });
    m.unlock();
    m.unlock();
    EXPECT_FALSE(acquired.load());
    m.unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(MutexTest, UnlockByNonOwnerIsReportedAndReturns) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer reports the deliberate misuse itself";
#endif
    Core::Mutex m;
    testing::internal::CaptureStderr();
    m.unlock();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "unlock [assertion_failure] failed _cond=error == 0, _error=1\n");
}

TEST(LockGuardTest, NullPointerGuardsNothing) {
    bool ran = false;
    {
        Core::LockGuard g(static_cast<Core::Lock*>(nullptr));
        Core::ReadGuard r(static_cast<Core::SharedLock*>(nullptr));
        ran = true;
    }
    EXPECT_TRUE(ran);
}

TEST(ReadWriteLockTest, ReadersShareWritersExclude) {
    Core::ReadWriteLock rw;
    rw.readLock();
    std::atomic<bool> secondReader{false};
    std::thread reader([&] {
        Core::ReadGuard g(rw);
        secondReader = true;
    });
    reader.join();  // would hang if readers excluded each other
    EXPECT_TRUE(secondReader.load());
    rw.readUnlock();

    std::atomic<int> phase{0};
    rw.lock();  // the exclusive interface takes the write side
    std::thread writer([&] {
        Core::WriteGuard g(rw);
        phase = 2;
    });
    std::thread reader2([&] {
        Core::ReadGuard g(rw);
        if (phase == 0) phase = 1;
    });
    EXPECT_EQ(phase.load(), 0);
    rw.unlock();
    writer.join();
    reader2.join();
    EXPECT_NE(phase.load(), 0);
}

}  // namespace
