#pragma once

// Shared fixtures of the TCP transport tests: an event sink that the test
// thread waits on, frame building, a raw loopback peer, and a pair of
// connected transports.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/collection/HashMap.h"
#include "core/lang/Blob.h"
#include "core/lang/Encoder.h"
#include "core/model/ObjectHandler.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/DisconnectEvent.h"
#include "core/services/transport/base/Msg.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/base/SendData.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/services/transport/tcp/TcpUcConnection.h"
#include "core/system/Logger.h"
#include "support/CaptureLogger.h"

// A call that must succeed; a failure prints the error's trace.
#define EXPECT_OK(expr)                                                       \
    do {                                                                      \
        ::Core::Ref<::Core::Exception> _xq_e = (expr);                        \
        EXPECT_FALSE(_xq_e) << (_xq_e ? _xq_e->toString() : std::string());  \
    } while (0)
#define ASSERT_OK(expr)                                                       \
    do {                                                                      \
        ::Core::Ref<::Core::Exception> _xq_e = (expr);                        \
        ASSERT_FALSE(_xq_e) << (_xq_e ? _xq_e->toString() : std::string());  \
    } while (0)

namespace TcpTest {

using namespace Core;

constexpr int WAIT_MS = 5000;
const unsigned int LOOPBACK = 0x7F000001u;

using TestLog::CaptureLogger;

// Records every event handed to it; the test thread waits for them. Replies
// are sent from the test thread, never from inside handleObject, which runs
// on the poll thread.
class Sink : public ObjectHandler {
public:
    Ref<Exception> handleObject(Object* object, int32_t) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_events.push_back(Ref<Object>::share(object));
        m_cond.notify_all();
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }

    // The next event of type T, skipping none; null on time-out.
    template <class T>
    Ref<T> next(int timeoutMs = WAIT_MS) {
        std::unique_lock<std::mutex> g(m_mutex);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (T* t = dynamic_cast<T*>(it->get())) {
                    Ref<T> found = Ref<T>::share(t);
                    m_events.erase(it);
                    return found;
                }
            }
            if (m_cond.wait_until(g, deadline) == std::cv_status::timeout) return Ref<T>();
        }
    }
    template <class T>
    size_t count() {
        std::lock_guard<std::mutex> g(m_mutex);
        size_t n = 0;
        for (auto& e : m_events)
            if (dynamic_cast<T*>(e.get())) ++n;
        return n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Ref<Object>> m_events;
};

// Waits until pred holds, polling briefly; false on time-out.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = WAIT_MS) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The descriptors this process has open.
inline size_t openDescriptors() {
    size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++n;
        ::closedir(dir);
    }
    return n;
}

// A body: 4 bytes of sequence number, then a pattern of size - 4 bytes.
inline Value makeBody(uint32_t seq, size_t size) {
    std::string bytes(size < 4 ? 4 : size, '\0');
    std::memcpy(&bytes[0], &seq, 4);
    for (size_t i = 4; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + seq) & 0xFF);
    Ref<Blob> blob(new Blob(bytes.data(), bytes.size()));
    return Value(blob);
}

// The sequence number of an intact body, or -1.
inline int64_t checkBody(const Value& body) {
    Blob* blob = dynamic_cast<Blob*>(body.getObject());
    if (!blob || blob->getLength() < 4) return -1;
    uint32_t seq;
    std::memcpy(&seq, blob->getData(), 4);
    for (uint64_t i = 4; i < blob->getLength(); ++i)
        if (blob->getData()[i] != static_cast<char>((i * 31 + seq) & 0xFF)) return -1;
    return seq;
}

inline std::string frameBytes(const Value& header, const Value& body) {
    Encoder encoder;
    encoder.initialize(128);
    Msg(header, body).serialize(encoder);
    return std::string(encoder.getBuffer(), encoder.getLength());
}

