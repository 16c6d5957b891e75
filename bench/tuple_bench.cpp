// Costs of the tuple image: building one from a map, reading a field by name
// and by position, writing and reading the serialised form of a 10-field
// tuple, and the key digest that places a tuple on a member.

#include <benchmark/benchmark.h>

#include <string>

#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

#include "bench/support/SpaceFixtures.h"

namespace {

using Core::FieldDef;
using Core::Ref;
using Core::Value;

// The ten-field tuple and its serialised form.
struct Fixture : BenchSpace::TenFieldTuple {
    std::string wire;

    Fixture() {
        Core::Encoder encoder;
        encoder.initialize(256);
        tuple->serialize(encoder);
        wire.assign(encoder.getBuffer(), encoder.getLength());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_FromMap(benchmark::State& state) {
    Fixture& f = fixture();
    Core::Tuple t(f.def.get());
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.fromMap(f.values.get(), false).get());
    }
}
BENCHMARK(BM_FromMap);

void BM_GetValueByName(benchmark::State& state) {
    Fixture& f = fixture();
    const Core::StringValue name("balance");
    for (auto _ : state) {
        Value v = f.tuple->getValueByName(name);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_GetValueByName);

void BM_GetValueByPos(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Value v = f.tuple->getValueByPos(7);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_GetValueByPos);

// A string field makes a new string object on every read.
void BM_GetStringByPos(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Value v = f.tuple->getValueByPos(9);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_GetStringByPos);

void BM_Encode(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Core::Encoder encoder;
        encoder.initialize(256);
        f.tuple->serialize(encoder);
        benchmark::DoNotOptimize(encoder.getLength());
    }
}
BENCHMARK(BM_Encode);

// Decoding checks the image against the definition before it is kept.
void BM_Decode(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Core::Tuple t(f.def.get());
        Core::Decoder decoder(f.wire.data(), static_cast<uint32_t>(f.wire.size()));
        benchmark::DoNotOptimize(t.deserialize(decoder));
    }
}
BENCHMARK(BM_Decode);

void BM_Digest(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.tuple->getDigest());
    }
}
BENCHMARK(BM_Digest);

}  // namespace
