// The system's ordered and hashed maps beside their standard counterparts, on
// the same keys: insert, find and erase of N distinct keys. The FindVsStd
// runs look up the same keys in both containers within each iteration and
// report ratio = standard container's time / ours (1.0 or more: ours is at
// least as fast).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/collection/THashTable.h"
#include "core/collection/TRbTree.h"

namespace {

template<class K>
std::vector<K> makeKeys(size_t n);

template<>
std::vector<uint64_t> makeKeys<uint64_t>(size_t n)
{
    std::mt19937_64 rng(42);
    std::vector<uint64_t> keys(n);
    for (uint64_t& k : keys)
        k = rng();
    return keys;
}

template<>
std::vector<std::string> makeKeys<std::string>(size_t n)
{
    std::mt19937_64 rng(42);
    std::vector<std::string> keys(n);
    for (std::string& k : keys)
        k = "space/key-" + std::to_string(rng());
    return keys;
}

template<class K>
struct TMapOps
{
    Core::TMap<K, uint64_t> m;
    void insert(const K& k, uint64_t v) { m.insert(k, v); }
    bool find(const K& k) const { return m.findNode(k) != nullptr; }
    void erase(const K& k) { m.erase(k); }
};

template<class K>
struct StdMapOps
{
    std::map<K, uint64_t> m;
    void insert(const K& k, uint64_t v) { m.insert_or_assign(k, v); }
    bool find(const K& k) const { return m.find(k) != m.end(); }
    void erase(const K& k) { m.erase(k); }
};

template<class K>
struct THashMapOps
{
    Core::THashMap<K, uint64_t> m;
    void insert(const K& k, uint64_t v) { m.insert(k, v); }
    bool find(const K& k) const { return m.find(k) != nullptr; }
    void erase(const K& k)
    {
        typename Core::THashMap<K, uint64_t>::Iter it;
        m.find(it, k);
        m.erase(it);
    }
};

template<class K>
struct UnorderedMapOps
{
    std::unordered_map<K, uint64_t> m;
    void insert(const K& k, uint64_t v) { m.insert_or_assign(k, v); }
    bool find(const K& k) const { return m.find(k) != m.end(); }
    void erase(const K& k) { m.erase(k); }
};

template<class Ops, class K>
void BM_Insert(benchmark::State& state)
{
    const std::vector<K> keys = makeKeys<K>(size_t(state.range(0)));
    for (auto _ : state) {
        Ops* ops = new Ops;
        for (size_t i = 0; i < keys.size(); ++i)
            ops->insert(keys[i], i);
        benchmark::DoNotOptimize(ops);
        state.PauseTiming();
        delete ops;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

template<class Ops, class K>
void BM_Find(benchmark::State& state)
{
    const std::vector<K> keys = makeKeys<K>(size_t(state.range(0)));
    Ops ops;
    for (size_t i = 0; i < keys.size(); ++i)
        ops.insert(keys[i], i);
    for (auto _ : state) {
        size_t found = 0;
        for (const K& k : keys)
            found += ops.find(k);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

template<class Ops, class K>
void BM_Erase(benchmark::State& state)
{
    const std::vector<K> keys = makeKeys<K>(size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Ops* ops = new Ops;
        for (size_t i = 0; i < keys.size(); ++i)
            ops->insert(keys[i], i);
        state.ResumeTiming();
        for (const K& k : keys)
            ops->erase(k);
        benchmark::DoNotOptimize(ops);
        state.PauseTiming();
        delete ops;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Both containers hold the same keys and are probed in one shuffled order,
// so neither walks memory in insertion order.
template<class Ours, class Std, class K>
void BM_FindVsStd(benchmark::State& state)
{
    const std::vector<K> keys = makeKeys<K>(size_t(state.range(0)));
    Ours ours;
    Std standard;
    for (size_t i = 0; i < keys.size(); ++i) {
        ours.insert(keys[i], i);
        standard.insert(keys[i], i);
    }
    std::vector<K> probes = keys;
    std::shuffle(probes.begin(), probes.end(), std::mt19937_64(7));
    typedef std::chrono::steady_clock Clock;
    double oursNs = 0;
    double standardNs = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        size_t found = 0;
        for (const K& k : probes)
            found += ours.find(k);
        benchmark::DoNotOptimize(found);
        const Clock::time_point t1 = Clock::now();
        found = 0;
        for (const K& k : probes)
            found += standard.find(k);
        benchmark::DoNotOptimize(found);
        const Clock::time_point t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        standardNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double finds = double(state.iterations()) * double(probes.size());
    state.counters["ours_ns"] = oursNs / finds;
    state.counters["std_ns"] = standardNs / finds;
    state.counters["ratio"] = oursNs > 0 ? standardNs / oursNs : 0;
}

#define XQ_FIND_VS_STD(OURS, STD, KEY) \
    BENCHMARK_TEMPLATE(BM_FindVsStd, OURS<KEY>, STD<KEY>, KEY)->Arg(1 << 10)->Arg(1 << 16)

#define XQ_MAP_BENCH(OPS, KEY)                                                   \
    BENCHMARK_TEMPLATE(BM_Insert, OPS<KEY>, KEY)->Arg(1 << 10)->Arg(1 << 16);  \
    BENCHMARK_TEMPLATE(BM_Find, OPS<KEY>, KEY)->Arg(1 << 10)->Arg(1 << 16);    \
    BENCHMARK_TEMPLATE(BM_Erase, OPS<KEY>, KEY)->Arg(1 << 10)->Arg(1 << 16)

typedef std::string String;

XQ_MAP_BENCH(TMapOps, uint64_t);
XQ_MAP_BENCH(StdMapOps, uint64_t);
XQ_MAP_BENCH(THashMapOps, uint64_t);
XQ_MAP_BENCH(UnorderedMapOps, uint64_t);
XQ_MAP_BENCH(TMapOps, String);
XQ_MAP_BENCH(StdMapOps, String);
XQ_MAP_BENCH(THashMapOps, String);
XQ_MAP_BENCH(UnorderedMapOps, String);

XQ_FIND_VS_STD(THashMapOps, UnorderedMapOps, uint64_t);
XQ_FIND_VS_STD(THashMapOps, UnorderedMapOps, String);
XQ_FIND_VS_STD(TMapOps, StdMapOps, uint64_t);
XQ_FIND_VS_STD(TMapOps, StdMapOps, String);

}  // namespace
