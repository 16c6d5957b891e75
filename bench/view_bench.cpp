// Routing a request: View::getSeeders per key digest, against a std::map
// successor look-up over the same ring points as the baseline (the least a
// ring placement can cost: one ordered search, no route, no copies).
//
// Each iteration routes one batch of digests both ways; the reported time is
// the view's, and "ratio" is view time / map time (how many map look-ups one
// route costs). Arguments: seeders, points per seeder, the space's
// replication count (copies beside the owner), host-aware (seeders spread
// over four hosts).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/space/main/RemoteNode.h"
#include "common/space/main/View.h"
#include "core/algorithms/Lookup3.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBatch = 1024;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ViewGetSeeders(benchmark::State& state) {
    const int seeders = int(state.range(0));
    const uint32_t points = uint32_t(state.range(1));
    const int replication = int(state.range(2));
    const bool hostAware = state.range(3) != 0;

    Core::Ref<View> view(new View("bench.space", "view"));
    view->m_distribution = View::RING_DISTRIBUTION;
    view->m_replicationCount = replication + 1;
    view->setHostAware(hostAware);
    std::vector<Core::Ref<Node>> nodes;
    std::map<uint64_t, Node*> ring;
    for (int i = 0; i < seeders; ++i) {
        const std::string name = "h" + std::to_string(i % 4) + ".m" + std::to_string(i);
        Core::Ref<MemberDescriptor> md(new MemberDescriptor(name.c_str(), 0x7F000001,
                                                            uint16_t(2000 + i), 1, 0, 1));
        Core::Ref<SpaceMemberDescriptor> smd(
            new SpaceMemberDescriptor("space", md.get(), SpaceMemberDescriptor::seeder_state));
        nodes.push_back(Core::Ref<Node>(new RemoteNode(smd.get(), nullptr)));
        view->addSeeder(nodes.back().get(), points);
        for (uint32_t p = 0; p < points; ++p) ring.emplace(nodes.back()->hash(p), nodes.back().get());
    }
    std::vector<uint64_t> digests(kBatch);
    for (uint64_t k = 0; k < kBatch; ++k) digests[k] = Core::hashBytes(&k, sizeof k);

    double viewTime = 0, mapTime = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (uint64_t d : digests) benchmark::DoNotOptimize(view->getSeeders(d));
        const double v = seconds(start);
        start = Clock::now();
        for (uint64_t d : digests) {
            auto it = ring.lower_bound(d);
            if (it == ring.end()) it = ring.begin();
            benchmark::DoNotOptimize(it->second);
        }
        mapTime += seconds(start);
        viewTime += v;
        state.SetIterationTime(v);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBatch));
    const double n = double(state.iterations()) * kBatch;
    state.counters["ratio"] = mapTime > 0 ? viewTime / mapTime : 0;
    std::printf("view_bench seeders=%d points=%u replication=%d host_aware=%d: view %.0f ns, map %.0f ns, ratio %.2fx\n",
                seeders, points, replication, int(hostAware), viewTime / n * 1e9, mapTime / n * 1e9,
                mapTime > 0 ? viewTime / mapTime : 0);
}

BENCHMARK(BM_ViewGetSeeders)
    ->ArgNames({"seeders", "points", "replication", "host_aware"})
    ->ArgsProduct({{3, 16, 64}, {1, 128}, {1, 3}, {0, 1}})
    ->UseManualTime();

}  // namespace
