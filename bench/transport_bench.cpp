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

using namespace Core;

namespace {

const unsigned int LOOPBACK = 0x7F000001u;

// Errors only, to standard error (the loopback warning is expected here).
class QuietLogger : public Logger {
public:
    bool isLogEnabled(const StringValue&, LogDefs::Level level) const override {
        return level <= LogDefs::ERROR;
    }
    void log(const StringValue&, LogDefs::Level, LogDefs::Format, const char*, int,
             const char* function, const std::string& text) override {
        std::fprintf(stderr, "%s %s\n", function, text.c_str());
    }
};

void quietLogs() {
    static QuietLogger* logger = [] {
        QuietLogger* l = new QuietLogger();
        Log::m_logger.store(l);
        return l;
    }();
    (void)logger;
}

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

Value payload(size_t size) {
    std::string bytes(size, 'x');
    Ref<Blob> blob(new Blob(bytes.data(), bytes.size()));
    return Value(blob);
}

// Two started transports: client connects to server; serverHandler gets the
// server side's events, clientHandler the client's.
struct Link {
    Ref<TcpTransport> server{new TcpTransport()};
    Ref<TcpTransport> client{new TcpTransport()};
    Ref<Map> config{new HashMap()};
    Ref<Server> listener;
    Ref<UcConnection> connection;

    Link(ObjectHandler* serverHandler, ObjectHandler* clientHandler) {
        quietLogs();
        server->initialize(config.get());
        client->initialize(config.get());
        server->start();
        client->start();
        Ref<Map> lp(new HashMap());
        lp->insert(Value("interface"), Value("127.0.0.1"));
        lp->insert(Value("port"), Value("0"));
        lp->insert(Value("rx_buffer_size"), Value(uint64_t(262144)));
        server->createServer(listener, Connection::DATA_MSG, serverHandler, 0, lp.get());
        listener->open(false);
        uint16_t port = listener->getProperties()->getValue(Value("port"))->getUint16();
        Ref<Map> cp(new HashMap());
        cp->insert(Value("ip_address"), Value(LOOPBACK));
        cp->insert(Value("port"), Value(port));
        cp->insert(Value("rx_buffer_size"), Value(uint64_t(262144)));
        client->createUcConnection(connection, Connection::DATA_MSG, clientHandler, 0, cp.get());
        connection->connect();
    }
    ~Link() {
        client->stop();
        server->stop();
    }
};

void BM_TransportRoundTrip(benchmark::State& state) {
    Ref<Echo> echo(new Echo());
    echo->start();
    Ref<Counter> replies(new Counter());
    {
        Link link(echo.get(), replies.get());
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
    Link link(sink.get(), ignored.get());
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

struct RawPair {
    int client = -1;
    int server = -1;
    RawPair() {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(listener, 1);
        socklen_t len = sizeof(a);
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    ~RawPair() {
        ::close(client);
        ::close(server);
    }
};

bool readAll(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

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