inline Ref<SendData> sendData(const std::string& bytes) {
    void* copy = std::malloc(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    return Ref<SendData>(new SendData(copy, bytes.size()));
}

inline Ref<Map> props(std::initializer_list<std::pair<const char*, Value>> entries) {
    Ref<Map> map(new HashMap());
    for (auto& e : entries) map->insert(Value(e.first), e.second);
    return map;
}

inline uint16_t serverPort(Server* server) {
    Ref<Map> p = server->getProperties();
    return p->getValue(Value("port"))->getUint16();
}

// The traffic both directions must survive: three frames in one write, a
// frame split over two writes (waitHalf runs between them), a frame larger
// than the receiver's buffer, then a small one. Sequence numbers start at
// first.
inline void sendScenario(UcConnection* conn, uint32_t first, size_t largeSize,
                         const std::function<void()>& waitHalf) {
    std::string three = frameBytes(Value("seq"), makeBody(first, 40)) +
                        frameBytes(Value("seq"), makeBody(first + 1, 50)) +
                        frameBytes(Value("seq"), makeBody(first + 2, 60));
    ASSERT_OK(conn->sendRaw(sendData(three).get()));
    std::string split = frameBytes(Value("seq"), makeBody(first + 3, 700));
    ASSERT_OK(conn->sendRaw(sendData(split.substr(0, 300)).get()));
    waitHalf();
    ASSERT_OK(conn->sendRaw(sendData(split.substr(300)).get()));
    ASSERT_OK(conn->sendMsg(Value("seq"), makeBody(first + 4, largeSize)));
    ASSERT_OK(conn->sendMsg(Value("seq"), makeBody(first + 5, 20)));
}
constexpr uint32_t SCENARIO_FRAMES = 6;

// Takes count receive events and checks they carry first.. in order, intact.
inline void expectSequence(Sink& sink, uint32_t first, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        Ref<ReceiveEvent> ev = sink.next<ReceiveEvent>();
        ASSERT_TRUE(ev) << "frame " << first + i << " did not arrive";
        EXPECT_EQ(int64_t(first + i), checkBody(ev->getBody()));
    }
}

// A raw loopback listener for peers that misbehave or stop reading.
class RawListener {
public:
    explicit RawListener(int rcvBuf = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (rcvBuf > 0) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof(rcvBuf));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(m_fd, 4);
        socklen_t len = sizeof(a);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~RawListener() { ::close(m_fd); }
    uint16_t port() const { return m_port; }
    // One accepted descriptor, or -1 after timeoutMs.
    int accept(int timeoutMs = WAIT_MS) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return -1;
        return ::accept(m_fd, nullptr, nullptr);
    }

private:
    int m_fd;
    uint16_t m_port;
};

// A loopback port where nothing listens, held for the test's lifetime so
// that no other socket can take it meanwhile: a bound socket that never
// listens refuses every connect.
class DeadPort {
public:
    DeadPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~DeadPort() { ::close(m_fd); }
    uint16_t port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port;
};

// Reads exactly n bytes from fd within the time-out.
inline bool readExactly(int fd, char* out, size_t n, int timeoutMs = WAIT_MS) {
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        ssize_t r = ::recv(fd, out + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// A started transport with its own sink.
struct Node {
    Ref<TcpTransport> transport;
    Ref<Sink> sink;
    explicit Node(Map* config = nullptr) : transport(new TcpTransport()), sink(new Sink()) {
        Ref<Map> empty(new HashMap());
        transport->initialize(config ? config : empty.get());
        EXPECT_OK(transport->start());
    }
    ~Node() { transport->stop(); }
    // A server on 127.0.0.1 with a kernel-chosen port.
    Ref<Server> listen(uint64_t rxBufferSize = 0, ObjectHandler* handler = nullptr) {
        Ref<Server> server;
        Ref<Map> p = props({{"interface", Value("127.0.0.1")}, {"port", Value("0")},
                            {"rx_buffer_size", Value(rxBufferSize)}});
        EXPECT_OK(transport->createServer(server, Connection::DATA_MSG,
                                                    handler ? handler : sink.get(), 0, p.get()));
        EXPECT_OK(server->open(false));
        return server;
    }
    Ref<UcConnection> connectTo(uint16_t port, uint64_t rxBufferSize = 0, bool noBlock = false,
                                ObjectHandler* handler = nullptr) {
        Ref<UcConnection> conn;
        Ref<Map> p = props({{"ip_address", Value(LOOPBACK)}, {"port", Value(port)},
                            {"rx_buffer_size", Value(rxBufferSize)},
                            {"isNoBlock", Value(static_cast<short>(noBlock ? 1 : 0))}});
        EXPECT_OK(transport->createUcConnection(conn, Connection::DATA_MSG,
                                                          handler ? handler : sink.get(), 0,
                                                          p.get()));
        return conn;
    }
};

}  // namespace TcpTest
