// The single-copy write path of the entry store per key over 1,000,000 keys,
// with no secondary index and with two (a hash and a tree index): a put of a
// new key and a put that replaces it, a lock and an unlock, an owner get and
// a take, each write as its begin and complete phase with a fresh operation
// result. The requests arrive over a connection, as the owner's do, and are
// made before the clock runs. In the same iteration a std::unordered_map by
// key does the plain counterparts on the same tuples (insert, assign, find,
// erase). Reports each step per key and the store / standard ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <unordered_map>
#include <vector>

#include "common/space/main/EntryManager.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/operation/OpResult.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/services/transport/base/UcConnection.h"

#include "bench/support/BenchHost.h"
#include "bench/support/SpaceFixtures.h"

namespace {

constexpr long KEY_COUNT = 1000000;

using Clock = std::chrono::steady_clock;
using Core::Ref;
using Core::Value;
using namespace BenchSpace;

// The peer connection the requests came in on; nothing is sent on it.
class Inbound : public Core::UcConnection {
public:
    Inbound() : UcConnection(nullptr, DATA_MSG, nullptr, 0) {}
    Ref<Core::Exception> connect() override { return nullptr; }
    Ref<Core::Exception> disconnect() override { return nullptr; }
    Ref<Core::Exception> sendRaw(Core::SendData*) override { return nullptr; }
    Ref<Core::Exception> sendMsg(const Value&, const Value&) override { return nullptr; }
    bool isOutgoing() const override { return false; }
    bool isConnected() const override { return true; }
    void setIsNoBlock(bool) override {}
};

Ref<Core::Tuple> tupleOf(FullSpaceDef* def, long k, long v) {
    Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Value("k"), Value(k));
    values->insert(Value("g"), Value(k / 10));
    values->insert(Value("v"), Value((k * 7919 + v) % KEY_COUNT));
    Ref<Core::Tuple> tuple(new Core::Tuple(def->getTupleDef()));
    tuple->fromMap(values.get(), false);
    return tuple;
}

Ref<Core::ResourceId> idOf(uint64_t n) { return Ref<Core::ResourceId>(new Core::ResourceId(Core::MemberId(9, 8, 7, 6), n)); }

// One write step over all keys: the requests and their completions, made
// before the clock starts.
struct Step {
    std::vector<Ref<SpaceReq>> reqs;
    std::vector<Ref<CompleteReq>> completes;
    void add(SpaceReq* req, Core::UcConnection* wire) {
        req->setInstanceNum(0);
        req->setConnection(wire);
        reqs.push_back(Ref<SpaceReq>::share(req));
        completes.push_back(Ref<CompleteReq>(new CompleteReq(req)));
    }
};

