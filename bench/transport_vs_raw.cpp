// The TCP transport on loopback against a plain blocking socket pair that
// carries the same payloads with a 4-byte length prefix, measured in turns in
// the same run: round trips with one frame outstanding (100 B and 4 KiB), and
// one-way streams of 100 B and 64 KiB frames. Each row prints the rate of
// both and "ratio", the transport's rate over the raw socket's.
//
// The transport's receivers answer from inside the receive event, on the
// socket's reader thread, as a raw echo thread answers from its blocking
// read. Round trips also run a third loop, the same ping-pong between two threads that
// each wait in epoll_wait on one nonblocking socket ("epoll/s",
// "ratio_epoll": the transport over it): the floor of any design that
// multiplexes its sockets through readiness, which a blocking read beats by
// one wake-up path per hop.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/collection/HashMap.h"
#include "core/lang/Blob.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/system/Logger.h"

#include "bench/support/Loopback.h"

using namespace Core;

namespace {

using namespace BenchLoopback;

// The members' default receive buffer.
const uint64_t RX_BUFFER_SIZE = 2097152;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A count that a waiting thread can wait on.
class Counter {
public:
    void add() {
        std::lock_guard<std::mutex> g(m_mutex);
        if (++m_count >= m_target) m_cond.notify_all();
    }
    void waitFor(uint64_t target) {
        std::unique_lock<std::mutex> g(m_mutex);
        m_target = target;
        m_cond.wait(g, [&] { return m_count >= target; });
    }
    uint64_t count() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint64_t m_count = 0;
    uint64_t m_target = ~0ull;
};

// ---- the transport side

// The server's receiver: echoes every frame back, or only counts it.
class ServerSide : public ObjectHandler {
public:
    explicit ServerSide(bool echo) : m_echo(echo) {}
    Ref<Exception> handleObject(Object* object, int32_t) override {
        if (auto* ev = dynamic_cast<ReceiveEvent*>(object)) {
            if (m_echo) return ev->getConnection()->sendMsg(ev->getKey(), ev->getBody());
            m_received.add();
        }
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    Counter m_received;

private:
    bool m_echo;
};

// The client's receiver: each reply sends the next request until a batch is
// done, so exactly one frame is outstanding.
class ClientSide : public ObjectHandler {
public:
    Ref<Exception> handleObject(Object* object, int32_t) override {
        auto* ev = dynamic_cast<ReceiveEvent*>(object);
        if (!ev) return nullptr;
        if (m_left.fetch_sub(1) > 1) return ev->getConnection()->sendMsg(ev->getKey(), m_body);
        m_done.add();
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::atomic<int64_t> m_left{0};
    Value m_body;
    Counter m_done;
};

// One payload behind its 4-byte big-endian length.
std::string rawFrame(size_t size) {
    std::string frame(4 + size, 'x');
    for (int b = 0; b < 4; ++b) frame[b] = static_cast<char>(size >> (24 - 8 * b));
    return frame;
}

bool readRawFrame(int fd, std::string& frame) {
    char head[4];
    if (!readAll(fd, head, 4)) return false;
    uint32_t length = (uint32_t(uint8_t(head[0])) << 24) | (uint32_t(uint8_t(head[1])) << 16) |
                      (uint32_t(uint8_t(head[2])) << 8) | uint8_t(head[3]);
    frame.assign(head, 4);
    frame.resize(4 + length);
    return readAll(fd, &frame[4], length);
}

// ---- the readiness baseline

// Writes all of a frame to a nonblocking socket, waiting for room.
bool sendFrame(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd w{fd, POLLOUT, 0};
            ::poll(&w, 1, 1000);
            continue;
        }
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Waits in epoll_wait on fd (made nonblocking), reads what it holds and calls
// onFrame(fd, frame, length) for every whole length-prefixed frame, until the
// peer closes.
template <typename OnFrame>
void epollLoop(int fd, OnFrame onFrame) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, (flags == -1 ? 0 : flags) | O_NONBLOCK);
    int ep = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    std::string held;
    std::vector<char> chunk(262144);
    for (;;) {
        epoll_event events[4];
        int n = epoll_wait(ep, events, 4, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        ssize_t r = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (r <= 0) break;
        held.append(chunk.data(), static_cast<size_t>(r));
        size_t at = 0;
        while (held.size() - at >= 4) {
            const char* h = held.data() + at;
            uint32_t length = (uint32_t(uint8_t(h[0])) << 24) | (uint32_t(uint8_t(h[1])) << 16) |
                              (uint32_t(uint8_t(h[2])) << 8) | uint8_t(h[3]);
            if (held.size() - at < 4 + size_t(length)) break;
            onFrame(fd, h, 4 + size_t(length));
            at += 4 + size_t(length);
        }
        held.erase(0, at);
    }
    ::close(ep);
}

void report(benchmark::State& state, uint64_t items, double transportSeconds, double rawSeconds) {
    state.counters["transport/s"] = benchmark::Counter(double(items) / transportSeconds);
    state.counters["raw/s"] = benchmark::Counter(double(items) / rawSeconds);
    state.counters["ratio"] = benchmark::Counter(rawSeconds / transportSeconds);
}

void BM_RoundTrip(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const int64_t batch = 2000;

    Ref<ServerSide> echo(new ServerSide(true));
    Ref<ClientSide> replies(new ClientSide());
    replies->m_body = payload(size);
    Link link(echo.get(), replies.get(), RX_BUFFER_SIZE);

    RawPair pair;
    std::thread rawEcho([&] {
        std::string frame;
        while (readRawFrame(pair.server, frame) && writeAll(pair.server, frame.data(), frame.size())) {
        }
    });
    const std::string request = rawFrame(size);
    std::string reply;

    // The readiness baseline: an echo thread and a client thread that sends
    // the next request from each reply, as the transport's receivers do.
    RawPair polled;
    std::thread polledEcho([&] {
        epollLoop(polled.server, [](int fd, const char* frame, size_t length) { sendFrame(fd, frame, length); });
    });
    std::atomic<int64_t> polledLeft{0};
    Counter polledDone;
    std::thread polledClient([&] {
        epollLoop(polled.client, [&](int fd, const char*, size_t) {
            if (polledLeft.fetch_sub(1) > 1)
                sendFrame(fd, request.data(), request.size());
            else
                polledDone.add();
        });
    });

    double transportSeconds = 0, rawSeconds = 0, polledSeconds = 0;
    uint64_t items = 0, batches = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int64_t i = 0; i < batch; ++i) {
            writeAll(pair.client, request.data(), request.size());
            readRawFrame(pair.client, reply);
        }
        rawSeconds += seconds(start);

