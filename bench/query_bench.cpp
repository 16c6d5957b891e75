// Evaluation of typical filters against stored entries: an equality, a
// range (two comparisons merged into one interval), an AND of three
// comparisons on different fields, and a LIKE with an anchored pattern.
// Each iteration evaluates the normalised tree against every one of
// 1,000,000 tuples; the "per_tuple" counter is the time for one tuple.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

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

}  // namespace
