// Filter evaluation against SQLite's full-table scan of the same rows and
// the same condition, both in memory and without an index: 1,000,000 rows of
// six fields (int key, string name, double price, int qty, date, boolean).
// Each benchmark scans with both in every iteration, checks that the match
// counts agree, and reports both times and the ratio SQLite / xq (above 1:
// xq is faster). The compile benchmarks set a filter's compilation (parse,
// normalisation, preparation for the definition; once without and once with
// the statement cache) against sqlite3_prepare_v2.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/filter/StatementCache.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/DateTime.h"
#include "bench/support/QuietLogger.h"

namespace {

const bool quiet = BenchQuiet::install();

constexpr int ROWS = 1000000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The rows, built once, as tuples and as an SQLite table.
struct Data {
    Core::Ref<Core::TupleDef> def{new Core::TupleDef()};
    Core::Ref<Core::IndexDef> key{new Core::IndexDef()};
    std::vector<Core::Ref<Core::Tuple>> tuples;
    sqlite3* db = nullptr;

    Data() {
        const struct {
            const char* name;
            Core::FieldDef::Type type;
        } fields[] = {{"key", Core::FieldDef::FIELD_INTEGER}, {"name", Core::FieldDef::FIELD_STRING},
                      {"price", Core::FieldDef::FIELD_DOUBLE}, {"qty", Core::FieldDef::FIELD_INTEGER},
                      {"created", Core::FieldDef::FIELD_DATETIME},
                      {"active", Core::FieldDef::FIELD_BOOL}};
        for (const auto& f : fields)
            def->putFieldDef(
                Core::Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, true, false)).get());
        key->addFieldName("key");
        if (def->build(key.get())) std::abort();

        sqlite3_open(":memory:", &db);
        exec("PRAGMA case_sensitive_like = ON");
        exec("CREATE TABLE t (key INTEGER, name TEXT, price REAL, qty INTEGER, created INTEGER, "
             "active INTEGER)");
        exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);

        std::mt19937_64 random(42);
        tuples.reserve(ROWS);
        Core::Ref<Core::DateTime> date(new Core::DateTime());
        if (date->fromString("2024-05-06", "")) std::abort();
        for (int i = 0; i < ROWS; ++i) {
            char name[8];
            const int length = 2 + static_cast<int>(random() % 5);
            for (int c = 0; c < length; ++c) name[c] = static_cast<char>('a' + random() % 26);
            name[length] = '\0';
            const double price = static_cast<double>(random() % 10000) / 100.0;
            const int qty = static_cast<int>(random() % 100);
            const bool active = random() % 2 == 0;

            Core::Ref<Core::HashMap> values(new Core::HashMap());
            values->insert(Core::Value("key"), Core::Value(i));
            values->insert(Core::Value("name"), Core::Value(name));
            values->insert(Core::Value("price"), Core::Value(price));
            values->insert(Core::Value("qty"), Core::Value(qty));
            values->insert(Core::Value("created"), Core::Value(date));
            values->insert(Core::Value("active"), Core::Value(active));
            Core::Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
            if (tuple->fromMap(values.get(), false)) std::abort();
            tuples.push_back(tuple);

            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, name, length, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, price);
            sqlite3_bind_int(insert, 4, qty);
            sqlite3_bind_int64(insert, 5, 1714953600000LL);
            sqlite3_bind_int(insert, 6, active ? 1 : 0);
            if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec("COMMIT");
    }

    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
};

Data& data() {
    static Data* d = new Data();
    return *d;
}

Core::Ref<SpaceFilter> compileFilter(const char* text) {
    Data& d = data();
    Core::Ref<SpaceFilter> filter(new SpaceFilter(text));
    if (filter->initialize("bench") || filter->validate(d.def.get(), d.key.get())) std::abort();
    return filter;
}

int64_t scanXq(SpaceFilter& filter) {
    int64_t count = 0;
    for (const Core::Ref<Core::Tuple>& tuple : data().tuples) {
        bool matches = false;
        filter.evaluate(Core::TupleAdapter(tuple.get(), nullptr), matches);
        count += matches;
    }
    return count;
}

