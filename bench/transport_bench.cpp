// TCP transport on loopback against a plain blocking socket carrying the same
// frames: round-trip latency of a small frame and one-way throughput of 1 KiB
// and 64 KiB frames. The Raw* benchmarks are the baseline the transport is
// read against.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "core/collection/HashMap.h"
#include "core/lang/Blob.h"
#include "core/lang/Encoder.h"
#include "core/model/Actor.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/Msg.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/system/Logger.h"

#include "bench/support/Loopback.h"

using namespace Core;

namespace {

using namespace BenchLoopback;

// The transport's receive buffer in these runs.
const uint64_t RX_BUFFER_SIZE = 262144;

// Counts received frames and bytes; wakes the benchmark thread at a target.
class Counter : public ObjectHandler {
public:
    Ref<Exception> handleObject(Object* object, int32_t) override {
        if (auto* ev = dynamic_cast<ReceiveEvent*>(object)) {
            if (Blob* b = dynamic_cast<Blob*>(ev->getBody().getObject())) m_bytes += b->getLength();
            std::lock_guard<std::mutex> g(m_mutex);
            ++m_frames;
            m_cond.notify_all();
        } else if (auto* c = dynamic_cast<ConnectEvent*>(object)) {
            std::lock_guard<std::mutex> g(m_mutex);
            m_connection = ref_cast<UcConnection>(c->getConnection());
            m_cond.notify_all();
        }
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    void waitFrames(uint64_t target) {
        std::unique_lock<std::mutex> g(m_mutex);
        m_cond.wait(g, [&] { return m_frames >= target; });
    }
    Ref<UcConnection> waitConnection() {
        std::unique_lock<std::mutex> g(m_mutex);
        m_cond.wait(g, [&] { return bool(m_connection); });
        return m_connection;
    }
    uint64_t frames() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint64_t m_frames = 0;
    std::atomic<uint64_t> m_bytes{0};
    Ref<UcConnection> m_connection;
};

// Sends every frame back from its own thread, as a receiving actor would.
class Echo : public Actor {
public:
    Echo() { setThreadName("Echo"); }
    ~Echo() override { stop(); }
    void processObject(Object* object) override {
        if (auto* ev = dynamic_cast<ReceiveEvent*>(object))
            ev->getConnection()->sendMsg(ev->getKey(), ev->getBody());
    }
};

void BM_TransportRoundTrip(benchmark::State& state) {
    Ref<Echo> echo(new Echo());
    echo->start();
    Ref<Counter> replies(new Counter());
    {
        Link link(echo.get(), replies.get(), RX_BUFFER_SIZE);
        Value body = payload(static_cast<size_t>(state.range(0)));
        uint64_t n = 0;
        for (auto _ : state) {
            link.connection->sendMsg(Value("rt"), body);
            replies->waitFrames(++n);
        }
    }
    echo->stop();
}
BENCHMARK(BM_TransportRoundTrip)->Arg(64)->UseRealTime();

void BM_TransportThroughput(benchmark::State& state) {
    Ref<Counter> sink(new Counter());
    Ref<Counter> ignored(new Counter());
    Link link(sink.get(), ignored.get(), RX_BUFFER_SIZE);
    const size_t size = static_cast<size_t>(state.range(0));
    const int batch = size >= 65536 ? 64 : 1024;
    Value body = payload(size);
    uint64_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) link.connection->sendMsg(Value("tp"), body);
        n += batch;
        sink->waitFrames(n);
    }
    state.SetBytesProcessed(int64_t(n * size));
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_TransportThroughput)->Arg(1024)->Arg(65536)->UseRealTime();

// ---- the same frames over a plain blocking socket pair

// One whole frame by its head.
bool readFrame(int fd, std::string& frame) {
    char head[8];
    if (!readAll(fd, head, 8)) return false;
    uint32_t length = (uint8_t(head[4]) << 24) | (uint8_t(head[5]) << 16) |
                      (uint8_t(head[6]) << 8) | uint8_t(head[7]);
    frame.assign(head, 8);
    frame.resize(8 + length);
    return readAll(fd, &frame[8], length);
}

std::string encodedFrame(const char* header, size_t size) {
    Encoder encoder;
    encoder.initialize(128);
    Msg(Value(header), payload(size)).serialize(encoder);
    return std::string(encoder.getBuffer(), encoder.getLength());
}

void BM_RawSocketRoundTrip(benchmark::State& state) {
    RawPair pair;
    std::thread echo([&] {
        std::string frame;
        while (readFrame(pair.server, frame) && writeAll(pair.server, frame.data(), frame.size())) {
        }
    });
    std::string frame = encodedFrame("rt", static_cast<size_t>(state.range(0)));
    std::string reply;
    for (auto _ : state) {
        writeAll(pair.client, frame.data(), frame.size());
        readFrame(pair.client, reply);
    }
    ::shutdown(pair.client, SHUT_RDWR);
    echo.join();
}
BENCHMARK(BM_RawSocketRoundTrip)->Arg(64)->UseRealTime();

void BM_RawSocketThroughput(benchmark::State& state) {
    RawPair pair;
    const size_t size = static_cast<size_t>(state.range(0));
    const int batch = size >= 65536 ? 64 : 1024;
    std::mutex mutex;
    std::condition_variable cond;
    uint64_t received = 0;
    std::thread reader([&] {
        std::string frame;
        while (readFrame(pair.server, frame)) {
            std::lock_guard<std::mutex> g(mutex);
            ++received;
            cond.notify_all();
        }
    });
    std::string frame = encodedFrame("tp", size);
    uint64_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) writeAll(pair.client, frame.data(), frame.size());
        n += batch;
        std::unique_lock<std::mutex> g(mutex);
        cond.wait(g, [&] { return received >= n; });
    }
    ::shutdown(pair.client, SHUT_RDWR);
    reader.join();
    state.SetBytesProcessed(int64_t(n * size));
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_RawSocketThroughput)->Arg(1024)->Arg(65536)->UseRealTime();

}  // namespace
