// Requests in flight: admitting, finding and removing 100,000 requests
// through the request manager (with its watch group) beside a plain
// std::unordered_map of the same ids; and one watchdog scan of 100,000
// watched requests none of which is due, beside a walk over all of them
// (what a scan without tick buckets would cost). ratio = baseline / ours.

#include <benchmark/benchmark.h>

#include <chrono>
#include <unordered_map>
#include <vector>

#include "common/space/main/RequestManager.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/request/RequestOwner.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/watchdog/TimeoutTarget.h"
#include "common/watchdog/WatchedSpace.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

namespace {

constexpr size_t N = 100000;

class Target : public TimeoutTarget {
public:
    Core::StringValue getName() const override { return Core::StringValue("bench"); }
    Core::Ref<Core::Exception> handleSpaceTimeout(SpaceRequest*) override { return nullptr; }
    Core::Ref<Core::Exception> handleProtocolTimeout(SpaceRequest*) override { return nullptr; }
    Core::Ref<Core::Exception> handleLockTimeout(SpaceRequest*) override { return nullptr; }
    Core::Ref<Core::Exception> handleRouteTimeout(SpaceRequest*) override { return nullptr; }
};

class Owner : public RequestOwner {
public:
    const Core::StringValue& getModuleName() const override { return name; }
    WatchedSpace* getWatchedSpace() const override { return watched.get(); }
    bool hasStateManager() const override { return true; }
    bool getSpaceState(int32_t& s) const override {
        s = STATE_READY;
        return true;
    }
    Core::Ref<Core::Exception> postToActor(Core::Object*, int32_t) override { return nullptr; }
    bool hasNodeManager() const override { return false; }
    bool hasNode(const Core::MemberId&) const override { return false; }
    Core::StringValue name{"bench.space"};
    Core::Ref<WatchedSpace> watched;
};

struct Requests {
    std::vector<Core::Ref<Core::ResourceId>> ids;
    std::vector<Core::Ref<SpaceRequest>> requests;
    explicit Requests(int32_t protocolLives) {
        Core::MemberId member(1000, 0x7f000001, 50000, 1);
        for (size_t i = 0; i < N; ++i) {
            ids.emplace_back(new Core::ResourceId(member, i + 1));
            Core::Ref<SpaceReq> msg(new SpaceReq(ids.back().get(), nullptr, 0));
            requests.emplace_back(new SpaceRequest(msg.get(), nullptr, protocolLives, 1));
        }
    }
};

struct IdHash {
    size_t operator()(const Core::Ref<Core::ResourceId>& id) const { return id->hash(0); }
};
struct IdEq {
    bool operator()(const Core::Ref<Core::ResourceId>& a, const Core::Ref<Core::ResourceId>& b) const {
        return a->compare(b.get()) == 0;
    }
};

void BM_AdmitFindComplete(benchmark::State& state) {
    Requests reqs(100);
    Core::Ref<Target> target(new Target());
    Core::Ref<Owner> owner(new Owner());
    owner->watched = new WatchedSpace(target.get());
    Core::Ref<RequestManager> manager(new RequestManager());
    manager->initialize(owner.get());
    std::unordered_map<Core::Ref<Core::ResourceId>, Core::Ref<SpaceRequest>, IdHash, IdEq> baseline;
    double oursNs = 0, stdNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < N; ++i) manager->addRequest(nullptr, reqs.requests[i].get());
        for (size_t i = 0; i < N; ++i) benchmark::DoNotOptimize(manager->getRequest(reqs.ids[i].get()));
        for (size_t i = 0; i < N; ++i) benchmark::DoNotOptimize(manager->removeRequest(reqs.ids[i].get()));
        auto t1 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < N; ++i) baseline.emplace(reqs.ids[i], reqs.requests[i]);
        for (size_t i = 0; i < N; ++i) benchmark::DoNotOptimize(baseline.find(reqs.ids[i]));
        for (size_t i = 0; i < N; ++i) baseline.erase(reqs.ids[i]);
        auto t2 = std::chrono::steady_clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        stdNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ours_ms"] = oursNs / 1e6 / double(state.iterations());
    state.counters["std_ms"] = stdNs / 1e6 / double(state.iterations());
    state.counters["ratio"] = oursNs > 0 ? stdNs / oursNs : 0;
}

void BM_ScanNoneDue(benchmark::State& state) {
    Requests reqs(1000);  // 50 s away: nothing is due
    Core::Ref<Target> target(new Target());
    Core::Ref<WatchedSpace> watched(new WatchedSpace(target.get()));
    for (auto& r : reqs.requests) watched->addRequest(WatchedSpace::GROUP_PROTOCOL, r.get());
    double oursNs = 0, walkNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        watched->scanForExpire();
        auto t1 = std::chrono::steady_clock::now();
        int64_t due = 0;
        for (auto& r : reqs.requests) due += r->getExpiryTick() <= 0;
        benchmark::DoNotOptimize(due);
        auto t2 = std::chrono::steady_clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        walkNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    if (watched->getMap(WatchedSpace::GROUP_PROTOCOL)->size() != N) state.SkipWithError("raised");
    state.counters["scan_ns"] = oursNs / double(state.iterations());
    state.counters["walk_ns"] = walkNs / double(state.iterations());
    state.counters["ratio"] = oursNs > 0 ? walkNs / oursNs : 0;
}

}  // namespace

BENCHMARK(BM_AdmitFindComplete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanNoneDue)->Unit(benchmark::kMicrosecond);
