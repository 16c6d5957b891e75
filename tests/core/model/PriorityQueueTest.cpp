#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"
#include "core/model/PriorityQueue.h"

namespace {

using Core::CoreErrors;
using Core::Exception;
using Core::NO_LIMIT;
using Core::Object;
using Core::PriorityQueue;
using Core::Ref;

class Item : public Object {
public:
    explicit Item(int id) : m_id(id) {}
    int m_id;
};

int takeId(PriorityQueue& queue) {
    Ref<Object> out;
    Ref<Exception> err = queue.dequeue(out, 0);
    if (err) return -1;
    return static_cast<Item*>(out.get())->m_id;
}

TEST(PriorityQueueTest, LowerLevelsFirstAndFifoWithinALevel) {
    Ref<PriorityQueue> queue(new PriorityQueue(NO_LIMIT, 3));
    // (id, level) in posting order.
    const int posts[][2] = {{1, 2}, {2, 1}, {3, 0}, {4, 2}, {5, 0}, {6, 1}, {7, 0}};
    for (const auto& p : posts) {
        Ref<Item> item(new Item(p[0]));
        ASSERT_FALSE(queue->enqueue(item.get(), p[1]));
    }
    EXPECT_EQ(queue->getObjectCount(0), 3u);
    EXPECT_EQ(queue->getObjectCount(1), 2u);
    EXPECT_EQ(queue->getObjectCount(2), 2u);
    std::vector<int> order;
    for (int id; (id = takeId(*queue)) != -1;) order.push_back(id);
    EXPECT_EQ(order, (std::vector<int>{3, 5, 7, 2, 6, 1, 4}));
    EXPECT_EQ(queue->getTotalCount(), 0u);
    EXPECT_EQ(queue->getHiWatermark(), 7u);
}

TEST(PriorityQueueTest, CapacityRefusesWithQueueFull) {
    Ref<PriorityQueue> queue(new PriorityQueue(2, 1));
    Ref<Item> a(new Item(1)), b(new Item(2)), c(new Item(3));
    ASSERT_FALSE(queue->enqueue(a.get(), 0));
    ASSERT_FALSE(queue->enqueue(b.get(), 0));
    Ref<Exception> err = queue->enqueue(c.get(), 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::QUEUE_FULL);
    EXPECT_EQ(err->getRootMsg(), "Object limit reached, limit=2");
    EXPECT_EQ(c->getRefCount(), 1);
    EXPECT_EQ(queue->getTotalCount(), 2u);
    EXPECT_EQ(queue->getHiWatermark(), 2u);

    EXPECT_EQ(takeId(*queue), 1);
    EXPECT_FALSE(queue->enqueue(c.get(), 0));
    EXPECT_EQ(takeId(*queue), 2);
    EXPECT_EQ(takeId(*queue), 3);
    EXPECT_EQ(queue->getHiWatermark(), 2u);
}

TEST(PriorityQueueTest, EmptyDequeueTimesOut) {
    Ref<PriorityQueue> queue(new PriorityQueue(NO_LIMIT, 1));
    Ref<Object> out(new Item(9));  // whatever the out-reference held is dropped
    Ref<Exception> err = queue->dequeue(out, 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::SEMAPHORE_TIMEOUT);
    EXPECT_EQ(err->getTrace()[0]->getFunction(), "dequeue");
    EXPECT_FALSE(out);

    struct timespec before, after;
    clock_gettime(CLOCK_MONOTONIC, &before);
    err = queue->dequeue(out, 30);
    clock_gettime(CLOCK_MONOTONIC, &after);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::SEMAPHORE_TIMEOUT);
    const long long waitedMs = (after.tv_sec - before.tv_sec) * 1000LL +
                               (after.tv_nsec - before.tv_nsec) / 1000000;
    EXPECT_GE(waitedMs, 30);
}

TEST(PriorityQueueTest, WaitingTakerGetsTheNextObject) {
    Ref<PriorityQueue> queue(new PriorityQueue(NO_LIMIT, 1));
    Ref<Object> out;
    std::thread taker([&] { EXPECT_FALSE(queue->dequeue(out, Core::WAIT_FOREVER)); });
    Ref<Item> item(new Item(4));
    ASSERT_FALSE(queue->enqueue(item.get(), 0));
    taker.join();
    EXPECT_EQ(out.get(), item.get());
}

