// Puts on three members of one space in one process over TCP on loopback,
// for replication count 0, count 1 synchronous and count 1 asynchronous,
// issued on one member over keys that every member owns in turn. Latency
// rows keep one put outstanding; throughput rows keep 100 in flight. Beside
// each, in the same run, a raw round trip of a 100-byte frame over a plain
// blocking socket pair; "ratio" is the raw round trip's time over the put's
// (1 would be a put as fast as one bare round trip).

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/Loopback.h"
#include "tests/support/SpaceHarness.h"

namespace {

using Clock = std::chrono::steady_clock;
using SpaceTest::SpaceHarness;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

enum Setup { COUNT_0 = 0, COUNT_1_SYNC = 1, COUNT_1_ASYNC = 2 };

// One harness per setup, started on first use and stopped after the run.
std::map<int, std::unique_ptr<SpaceHarness>> harnesses;

SpaceHarness* harnessFor(int setup) {
    auto found = harnesses.find(setup);
    if (found != harnesses.end()) return found->second.get();
    BenchLoopback::quietLogs();
    SpaceTest::SpaceOptions options;
    options.replicationCount = setup == COUNT_0 ? 0 : 1;
    options.replication = setup == COUNT_1_ASYNC ? SpaceDef::ASYNC_REPLICATION : SpaceDef::SYNC_REPLICATION;
    std::unique_ptr<SpaceHarness> harness(new SpaceHarness());
    const std::string failure = harness->start(3, options);
    if (!failure.empty()) {
        std::fprintf(stderr, "harness: %s\n", failure.c_str());
        return nullptr;
    }
    return (harnesses[setup] = std::move(harness)).get();
}

void BM_Put(benchmark::State& state) {
    const int setup = static_cast<int>(state.range(0));
    const int64_t inFlight = state.range(1);
    SpaceHarness* harness = harnessFor(setup);
    if (!harness) {
        state.SkipWithError("the harness did not start");
        return;
    }
    BenchLoopback::RawEcho raw;
    const int64_t batch = 1000;
    static int64_t nextKey = 0;
    double putSeconds = 0, rawSeconds = 0;
    int64_t puts = 0;
    bool failed = false;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::vector<Core::Ref<SpaceRequest>> window;
        for (int64_t i = 0; i < batch && !failed; ++i) {
            window.push_back(harness->issuePut(0, nextKey, nextKey));
            ++nextKey;
            if (static_cast<int64_t>(window.size()) < inFlight && i + 1 < batch) continue;
            for (auto& r : window)
                if (!SpaceHarness::outcome(r.get()).empty()) failed = true;
            window.clear();
        }
        const double t = seconds(start);
        state.SetIterationTime(t);
        putSeconds += t;
        rawSeconds += raw.run(batch);
        puts += batch;
        if (failed) {
            state.SkipWithError("a put failed");
            return;
        }
    }
    state.SetItemsProcessed(puts);
    state.counters["put_us"] = benchmark::Counter(putSeconds * 1e6 / double(puts));
    state.counters["raw_rtt_us"] = benchmark::Counter(rawSeconds * 1e6 / double(puts));
    state.counters["ratio"] = benchmark::Counter(rawSeconds / putSeconds);
}

// Arguments: setup (0 count 0, 1 count 1 sync, 2 count 1 async), puts in flight.
BENCHMARK(BM_Put)
    ->ArgNames({"setup", "in_flight"})
    ->Args({COUNT_0, 1})
    ->Args({COUNT_1_SYNC, 1})
    ->Args({COUNT_1_ASYNC, 1})
    ->Args({COUNT_0, 100})
    ->Args({COUNT_1_SYNC, 100})
    ->Args({COUNT_1_ASYNC, 100})
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harnesses.clear();
    return 0;
}
