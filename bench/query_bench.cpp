// Evaluation of typical filters against stored entries: an equality, a
// range (two comparisons merged into one interval), an AND of three
// comparisons on different fields, and a LIKE with an anchored pattern.
// Each iteration evaluates the normalised tree against every one of
// 1,000,000 tuples; the "per_tuple" counter is the time for one tuple.
//
// BM_QueryThreeMembers: a query through the space object returning 100,000
// of 120,000 rows held by three members of one process over loopback
// (replication count 1), beside the same compiled filter evaluated over the
// same 120,000 tuples in this process. "grid_rows_per_s" and
// "local_rows_per_s" count the rows returned; "ratio" is the grid's rate
// over the local one (1 would be a query as fast as the bare evaluation).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/support/SpaceTrio.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/collection/ResultList.h"
#include "core/collection/TupleList.h"

#include "common/space/query/main/tree/AndNode.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LikeNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleAdapter.h"
#include "core/collection/TupleDef.h"

namespace {

using Core::FieldDef;
using Core::Ref;
using Core::Value;

constexpr int TUPLE_COUNT = 1000000;
const Core::StringValue MODULE("bench");

// One million entries of a five-field definition, built once.
struct Entries {
    Ref<Core::TupleDef> def;
    std::vector<Ref<Core::Tuple>> tuples;

    Entries() : def(new Core::TupleDef()) {
        const struct {
            const char* name;
            FieldDef::Type type;
        } fields[] = {{"id", FieldDef::FIELD_LONG},
                      {"age", FieldDef::FIELD_INTEGER},
                      {"score", FieldDef::FIELD_DOUBLE},
                      {"city", FieldDef::FIELD_STRING},
                      {"name", FieldDef::FIELD_STRING}};
        for (const auto& f : fields)
            def->putFieldDef(Ref<FieldDef>(new FieldDef(f.name, f.type, true)).get());
        Ref<Core::IndexDef> key(new Core::IndexDef());
        key->addFieldName("id");
        def->build(key.get());

        const char* const cities[] = {"Paris", "Lyon", "Berlin", "Oslo", "Rome", "Porto"};
        tuples.reserve(TUPLE_COUNT);
        char name[32];
        for (int i = 0; i < TUPLE_COUNT; ++i) {
            Ref<Core::HashMap> values(new Core::HashMap());
            std::snprintf(name, sizeof(name), "user%d", i);
            values->insert(Value("id"), Value(static_cast<long>(i)));
            values->insert(Value("age"), Value(i % 90));
            values->insert(Value("score"), Value((i % 1000) / 10.0));
            values->insert(Value("city"), Value(cities[i % 6]));
            values->insert(Value("name"), Value(name));
            Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
            tuple->fromMap(values.get(), false);
            tuples.push_back(tuple);
        }
    }
};

const Entries& entries() {
    static const Entries instance;
    return instance;
}

Ref<QueryNode> field(const char* name) { return Ref<QueryNode>(new IdentifierNode(MODULE, name)); }
Ref<QueryNode> lit(const Value& v) { return Ref<QueryNode>(new LiteralNode(MODULE, v)); }
Ref<QueryNode> cmp(int32_t op, const char* name, const Value& v) {
    return Ref<QueryNode>(new RangeNode(MODULE, op, field(name).get(), lit(v).get()));
}
Ref<QueryNode> both(const Ref<QueryNode>& a, const Ref<QueryNode>& b) {
    return Ref<QueryNode>(new AndNode(a.get(), b.get(), MODULE));
}

void run(benchmark::State& state, Ref<QueryNode> root) {
    const Entries& data = entries();
    if (root->reduceNode(root)) {
        state.SkipWithError("normalisation failed");
        return;
    }
    int64_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const Ref<Core::Tuple>& tuple : data.tuples) {
            bool matches = false;
            if (root->eval(Core::TupleAdapter(tuple.get(), nullptr), matches)) {
                state.SkipWithError("evaluation failed");
                return;
            }
            matched += matches;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["per_tuple"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * TUPLE_COUNT,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["matched"] = static_cast<double>(matched);
}

// age = 42
void BM_Equality(benchmark::State& state) { run(state, cmp(RangeNode::EQ, "age", Value(42))); }

// age > 20 AND age < 60, merged into one BETWEEN
void BM_Range(benchmark::State& state) {
    run(state, both(cmp(RangeNode::GT, "age", Value(20)), cmp(RangeNode::LT, "age", Value(60))));
}

// age >= 30 AND city = 'Paris' AND score < 50.0
void BM_AndOfThree(benchmark::State& state) {
    run(state, both(both(cmp(RangeNode::GTE, "age", Value(30)), cmp(RangeNode::EQ, "city", Value("Paris"))),
                    cmp(RangeNode::LT, "score", Value(50.0))));
}

// name LIKE '^user1.*5$'
void BM_Like(benchmark::State& state) {
    run(state, Ref<QueryNode>(new LikeNode(MODULE, LikeNode::LIKE, field("name").get(),
                                           lit(Value("^user1.*5$")).get())));
}

BENCHMARK(BM_Equality)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Range)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AndOfThree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Like)->Unit(benchmark::kMillisecond);