TEST(PriorityQueueTest, OneReferencePerEntryAndRemoveTakesThemAll) {
    Ref<PriorityQueue> queue(new PriorityQueue(NO_LIMIT, 2));
    Ref<Item> twice(new Item(1)), other(new Item(2)), absent(new Item(3));
    ASSERT_FALSE(queue->enqueue(twice.get(), 0));
    ASSERT_FALSE(queue->enqueue(other.get(), 0));
    ASSERT_FALSE(queue->enqueue(twice.get(), 1));
    EXPECT_EQ(twice->getRefCount(), 3);

    queue->remove(absent.get());
    EXPECT_EQ(queue->getTotalCount(), 3u);
    queue->remove(twice.get());
    EXPECT_EQ(twice->getRefCount(), 1);
    EXPECT_EQ(queue->getObjectCount(0), 1u);
    EXPECT_EQ(queue->getObjectCount(1), 0u);
    EXPECT_EQ(queue->getTotalCount(), 1u);

    // Dropping the queue drops what is still queued.
    queue = nullptr;
    EXPECT_EQ(other->getRefCount(), 1);
}

TEST(PriorityQueueTest, CallerErrorsAreReportedAndQueueNothing) {
    Ref<PriorityQueue> queue(new PriorityQueue(NO_LIMIT, 2));
    Ref<Item> item(new Item(1));
    struct Case {
        Object* object;
        int32_t level;
        const char* code;
        const char* report;
    };
    const Case cases[] = {
        {nullptr, 0, "null_object", "object != __null"},
        {item.get(), 2, "invalid_arg", "priority < m_maxPriority"},
        {item.get(), -1, "invalid_arg", "priority < m_maxPriority"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        testing::internal::CaptureStderr();
        Ref<Exception> err = queue->enqueue(c.object, c.level);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("enqueue [assertion_failure] failed _cond=") + c.report + "\n");
        ASSERT_TRUE(err);
        EXPECT_EQ(err->getRootCause(), c.code);
    }
    EXPECT_EQ(queue->getTotalCount(), 0u);
    EXPECT_EQ(item->getRefCount(), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(queue->getObjectCount(5), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "getObjectCount [assertion_failure] failed _cond=priority < m_maxPriority\n");

    // A queue made without levels or capacity refuses everything.
    testing::internal::CaptureStderr();
    Ref<PriorityQueue> none(new PriorityQueue(0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PriorityQueue [assertion_failure] failed _cond=maxObjectCount == NO_LIMIT || "
              "maxObjectCount > 0\n"
              "PriorityQueue [assertion_failure] failed _cond=maxPriority > 0\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(none->enqueue(item.get(), 0));
    testing::internal::GetCapturedStderr();
    Ref<PriorityQueue> full(new PriorityQueue(0, 1));
    testing::internal::CaptureStderr();
    Ref<Exception> err = full->enqueue(item.get(), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::QUEUE_FULL);
}

TEST(PriorityQueueTest, Dumps) {
    Ref<PriorityQueue> queue(new PriorityQueue(NO_LIMIT, 3));
    std::ostringstream json;
    queue->streamJson(json, 1, true);
    EXPECT_EQ(json.str(),
              "    \"PriorityQueue\": {\n"
              "        \"object_max\": 18446744073709551615,\n"
              "        \"priority_max\": 3,\n"
              "        \"object_cnt\": 0,\n"
              "        \"hi_watermark\": 0\n"
              "    }");
    std::ostringstream text;
    queue->streamOut(text, Core::FORMAT_COMPACT, 0);
    EXPECT_EQ(text.str(),
              "<PriorityQueue>\n"
              "\t<object_max> 18446744073709551615 </object_max>\n"
              "\t<priority_max> 3 </priority_max>\n"
              "\t<object_cnt> 0 </object_cnt>\n"
              "\t<hi_watermark> 0 </hi_watermark>\n"
              "</PriorityQueue>");
}

// Several producers and consumers: every object is handed out exactly once.
TEST(PriorityQueueTest, ConcurrentProducersAndConsumers) {
    Ref<PriorityQueue> queue(new PriorityQueue(NO_LIMIT, 3));
    constexpr int kProducers = 4;
    constexpr int kConsumers = 3;
    constexpr int kEach = 1000;
    std::vector<std::atomic<int>> seen(kProducers * kEach);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                Ref<Item> item(new Item(p * kEach + i));
                ASSERT_FALSE(queue->enqueue(item.get(), i % 3));
            }
        });
    std::atomic<int> taken{0};
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            Ref<Object> out;
            while (taken.load() < kProducers * kEach) {
                if (queue->dequeue(out, 10)) continue;
                ++seen[static_cast<Item*>(out.get())->m_id];
                ++taken;
            }
        });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << i;
    EXPECT_EQ(queue->getTotalCount(), 0u);
}

