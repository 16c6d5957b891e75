// Key requests on three members of one space in one process over TCP on
// loopback, one replica per key, synchronous replication: a get answered
// from the asking member's own copy, a get answered by the owner (asked on
// the member holding no copy), a take, and a lock with its unlock. One
// request outstanding at a time. Beside each, in the same run, a raw round
// trip of a 100-byte frame over a plain blocking socket pair; "ratio" is the
// raw round trip's time over the operation's (1 would be an operation as
// fast as one bare round trip).

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/Loopback.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/UnlockReq.h"
#include "tests/support/SpaceHarness.h"

namespace {

using Clock = std::chrono::steady_clock;
using SpaceTest::HarnessMember;
using SpaceTest::SpaceHarness;

enum Op { GET_LOCAL = 0, GET_FROM_OWNER = 1, TAKE = 2, LOCK_UNLOCK = 3 };
const char* const NAMES[] = {"get_local", "get_owner", "take", "lock_unlock"};

std::unique_ptr<SpaceHarness> harness;

SpaceHarness* started() {
    if (harness) return harness.get();
    BenchLoopback::quietLogs();
    SpaceTest::SpaceOptions options;
    options.replicationCount = 1;
    options.replication = SpaceDef::SYNC_REPLICATION;
    std::unique_ptr<SpaceHarness> h(new SpaceHarness());
    const std::string failure = h->start(3, options);
    if (!failure.empty()) {
        std::fprintf(stderr, "harness: %s\n", failure.c_str());
        return nullptr;
    }
    harness = std::move(h);
    return harness.get();
}

// A request of a local application of member i, handed to its actor.
Core::Ref<SpaceRequest> issue(int i, SpaceReq* message) {
    HarnessMember& m = harness->member(i);
    Core::Ref<SpaceRequest> request(new SpaceRequest(message, m.host->getSpaceLock(), -1, -1));
    request->setLocalClient(true);
    if (m.actor->handleObject(request.get(), 2)) return Core::Ref<SpaceRequest>();
    return request;
}

Core::Ref<Core::ResourceId> newId(int i) {
    Core::Ref<Core::ResourceId> id;
    (void)harness->member(i).host->createRequestId(id);
    return id;
}

bool ok(const Core::Ref<SpaceRequest>& r) { return SpaceHarness::outcome(r.get()).empty(); }

bool runOp(Op op, int member, int64_t k, Core::ResourceId* lockId) {
    Core::Ref<Core::Tuple> key = harness->tuple(k, 0);
    switch (op) {
        case GET_LOCAL:
        case GET_FROM_OWNER:
            return ok(issue(member, Core::Ref<GetReq>(new GetReq(newId(member).get(), key.get(), nullptr, "", nullptr,
                                                                 nullptr))
                                        .get()));
        case TAKE:
            return ok(issue(member, Core::Ref<TakeReq>(new TakeReq(newId(member).get(), key.get(), nullptr, nullptr,
                                                                   -1, "", nullptr))
                                        .get()));
        case LOCK_UNLOCK: {
            if (!ok(issue(member, Core::Ref<LockReq>(new LockReq(newId(member).get(), key.get(), nullptr, lockId,
                                                                 -1, "", nullptr))
                                      .get())))
                return false;
            Core::Ref<UnlockReq> unlock(new UnlockReq(newId(member).get(), key.get(), key->getDigest()));
            unlock->setLockId(lockId);
            return ok(issue(member, unlock.get()));
        }
    }
    return false;
}

// Keys whose replica (wantCopy) or neither copy (!wantCopy) is on member.
std::vector<int64_t> keysFor(int member, bool wantCopy, int64_t from, size_t count) {
    HarnessMember& m = harness->member(member);
    const Core::MemberId self = m.read<Core::MemberId>([&] { return m.host->getLocalMemberId(); });
    std::vector<int64_t> out;
    for (int64_t k = from; out.size() < count; ++k) {
        const uint64_t digest = harness->tuple(k, 0)->getDigest();
        std::vector<RequestHost::Candidate> route =
            m.read<std::vector<RequestHost::Candidate>>([&] { return m.host->getSeeders(digest); });
        if (route.size() != 2) continue;
        bool replica = route[1].member == self;
        bool none = route[0].member != self && route[1].member != self;
        if (wantCopy ? replica : none) out.push_back(k);
    }
    return out;
}

void BM_KeyRequest(benchmark::State& state) {
    const Op op = static_cast<Op>(state.range(0));
    if (!started()) {
        state.SkipWithError("the harness did not start");
        return;
    }
    state.SetLabel(NAMES[op]);
    BenchLoopback::RawEcho raw;
    const size_t batch = 200;
    static int64_t nextKey = 1000000;
    // Member 0 asks; for a local answer it holds the key's replica.
    const int asker = 0;
    std::vector<int64_t> keys = keysFor(asker, op == GET_LOCAL, nextKey, batch);
    nextKey = keys.back() + 1;
    for (int64_t k : keys)
        if (!harness->put(1, k, k).empty()) {
            state.SkipWithError("a put failed");
            return;
        }
    Core::Ref<Core::ResourceId> lockId = newId(asker);
    double opSeconds = 0, rawSeconds = 0;
    int64_t ops = 0;
    for (auto _ : state) {
        if (op == TAKE) {
            state.PauseTiming();
            keys = keysFor(asker, false, nextKey, batch);
            nextKey = keys.back() + 1;
            for (int64_t k : keys) (void)harness->put(1, k, k);
            state.ResumeTiming();
        }
        const Clock::time_point start = Clock::now();
        for (int64_t k : keys)
            if (!runOp(op, asker, k, lockId.get())) {
                state.SkipWithError("a request failed");
                return;
            }
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(t);
        opSeconds += t;
        rawSeconds += raw.run(static_cast<int64_t>(keys.size()));
        ops += static_cast<int64_t>(keys.size());
    }
    state.SetItemsProcessed(ops);
    state.counters["op_us"] = benchmark::Counter(opSeconds * 1e6 / double(ops));
    state.counters["raw_rtt_us"] = benchmark::Counter(rawSeconds * 1e6 / double(ops));
    state.counters["ratio"] = benchmark::Counter(rawSeconds / opSeconds);
}

// Argument: 0 get from the local copy, 1 get from the owner, 2 take, 3 lock and unlock.
BENCHMARK(BM_KeyRequest)
    ->ArgName("op")
    ->Arg(GET_LOCAL)
    ->Arg(GET_FROM_OWNER)
    ->Arg(TAKE)
    ->Arg(LOCK_UNLOCK)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harness.reset();
    return 0;
}
