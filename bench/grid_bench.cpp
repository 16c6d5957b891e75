// The grid over loopback: seeders of the example member program run in
// processes of their own on 127.0.0.1 and this process joins as a leech, so
// every operation crosses a socket. Puts and gets of a long key and a
// 100-byte string over 10,000 keys, from 1 and from 50 requester threads,
// on a space of 1 seeder and a space of 3 (no replica): operations per
// second, p50 and p99 latency. The same workload runs in the same run
// against a redis-server this program starts on a free loopback port
// without persistence (SET and GET, one connection per requester, no
// pipelining). Each iteration of a grid row runs Redis on the same workload
// right after the grid, so that both sides see the machine alike; the row
// keeps each side's median run and shows "vs_redis", the ratio of the two.
// On 3 seeders, a put with one synchronous replica against none, run in
// turn: the mean time per put of each side's median run, and their ratio.
// A table of the ratios and the targets closes the run. Without
// redis-server on the path the baseline is skipped.

#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/space/main/Space.h"
#include "common/space/main/SpaceMemberDef.h"
#include "common/space/main/operation/PutOptions.h"
#include "core/collection/HashMap.h"
#include "core/collection/Tuple.h"
#include "examples/ExampleMember.h"

namespace {

using Clock = std::chrono::steady_clock;
using Core::Ref;

constexpr int64_t KEYS = 10000;
constexpr int WAIT_MS = 60000;
const std::string NOTE(100, 'n');

struct Measure {
    double seconds = 0;
    uint64_t ops = 0;
    uint64_t errors = 0;
    double p50us = 0, p99us = 0, meanUs = 0;
    double opsPerSecond() const { return seconds > 0 ? ops / seconds : 0; }
};

// Splits the keys over the threads; each runs op(thread, key) and times it.
template <class Op>
Measure runThreads(int threads, Op op) {
    std::vector<std::vector<double>> latencies(threads);
    std::atomic<uint64_t> errors{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            latencies[t].reserve(KEYS / threads + 1);
            for (int64_t k = t; k < KEYS; k += threads) {
                const Clock::time_point a = Clock::now();
                if (!op(t, k)) ++errors;
                latencies[t].push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
            }
        });
    for (std::thread& w : workers) w.join();
    Measure m;
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    m.ops = all.size();
    m.errors = errors.load();
    if (!all.empty()) {
        m.p50us = all[all.size() / 2];
        m.p99us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        double sum = 0;
        for (double v : all) sum += v;
        m.meanUs = sum / all.size();
    }
    return m;
}

// ---- the grid

// Seeders a, b and c of the example member program and this process as a
// leech. "one" is seeded by a alone, "three" and "replicated" by all three;
// "replicated" keeps one synchronous replica, the others none.
class Grid {
public:
    ~Grid() {
        for (auto& s : m_spaces) m_leech.detach(s.second.get(), SpaceMemberDef::LEECH);
        m_spaces.clear();
        m_leech.leave();
        m_seeders.killAll();
    }