template <class R>
double timeStep(EntryManager* store, Step& step, Ref<Core::Exception> (EntryManager::*begin)(OpResult*, R*),
                bool& failed) {
    const auto t0 = Clock::now();
    for (size_t i = 0; i < step.reqs.size(); ++i) {
        R* req = static_cast<R*>(step.reqs[i].get());
        Ref<OpResult> first(new OpResult(req));
        if ((store->*begin)(first.get(), req)) failed = true;
        Ref<OpResult> second(new OpResult(step.completes[i].get()));
        if (store->complete(second.get(), step.completes[i].get())) failed = true;
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void BM_WritePath(benchmark::State& state) {
    const bool withIndexes = state.range(0) != 0;
    static QuietLogger quiet;
    Core::Log::m_logger.store(&quiet);
    Ref<FullSpaceDef> def = makeSpace(withIndexes);
    Ref<Inbound> wire(new Inbound());
    std::vector<Ref<Core::Tuple>> first, second;
    for (long k = 0; k < KEY_COUNT; ++k) {
        first.push_back(tupleOf(def.get(), k, 0));
        second.push_back(tupleOf(def.get(), k, 1));
    }
    Ref<Core::ResourceId> lockId = idOf(~0ull);
    enum { PUT, REPLACE, LOCK, UNLOCK, GET, TAKE, STEPS };
    const char* names[STEPS] = {"put", "replace", "lock", "unlock", "get", "take"};
    double mine[STEPS] = {}, base[4] = {};
    double keys = 0;
    bool failed = false;
    for (auto _ : state) {
        BenchHost host(def.get());
        Ref<EntryManager> store(new EntryManager());
        if (store->initialize(&host)) {
            state.SkipWithError("the store did not initialize");
            break;
        }
        uint64_t id = 0;
        auto make = [&](int which) {
            Step step;
            for (long k = 0; k < KEY_COUNT; ++k) {
                Core::Tuple* key = first[k].get();
                switch (which) {
                    case PUT:
                    case REPLACE:
                        step.add(new PutReq(idOf(++id).get(), (which == PUT ? first : second)[k].get(), nullptr, nullptr,
                                            -1, -1, "", nullptr),
                                 wire.get());
                        break;
                    case LOCK:
                        step.add(new LockReq(idOf(++id).get(), key, nullptr, lockId.get(), -1, "", nullptr), wire.get());
                        break;
                    case UNLOCK: {
                        UnlockReq* unlock = new UnlockReq(idOf(++id).get(), key, key->getDigest());
                        unlock->setLockId(lockId.get());
                        step.add(unlock, wire.get());
                        break;
                    }
                    case TAKE:
                        step.add(new TakeReq(idOf(++id).get(), key, nullptr, nullptr, -1, "", nullptr), wire.get());
                        break;
                }
                // The step holds its own reference.
                step.reqs.back()->destroy();
            }
            return step;
        };
        {
            Step s = make(PUT);
            mine[PUT] += timeStep<PutReq>(store.get(), s, &EntryManager::beginPut, failed);
        }
        {
            Step s = make(REPLACE);
            mine[REPLACE] += timeStep<PutReq>(store.get(), s, &EntryManager::beginPut, failed);
        }
        {
            Step s = make(LOCK);
            mine[LOCK] += timeStep<LockReq>(store.get(), s, &EntryManager::beginLock, failed);
        }
        {
            Step s = make(UNLOCK);
            mine[UNLOCK] += timeStep<UnlockReq>(store.get(), s, &EntryManager::beginUnlock, failed);
        }
        {
            const auto t0 = Clock::now();
            for (long k = 0; k < KEY_COUNT; ++k) {
                Ref<Entry> entry = store->toEntry(store->getStoredEntry(first[k].get()));
                if (!entry) failed = true;
            }
            mine[GET] += since(t0);
        }
        {
            Step s = make(TAKE);
            mine[TAKE] += timeStep<TakeReq>(store.get(), s, &EntryManager::beginTake, failed);
        }
        if (store->getPrimaryIndex()->size() != 0) failed = true;

        std::unordered_map<long, Ref<Core::Tuple>> map;
        auto t0 = Clock::now();
        for (long k = 0; k < KEY_COUNT; ++k) map.emplace(k, first[k]);
        base[0] += since(t0);
        t0 = Clock::now();
        for (long k = 0; k < KEY_COUNT; ++k) map[k] = second[k];
        base[1] += since(t0);
        t0 = Clock::now();
        for (long k = 0; k < KEY_COUNT; ++k)
            if (map.find(k) == map.end()) failed = true;
        base[2] += since(t0);
        t0 = Clock::now();
        for (long k = 0; k < KEY_COUNT; ++k) map.erase(k);
        base[3] += since(t0);
        keys += KEY_COUNT;
    }
    if (failed) state.SkipWithError("a step failed or left an entry behind");
    for (int i = 0; i < STEPS; ++i) state.counters[std::string(names[i]) + "_ns"] = mine[i] * 1e9 / keys;
    const char* baseNames[4] = {"insert", "assign", "find", "erase"};
    for (int i = 0; i < 4; ++i) state.counters[std::string("std_") + baseNames[i] + "_ns"] = base[i] * 1e9 / keys;
    // store / standard for the steps that have a counterpart.
    state.counters["ratio_put"] = mine[PUT] / base[0];
    state.counters["ratio_replace"] = mine[REPLACE] / base[1];
    state.counters["ratio_get"] = mine[GET] / base[2];
    state.counters["ratio_take"] = mine[TAKE] / base[3];
}

}  // namespace

BENCHMARK(BM_WritePath)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