int64_t scanSqlite(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    if (sqlite3_step(stmt) != SQLITE_ROW) std::abort();
    return sqlite3_column_int64(stmt, 0);
}

void versus(benchmark::State& state, const char* filterText, const char* where) {
    Data& d = data();
    Core::Ref<SpaceFilter> filter = compileFilter(filterText);
    const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + where;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) std::abort();
    double xq = 0;
    double lite = 0;
    int64_t matches = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const int64_t ours = scanXq(*filter);
        const double ourTime = secondsSince(start);
        start = Clock::now();
        const int64_t theirs = scanSqlite(stmt);
        const double theirTime = secondsSince(start);
        if (ours != theirs) {
            state.SkipWithError("match counts differ");
            break;
        }
        matches = ours;
        xq += ourTime;
        lite += theirTime;
        state.SetIterationTime(ourTime);
    }
    sqlite3_finalize(stmt);
    const double n = static_cast<double>(state.iterations());
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["xq_ms"] = xq / n * 1e3;
    state.counters["sqlite_ms"] = lite / n * 1e3;
    state.counters["ratio"] = xq > 0 ? lite / xq : 0;
    std::printf("filter_vs_sqlite %-60s ratio %.2fx (xq %.1f ms, sqlite %.1f ms, %lld matches)\n",
                filterText, xq > 0 ? lite / xq : 0, xq / n * 1e3, lite / n * 1e3,
                static_cast<long long>(matches));
}

void BM_PriceQtyAndLike(benchmark::State& state) {
    versus(state, "price > 10.5 AND qty BETWEEN 5 AND 50 AND name LIKE '^ab'",
           "price > 10.5 AND qty BETWEEN 5 AND 50 AND name LIKE 'ab%'");
}
BENCHMARK(BM_PriceQtyAndLike)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PriceAndQty(benchmark::State& state) {
    versus(state, "price > 10.5 AND qty BETWEEN 5 AND 50", "price > 10.5 AND qty BETWEEN 5 AND 50");
}
BENCHMARK(BM_PriceAndQty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_QtyEquals(benchmark::State& state) { versus(state, "qty = 42", "qty = 42"); }
BENCHMARK(BM_QtyEquals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NameLike(benchmark::State& state) {
    versus(state, "name LIKE '^ab'", "name LIKE 'ab%'");
}
BENCHMARK(BM_NameLike)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Compilation: our filter against sqlite3_prepare_v2 of the same condition,
// each timed over the same number of rounds in one run.
void compileVersus(benchmark::State& state, bool cached) {
    Data& d = data();
    const char* text = "price > 10.5 AND qty BETWEEN 5 AND 50 AND name LIKE '^ab'";
    const char* sql =
        "SELECT count(*) FROM t WHERE price > 10.5 AND qty BETWEEN 5 AND 50 AND name LIKE 'ab%'";
    constexpr int ROUNDS = 200;
    double xq = 0;
    double lite = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < ROUNDS; ++i) {
            if (!cached) StatementCache::instance().clear();
            benchmark::DoNotOptimize(compileFilter(text));
        }
        const double ourTime = secondsSince(start);
        start = Clock::now();
        for (int i = 0; i < ROUNDS; ++i) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(d.db, sql, -1, &stmt, nullptr);
            sqlite3_finalize(stmt);
        }
        const double theirTime = secondsSince(start);
        xq += ourTime;
        lite += theirTime;
        state.SetIterationTime(ourTime / ROUNDS);
    }
    const double n = static_cast<double>(state.iterations()) * ROUNDS;
    state.counters["xq_us"] = xq / n * 1e6;
    state.counters["sqlite_us"] = lite / n * 1e6;
    state.counters["ratio"] = xq > 0 ? lite / xq : 0;
    std::printf("filter_vs_sqlite compile%-9s ratio %.2fx (xq %.2f us, sqlite_prepare_v2 %.2f us)\n",
                cached ? " (cached)" : "", xq > 0 ? lite / xq : 0, xq / n * 1e6, lite / n * 1e6);
}

void BM_Compile(benchmark::State& state) { compileVersus(state, false); }
BENCHMARK(BM_Compile)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_CompileCached(benchmark::State& state) { compileVersus(state, true); }
BENCHMARK(BM_CompileCached)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