constexpr int64_t GRID_ROWS = 120000;
constexpr int64_t GRID_MATCHES = 100000;
const char* const GRID_FILTER = "v < 100000";

// The rows, loaded once into the three members as batches of 1,000; empty
// when a member or a batch failed.
const std::vector<Ref<Core::Tuple>>& gridRows() {
    static std::vector<Ref<Core::Tuple>> rows = [] {
        std::vector<Ref<Core::Tuple>> made;
        if (!BenchTrio::start()) return made;
        SpaceTest::SpaceMember* m = BenchTrio::members()[0].get();
        PutOptions options;
        for (int64_t base = 0; base < GRID_ROWS; base += 1000) {
            Ref<Core::TupleList> batch(new Core::TupleList());
            for (int64_t k = base; k < base + 1000; ++k) {
                made.push_back(m->tuple(k, k, "row"));
                batch->push_back(made.back());
            }
            Ref<Core::ResultList> results(new Core::ResultList());
            if (m->space()->putAll(results.get(), batch.get(), nullptr, options)) return std::vector<Ref<Core::Tuple>>();
            for (uint64_t i = 0; i < results->size(); ++i)
                if (dynamic_cast<Core::Exception*>((*results)[i].get())) return std::vector<Ref<Core::Tuple>>();
        }
        return made;
    }();
    return rows;
}

// The rates of the latest run, printed at the end.
double lastGridRate = 0, lastLocalRate = 0;

void BM_QueryThreeMembers(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<Ref<Core::Tuple>>& rows = gridRows();
    if (rows.empty()) {
        state.SkipWithError("the members did not start or the rows did not load");
        return;
    }
    Space* space = BenchTrio::members()[1]->space();
    Ref<SpaceFilter> filter(new SpaceFilter(GRID_FILTER));
    FullSpaceDef* def = BenchTrio::members()[1]->def();
    if (filter->initialize(space->getModuleName()) || filter->validate(def->getTupleDef(), def->getKeyDef())) {
        state.SkipWithError("the filter did not compile");
        return;
    }
    double gridSeconds = 0, localSeconds = 0;
    int64_t gridRowsSeen = 0, localRowsSeen = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        Ref<QueryAckList> answers;
        bool partial = false;
        if (space->query(answers, partial, nullptr, -1, -1, 0, filter.get(), false) || !answers) {
            state.SkipWithError("the query failed");
            return;
        }
        int64_t returned = 0;
        for (uint64_t a = 0; a < answers->size(); ++a) returned += int64_t(answers->get(a)->getTuples()->size());
        gridSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (returned != GRID_MATCHES) {
            state.SkipWithError("the query did not return every matching row once");
            return;
        }
        gridRowsSeen += returned;

        start = Clock::now();
        int64_t matched = 0;
        for (const Ref<Core::Tuple>& tuple : rows) {
            bool holds = false;
            if (filter->evaluate(Core::TupleAdapter(tuple.get(), nullptr), holds)) {
                state.SkipWithError("evaluation failed");
                return;
            }
            matched += holds;
        }
        localSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        localRowsSeen += matched;
    }
    const double gridRate = double(gridRowsSeen) / gridSeconds;
    const double localRate = double(localRowsSeen) / localSeconds;
    state.counters["grid_rows_per_s"] = gridRate;
    state.counters["local_rows_per_s"] = localRate;
    state.counters["ratio"] = gridRate / localRate;
    lastGridRate = gridRate;
    lastLocalRate = localRate;
}

BENCHMARK(BM_QueryThreeMembers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (lastGridRate > 0 && lastLocalRate > 0)
        std::printf("query of %lld rows from three members: %.0f rows/s; the same filter in process: %.0f rows/s; "
                    "ratio %.4f\n",
                    static_cast<long long>(GRID_MATCHES), lastGridRate, lastLocalRate, lastGridRate / lastLocalRate);
    BenchTrio::stop();
    return 0;
}
