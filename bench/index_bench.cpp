// The indexes of the entry store beside the standard containers, over the
// same 1,000,000 entries keyed by two-field tuples (k, g), with the same key
// hash and order (IndexKey's):
// - inserts and look-ups: PrimaryHashIndex against std::unordered_map and
//   PrimaryTreeIndex against std::map;
// - SecondaryTreeIndex range find plus walk of 0.1 % and 10 % of the entries
//   against std::multimap lower_bound/upper_bound;
// - SecondaryHashIndex look-up (range find plus walk of the key's ten
//   entries) against std::unordered_multimap::equal_range.
// Each benchmark times the index and its baseline in the same iteration and
// reports both per operation and their ratio (index / baseline).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "common/space/main/StoredEntry.h"
#include "common/space/main/index/PrimaryHashIndex.h"
#include "common/space/main/index/PrimaryTreeIndex.h"
#include "common/space/main/index/SecondaryHashIndex.h"
#include "common/space/main/index/SecondaryTreeIndex.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/services/basic/ResourceId.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

#include "bench/support/SpaceFixtures.h"

namespace {

constexpr long ENTRY_COUNT = 1000000;
// Entries per value of the hashed field g.
constexpr long GROUP_SIZE = 10;

using Clock = std::chrono::steady_clock;
using Core::Ref;
using Core::Value;
using namespace BenchSpace;

// The entries, made once: key (k, g), k unique, g shared by GROUP_SIZE
// entries, v a shuffled permutation of 0 .. ENTRY_COUNT - 1 for the ranges.
struct Space {
    Ref<Core::TupleDef> def;
    Ref<Core::IndexDef> hashKey = indexDef("$key", Core::IndexDef::HASH_INDEX, {"k", "g"});
    Ref<Core::IndexDef> treeKey = indexDef("$key", Core::IndexDef::TREE_INDEX, {"k", "g"});
    Ref<Core::IndexDef> byV = indexDef("byV", Core::IndexDef::TREE_INDEX, {"v"});
    Ref<Core::IndexDef> byG = indexDef("byG", Core::IndexDef::HASH_INDEX, {"g"});
    std::vector<Ref<StoredEntry>> entries;

    Space() {
        static QuietLogger quiet;
        Core::Log::m_logger.store(&quiet);
        def = new Core::TupleDef();
        for (const char* name : {"k", "g", "v"})
            def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(name, Core::FieldDef::FIELD_LONG)).get());
        def->build(hashKey.get());
        std::vector<long> v(ENTRY_COUNT);
        for (long i = 0; i < ENTRY_COUNT; ++i) v[i] = i;
        std::mt19937_64 rng(42);
        std::shuffle(v.begin(), v.end(), rng);
        entries.reserve(ENTRY_COUNT);
        for (long i = 0; i < ENTRY_COUNT; ++i) {
            Ref<Core::HashMap> values(new Core::HashMap());
            values->insert(Value("k"), Value(i));
            values->insert(Value("g"), Value(i / GROUP_SIZE));
            values->insert(Value("v"), Value(v[i]));
            Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
            tuple->fromMap(values.get(), false);
            Ref<Core::ResourceId> id(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), static_cast<uint64_t>(i)));
            entries.push_back(Ref<StoredEntry>(new StoredEntry(id.get(), tuple.get(), 0, 0, -1)));
        }
    }

    // The entries in a random order of their own, for look-ups.
    std::vector<StoredEntry*> shuffled() const {
        std::vector<StoredEntry*> out;
        for (const Ref<StoredEntry>& e : entries) out.push_back(e.get());
        std::mt19937_64 rng(7);
        std::shuffle(out.begin(), out.end(), rng);
        return out;
    }
};

