// Query-all over three members of one space in one process over TCP on
// loopback, replication count 1, against the same filters on one member's
// store alone and on SQLite in memory with and without an index. Rows
// (XQ_BENCH_ROWS, default 300,000; fewer when loading passes 120 s, which is
// printed) have key k (a hash key, and a tree index "by_k") and v = k % 100
// (hash index "by_v"). Filters: equality on the hashed v, a 1 % range on the
// tree-indexed k, and a range on v, which no hash index serves (a scan).
// Printed: rows per second of each and the ratios grid / store and
// grid / SQLite (above 1: the grid is faster).

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/Loopback.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/collection/Vector.h"
#include "tests/support/SpaceHarness.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace SpaceTest;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Rows a query-all of filter issued on member m gave back; -1 on failure.
int64_t queryAll(SpaceHarness& h, HarnessMember& m, const char* filter) {
    Ref<Core::ResourceId> id;
    if (m.host->createRequestId(id)) return -1;
    Ref<SpaceFilter> compiled(new SpaceFilter(filter));
    if (compiled->initialize(SpaceHarness::MODULE) ||
        compiled->validate(h.spaceDef()->getTupleDef(), h.spaceDef()->getKeyDef()))
        return -1;
    Ref<QueryAllReq> query(new QueryAllReq(id.get(), compiled.get(), -1, -1, 0, nullptr));
    Ref<SpaceRequest> request(new SpaceRequest(query.get(), m.host->getSpaceLock(), -1, -1));
    request->setLocalClient(true);
    if (m.actor->handleObject(request.get(), 2)) return -1;
    if (!SpaceHarness::outcome(request.get(), 120000).empty()) return -1;
    auto* gathered = dynamic_cast<QueryAllAck*>(request->getResponse());
    if (!gathered) return -1;
    int64_t rows = 0;
    for (uint64_t a = 0; a < gathered->getAcks()->size(); ++a) rows += gathered->getAcks()->get(a)->getTuples()->size();
    return rows;
}

// Entries of member m's own store (its owned copies) that match filter.
int64_t storeOnly(HarnessMember& m, const char* filter) {
    int64_t rows = -1;
    m.onActor(
        [&] {
            Ref<Core::Vector> out(new Core::Vector());
            Ref<QueryStats> stats;
            Ref<Core::ResourceId> id;
            if (m.host->createRequestId(id)) return;
            if (!m.store->getEntries(out.get(), 0, stats, filter, id.get())) rows = static_cast<int64_t>(out->size());
        },
        120000);
    return rows;
}

int64_t sqliteRows(sqlite3* db, const std::string& where) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT k, v FROM t WHERE " + where).c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        std::abort();
    int64_t rows = 0, sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        sum += sqlite3_column_int64(stmt, 0) + sqlite3_column_int64(stmt, 1);
        ++rows;
    }
    sqlite3_finalize(stmt);
    return sum == -1 ? -1 : rows;
}

sqlite3* openSqlite(bool indexed, int64_t rows) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, indexed ? "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER); CREATE INDEX by_v ON t (v)"
                             : "CREATE TABLE t (k INTEGER, v INTEGER)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
    for (int64_t k = 0; k < rows; ++k) {
        sqlite3_bind_int64(insert, 1, k);
        sqlite3_bind_int64(insert, 2, k % 100);
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

// Best of a few runs: seconds per run and the rows of the last.
template <class F>
double timed(F run, int64_t& rows) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point start = Clock::now();
        rows = run();
        best = std::min(best, seconds(start));
    }
    return best;
}

}  // namespace

int main() {
    const char* text = std::getenv("XQ_BENCH_ROWS");
    const int64_t wanted = text && std::atol(text) > 0 ? std::atol(text) : 300000;
    BenchLoopback::quietLogs();
    SpaceOptions options;
    options.indexes = {{"by_v", true, "v"}, {"by_k", false, "k"}};
    SpaceHarness harness;
    const std::string failure = harness.start(3, options);
    if (!failure.empty()) {
        std::fprintf(stderr, "harness: %s\n", failure.c_str());
        return 1;
    }
    // Loaded 1,000 puts at a time, spread over the members.
    int64_t rows = 0;
    const Clock::time_point loadStart = Clock::now();
    while (rows < wanted && seconds(loadStart) < 120) {
        std::vector<Ref<SpaceRequest>> puts;
        for (int64_t k = rows; k < std::min(wanted, rows + 1000); ++k)
            puts.push_back(harness.issuePut(static_cast<int>(k % 3), k, k % 100));
        for (auto& p : puts)
            if (!SpaceHarness::outcome(p.get(), 60000).empty()) {
                std::fprintf(stderr, "put failed\n");
                return 1;
            }
        rows += static_cast<int64_t>(puts.size());
    }
    std::printf("space_query_all_bench loaded %lld of %lld rows in %.1f s%s\n", static_cast<long long>(rows),
                static_cast<long long>(wanted), seconds(loadStart), rows < wanted ? " (load stopped at 120 s)" : "");
    sqlite3* indexed = openSqlite(true, rows);
    sqlite3* plain = openSqlite(false, rows);
    const std::string lo = std::to_string(rows / 2), hi = std::to_string(rows / 2 + rows / 100);
    struct Case {
        const char* label;
        std::string filter;
    };
    const Case cases[] = {
        {"equality on hashed v", "v = 7"},
        {"1% range on tree k", "k >= " + lo + " AND k < " + hi},
        {"range on v (scan)", "v >= 97"},
    };
    for (const Case& c : cases) {
        int64_t grid = 0, store = 0, liteIx = 0, litePlain = 0;
        const double tGrid = timed([&] { return queryAll(harness, harness.member(0), c.filter.c_str()); }, grid);
        const double tStore = timed([&] { return storeOnly(harness.member(0), c.filter.c_str()); }, store);
        const double tIx = timed([&] { return sqliteRows(indexed, c.filter); }, liteIx);
        const double tPlain = timed([&] { return sqliteRows(plain, c.filter); }, litePlain);
        if (grid != liteIx || liteIx != litePlain || store < 0)
            std::fprintf(stderr, "%s: rows differ: grid %lld, sqlite %lld / %lld, store %lld\n", c.label,
                         static_cast<long long>(grid), static_cast<long long>(liteIx),
                         static_cast<long long>(litePlain), static_cast<long long>(store));
        // The store's entry walk yields its plan's candidates: on a scan that
        // is every owned entry, so its figure there is not a match rate.
        if (store > grid)
            std::fprintf(stderr, "%s: the store alone gave %lld entries for %lld matches overall\n", c.label,
                         static_cast<long long>(store), static_cast<long long>(grid));
        std::printf(
            "%-22s rows %7lld  grid %10.0f rows/s  store(member a, owned %lld) %10.0f rows/s  sqlite+index %10.0f "
            "rows/s  sqlite %10.0f rows/s  ratio grid/store %.3f  grid/sqlite+index %.3f  grid/sqlite %.3f\n",
            c.label, static_cast<long long>(grid), grid / tGrid, static_cast<long long>(store), store / tStore,
            liteIx / tIx, litePlain / tPlain, (grid / tGrid) / (store / tStore), (grid / tGrid) / (liteIx / tIx),
            (grid / tGrid) / (litePlain / tPlain));
    }
    sqlite3_close(indexed);
    sqlite3_close(plain);
    harness.stop();
    return 0;
}
