// Filter language: compiling typical filter texts (lexer, parser and
// translation into a normalised statement) and evaluating a compiled
// SpaceFilter against tuples.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/space/query/filter/FilterTranslator.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/filter/UpdateStmt.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

using Core::Ref;
using Core::Value;

namespace {

// A process logger at the usual level: the compiler's FINEST lines are
// skipped, as in a running member (without one they would go to stderr).
class QuietLogger : public Core::Logger {
public:
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*,
             int, const char*, const std::string&) override {}
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level level) const override {
        return level <= Core::LogDefs::INFO;
    }
};

void installLogger() {
    static QuietLogger logger;
    Core::Logger* none = nullptr;
    Core::Log::m_logger.compare_exchange_strong(none, &logger);
}

const char* const TEXTS[] = {
    "k = 42",
    "price BETWEEN 10 AND 20 AND name LIKE 'ab.*'",
    "SELECT k, name WHERE (a > 1 OR b < 5) AND c IN (1, 2, 3, 4) ORDER BY name DESC",
    "upper(name) = 'X' AND a + b * 2 >= 100 AND d <> 1.5 AND dt > '2020-01-01T00:00:00'",
};

void BM_CompileFilter(benchmark::State& state) {
    installLogger();
    const char* text = TEXTS[state.range(0)];
    for (auto _ : state) {
        Ref<SpaceFilter> filter(new SpaceFilter(text));
        Ref<Core::Exception> err = filter->initialize("bench");
        if (err) state.SkipWithError("compile failed");
        benchmark::DoNotOptimize(filter.get());
    }
    state.SetLabel(text);
}
BENCHMARK(BM_CompileFilter)->DenseRange(0, 3);

void BM_CompileUpdate(benchmark::State& state) {
    installLogger();
    for (auto _ : state) {
        FilterTranslator translator("bench");
        Ref<UpdateStmt> stmt;
        if (translator.parse(stmt, "SET a = a + 1, name = 'x' WHERE k IN (1, 2, 3)"))
            state.SkipWithError("compile failed");
        benchmark::DoNotOptimize(stmt.get());
    }
}
BENCHMARK(BM_CompileUpdate);

struct Tuples {
    Ref<Core::TupleDef> def{new Core::TupleDef()};
    Ref<Core::IndexDef> key{new Core::IndexDef()};
    std::vector<Ref<Core::Tuple>> tuples;

    Tuples() {
        const struct {
            const char* name;
            Core::FieldDef::Type type;
        } fields[] = {{"k", Core::FieldDef::FIELD_LONG},     {"a", Core::FieldDef::FIELD_INTEGER},
                      {"b", Core::FieldDef::FIELD_INTEGER},  {"c", Core::FieldDef::FIELD_INTEGER},
                      {"price", Core::FieldDef::FIELD_DOUBLE}, {"name", Core::FieldDef::FIELD_STRING}};
        for (const auto& f : fields)
            def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, true, false)).get());
        key->addFieldName("k");
        def->build(key.get());
        for (long k = 0; k < 1024; ++k) {
            Ref<Core::HashMap> values(new Core::HashMap());
            values->insert(Value("k"), Value(k));
            values->insert(Value("a"), Value(static_cast<int>(k % 7)));
            values->insert(Value("b"), Value(static_cast<int>(k % 11)));
            values->insert(Value("c"), Value(static_cast<int>(k % 5)));
            values->insert(Value("price"), Value(static_cast<double>(k % 30)));
            values->insert(Value("name"), Value(k % 3 ? "abc" : "xyz"));
            Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
            tuple->fromMap(values.get(), false);
            tuples.push_back(tuple);
        }
    }
};

void BM_EvaluateFilter(benchmark::State& state) {
    installLogger();
    static Tuples data;
    const char* text = TEXTS[state.range(0)];
    Ref<SpaceFilter> filter(new SpaceFilter(text));
    if (filter->initialize("bench") || filter->validate(data.def.get(), data.key.get())) {
        state.SkipWithError("compile failed");
        return;
    }
    size_t i = 0;
    long matched = 0;
    for (auto _ : state) {
        bool result = false;
        filter->evaluate(Core::TupleAdapter(data.tuples[i].get(), nullptr), result);
        matched += result;
        i = (i + 1) & 1023;
    }
    benchmark::DoNotOptimize(matched);
    state.SetLabel(text);
}
BENCHMARK(BM_EvaluateFilter)->DenseRange(0, 2);

}  // namespace