// A taker waiting without a limit, as an actor's loop does, is served every
// object whether it is still looking (the next object follows at once) or
// already asleep (after a pause); a lost wake-up shows as a timed-out echo.
TEST(PriorityQueueTest, WaitingTakerMissesNoWakeUp) {
    Ref<PriorityQueue> queue(new PriorityQueue(NO_LIMIT, 2));
    Ref<Core::Semaphore> echoed(new Core::Semaphore());
    constexpr int kRounds = 3000;
    std::thread taker([&] {
        Ref<Object> out;
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_FALSE(queue->dequeue(out, Core::WAIT_FOREVER));
            ASSERT_TRUE(out);
            EXPECT_EQ(static_cast<Item*>(out.get())->m_id, i);
            echoed->give();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        Ref<Item> item(new Item(i));
        ASSERT_FALSE(queue->enqueue(item.get(), i % 2));
        ASSERT_FALSE(echoed->take(10000)) << "round " << i;
    }
    taker.join();
    EXPECT_EQ(queue->getTotalCount(), 0u);
}

// The pieces an actor that shares its work with other threads is built of:
// a wait that takes nothing, a look that never waits and can leave the head
// in place, and a quiet post whose taker is woken later.
TEST(PriorityQueueTest, WaitForWorkTryDequeueAndQuietPosts) {
    Ref<PriorityQueue> queue(new PriorityQueue(NO_LIMIT, 2));
    Ref<Object> out;
    EXPECT_FALSE(queue->waitForWork(0));
    EXPECT_FALSE(queue->waitForWork(20));
    EXPECT_FALSE(queue->tryDequeue(out));
    EXPECT_FALSE(queue->hasWork());

    Ref<Item> first(new Item(1)), second(new Item(2));
    ASSERT_FALSE(queue->enqueueQuietly(first.get(), 1));
    ASSERT_FALSE(queue->enqueue(second.get(), 1));
    EXPECT_TRUE(queue->waitForWork(0));
    EXPECT_EQ(queue->getTotalCount(), 2u);
    auto keepFirst = [](const Object* o) { return static_cast<const Item*>(o)->m_id == 1; };
    bool kept = false;
    EXPECT_FALSE(queue->tryDequeue(out, keepFirst, &kept));
    EXPECT_TRUE(kept);
    EXPECT_EQ(queue->getTotalCount(), 2u);
    ASSERT_TRUE(queue->tryDequeue(out));
    EXPECT_EQ(static_cast<Item*>(out.get())->m_id, 1);
    ASSERT_TRUE(queue->tryDequeue(out));
    EXPECT_EQ(static_cast<Item*>(out.get())->m_id, 2);
    EXPECT_FALSE(queue->hasWork());

    // A waiter asleep on an empty queue finds a quiet post once woken.
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        EXPECT_TRUE(queue->waitForWork(Core::WAIT_FOREVER));
        woke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Ref<Item> third(new Item(3));
    ASSERT_FALSE(queue->enqueueQuietly(third.get(), 0));
    queue->wake();
    waiter.join();
    EXPECT_TRUE(woke.load());
    ASSERT_TRUE(queue->tryDequeue(out, nullptr, &kept));
    EXPECT_FALSE(kept);
    EXPECT_FALSE(queue->tryDequeue(out, keepFirst, &kept));
    EXPECT_FALSE(kept);

    // waitForWake sleeps whatever the queue holds, until a wake or post after
    // the sequence it was given; one that came before does not let it sleep.
    Ref<Item> fourth(new Item(4));
    ASSERT_FALSE(queue->enqueue(fourth.get(), 0));
    EXPECT_TRUE(queue->hasWork());
    int32_t seq = queue->wakeSequence();
    EXPECT_FALSE(queue->waitForWake(seq, 20));
    queue->wake();
    EXPECT_TRUE(queue->waitForWake(seq, Core::WAIT_FOREVER));
    seq = queue->wakeSequence();
    std::thread sleeper([&] { EXPECT_TRUE(queue->waitForWake(seq, Core::WAIT_FOREVER)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue->wake();
    sleeper.join();
}

}  // namespace
