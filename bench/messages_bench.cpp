// Cost of one space protocol message on the wire: writing and reading back a
// put request that carries a 10-field tuple, and its acknowledgement with the
// stored entry. Each iteration encodes into a fresh encoder and decodes into
// a fresh message, as a sender and a receiver do. The counters give the
// allocations per message and, as the baseline run in the same benchmark,
// the time of copying a plain struct of the same fields through a
// std::string with memcpy; "ratio" is message time over baseline time.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/space/main/Entry.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/PutReq.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/services/basic/ResourceId.h"

#include "bench/support/SpaceFixtures.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Every allocation of the process is counted, the libraries' included.
void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Core::FieldDef;
using Core::Ref;
using Core::Value;

Ref<Core::ResourceId> idOf(uint64_t n) {
    return Ref<Core::ResourceId>(new Core::ResourceId(Core::MemberId(1700000000, 0x0A000001, 9000, 5), n));
}

// The tuple of the tuple benchmark, put and acknowledged.
struct Fixture : BenchSpace::TenFieldTuple {
    Ref<PutReq> request;
    Ref<PutAck> ack;

    Fixture() {
        request = Ref<PutReq>(new PutReq(idOf(1).get(), tuple.get(), nullptr, idOf(2).get(), -1, -1, "", nullptr));
        Ref<Entry> entry(new Entry());
        entry->setEntryId(idOf(3).get());
        entry->setRequestId(idOf(1).get());
        entry->setValueTuple(tuple.get());
        ack = Ref<PutAck>(new PutAck(request.get(), entry.get(), nullptr));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The same fields as a put request with its tuple, as one plain record.
struct Plain {
    int64_t ttl, lockTtl, logNum;
    uint64_t digest, requestId[3], lockId[3];
    uint32_t instanceNum, viewNum;
    bool flags[18];
    char tuple[160];
};

// Time of the baseline for as many rounds as the benchmark ran.
double baselineNanos(int64_t rounds) {
    Plain plain{};
    std::memset(plain.tuple, 'x', sizeof plain.tuple);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < rounds; ++i) {
        std::string wire(sizeof plain, '\0');
        std::memcpy(&wire[0], &plain, sizeof plain);
        benchmark::DoNotOptimize(wire.data());
        Plain back;
        std::memcpy(&back, wire.data(), sizeof back);
        benchmark::DoNotOptimize(back);
        plain.logNum = back.logNum + 1;
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(rounds);
}

template <class M>
void roundTrip(benchmark::State& state, const M& message) {
    const uint64_t before = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Core::Encoder encoder;
        encoder.initialize(512);
        message.serialize(encoder);
        Ref<M> read(new M());
        Core::Decoder decoder(encoder.getBuffer(), encoder.getLength());
        benchmark::DoNotOptimize(read->deserialize(decoder));
    }
    const auto end = std::chrono::steady_clock::now();
    const double rounds = static_cast<double>(state.iterations());
    const double nanos = std::chrono::duration<double, std::nano>(end - start).count() / rounds;
    const double baseline = baselineNanos(state.iterations());
    state.counters["allocs"] = static_cast<double>(g_allocations.load() - before) / rounds;
    state.counters["ns"] = nanos;
    state.counters["baseline_ns"] = baseline;
    state.counters["ratio"] = nanos / baseline;
}

void BM_PutReqEncodeDecode(benchmark::State& state) { roundTrip(state, *fixture().request); }
BENCHMARK(BM_PutReqEncodeDecode);

void BM_PutAckEncodeDecode(benchmark::State& state) { roundTrip(state, *fixture().ack); }
BENCHMARK(BM_PutAckEncodeDecode);

}  // namespace
