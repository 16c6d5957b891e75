// What a space actor adds to a local request: a blocking request handed to
// the actor and answered there at once (dispatch, access check, completion
// and wake-up), with profiling off and on, beside the bare actor round trip
// of actor_bench timed in the same iterations. ratio = bare / space actor,
// so 1.0 means the space actor costs nothing beyond the hand-off.
// The batch form posts 2,000 asynchronous requests and waits for the last.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceActorHost.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Semaphore.h"
#include "core/model/Actor.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

namespace {

constexpr int kBatch = 2000;

// A space that answers every local request at once.
class AnsweringHost : public SpaceActorHost {
public:
    Core::Ref<Core::Exception> processSpaceRequest(SpaceRequest* request) override {
        Core::Ref<SpaceAck> ack(new SpaceAck(request->getMessage()));
        request->acknowledge(ack.get(), nullptr);
        return nullptr;
    }
    Core::Ref<Core::Exception> processSpaceReq(SpaceReq*) override { return nullptr; }
    void sendNack(SpaceReq*, SpaceNack*) override {}
    Core::Ref<Core::Exception> processRetryMsg(StoreRetryMsg*) override { return nullptr; }
    Core::Ref<Core::Exception> processSpaceRsp(SpaceRsp*) override { return nullptr; }
    Core::Ref<Core::Exception> processSpaceUpdate(SpaceUpdate*) override { return nullptr; }
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>&) override { return nullptr; }
    uint32_t getCurrentViewNum() const override { return 1; }
};

// The bare actor of actor_bench: gives a semaphore per object.
class Echo : public Core::Actor {
public:
    Echo() : Core::Actor(true, DEFAULT_STACK_SIZE, Core::NO_LIMIT, 3) {}
    ~Echo() override { stop(); }
    void processObject(Core::Object*) override { m_back->give(); }
    Core::Ref<Core::Semaphore> m_back{new Core::Semaphore()};
};

// Counts asynchronous completions; the last of a batch wakes the poster.
class Collector : public Core::ObjectHandler {
public:
    Core::Ref<Core::Exception> handleObject(Core::Object*, int32_t) override {
        if (m_count.fetch_add(1) + 1 == kBatch) m_done->give();
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 1; }
    std::atomic<int> m_count{0};
    Core::Ref<Core::Semaphore> m_done{new Core::Semaphore()};
};

struct Fixture {
    AnsweringHost host;
    Core::Ref<SpaceComponents> components{new SpaceComponents()};
    Core::Ref<SpaceActor> actor{new SpaceActor()};
    Core::Ref<Echo> echo{new Echo()};
    Core::Ref<Core::Mutex> lock{new Core::Mutex()};

    explicit Fixture(bool profiling) {
        components->m_moduleName = "bench.space";
        components->m_spaceName = "space";
        components->m_actorHost = &host;
        actor->initialize(components.get());
        actor->setSpaceProfile(profiling);
        actor->start();
        echo->start();
    }
    ~Fixture() {
        actor->stop();
        echo->stop();
    }
    Core::Ref<GetReq> message(uint64_t n) {
        Core::Ref<GetReq> m(new GetReq());
        Core::Ref<Core::ResourceId> id(new Core::ResourceId(Core::MemberId(1, 0x7f000001, 1, 1), n));
        m->setRequestId(id.get());
        return m;
    }
};

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LocalRequestRoundTrip(benchmark::State& state) {
    Fixture f(state.range(0) != 0);
    Core::Ref<Core::Object> tick(new Core::Object());
    double spaceNs = 0, bareNs = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        Core::Ref<SpaceRequest> request(new SpaceRequest(f.message(++n).get(), f.lock.get(), -1, -1));
        auto t0 = std::chrono::steady_clock::now();
        f.actor->handleObject(request.get(), 2);
        request->block();
        spaceNs += since(t0);
        t0 = std::chrono::steady_clock::now();
        f.echo->handleObject(tick.get(), 2);
        f.echo->m_back->take(Core::WAIT_FOREVER);
        bareNs += since(t0);
    }
    state.counters["space_us"] = spaceNs / 1e3 / double(state.iterations());
    state.counters["bare_us"] = bareNs / 1e3 / double(state.iterations());
    state.counters["ratio"] = spaceNs > 0 ? bareNs / spaceNs : 0;
}

void BM_LocalRequestBatch(benchmark::State& state) {
    Fixture f(state.range(0) != 0);
    Core::Ref<Collector> collector(new Collector());
    Core::Ref<Core::Object> tick(new Core::Object());
    double spaceNs = 0, bareNs = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Core::Ref<SpaceRequest>> batch;
        batch.reserve(kBatch);
        for (int i = 0; i < kBatch; ++i)
            batch.emplace_back(new SpaceRequest(collector.get(), nullptr, f.message(++n).get(), f.lock.get(), -1, -1));
        collector->m_count = 0;
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        for (auto& r : batch) f.actor->handleObject(r.get(), 2);
        collector->m_done->take(Core::WAIT_FOREVER);
        spaceNs += since(t0);
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) f.echo->handleObject(tick.get(), 2);
        for (int i = 0; i < kBatch; ++i) f.echo->m_back->take(Core::WAIT_FOREVER);
        bareNs += since(t0);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["space_ms"] = spaceNs / 1e6 / double(state.iterations());
    state.counters["bare_ms"] = bareNs / 1e6 / double(state.iterations());
    state.counters["ratio"] = spaceNs > 0 ? bareNs / spaceNs : 0;
}

}  // namespace

BENCHMARK(BM_LocalRequestRoundTrip)->ArgName("profiling")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_LocalRequestBatch)->ArgName("profiling")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
