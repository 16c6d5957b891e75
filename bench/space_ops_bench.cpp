// Blocking keyed operations through the space object, as an application
// calls them.
//
// BM_SpaceOp: put or get on a one-member space from 1 and 8 threads; beside
// it, in the same run and on the same threads, the same tuples put into or
// read from a std::unordered_map guarded by one std::mutex. "ratio" is the
// map's time per operation over the space's (1 would be a space as fast as
// the guarded map).
//
// BM_PutAll: 1,000 tuples written as one putAll, beside the same 1,000
// written as single puts, on three members of one process over loopback
// (replication count 1, synchronous); "ratio" is the single puts' time over
// the batch's.

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/Loopback.h"
#include "bench/support/SpaceTrio.h"
#include "common/space/main/operation/PutOptions.h"
#include "core/collection/ResultList.h"
#include "core/collection/TupleList.h"
#include "tests/support/SpaceMember.h"

namespace {

using Clock = std::chrono::steady_clock;
using SpaceTest::SpaceMember;

std::unique_ptr<SpaceMember> single;

SpaceMember* one() {
    static std::once_flag once;
    std::call_once(once, [] {
        BenchLoopback::quietLogs();
        std::unique_ptr<SpaceMember> m(new SpaceMember());
        const uint16_t port = SpaceMember::freePort();
        const std::string failure = m->start("solo", port, {port});
        if (!failure.empty()) {
            std::fprintf(stderr, "one member: %s\n", failure.c_str());
            return;
        }
        single = std::move(m);
    });
    return single.get();
}

bool three() { return BenchTrio::start(); }

// The baseline: the same tuples in a map behind one lock.
std::mutex mapLock;
std::unordered_map<int64_t, Core::Ref<Core::Tuple>> map;

void BM_SpaceOp(benchmark::State& state) {
    const bool isPut = state.range(0) == 0;
    SpaceMember* m = one();
    if (!m) {
        state.SkipWithError("the member did not start");
        return;
    }
    state.SetLabel(isPut ? "put" : "get");
    const size_t batch = 100;
    const int64_t base = int64_t(state.thread_index()) * 1000000;
    std::vector<Core::Ref<Core::Tuple>> tuples;
    for (size_t i = 0; i < batch; ++i) tuples.push_back(m->tuple(base + int64_t(i), int64_t(i)));
    PutOptions options;
    Core::Ref<Core::Tuple> out;
    for (auto& t : tuples)
        if (m->space()->put(out, t.get(), nullptr, options)) {
            state.SkipWithError("a put failed");
            return;
        }
    double spaceSeconds = 0, mapSeconds = 0;
    int64_t ops = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (auto& t : tuples) {
            Core::Ref<Core::Exception> err =
                isPut ? m->space()->put(out, t.get(), nullptr, options) : m->space()->get(out, t.get(), nullptr);
            if (err) {
                state.SkipWithError("an operation failed");
                return;
            }
        }
        spaceSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (size_t i = 0; i < batch; ++i) {
            std::lock_guard<std::mutex> g(mapLock);
            if (isPut) {
                map[base + int64_t(i)] = tuples[i];
            } else {
                auto it = map.find(base + int64_t(i));
                out = it == map.end() ? Core::Ref<Core::Tuple>() : it->second;
            }
        }
        mapSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        ops += int64_t(batch);
    }
    state.SetItemsProcessed(ops);
    state.counters["space_us"] = benchmark::Counter(spaceSeconds * 1e6 / double(ops), benchmark::Counter::kAvgThreads);
    state.counters["map_us"] = benchmark::Counter(mapSeconds * 1e6 / double(ops), benchmark::Counter::kAvgThreads);
    state.counters["ratio"] = benchmark::Counter(mapSeconds / spaceSeconds, benchmark::Counter::kAvgThreads);
}

// Argument: 0 put, 1 get.
BENCHMARK(BM_SpaceOp)->ArgName("op")->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime()->MinTime(1.0);

void BM_PutAll(benchmark::State& state) {
    if (!three()) {
        state.SkipWithError("the members did not start");
        return;
    }
    SpaceMember* m = BenchTrio::members()[0].get();
    const int64_t count = 1000;
    Core::Ref<Core::TupleList> tuples(new Core::TupleList());
    for (int64_t k = 0; k < count; ++k) tuples->push_back(m->tuple(k, k));
    PutOptions options;
    double batchSeconds = 0, singleSeconds = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        Core::Ref<Core::ResultList> results(new Core::ResultList());
        Clock::time_point start = Clock::now();
        if (m->space()->putAll(results.get(), tuples.get(), nullptr, options)) {
            state.SkipWithError("putAll failed");
            return;
        }
        const double batch = std::chrono::duration<double>(Clock::now() - start).count();
        for (uint64_t i = 0; i < results->size(); ++i)
            if (dynamic_cast<Core::Exception*>((*results)[i].get())) {
                state.SkipWithError("a tuple of the batch was refused");
                return;
            }
        start = Clock::now();
        Core::Ref<Core::Tuple> out;
        for (uint64_t i = 0; i < tuples->size(); ++i)
            if (m->space()->put(out, (*tuples)[i].get(), nullptr, options)) {
                state.SkipWithError("a put failed");
                return;
            }
        const double singles = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(batch);
        batchSeconds += batch;
        singleSeconds += singles;
        ++rounds;
    }
    state.SetItemsProcessed(rounds * count);
    state.counters["putAll_ms"] = benchmark::Counter(batchSeconds * 1e3 / double(rounds));
    state.counters["singles_ms"] = benchmark::Counter(singleSeconds * 1e3 / double(rounds));
    state.counters["ratio"] = benchmark::Counter(singleSeconds / batchSeconds);
}

BENCHMARK(BM_PutAll)->UseManualTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchTrio::stop();
    single.reset();
    return 0;
}