        start = Clock::now();
        polledLeft = batch;
        sendFrame(polled.client, request.data(), request.size());
        polledDone.waitFor(batches + 1);
        polledSeconds += seconds(start);

        start = Clock::now();
        replies->m_left = batch;
        link.connection->sendMsg(Value("rt"), replies->m_body);
        replies->m_done.waitFor(++batches);
        double t = seconds(start);
        transportSeconds += t;
        state.SetIterationTime(t);
        items += batch;
    }
    ::shutdown(pair.client, SHUT_RDWR);
    rawEcho.join();
    ::shutdown(polled.client, SHUT_RDWR);
    polledEcho.join();
    polledClient.join();
    state.SetItemsProcessed(int64_t(items));
    report(state, items, transportSeconds, rawSeconds);
    state.counters["epoll/s"] = benchmark::Counter(double(items) / polledSeconds);
    state.counters["ratio_epoll"] = benchmark::Counter(polledSeconds / transportSeconds);
}
BENCHMARK(BM_RoundTrip)->Arg(100)->Arg(4096)->UseManualTime()->MinTime(2.0);

void BM_Stream(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const uint64_t batch = size >= 65536 ? 500 : 20000;

    Ref<ServerSide> sink(new ServerSide(false));
    Ref<ClientSide> unused(new ClientSide());
    Link link(sink.get(), unused.get(), RX_BUFFER_SIZE);
    Value body = payload(size);

    RawPair pair;
    Counter rawReceived;
    std::thread reader([&] {
        std::string frame;
        while (readRawFrame(pair.server, frame)) rawReceived.add();
    });
    const std::string frame = rawFrame(size);

    double transportSeconds = 0, rawSeconds = 0;
    uint64_t items = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (uint64_t i = 0; i < batch; ++i) writeAll(pair.client, frame.data(), frame.size());
        rawReceived.waitFor(items + batch);
        rawSeconds += seconds(start);

        start = Clock::now();
        for (uint64_t i = 0; i < batch; ++i) link.connection->sendMsg(Value("tp"), body);
        sink->m_received.waitFor(items + batch);
        double t = seconds(start);
        transportSeconds += t;
        state.SetIterationTime(t);
        items += batch;
    }
    ::shutdown(pair.client, SHUT_RDWR);
    reader.join();
    state.SetItemsProcessed(int64_t(items));
    state.SetBytesProcessed(int64_t(items * size));
    report(state, items, transportSeconds, rawSeconds);
}
BENCHMARK(BM_Stream)->Arg(100)->Arg(65536)->UseManualTime()->MinTime(2.0);

}  // namespace
