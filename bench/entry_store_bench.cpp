// Upkeep of the entry store per entry over 1,000,000 keys, with no secondary
// index and with two (a hash index and a tree index): file and own every
// entry, then disown and remove every entry. In the same iteration the same
// work on the floor of a keyed store with those indexes: a
// std::unordered_map by key plus, for two indexes, two std::multimap by
// index key (the keys built the way the indexes build them). Reports both
// per entry and their ratio (store / standard containers).

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <map>
#include <unordered_map>
#include <vector>

#include "common/space/main/EntryManager.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/main/index/IndexKey.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/services/basic/ResourceId.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

#include "bench/support/BenchHost.h"
#include "bench/support/SpaceFixtures.h"

namespace {

constexpr long ENTRY_COUNT = 1000000;

using Clock = std::chrono::steady_clock;
using Core::Ref;
using Core::Value;
using namespace BenchSpace;

// The entries, made once per definition: k unique, g shared by ten, v shuffled.
struct Data {
    Ref<FullSpaceDef> def;
    std::vector<Ref<StoredEntry>> entries;

    explicit Data(bool withIndexes) : def(makeSpace(withIndexes)) {
        static QuietLogger quiet;
        Core::Log::m_logger.store(&quiet);
        entries.reserve(ENTRY_COUNT);
        for (long i = 0; i < ENTRY_COUNT; ++i) {
            Ref<Core::HashMap> values(new Core::HashMap());
            values->insert(Value("k"), Value(i));
            values->insert(Value("g"), Value(i / 10));
            values->insert(Value("v"), Value((i * 7919) % ENTRY_COUNT));
            Ref<Core::Tuple> tuple(new Core::Tuple(def->getTupleDef()));
            tuple->fromMap(values.get(), false);
            Ref<Core::ResourceId> id(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), static_cast<uint64_t>(i)));
            entries.push_back(Ref<StoredEntry>(new StoredEntry(id.get(), tuple.get(), 0, 0, -1)));
        }
    }
};

const Data& data(bool withIndexes) {
    static Data* plain = new Data(false);
    static Data* indexed = new Data(true);
    return withIndexes ? *indexed : *plain;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

typedef std::unordered_map<IndexKey, Ref<StoredEntry>, KeyHash, KeyEqual> StdKeys;
typedef std::multimap<IndexKey, StoredEntry*, KeyLess> StdIndex;

void BM_EntryStoreUpkeep(benchmark::State& state) {
    const bool withIndexes = state.range(0) != 0;
    const Data& d = data(withIndexes);
    Core::IndexDefList* defs = d.def->getIndexDefList();
    double mine = 0, base = 0, ops = 0;
    for (auto _ : state) {
        BenchHost host(d.def.get());
        Ref<EntryManager> store(new EntryManager());
        if (Ref<Core::Exception> e = store->initialize(&host)) {
            std::cerr << *e << std::endl;
            state.SkipWithError("the store did not initialize");
            break;
        }
        auto t0 = Clock::now();
        for (const Ref<StoredEntry>& e : d.entries) {
            store->setStoredEntry(e.get());
            store->ownEntry(e.get());
        }
        for (const Ref<StoredEntry>& e : d.entries) {
            store->disownEntry(e.get());
            store->takeStoredEntry(e->getValueTuple());
        }
        auto t1 = Clock::now();
        StdKeys keys;
        StdIndex byG, byV;
        auto t2 = Clock::now();
        for (const Ref<StoredEntry>& e : d.entries) {
            keys.emplace(IndexKey(e->getValueTuple()), e);
            if (withIndexes) {
                byG.emplace(IndexKey(e.get(), (*defs)[0].get()), e.get());
                byV.emplace(IndexKey(e.get(), (*defs)[1].get()), e.get());
            }
        }
        for (const Ref<StoredEntry>& e : d.entries) {
            if (withIndexes) {
                for (auto* index : {&byG, &byV}) {
                    const IndexKey key(e.get(), (*defs)[index == &byG ? 0 : 1].get());
                    auto range = index->equal_range(key);
                    for (auto it = range.first; it != range.second; ++it)
                        if (it->second == e.get()) {
                            index->erase(it);
                            break;
                        }
                }
            }
            keys.erase(IndexKey(e->getValueTuple()));
        }
        auto t3 = Clock::now();
        if (store->getPrimaryIndex()->size() != 0 || !keys.empty() || !byG.empty() || !byV.empty())
            state.SkipWithError("an entry stayed behind");
        mine += seconds(t1 - t0);
        base += seconds(t3 - t2);
        ops += static_cast<double>(d.entries.size());
    }
    state.counters["store_ns"] = mine * 1e9 / ops;
    state.counters["std_ns"] = base * 1e9 / ops;
    state.counters["ratio"] = base > 0 ? mine / base : 0;
}

}  // namespace

BENCHMARK(BM_EntryStoreUpkeep)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);
