#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <sstream>
#include <string>

#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"
#define XQ_DEFINE_THREAD_CREATE_FAULT
#include "tests/core/concurrency/ThreadCreateFault.h"

namespace {

using Core::CoreErrors;
using Core::Exception;
using Core::Ref;
using Core::Thread;

// Runs until released; remembers what it saw of its own thread.
class Job : public Core::Runnable {
public:
    void run() override {
        m_self = Thread::thisThread();
        ++m_runs;
        m_started->give();
        m_release->take(Core::WAIT_FOREVER);
    }

    Ref<Core::Semaphore> m_started{new Core::Semaphore()};
    Ref<Core::Semaphore> m_release{new Core::Semaphore()};
    std::atomic<Thread*> m_self{nullptr};
    std::atomic<int> m_runs{0};
};

bool isRegistered(uint64_t id) {
    Core::TMap<uint64_t, Ref<Thread>> threads = Thread::dumpThreads();
    return threads.find(id) != nullptr;
}

TEST(ThreadTest, RunningThreadIsRegisteredAndFindsItself) {
    EXPECT_EQ(Thread::thisThread(), nullptr);
    Job job;
    Ref<Thread> thread(new Thread());
    thread->setRunnable(&job);
    thread->setName("worker");
    ASSERT_FALSE(thread->start(1048576, Thread::PRIORITY_NORMAL));
    ASSERT_FALSE(job.m_started->take(5000));

    EXPECT_EQ(job.m_self.load(), thread.get());
    EXPECT_EQ(thread->getState(), Thread::RUNNING);
    EXPECT_FALSE(thread->isDetached());
    EXPECT_TRUE(isRegistered(thread->getId()));

    Ref<Exception> again = thread->start(1048576, Thread::PRIORITY_NORMAL);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getRootCause(), CoreErrors::THREAD_ALREADY_ACTIVE);

    job.m_release->give();
    ASSERT_FALSE(thread->join());
    EXPECT_EQ(thread->getState(), Thread::STOPPED);
    EXPECT_FALSE(isRegistered(thread->getId()));
    EXPECT_EQ(job.m_runs.load(), 1);

    // A thread whose body has ended runs again on a new start.
    ASSERT_FALSE(thread->start(1048576, Thread::PRIORITY_NORMAL));
    ASSERT_FALSE(job.m_started->take(5000));
    job.m_release->give();
    ASSERT_FALSE(thread->join());
    EXPECT_EQ(job.m_runs.load(), 2);

    Ref<Exception> joinedTwice = thread->join();
    ASSERT_TRUE(joinedTwice);
    EXPECT_EQ(joinedTwice->getRootCause(), CoreErrors::OS_ERROR);
}

// The registry keeps a detached thread alive after its owner let go.
TEST(ThreadTest, DetachedThreadOutlivesItsOwnersReference) {
    class Self : public Thread {
    public:
        explicit Self(Core::Semaphore* done) : m_done(Ref<Core::Semaphore>::share(done)) {}
        void run() override {
            m_sawItself = Thread::thisThread() == this;
            m_done->give();
        }
        Ref<Core::Semaphore> m_done;
        bool m_sawItself = false;
    };
    Ref<Core::Semaphore> done(new Core::Semaphore());
    Thread* raw;
    {
        Ref<Self> thread(new Self(done.get()));
        raw = thread.get();
        ASSERT_FALSE(thread->start(1048576, Thread::PRIORITY_NORMAL));
        thread->detach();
        EXPECT_TRUE(thread->isDetached());
    }
    ASSERT_FALSE(done->take(5000));
    (void)raw;
    // The thread object ends with its body; the wait shows nothing blocked it.
    for (int i = 0; i < 5000 && done->getRefCount() > 1; ++i) Thread::sleep(1);
    EXPECT_EQ(done->getRefCount(), 1);
}

TEST(ThreadTest, RefusedThreadLeavesNothingRunning) {
    Job job;
    Ref<Thread> thread(new Thread());
    thread->setRunnable(&job);
    const size_t before = Thread::dumpThreads().size();
    XqTest::g_refuseThreads = 1;
    testing::internal::CaptureStderr();
    Ref<Exception> err = thread->start(1048576, Thread::PRIORITY_NORMAL);
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::CREATE_THREAD_FAILURE);
    EXPECT_EQ(report, "start [assertion_failure] failed _cond=error == 0, _error=" +
                          std::to_string(EAGAIN) + "\n");
    EXPECT_EQ(thread->getState(), Thread::IDLE);
    EXPECT_EQ(Thread::dumpThreads().size(), before);

    // The next start works as if nothing had happened.
    ASSERT_FALSE(thread->start(1048576, Thread::PRIORITY_NORMAL));
    ASSERT_FALSE(job.m_started->take(5000));
    job.m_release->give();
    ASSERT_FALSE(thread->join());
}

TEST(ThreadTest, SleepWaitsAtLeastItsTimeAndRefusesNegative) {
    auto nowMs = [] {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
    };
    const long long start = nowMs();
    Thread::sleep(25);
    EXPECT_GE(nowMs() - start, 25);

    testing::internal::CaptureStderr();
    Thread::sleep(-1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sleep [assertion_failure] failed _cond=ms >= 0\n");
}

TEST(ThreadTest, PriorityAboveTheMaximumIsClampedWithAWarning) {
    class Holder : public Thread {
    public:
        void run() override {
            m_started->give();
            m_release->take(Core::WAIT_FOREVER);
        }
        Ref<Core::Semaphore> m_started{new Core::Semaphore()};
        Ref<Core::Semaphore> m_release{new Core::Semaphore()};
    };
    Ref<Holder> thread(new Holder());
    ASSERT_FALSE(thread->start(1048576, Thread::PRIORITY_NORMAL));
    ASSERT_FALSE(thread->m_started->take(5000));

    const int max = sched_get_priority_max(SCHED_OTHER);
    testing::internal::CaptureStderr();
    Ref<Exception> err = thread->changePriority(100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "changePriority priority(100) greater than max, setting to max " +
                  std::to_string(max) + "\n");
    EXPECT_FALSE(err);
    EXPECT_EQ(thread->getPriority(), max);

    thread->m_release->give();
    ASSERT_FALSE(thread->join());
    EXPECT_EQ(thread->getPriority(), -1);
    EXPECT_TRUE(thread->changePriority(1));
}

TEST(ThreadTest, DumpsOfAnIdleThread) {
    Ref<Thread> thread(new Thread());
    thread->setName("idle-one");
    std::ostringstream json;
    thread->streamJson(json, 0, true);
    EXPECT_EQ(json.str(),
              "\"Thread\": {\n"
              "    \"thread_id\": 0,\n"
              "    \"hex_id\": \"0\",\n"
              "    \"thread_name\": \"idle-one\",\n"
              "    \"state\": \"idle\",\n"
              "    \"is_detached\": true,\n"
              "    \"priority\": null,\n"
              "    \"PriorityQueue\": null\n"
              "}");
    std::ostringstream text;
    thread->streamOut(text, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ(text.str(),
              "\t<Thread>\n"
              "\t\t<state> 0 </state>\n"
              "\t\t<is_detached> 1 < /is_detached>\n"
              "\n"
              "\t</Thread>");
    EXPECT_STREQ(Thread::getStateAsString(static_cast<Thread::State>(7)), "unknown_state");
}

}  // namespace
