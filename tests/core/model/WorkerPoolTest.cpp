#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"
#include "core/model/WorkerPool.h"
#include "tests/core/concurrency/ThreadCreateFault.h"

namespace {

using Core::Actor;
using Core::CoreErrors;
using Core::Exception;
using Core::Object;
using Core::Ref;
using Core::Semaphore;
using Core::WAIT_FOREVER;
using Core::Worker;
using Core::WorkerPool;

class Job : public Object {
public:
    explicit Job(int id) : m_id(id) {}
    int m_id;
};

// What the workers of one pool share: the handled ids in order, and a gate
// that holds every worker until the test opens it.
struct Shared {
    std::mutex m_mutex;
    std::vector<int> m_handled;
    Ref<Semaphore> m_go{new Semaphore()};
    Ref<Semaphore> m_entered{new Semaphore()};
    bool m_gated = false;
};

class RecordingWorker : public Worker {
public:
    RecordingWorker(Shared& shared, const char* name) : m_shared(shared) { m_threadName = name; }
    ~RecordingWorker() override { stop(); }
    void processObject(Object* object) override {
        if (m_shared.m_gated) {
            m_shared.m_entered->give();
            m_shared.m_go->take(WAIT_FOREVER);
        }
        std::lock_guard<std::mutex> guard(m_shared.m_mutex);
        m_shared.m_handled.push_back(static_cast<Job*>(object)->m_id);
    }

private:
    Shared& m_shared;
};

Ref<WorkerPool> makePool(Shared& shared, int workers) {
    Ref<WorkerPool> pool(new WorkerPool());
    static const char* const names[] = {"w0", "w1", "w2", "w3"};
    for (int i = 0; i < workers; ++i) {
        Ref<RecordingWorker> worker(new RecordingWorker(shared, names[i]));
        EXPECT_FALSE(pool->addWorker(worker.get()));
        EXPECT_EQ(worker->getQueue(), pool->getQueue());
    }
    return pool;
}

// Ten objects wait behind three busy workers when the stop begins; every one
// is handled before stop returns.
TEST(WorkerPoolTest, StopHandlesTheWholeBacklogFirst) {
    Shared shared;
    shared.m_gated = true;
    Ref<WorkerPool> pool = makePool(shared, 3);
    for (int i = 0; i < 13; ++i) {
        Ref<Job> job(new Job(i));
        ASSERT_FALSE(pool->handleObject(job.get(), i % 3));
    }
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(shared.m_entered->take(5000));
    EXPECT_EQ(pool->getQueue()->getObjectCount(0), 10u);

    std::thread stopper([&] { pool->stop(); });
    while (pool->getState() < 2) Core::Thread::sleep(1);
    Ref<Job> late(new Job(99));
    Ref<Exception> err = pool->handleObject(late.get(), 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::ACTOR_STOPPED);

    for (int i = 0; i < 13; ++i) shared.m_go->give();
    stopper.join();
    EXPECT_EQ(pool->getState(), 3);
    EXPECT_EQ(pool->getWorkerCount(), 0u);
    std::vector<int> handled = shared.m_handled;
    std::sort(handled.begin(), handled.end());
    std::vector<int> expected;
    for (int i = 0; i < 13; ++i) expected.push_back(i);
    EXPECT_EQ(handled, expected);
}

TEST(WorkerPoolTest, IdleWorkersAllEnd) {
    Shared shared;
    Ref<WorkerPool> pool = makePool(shared, 3);
    // Keep one worker to look at it after the pool let go.
    std::vector<Ref<Worker>> workers;
    {
        Ref<RecordingWorker> extra(new RecordingWorker(shared, "w3"));
        ASSERT_FALSE(pool->addWorker(extra.get()));
        workers.push_back(extra);
    }
    pool->stop();
    EXPECT_EQ(pool->getWorkerCount(), 0u);
    EXPECT_EQ(workers[0]->getState(), Actor::STOPPED);
}

// A pool let go without stop ends its workers, after the backlog, whether or
// not anyone else still holds them. Released on a helper thread so that a
// hang shows as a failure, not as a stuck test program.
TEST(WorkerPoolTest, ReleasingThePoolStopsEveryWorker) {
    for (bool keepWorkers : {true, false}) {
        SCOPED_TRACE(keepWorkers);
        Shared shared;
        Ref<WorkerPool> pool = makePool(shared, 4);
        std::vector<Ref<Worker>> kept;
        if (keepWorkers) {
            for (int i = 0; i < 2; ++i) {
                Ref<RecordingWorker> worker(new RecordingWorker(shared, "kept"));
                ASSERT_FALSE(pool->addWorker(worker.get()));
                kept.push_back(worker);
            }
        }
        for (int i = 0; i < 8; ++i) {
            Ref<Job> job(new Job(i));
            ASSERT_FALSE(pool->handleObject(job.get(), 0));
        }
        Ref<Semaphore> released(new Semaphore());
        WorkerPool* raw = pool.detach();
        std::thread releaser([raw, released] {
            raw->destroy();
            released->give();
        });
        if (released->take(20000)) {
            releaser.detach();
            FAIL() << "releasing the pool hung";
        }
        releaser.join();
        for (const Ref<Worker>& worker : kept) EXPECT_EQ(worker->getState(), Actor::STOPPED);
        std::vector<int> handled = shared.m_handled;
        std::sort(handled.begin(), handled.end());
        EXPECT_EQ(handled, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

// The level given is ignored: objects come out in arrival order.
TEST(WorkerPoolTest, LevelsAreIgnored) {
    Shared shared;
    Ref<WorkerPool> pool = makePool(shared, 1);
    for (int i = 0; i < 6; ++i) {
        Ref<Job> job(new Job(i));
        ASSERT_FALSE(pool->handleObject(job.get(), 2 - i % 3));
    }
    pool->stop();
    EXPECT_EQ(shared.m_handled, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(WorkerPoolTest, MadeByNameIsAnEmptyPool) {
    Ref<Object> made = Core::Factory::create("WorkerPool");
    WorkerPool* pool = dynamic_cast<WorkerPool*>(made.get());
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->getCommonType().getName(), "WorkerPool");
    EXPECT_EQ(pool->getWorkerCount(), 0u);
    EXPECT_EQ(pool->getQueue()->getMaxPriority(), 3);
    EXPECT_EQ(pool->getQueue()->getMaxObjectCount(), Core::NO_LIMIT);
    EXPECT_EQ(pool->getDefaultPriority(), 0);
    pool->stop();
}

// A worker whose thread is refused stays in the pool without holding up stop.
TEST(WorkerPoolTest, RefusedWorkerDoesNotHoldUpStop) {
    Shared shared;
    Ref<WorkerPool> pool = makePool(shared, 1);
    Ref<RecordingWorker> refused(new RecordingWorker(shared, "refused"));
    XqTest::g_refuseThreads = 1;
    testing::internal::CaptureStderr();
    Ref<Exception> err = pool->addWorker(refused.get());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::CREATE_THREAD_FAILURE);
    EXPECT_EQ(pool->getWorkerCount(), 2u);
    Ref<Job> job(new Job(1));
    ASSERT_FALSE(pool->handleObject(job.get(), 0));
    pool->stop();
    EXPECT_EQ(shared.m_handled, (std::vector<int>{1}));
}

}  // namespace
