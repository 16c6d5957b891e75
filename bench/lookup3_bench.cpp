// Throughput of the byte hash behind every key of the system, on aligned and
// unaligned keys.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/algorithms/Lookup3.h"

namespace {

void BM_HashLittle2(benchmark::State& state)
{
    const size_t len = size_t(state.range(0));
    const size_t offset = size_t(state.range(1));
    std::vector<uint8_t> buffer(len + offset);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = uint8_t(i * 131 + 7);
    const uint8_t* key = buffer.data() + offset;
    for (auto _ : state) {
        uint32_t c = 0, b = 0;
        benchmark::DoNotOptimize(key);
        hashlittle2(key, len, &c, &b);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(b);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(len));
}

BENCHMARK(BM_HashLittle2)
    ->ArgNames({"bytes", "offset"})
    ->ArgsProduct({{16, 64, 256, 1024, 4096}, {0, 1}});

void BM_HashWord2(benchmark::State& state)
{
    const size_t words = size_t(state.range(0)) / 4;
    std::vector<uint32_t> key(words);
    for (size_t i = 0; i < words; ++i)
        key[i] = uint32_t(i * 2654435761u);
    for (auto _ : state) {
        uint32_t c = 0, b = 0;
        hashword2(key.data(), words, &c, &b);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(b);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(words * 4));
}

BENCHMARK(BM_HashWord2)->ArgName("bytes")->Arg(16)->Arg(256)->Arg(4096);

}  // namespace
