// A key invocation round trip beside a get round trip on the same space and
// the same keys: three members of one process over loopback (replication
// count 1), the calls made from member a, so about two keys in three are
// owned elsewhere. The invocable does nothing but answer an empty map, so
// the difference is the invocation's own road (the owner's worker thread
// and the invocation messages). "ratio" is the get's time over the
// invocation's (1 would be an invocation as cheap as a get).

#include <chrono>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/SpaceTrio.h"
#include "common/clients/c/CRemoteService.h"
#include "common/space/main/InvocationResult.h"
#include "common/space/main/operation/PutOptions.h"
#include "core/collection/HashMap.h"

namespace {

using Clock = std::chrono::steady_clock;
using Core::Ref;

const char* const INVOCABLE = "bench.answer";
constexpr int64_t KEYS = 100;

void BM_InvokeBesideGet(benchmark::State& state) {
    if (!BenchTrio::start()) {
        state.SkipWithError("the members did not start");
        return;
    }
    CRemoteService::instance()->registerInvocable(
        INVOCABLE, [](Ref<Core::Map>& result, Space*, Core::Map*) -> Ref<Core::Exception> {
            result = new Core::HashMap();
            return nullptr;
        });
    SpaceTest::SpaceMember* m = BenchTrio::members()[0].get();
    std::vector<Ref<Core::Tuple>> keys;
    PutOptions options;
    for (int64_t k = 0; k < KEYS; ++k) {
        Ref<Core::Tuple> old;
        if (m->space()->put(old, m->tuple(k, k).get(), nullptr, options)) {
            state.SkipWithError("a put failed");
            return;
        }
        keys.push_back(m->key(k));
    }
    double invokeSeconds = 0, getSeconds = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (const Ref<Core::Tuple>& key : keys) {
            Ref<InvocationResult> result;
            Ref<Core::Exception> err = m->space()->invoke(result, key.get(), nullptr, INVOCABLE, 10000);
            if (!err && result && result->getFailure()) err = Ref<Core::Exception>::share(result->getFailure());
            if (err || !result) {
                std::fprintf(stderr, "invocation: %s\n", err ? err->toString().c_str() : "no result");
                state.SkipWithError("an invocation failed");
                return;
            }
        }
        invokeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (const Ref<Core::Tuple>& key : keys) {
            Ref<Core::Tuple> out;
            if (m->space()->get(out, key.get(), nullptr) || !out) {
                state.SkipWithError("a get failed");
                return;
            }
        }
        getSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        calls += KEYS;
    }
    state.SetItemsProcessed(calls);
    state.counters["invoke_us"] = invokeSeconds * 1e6 / double(calls);
    state.counters["get_us"] = getSeconds * 1e6 / double(calls);
    state.counters["ratio"] = getSeconds / invokeSeconds;
}

BENCHMARK(BM_InvokeBesideGet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CRemoteService::instance()->registerInvocable(INVOCABLE, nullptr);
    BenchTrio::stop();
    return 0;
}
