// Cost of turning filter texts into syntax trees: lexing and parsing the
// typical shapes (a key lookup, a range with a string match, a query with
// select list and ORDER BY, an update, an IN list of 100 values) and a
// refused text. Compiling the tree into query nodes is measured on its own.

#include <benchmark/benchmark.h>

#include <string>

#include "common/space/query/filter/QueryParser.h"
#include "bench/support/QuietLogger.h"

namespace {

const bool quiet = BenchQuiet::install();

std::string inList(int count) {
    std::string text = "id IN (";
    for (int i = 0; i < count; ++i) {
        text += (i ? ", " : "") + std::to_string(1000 + i);
    }
    return text + ")";
}

void parse(benchmark::State& state, const std::string& text, bool valid) {
    const Core::StringValue value(text);
    for (auto _ : state) {
        QueryParser parser("bench");
        Core::Ref<FilterSyntax> syntax;
        Core::Ref<Core::Exception> err = parser.parse(syntax, value);
        if (static_cast<bool>(err) == valid) {
            state.SkipWithError("unexpected parse result");
            break;
        }
        benchmark::DoNotOptimize(syntax);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseKeyLookup(benchmark::State& state) { parse(state, "id = 42", true); }
BENCHMARK(BM_ParseKeyLookup);

void BM_ParseRangeAndLike(benchmark::State& state) {
    parse(state, "price BETWEEN 10 AND 20.5 AND name LIKE 'ab.*' AND qty > 0", true);
}
BENCHMARK(BM_ParseRangeAndLike);

void BM_ParseQuery(benchmark::State& state) {
    parse(state,
          "SELECT id, name, price FROM orders WHERE region = 'eu' AND "
          "created >= '2010-01-05T00:00:00' ORDER BY price DESC",
          true);
}
BENCHMARK(BM_ParseQuery);

void BM_ParseUpdate(benchmark::State& state) {
    parse(state, "SET qty = qty - 1, $ttl = 60000 WHERE id = 42 AND qty > 0", true);
}
BENCHMARK(BM_ParseUpdate);

void BM_ParseInList100(benchmark::State& state) { parse(state, inList(100), true); }
BENCHMARK(BM_ParseInList100);

// The cost of a list by its length: per value, it should not grow.
void BM_ParseInList(benchmark::State& state) {
    parse(state, inList(static_cast<int>(state.range(0))), true);
}
BENCHMARK(BM_ParseInList)->Arg(10)->Arg(100)->Arg(1000);

void BM_ParseSyntaxError(benchmark::State& state) { parse(state, "price > AND qty", false); }
BENCHMARK(BM_ParseSyntaxError);

}  // namespace