    std::string start() {
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            if (m_seeders.start(names[i], XQ_GRID_MEMBER, {"--name", names[i], "--discovery", i == 0 ? "self" : m_first}) != i)
                return std::string("cannot start seeder ") + names[i];
            if (i == 0 && !joined(0)) return "seeder a did not join";
        }
        for (int i = 1; i < 3; ++i)
            if (!joined(i)) return std::string("seeder ") + names[i] + " did not join";
        const struct {
            const char* space;
            int count;
            int seeders;
        } spaces[] = {{"one", 0, 1}, {"three", 0, 3}, {"replicated", 1, 3}};
        for (const auto& s : spaces) {
            for (int i = 0; i < s.seeders; ++i) {
                const std::string name = s.space;
                // Each member holds its own definitions and state records:
                // every one is given the definition and seeds through a
                // space object that keeps no state record.
                if (!expect(i, "define " + name + " " + std::to_string(s.count) + " sync", "define " + name + " ok") ||
                    !expect(i, "attach " + name + " seeder", "attach " + name + " ok"))
                    return m_failure;
            }
            if (!expect(0, std::string("seeders ") + s.space + " " + std::to_string(s.seeders),
                        std::string("seeders ") + s.space + " ok"))
                return m_failure;
        }
        const uint16_t port = static_cast<uint16_t>(std::atoi(m_first.substr(m_first.rfind(':') + 1).c_str()));
        std::string failure = m_leech.join(Example::memberOptions("ms", "bench", 0, port) + " -worker_thread_count 4");
        if (!failure.empty()) return "the leech: " + failure;
        for (const auto& s : spaces) {
            Ref<FullSpaceDef> def = Example::tradesDef(s.space, s.count, SpaceDef::SYNC_REPLICATION);
            Ref<Core::Exception> err = m_leech.metaspace()->defineSpace(def.get(), nullptr);
            Ref<Space> space;
            if (!err) err = m_leech.attach(space, s.space, SpaceMemberDef::LEECH);
            if (err) return std::string("the leech cannot join ") + s.space + ": " + Example::Member::text(err);
            m_spaces[s.space] = space;
        }
        return std::string();
    }

    Space* space(const std::string& name) const {
        auto it = m_spaces.find(name);
        return it == m_spaces.end() ? nullptr : it->second.get();
    }

    // Every key's tuple, built once so that the loops time only the calls.
    const std::vector<Ref<Core::Tuple>>& tuples(Space* space, bool keysOnly) {
        std::vector<Ref<Core::Tuple>>& cache = keysOnly ? m_keys[space] : m_tuples[space];
        if (!cache.empty()) return cache;
        Ref<FullSpaceDef> def = space->getFullSpaceDef();
        for (int64_t k = 0; k < KEYS; ++k) {
            Ref<Core::HashMap> values(new Core::HashMap());
            values->insert(Core::Value("id"), Core::Value(k));
            if (!keysOnly) values->insert(Core::Value("note"), Core::Value(NOTE.c_str()));
            Ref<Core::Tuple> t(new Core::Tuple(def->getTupleDef()));
            (void)t->fromMap(values.get(), false);
            cache.push_back(t);
        }
        return cache;
    }

private:
    bool joined(int i) {
        std::string line;
        if (!m_seeders.waitFor(i, "listen ", &line, WAIT_MS) || !m_seeders.waitFor(i, "joined", nullptr, WAIT_MS))
            return false;
        if (i == 0) m_first = line.substr(7);
        return true;
    }
    bool expect(int i, const std::string& command, const std::string& want) {
        std::string line;
        const std::string head = command.substr(0, command.find(' ', command.find(' ') + 1) + 1);
        if (m_seeders.send(i, command) && m_seeders.waitFor(i, head, &line, WAIT_MS) &&
            line.compare(0, want.size(), want) == 0)
            return true;
        m_failure = m_seeders.name(i) + ": \"" + command + "\" answered \"" + line + "\"";
        return false;
    }

    Example::Children m_seeders;
    Example::Member m_leech;
    std::string m_first, m_failure;
    std::map<std::string, Ref<Space>> m_spaces;
    std::map<Space*, std::vector<Ref<Core::Tuple>>> m_tuples, m_keys;
};

std::unique_ptr<Grid> g_grid;
std::string g_gridFailure;

Grid* grid() {
    if (!g_grid && g_gridFailure.empty()) {
        std::unique_ptr<Grid> g(new Grid());
        g_gridFailure = g->start();
        if (g_gridFailure.empty()) g_grid = std::move(g);
        else std::fprintf(stderr, "grid: %s\n", g_gridFailure.c_str());
    }
    return g_grid.get();
}

Measure gridRun(Space* space, bool put, int threads) {
    const std::vector<Ref<Core::Tuple>>& tuples = g_grid->tuples(space, !put);
    return runThreads(threads, [&](int, int64_t k) {
        Ref<Core::Tuple> out;
        if (put) {
            PutOptions o;
            return !space->put(out, tuples[k].get(), nullptr, o);
        }
        return !space->get(out, tuples[k].get(), nullptr) && out;
    });
}

// ---- Redis

// A redis-server of this run: started on a free loopback port, nothing
// saved, killed with the program's other children at the end.
class Redis {
public:
    ~Redis() { m_process.killAll(); }

