// Lock-id creation for scope thread, which finds the calling thread's context
// through the thread's own binding, beside the same number of context
// look-ups through the context manager's lock (what each lock id cost when
// every call went to the shared map). Both run on the same threads within
// each iteration; "ratio" is look-up time / lock-id time, so above 1 the lock
// id with its allocation is still cheaper than the bare locked look-up.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "common/metaspace/ContextManager.h"
#include "common/space/ResourceIdFactory.h"

namespace {

constexpr int kBatch = 4096;

struct Shared {
    Core::Ref<ContextManager> contexts{new ContextManager()};
    Core::Ref<ResourceIdFactory> ids{new ResourceIdFactory()};
    Shared() {
        ids->setContextManager(contexts.get());
        ids->setLocalMemberId(Core::MemberId(1, 0x7f000001, 4000, 1));
    }
};

Shared& shared() {
    static Shared* s = new Shared();
    return *s;
}

void BM_LockIdPerThread(benchmark::State& state) {
    Shared& s = shared();
    using Clock = std::chrono::steady_clock;
    double idNs = 0, lookupNs = 0;
    uint64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            Core::Ref<Core::ResourceId> id;
            s.ids->createLockId(id, SpaceDef::LOCK_SCOPE_THREAD);
            sink += id->getNumber();
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) sink += s.contexts->getContext()->getContextId();
        const auto t2 = Clock::now();
        idNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        lookupNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    const double n = double(state.iterations()) * kBatch;
    state.SetItemsProcessed(int64_t(n));
    state.counters["lock_id_ns"] = benchmark::Counter(idNs / n, benchmark::Counter::kAvgThreads);
    state.counters["locked_lookup_ns"] =
        benchmark::Counter(lookupNs / n, benchmark::Counter::kAvgThreads);
    state.counters["ratio"] =
        benchmark::Counter(idNs > 0 ? lookupNs / idNs : 0, benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0)
        std::printf("resource_id_bench threads=%d: lock id %.1f ns, locked look-up %.1f ns, ratio %.2fx\n",
                    state.threads(), idNs / n, lookupNs / n, idNs > 0 ? lookupNs / idNs : 0);
}
BENCHMARK(BM_LockIdPerThread)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
