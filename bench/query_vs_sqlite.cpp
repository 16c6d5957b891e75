// Queries on one member's entry store against SQLite in memory over the same
// rows: 1,000,000 entries (XQ_BENCH_ROWS for another number) of a six-field
// space (id key, g with a thousand values, v a shuffled permutation, c1 and c2
// in a composite order, a name). Four filters: equality on a hashed field, a
// 1 % range on an ordered field, an AND over the composite index, and the
// same three on a store without secondary indexes. Each runs as a query
// (every matching row in full, QueryStmt::getResultSet) and as a count
// (getResultSetSize); SQLite runs prepared SELECT * (every column read) and
// SELECT COUNT(*) with the same conditions on a table with the same indexes
// (CREATE INDEX) or without. Both are timed in every iteration; the match
// counts must agree. Reported: rows per second of each and the ratio
// SQLite time / xq time (above 1: xq is faster).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchHost.h"
#include "bench/support/SpaceFixtures.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/query/main/result/ResultSet.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"

namespace {

using Clock = std::chrono::steady_clock;
using Core::Ref;
using Core::Value;
using namespace BenchSpace;

long rowCount() {
    const char* text = std::getenv("XQ_BENCH_ROWS");
    const long n = text ? std::atol(text) : 0;
    return n > 0 ? n : 1000000;
}

Ref<FullSpaceDef> makeSpace(bool indexed) {
    Ref<SpaceDef> space(new SpaceDef());
    space->setSpaceName("bench");
    Ref<Core::TupleDef> tuple(new Core::TupleDef());
    for (const char* name : {"id", "g", "v", "c1", "c2"})
        tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(name, Core::FieldDef::FIELD_LONG)).get());
    tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("name", Core::FieldDef::FIELD_STRING)).get());
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    if (indexed) {
        indexes->addIndexDef(indexDef("by_g", Core::IndexDef::HASH_INDEX, {"g"}).get());
        indexes->addIndexDef(indexDef("by_v", Core::IndexDef::TREE_INDEX, {"v"}).get());
        indexes->addIndexDef(indexDef("by_c", Core::IndexDef::TREE_INDEX, {"c1", "c2"}).get());
    }
    Ref<FullSpaceDef> def(new FullSpaceDef());
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::Exception> e = def->initialize(space.get(), tuple.get(),
                                             indexDef("$key", Core::IndexDef::HASH_INDEX, {"id"}).get(),
                                             distribution.get(), indexes.get());
    if (e) {
        std::cerr << "space definition: " << *e << std::endl;
        std::abort();
    }
    return def;
}

// One store and one SQLite table, with or without the secondary indexes.
struct Side {
    Ref<FullSpaceDef> def;
    BenchHost host;
    Ref<EntryManager> store{new EntryManager()};
    sqlite3* db = nullptr;

    explicit Side(bool indexed) : def(makeSpace(indexed)), host(def.get()) {
        if (store->initialize(&host)) std::abort();
        sqlite3_open(":memory:", &db);
        exec("CREATE TABLE t (id INTEGER PRIMARY KEY, g INTEGER, v INTEGER, c1 INTEGER, c2 INTEGER, name TEXT)");
        if (indexed) {
            exec("CREATE INDEX by_g ON t (g)");
            exec("CREATE INDEX by_v ON t (v)");
            exec("CREATE INDEX by_c ON t (c1, c2)");
        }
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::cerr << sqlite3_errmsg(db) << std::endl;
            std::abort();
        }
    }
};

struct Data {
    long rows = rowCount();
    Side indexed{true};
    Side plain{false};

    Data() {
        static QuietLogger quiet;
        Core::Log::m_logger.store(&quiet);
        std::mt19937_64 random(42);
        std::vector<long> permutation(static_cast<size_t>(rows));
        for (long i = 0; i < rows; ++i) permutation[static_cast<size_t>(i)] = i;
        std::shuffle(permutation.begin(), permutation.end(), random);
        for (Side* side : {&indexed, &plain}) {
            side->exec("BEGIN");
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(side->db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
            for (long i = 0; i < rows; ++i) {
                const long g = i % 1000, v = permutation[static_cast<size_t>(i)], c1 = (i / 7) % 100,
                           c2 = (i * 31) % 10000;
                char name[16];
                std::snprintf(name, sizeof name, "n%ld", i % 99991);
                Ref<Core::HashMap> values(new Core::HashMap());
                values->insert(Value("id"), Value(i));
                values->insert(Value("g"), Value(g));
                values->insert(Value("v"), Value(v));
                values->insert(Value("c1"), Value(c1));
                values->insert(Value("c2"), Value(c2));
                values->insert(Value("name"), Value(name));
                Ref<Core::Tuple> tuple(new Core::Tuple(side->def->getTupleDef()));
                if (tuple->fromMap(values.get(), false)) std::abort();
                Ref<Core::ResourceId> id(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), static_cast<uint64_t>(i)));
                Ref<StoredEntry> entry(new StoredEntry(id.get(), tuple.get(), 0, 0, -1));
                side->store->setStoredEntry(entry.get());
                side->store->ownEntry(entry.get());

                sqlite3_bind_int64(insert, 1, i);
                sqlite3_bind_int64(insert, 2, g);
                sqlite3_bind_int64(insert, 3, v);
                sqlite3_bind_int64(insert, 4, c1);
                sqlite3_bind_int64(insert, 5, c2);
                sqlite3_bind_text(insert, 6, name, -1, SQLITE_TRANSIENT);
                if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            side->exec("COMMIT");
        }
    }
};