    // False when there is no redis-server to run.
    bool start() {
        const std::string program = find();
        if (program.empty()) return false;
        m_port = Example::freePort();
        if (m_port == 0) return false;
        if (m_process.start("redis", program,
                            {"--port", std::to_string(m_port), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                             "no", "--loglevel", "warning", "--protected-mode", "no"}) != 0)
            return false;
        // Ready once it answers a PING; bounded.
        const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until) {
            Connection c;
            if (c.open(m_port) && c.ping()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    uint16_t port() const { return m_port; }

    // One blocking connection speaking RESP, one command at a time.
    class Connection {
    public:
        ~Connection() {
            if (m_fd >= 0) ::close(m_fd);
        }
        bool open(uint16_t port) {
            m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (m_fd < 0) return false;
            int one = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(port);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        }
        bool ping() { return send("*1\r\n$4\r\nPING\r\n") && line() == "+PONG"; }
        bool set(const std::string& key, const std::string& value) {
            return send("*3\r\n$3\r\nSET\r\n$" + std::to_string(key.size()) + "\r\n" + key + "\r\n$" +
                        std::to_string(value.size()) + "\r\n" + value + "\r\n") &&
                   line() == "+OK";
        }
        // The value's length, -1 for none or a failure.
        int64_t get(const std::string& key) {
            if (!send("*2\r\n$3\r\nGET\r\n$" + std::to_string(key.size()) + "\r\n" + key + "\r\n")) return -1;
            const std::string head = line();
            if (head.size() < 2 || head[0] != '$') return -1;
            const int64_t n = std::atoll(head.c_str() + 1);
            if (n < 0 || n > (1 << 20)) return -1;
            while (static_cast<int64_t>(m_buffer.size()) < n + 2)
                if (!fill()) return -1;
            m_buffer.erase(0, static_cast<size_t>(n + 2));
            return n;
        }

    private:
        bool send(const std::string& text) {
            size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
                if (n <= 0) return false;
                done += static_cast<size_t>(n);
            }
            return true;
        }
        bool fill() {
            char chunk[4096];
            const ssize_t n = ::read(m_fd, chunk, sizeof(chunk));
            if (n <= 0) return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
        std::string line() {
            size_t eol;
            while ((eol = m_buffer.find("\r\n")) == std::string::npos)
                if (m_buffer.size() > 4096 || !fill()) return std::string();
            std::string l = m_buffer.substr(0, eol);
            m_buffer.erase(0, eol + 2);
            return l;
        }
        int m_fd = -1;
        std::string m_buffer;
    };

private:
    static std::string find() {
        const char* path = std::getenv("PATH");
        std::string dirs = std::string(path ? path : "") + ":/usr/bin:/usr/sbin:/usr/local/bin";
        size_t from = 0;
        while (from <= dirs.size()) {
            const size_t to = std::min(dirs.find(':', from), dirs.size());
            const std::string candidate = dirs.substr(from, to - from) + "/redis-server";
            if (to > from && ::access(candidate.c_str(), X_OK) == 0) return candidate;
            from = to + 1;
        }
        return std::string();
    }

    Example::Children m_process;
    uint16_t m_port = 0;
};

std::unique_ptr<Redis> g_redis;
bool g_redisTried = false;

Redis* redis() {
    if (!g_redisTried) {
        g_redisTried = true;
        std::unique_ptr<Redis> r(new Redis());
        if (r->start()) g_redis = std::move(r);
        else std::printf("redis-server not found or not started: the Redis baseline is skipped\n");
    }
    return g_redis.get();
}

Measure redisRun(bool put, int threads) {
    std::vector<std::unique_ptr<Redis::Connection>> connections;
    for (int t = 0; t < threads; ++t) {
        connections.emplace_back(new Redis::Connection());
        if (!connections.back()->open(g_redis->port())) return Measure();
    }
    return runThreads(threads, [&](int t, int64_t k) {
        const std::string key = "trade:" + std::to_string(k);
        return put ? connections[t]->set(key, NOTE) : connections[t]->get(key) == static_cast<int64_t>(NOTE.size());
    });
}

// ---- the rows

enum Op { PUT = 0, GET = 1 };

// Results by (op, threads, seeders) for the closing table.
std::map<std::vector<int>, Measure> g_gridResults;
// The Redis runs made beside each grid row.
std::map<std::vector<int>, Measure> g_pairedRedis;
Measure g_replicated, g_unreplicated;

void report(benchmark::State& state, const Measure& m) {
    state.counters["ops_per_s"] = m.opsPerSecond();
    state.counters["p50_us"] = m.p50us;
    state.counters["p99_us"] = m.p99us;
    if (m.errors) state.counters["errors"] = static_cast<double>(m.errors);
}

void BM_Redis(benchmark::State& state) {
    const bool put = state.range(0) == PUT;
    const int threads = static_cast<int>(state.range(1));
    if (!redis()) {
        state.SkipWithError("redis-server not found: the baseline is skipped");
        return;
    }
    Measure last;
    for (auto _ : state) {
        last = redisRun(put, threads);
        state.SetIterationTime(last.seconds);
    }
    report(state, last);
}

// The run of the median throughput.
Measure median(std::vector<Measure> runs) {
    if (runs.empty()) return Measure();
    std::sort(runs.begin(), runs.end(),
              [](const Measure& a, const Measure& b) { return a.opsPerSecond() < b.opsPerSecond(); });
    return runs[runs.size() / 2];
}

// Each iteration runs the grid and then Redis on the same workload, so that
// both sides of a ratio see the machine in the same state; the row keeps the
// median run of each side.
void BM_Grid(benchmark::State& state) {
    const bool put = state.range(0) == PUT;
    const int threads = static_cast<int>(state.range(1));
    const int seeders = static_cast<int>(state.range(2));
    Grid* g = grid();
    if (!g) {
        state.SkipWithError(("the grid did not start: " + g_gridFailure).c_str());
        return;
    }
    Space* space = g->space(seeders == 1 ? "one" : "three");
    const bool paired = redis() != nullptr;
    std::vector<Measure> runs, baseline;
    for (auto _ : state) {
        runs.push_back(gridRun(space, put, threads));
        state.SetIterationTime(runs.back().seconds);
        if (paired) baseline.push_back(redisRun(put, threads));
    }
    const Measure xq = median(runs);
    g_gridResults[{static_cast<int>(state.range(0)), threads, seeders}] = xq;
    report(state, xq);
    if (!paired) return;
    const Measure r = median(baseline);
    g_pairedRedis[{static_cast<int>(state.range(0)), threads, seeders}] = r;
    if (r.opsPerSecond() > 0) {
        state.counters["redis_ops_per_s"] = r.opsPerSecond();
        state.counters["vs_redis"] = xq.opsPerSecond() / r.opsPerSecond();
    }
}

void BM_ReplicatedPut(benchmark::State& state) {
    Grid* g = grid();
    if (!g) {
        state.SkipWithError(("the grid did not start: " + g_gridFailure).c_str());
        return;
    }
    Space* replicated = g->space("replicated");
    Space* plain = g->space("three");
    // Paired runs as for the rows above; each side keeps its median run.
    std::vector<Measure> without, with;
    for (auto _ : state) {
        without.push_back(gridRun(plain, true, 1));
        with.push_back(gridRun(replicated, true, 1));
        state.SetIterationTime(with.back().seconds);
    }
    g_unreplicated = median(without);
    g_replicated = median(with);
    state.counters["mean_us_count1"] = g_replicated.meanUs;
    state.counters["mean_us_count0"] = g_unreplicated.meanUs;
    if (g_unreplicated.meanUs > 0) state.counters["ratio"] = g_replicated.meanUs / g_unreplicated.meanUs;
}

void printSummary() {
    std::printf("\n%-5s %7s %7s %14s %14s %9s  %s\n", "op", "threads", "seeders", "xq ops/s", "redis ops/s",
                "xq/redis", "target xq/redis >= 1");
    for (const auto& entry : g_gridResults) {
        const int op = entry.first[0], threads = entry.first[1], seeders = entry.first[2];
        auto r = g_pairedRedis.find(entry.first);
        const double xq = entry.second.opsPerSecond();
        if (r == g_pairedRedis.end() || r->second.opsPerSecond() <= 0) {
            std::printf("%-5s %7d %7d %14.0f %14s %9s  baseline skipped\n", op == PUT ? "put" : "get", threads,
                        seeders, xq, "-", "-");
            continue;
        }
        const double ratio = xq / r->second.opsPerSecond();
        std::printf("%-5s %7d %7d %14.0f %14.0f %9.2f  %s\n", op == PUT ? "put" : "get", threads, seeders, xq,
                    r->second.opsPerSecond(), ratio, ratio >= 1 ? "met" : "missed");
    }
    if (g_unreplicated.meanUs > 0) {
        const double ratio = g_replicated.meanUs / g_unreplicated.meanUs;
        std::printf("\nput on 3 seeders, mean per put: replication count 1 (sync) %.1f us, count 0 %.1f us, "
                    "ratio %.2f (target <= 2: %s)\n",
                    g_replicated.meanUs, g_unreplicated.meanUs, ratio, ratio <= 2 ? "met" : "missed");
    }
}

}  // namespace

// Redis alone first, its keys stored before any get; puts before gets, so
// that the gets read stored keys.
BENCHMARK(BM_Redis)->ArgsProduct({{PUT, GET}, {1, 50}})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid)
    ->ArgsProduct({{PUT, GET}, {1, 50}, {1, 3}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplicatedPut)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    // Standard output carries the benchmark's table alone.
    Example::logToStderr(Core::LogDefs::WARNING);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    g_grid.reset();
    g_redis.reset();
    return 0;
}
