// Planning time alone, over 1,000,000 entries keyed by two-field tuples
// (k, g) with a key hash index, tree indexes on (a), (a, b) and (b) and a
// hash index on (c): the cost tree of a compiled filter chooses its indexes
// and builds its result (an IN materialises its look-ups). Each iteration
// also evaluates the filter against one tuple, the baseline: "ratio" is the
// planning time in tuple evaluations, the number of entries a plan must
// spare a full scan to pay for itself.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "common/space/main/StoredEntry.h"
#include "common/space/main/index/IndexList.h"
#include "common/space/main/index/PrimaryHashIndex.h"
#include "common/space/main/index/SecondaryHashIndex.h"
#include "common/space/main/index/SecondaryTreeIndex.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/result/QueryResult.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleAdapter.h"
#include "core/collection/TupleDef.h"
#include "core/services/basic/ResourceId.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

#include "bench/support/SpaceFixtures.h"

namespace {

constexpr long ENTRY_COUNT = 1000000;

using Clock = std::chrono::steady_clock;
using Core::Ref;
using Core::Value;
using namespace BenchSpace;

struct Space {
    Ref<Core::TupleDef> def;
    Ref<Core::IndexDef> keyDef = indexDef("$key", Core::IndexDef::HASH_INDEX, {"k", "g"});
    Ref<PrimaryHashIndex> key;
    Ref<IndexList> indexes;
    std::vector<Ref<StoredEntry>> entries;

    Space() {
        static QuietLogger quiet;
        Core::Log::m_logger.store(&quiet);
        def = new Core::TupleDef();
        for (const char* name : {"k", "g", "a", "b", "c"})
            def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(name, Core::FieldDef::FIELD_LONG)).get());
        def->build(keyDef.get());
        key = new PrimaryHashIndex(keyDef.get());
        indexes = new IndexList();
        indexes->append(key.get());
        Ref<Index> secondaries[] = {
            new SecondaryTreeIndex(indexDef("a", Core::IndexDef::TREE_INDEX, {"a"}).get()),
            new SecondaryTreeIndex(indexDef("ab", Core::IndexDef::TREE_INDEX, {"a", "b"}).get()),
            new SecondaryTreeIndex(indexDef("b", Core::IndexDef::TREE_INDEX, {"b"}).get()),
            new SecondaryHashIndex(indexDef("c", Core::IndexDef::HASH_INDEX, {"c"}).get()),
        };
        for (const Ref<Index>& index : secondaries) indexes->append(index.get());
        for (long i = 0; i < ENTRY_COUNT; ++i) {
            Ref<Core::HashMap> values(new Core::HashMap());
            values->insert(Value("k"), Value(i));
            values->insert(Value("g"), Value(i % 7));
            values->insert(Value("a"), Value(i % 1000));
            values->insert(Value("b"), Value((i * 7919) % ENTRY_COUNT));
            values->insert(Value("c"), Value(i % 100000));
            Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
            tuple->fromMap(values.get(), false);
            Ref<Core::ResourceId> id(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), static_cast<uint64_t>(i)));
            Ref<StoredEntry> entry(new StoredEntry(id.get(), tuple.get(), 0, 0, -1));
            for (const Ref<Index>& index : *indexes) index->insert(entry.get());
            entries.push_back(entry);
        }
    }
};

Space& space() {
    static Space* s = new Space();
    return *s;
}

void plan(benchmark::State& state, const char* text) {
    Space& s = space();
    Ref<SpaceFilter> filter(new SpaceFilter(text));
    if (filter->initialize("bench") || filter->validate(s.def.get(), s.keyDef.get())) {
        state.SkipWithError("the filter does not compile");
        return;
    }
    QueryNode* where = filter->getQueryStmt()->getWhereNode();
    Core::TupleAdapter probe(s.entries[12345]->getValueTuple(), nullptr);
    double planning = 0, evaluating = 0;
    int64_t size = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Ref<QueryCost> cost = where->getCost();
        Ref<QueryResult> result;
        Ref<Core::Exception> err = cost->getResult(result, s.key.get(), s.indexes.get(), s.def.get());
        auto t1 = Clock::now();
        bool match = false;
        filter->evaluate(probe, match);
        auto t2 = Clock::now();
        if (err || !result) {
            state.SkipWithError("planning failed");
            break;
        }
        size = result->getSize();
        planning += std::chrono::duration<double>(t1 - t0).count();
        evaluating += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(match);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plan_ns"] = planning * 1e9 / n;
    state.counters["eval_ns"] = evaluating * 1e9 / n;
    state.counters["ratio"] = evaluating > 0 ? planning / evaluating : 0;
    state.counters["plan_size"] = static_cast<double>(size);
}

void BM_PlanEqual(benchmark::State& state) { plan(state, "c = 4242"); }
void BM_PlanRange(benchmark::State& state) { plan(state, "b > 1000 AND b < 5000"); }
void BM_PlanCompositeAnd(benchmark::State& state) { plan(state, "a = 7 AND b > 500000"); }
void BM_PlanOrOfThree(benchmark::State& state) { plan(state, "a = 1 OR b = 2 OR c = 3"); }
void BM_PlanInOfTen(benchmark::State& state) { plan(state, "a IN (1, 2, 3, 4, 5, 6, 7, 8, 9, 10)"); }

BENCHMARK(BM_PlanEqual)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanCompositeAnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanOrOfThree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanInOfTen)->Unit(benchmark::kMicrosecond);

}  // namespace