Data& data() {
    static Data* d = new Data();
    return *d;
}

Ref<QueryStmt> compile(Side& side, const std::string& text) {
    Ref<QueryStmt> stmt;
    Ref<QueryParser> parser(new QueryParser("bench"));
    if (parser->parse(stmt, text.c_str()) || stmt->initialize() ||
        stmt->verify(side.def->getTupleDef(), side.def->getKeyDef()))
        std::abort();
    return stmt;
}

int64_t runXq(Side& side, QueryStmt* stmt, bool count) {
    if (count) {
        long n = 0;
        if (stmt->getResultSetSize(n, side.store.get(), nullptr, nullptr, "bench", nullptr, nullptr, nullptr,
                                   ResultSet::ALL_INSTANCES, false))
            std::abort();
        return n;
    }
    Ref<ResultSet> rs;
    Ref<QueryStats> stats;
    if (stmt->getResultSet(rs, stats, side.store.get(), nullptr, nullptr, "bench", nullptr, nullptr, nullptr, -1, -1,
                           ResultSet::ALL_INSTANCES, false, nullptr))
        std::abort();
    return static_cast<int64_t>(rs->size());
}

int64_t runSqlite(sqlite3_stmt* stmt, bool count) {
    sqlite3_reset(stmt);
    if (count) {
        if (sqlite3_step(stmt) != SQLITE_ROW) std::abort();
        return sqlite3_column_int64(stmt, 0);
    }
    int64_t rows = 0, sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Every column read, as the store hands every field of a full row.
        for (int c = 0; c < 5; ++c) sum += sqlite3_column_int64(stmt, c);
        sum += sqlite3_column_bytes(stmt, 5);
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

void versus(benchmark::State& state, const char* label, bool indexed, bool count, const std::string& where) {
    Data& d = data();
    Side& side = indexed ? d.indexed : d.plain;
    Ref<QueryStmt> stmt = compile(side, where);
    const std::string sql = std::string(count ? "SELECT COUNT(*)" : "SELECT *") + " FROM t WHERE " + where;
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(side.db, sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK) std::abort();
    double xq = 0, lite = 0;
    int64_t matches = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const int64_t ours = runXq(side, stmt.get(), count);
        const double ourTime = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        const int64_t theirs = runSqlite(prepared, count);
        const double theirTime = std::chrono::duration<double>(Clock::now() - start).count();
        if (ours != theirs) {
            std::fprintf(stderr, "%s: xq %lld, sqlite %lld\n", label, static_cast<long long>(ours),
                         static_cast<long long>(theirs));
            state.SkipWithError("match counts differ");
            break;
        }
        matches = ours;
        xq += ourTime;
        lite += theirTime;
        state.SetIterationTime(ourTime);
    }
    sqlite3_finalize(prepared);
    const double n = static_cast<double>(state.iterations());
    const double xqRate = xq > 0 ? static_cast<double>(matches) * n / xq : 0;
    const double liteRate = lite > 0 ? static_cast<double>(matches) * n / lite : 0;
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["xq_rows_per_s"] = xqRate;
    state.counters["sqlite_rows_per_s"] = liteRate;
    state.counters["ratio"] = xq > 0 ? lite / xq : 0;
    std::printf("query_vs_sqlite %-34s %-5s ratio %6.2fx  xq %10.0f rows/s (%.3f ms)  sqlite %10.0f rows/s (%.3f ms)  "
                "%lld matches of %ld\n",
                label, count ? "count" : "rows", xq > 0 ? lite / xq : 0, xqRate, xq / n * 1e3, liteRate,
                lite / n * 1e3, static_cast<long long>(matches), d.rows);
}

std::string rangeOfV() {
    const long rows = data().rows, width = rows / 100, from = rows / 3;
    return "v >= " + std::to_string(from) + " AND v < " + std::to_string(from + width);
}

#define XQ_QUERY_CASE(name, label, indexed, where, iterations)                                     \
    void BM_##name##_Rows(benchmark::State& s) { versus(s, label, indexed, false, where); }         \
    BENCHMARK(BM_##name##_Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations); \
    void BM_##name##_Count(benchmark::State& s) { versus(s, label, indexed, true, where); }         \
    BENCHMARK(BM_##name##_Count)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);

XQ_QUERY_CASE(HashEquality, "g = 7 (hash index)", true, std::string("g = 7"), 50)
XQ_QUERY_CASE(TreeRange, "1% range of v (tree index)", true, rangeOfV(), 20)
XQ_QUERY_CASE(CompositeAnd, "c1 = 7 AND c2 < 1000 (composite)", true, std::string("c1 = 7 AND c2 < 1000"), 50)
XQ_QUERY_CASE(PlainEquality, "g = 7 (no index)", false, std::string("g = 7"), 5)
XQ_QUERY_CASE(PlainRange, "1% range of v (no index)", false, rangeOfV(), 5)
XQ_QUERY_CASE(PlainAnd, "c1 = 7 AND c2 < 1000 (no index)", false, std::string("c1 = 7 AND c2 < 1000"), 5)

}  // namespace