const Space& space() {
    static Space* s = new Space();
    return *s;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(benchmark::State& state, double mine, double base, double ops) {
    state.counters["index_ns"] = mine * 1e9 / ops;
    state.counters["std_ns"] = base * 1e9 / ops;
    state.counters["ratio"] = base > 0 ? mine / base : 0;
}

template <class IndexT, class MapT>
void insertPair(benchmark::State& state, Core::IndexDef* def) {
    const Space& s = space();
    double mine = 0, base = 0, ops = 0;
    for (auto _ : state) {
        auto index = std::make_unique<IndexT>(def);
        auto t0 = Clock::now();
        for (const Ref<StoredEntry>& e : s.entries) index->insert(e.get());
        auto t1 = Clock::now();
        auto map = std::make_unique<MapT>();
        auto t2 = Clock::now();
        for (const Ref<StoredEntry>& e : s.entries) map->emplace(IndexKey(e->getValueTuple()), e);
        auto t3 = Clock::now();
        mine += seconds(t1 - t0);
        base += seconds(t3 - t2);
        ops += static_cast<double>(s.entries.size());
        benchmark::DoNotOptimize(index->size() + map->size());
        state.PauseTiming();
        index.reset();
        map.reset();
        state.ResumeTiming();
    }
    report(state, mine, base, ops);
}

template <class IndexT, class MapT>
void lookupPair(benchmark::State& state, Core::IndexDef* def) {
    const Space& s = space();
    IndexT index(def);
    MapT map;
    for (const Ref<StoredEntry>& e : s.entries) {
        index.insert(e.get());
        map.emplace(IndexKey(e->getValueTuple()), e);
    }
    const std::vector<StoredEntry*> order = s.shuffled();
    double mine = 0, base = 0, ops = 0;
    for (auto _ : state) {
        size_t found = 0;
        auto t0 = Clock::now();
        for (StoredEntry* e : order) found += index.get(e->getValueTuple()) != nullptr;
        auto t1 = Clock::now();
        for (StoredEntry* e : order) found += map.find(IndexKey(e->getValueTuple())) != map.end();
        auto t2 = Clock::now();
        mine += seconds(t1 - t0);
        base += seconds(t2 - t1);
        ops += static_cast<double>(order.size());
        if (found != 2 * order.size()) state.SkipWithError("an entry was not found");
        benchmark::DoNotOptimize(found);
    }
    report(state, mine, base, ops);
}

typedef std::unordered_map<IndexKey, Ref<StoredEntry>, KeyHash, KeyEqual> StdHash;
typedef std::map<IndexKey, Ref<StoredEntry>, KeyLess> StdTree;

void BM_PrimaryHashIndexInsert(benchmark::State& state) {
    insertPair<PrimaryHashIndex, StdHash>(state, space().hashKey.get());
}
void BM_PrimaryTreeIndexInsert(benchmark::State& state) {
    insertPair<PrimaryTreeIndex, StdTree>(state, space().treeKey.get());
}
void BM_PrimaryHashIndexLookup(benchmark::State& state) {
    lookupPair<PrimaryHashIndex, StdHash>(state, space().hashKey.get());
}
void BM_PrimaryTreeIndexLookup(benchmark::State& state) {
    lookupPair<PrimaryTreeIndex, StdTree>(state, space().treeKey.get());
}

IndexKey valueKey(long v, int32_t marker) {
    Ref<Core::Vector> values(new Core::Vector());
    values->getContainer().push_back(Value(v));
    values->getContainer().back().setBound(marker);
    return IndexKey(values.get());
}

// A range of v of state.range(0) entries from random starts: the tree
// index's two range finds and walk against lower_bound, lower_bound and the
// walk of a multimap from v to the entry.
void BM_SecondaryTreeIndexRange(benchmark::State& state) {
    const Space& s = space();
    SecondaryTreeIndex index(s.byV.get());
    std::multimap<IndexKey, StoredEntry*, KeyLess> map;
    for (const Ref<StoredEntry>& e : s.entries) {
        index.insert(e.get());
        map.emplace(valueKey(e->getValueTuple()->getValueByName("v").getInt64(), 0), e.get());
    }
    const long width = state.range(0);
    std::mt19937_64 rng(11);
    double mine = 0, base = 0, ops = 0;
    for (auto _ : state) {
        const long from = static_cast<long>(rng() % static_cast<uint64_t>(ENTRY_COUNT - width));
        const IndexKey low = valueKey(from, Value::BOUND_INCLUSIVE_LOWER);
        const IndexKey high = valueKey(from + width, Value::BOUND_EXCLUSIVE_UPPER);
        size_t walked = 0;
        auto t0 = Clock::now();
        IndexIter first, last, unused;
        long c1 = 0, c2 = 0;
        index.find(first, unused, low, c1);
        index.find(unused, last, high, c2);
        for (IndexIter pos = first; pos != last; pos.next()) walked += pos.getValue() != nullptr;
        auto t1 = Clock::now();
        const IndexKey lowKey = valueKey(from, 0);
        const IndexKey highKey = valueKey(from + width, 0);
        auto end = map.lower_bound(highKey);
        for (auto it = map.lower_bound(lowKey); it != end; ++it) walked += it->second != nullptr;
        auto t2 = Clock::now();
        mine += seconds(t1 - t0);
        base += seconds(t2 - t1);
        ops += 1;
        if (walked != 2 * static_cast<size_t>(width)) state.SkipWithError("a range walk missed entries");
    }
    report(state, mine, base, ops);
    state.SetLabel(width == ENTRY_COUNT / 1000 ? "0.1 %" : "10 %");
}

// One key of g (ten entries): the hash index's range find and walk against
// equal_range and its walk.
void BM_SecondaryHashIndexLookup(benchmark::State& state) {
    const Space& s = space();
    SecondaryHashIndex index(s.byG.get());
    std::unordered_multimap<IndexKey, StoredEntry*, KeyHash, KeyEqual> map;
    Value any;
    any.cast(Core::TYPE_ANY);
    for (const Ref<StoredEntry>& e : s.entries) {
        index.insert(e.get());
        map.emplace(IndexKey(e.get(), s.byG.get()), e.get());
    }
    std::vector<IndexKey> keys;
    for (long g = 0; g < ENTRY_COUNT / GROUP_SIZE; ++g) {
        Ref<Core::Vector> values(new Core::Vector());
        values->getContainer().push_back(Value(g));
        values->getContainer().push_back(any);
        keys.push_back(IndexKey(values.get()));
    }
    std::mt19937_64 rng(5);
    std::shuffle(keys.begin(), keys.end(), rng);
    double mine = 0, base = 0, ops = 0;
    for (auto _ : state) {
        size_t walked = 0;
        auto t0 = Clock::now();
        for (const IndexKey& key : keys) {
            IndexIter first, last;
            long count = 0;
            index.find(first, last, key, count);
            for (IndexIter pos = first; pos != last; pos.next()) walked += pos.getValue() != nullptr;
        }
        auto t1 = Clock::now();
        for (const IndexKey& key : keys) {
            auto range = map.equal_range(key);
            for (auto it = range.first; it != range.second; ++it) walked += it->second != nullptr;
        }
        auto t2 = Clock::now();
        mine += seconds(t1 - t0);
        base += seconds(t2 - t1);
        ops += static_cast<double>(keys.size());
        if (walked != 2 * static_cast<size_t>(ENTRY_COUNT)) state.SkipWithError("a look-up missed entries");
    }
    report(state, mine, base, ops);
}

BENCHMARK(BM_PrimaryHashIndexInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrimaryHashIndexLookup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrimaryTreeIndexInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrimaryTreeIndexLookup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SecondaryTreeIndexRange)->Arg(ENTRY_COUNT / 1000)->Arg(ENTRY_COUNT / 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SecondaryHashIndexLookup)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
