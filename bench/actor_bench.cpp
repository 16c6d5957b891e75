// Hand-off cost of the execution model: objects posted to one actor from 1, 2
// and 4 threads, a worker pool of 4, and an idle round trip, each beside the
// same hand-off through a plain std::mutex + std::condition_variable queue so
// that the ratio shows. Throughput is items per second (wall time, since the
// work happens on other threads); p50_us and p99_us are post-to-handle
// latencies under that load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/concurrency/Semaphore.h"
#include "core/model/Actor.h"
#include "core/model/WorkerPool.h"

namespace {

constexpr int kBatch = 20000;  // objects per iteration
constexpr int kPoolWorkers = 4;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Msg : public Core::Object {
public:
    int64_t m_postedNs = 0;
};

// What every consumer does with an object: note its latency and count it;
// the one that completes the batch wakes the benchmark thread.
class Sink {
public:
    explicit Sink(bool keepLatencies) : m_keep(keepLatencies) {
        if (m_keep) m_latencies.reserve(1 << 22);
    }
    void reset(int target) {
        m_target = target;
        m_handled.store(0);
    }
    // Single-consumer callers may keep latencies; pools only count.
    void consume(Msg* msg) {
        if (m_keep && m_latencies.size() < m_latencies.capacity())
            m_latencies.push_back(nowNs() - msg->m_postedNs);
        if (m_handled.fetch_add(1) + 1 == m_target) m_done->give();
    }
    void awaitBatch() { m_done->take(Core::WAIT_FOREVER); }
    void report(benchmark::State& state) {
        state.SetItemsProcessed(state.iterations() * kBatch);
        if (m_latencies.empty()) return;
        std::sort(m_latencies.begin(), m_latencies.end());
        auto at = [&](double q) {
            return m_latencies[static_cast<size_t>(q * (m_latencies.size() - 1))] / 1000.0;
        };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
    }

private:
    bool m_keep;
    int m_target = 0;
    std::atomic<int> m_handled{0};
    Core::Ref<Core::Semaphore> m_done{new Core::Semaphore()};
    std::vector<int64_t> m_latencies;
};

// Posts one batch split over the producers, then waits until all is handled.
template <class Post>
void runBatch(Sink& sink, int producers, Post post) {
    sink.reset(kBatch);
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            const int count = kBatch / producers + (p < kBatch % producers ? 1 : 0);
            for (int i = 0; i < count; ++i) {
                Msg* msg = new Msg();
                msg->m_postedNs = nowNs();
                post(msg);
            }
        });
    for (std::thread& t : threads) t.join();
    sink.awaitBatch();
}

// ---- The execution model -------------------------------------------------

class SinkActor : public Core::Actor {
public:
    explicit SinkActor(Sink& sink) : m_sink(sink) { m_threadName = "BenchActor"; }
    ~SinkActor() override { stop(); }
    void processObject(Core::Object* object) override { m_sink.consume(static_cast<Msg*>(object)); }

private:
    Sink& m_sink;
};

class SinkWorker : public Core::Worker {
public:
    explicit SinkWorker(Sink& sink) : m_sink(sink) { m_threadName = "BenchWorker"; }
    ~SinkWorker() override { stop(); }
    void processObject(Core::Object* object) override { m_sink.consume(static_cast<Msg*>(object)); }

private:
    Sink& m_sink;
};

void BM_ActorPost(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    Sink sink(true);
    Core::Ref<SinkActor> actor(new SinkActor(sink));
    if (actor->start()) {
        state.SkipWithError("actor did not start");
        return;
    }
    for (auto _ : state) {
        runBatch(sink, producers, [&](Msg* msg) {
            actor->handleObject(msg, 0);
            msg->destroy();  // the queue holds its own reference
        });
    }
    actor->stop();
    sink.report(state);
}

void BM_WorkerPoolPost(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    Sink sink(false);
    Core::Ref<Core::WorkerPool> pool(new Core::WorkerPool());
    for (int i = 0; i < kPoolWorkers; ++i) {
        Core::Ref<SinkWorker> worker(new SinkWorker(sink));
        if (pool->addWorker(worker.get())) {
            state.SkipWithError("worker did not start");
            pool->stop();
            return;
        }
    }
    for (auto _ : state) {
        runBatch(sink, producers, [&](Msg* msg) {
            pool->handleObject(msg, 0);
            msg->destroy();
        });
    }
    pool->stop();
    sink.report(state);
}

// One object in flight: post, and wait until the actor has handled it.
void BM_ActorRoundTrip(benchmark::State& state) {
    class Echo : public Core::Actor {
    public:
        ~Echo() override { stop(); }
        void processObject(Core::Object*) override { m_back->give(); }
        Core::Ref<Core::Semaphore> m_back{new Core::Semaphore()};
    };
    Core::Ref<Echo> echo(new Echo());
    echo->start();
    Core::Ref<Msg> msg(new Msg());
    for (auto _ : state) {
        echo->handleObject(msg.get(), 0);
        echo->m_back->take(Core::WAIT_FOREVER);
    }
    echo->stop();
}

// ---- The same hand-off through std::mutex + std::condition_variable -------

class StdQueue {
public:
    void push(Msg* msg) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_items.push_back(msg);
        }
        m_cond.notify_one();
    }
    // Null once closed and drained.
    Msg* pop() {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_cond.wait(guard, [&] { return !m_items.empty() || m_closed; });
        if (m_items.empty()) return nullptr;
        Msg* msg = m_items.front();
        m_items.pop_front();
        return msg;
    }
    void close() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_closed = true;
        }
        m_cond.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Msg*> m_items;
    bool m_closed = false;
};

void runStdConsumers(benchmark::State& state, int consumers, bool keepLatencies) {
    const int producers = static_cast<int>(state.range(0));
    Sink sink(keepLatencies);
    StdQueue queue;
    std::vector<std::thread> threads;
    for (int c = 0; c < consumers; ++c)
        threads.emplace_back([&] {
            while (Msg* msg = queue.pop()) {
                sink.consume(msg);
                msg->destroy();
            }
        });
    for (auto _ : state) runBatch(sink, producers, [&](Msg* msg) { queue.push(msg); });
    queue.close();
    for (std::thread& t : threads) t.join();
    sink.report(state);
}

void BM_StdQueuePost(benchmark::State& state) { runStdConsumers(state, 1, true); }

void BM_StdQueuePoolPost(benchmark::State& state) { runStdConsumers(state, kPoolWorkers, false); }

void BM_StdQueueRoundTrip(benchmark::State& state) {
    StdQueue queue;
    Core::Ref<Core::Semaphore> back(new Core::Semaphore());
    std::thread consumer([&] {
        while (queue.pop()) back->give();
    });
    Core::Ref<Msg> msg(new Msg());
    for (auto _ : state) {
        queue.push(msg.get());
        back->take(Core::WAIT_FOREVER);
    }
    queue.close();
    consumer.join();
}

}  // namespace

BENCHMARK(BM_ActorPost)->ArgName("producers")->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdQueuePost)->ArgName("producers")->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerPoolPost)->ArgName("producers")->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdQueuePoolPost)->ArgName("producers")->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActorRoundTrip)->UseRealTime();
BENCHMARK(BM_StdQueueRoundTrip)->UseRealTime();
