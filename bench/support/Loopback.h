#pragma once

// What the transport benchmarks share: two started TCP transports linked on
// loopback, and a connected pair of plain blocking sockets as their baseline.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "core/collection/HashMap.h"
#include "core/lang/Blob.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/system/Logger.h"

namespace BenchLoopback {

const unsigned int LOOPBACK = 0x7F000001u;

// Errors only, to standard error (the loopback warning is expected here).
class QuietLogger : public Core::Logger {
public:
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level level) const override {
        return level <= Core::LogDefs::ERROR;
    }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char* function, const std::string& text) override {
        std::fprintf(stderr, "%s %s\n", function, text.c_str());
    }
};

inline void quietLogs() {
    static QuietLogger* logger = [] {
        QuietLogger* l = new QuietLogger();
        Core::Log::m_logger.store(l);
        return l;
    }();
    (void)logger;
}

inline Core::Value payload(size_t size) {
    std::string bytes(size, 'x');
    Core::Ref<Core::Blob> blob(new Core::Blob(bytes.data(), bytes.size()));
    return Core::Value(blob);
}

// Two started transports: client connects to server; serverHandler gets the
// server side's events, clientHandler the client's.
struct Link {
    Core::Ref<Core::TcpTransport> server{new Core::TcpTransport()};
    Core::Ref<Core::TcpTransport> client{new Core::TcpTransport()};
    Core::Ref<Core::Map> config{new Core::HashMap()};
    Core::Ref<Core::Server> listener;
    Core::Ref<Core::UcConnection> connection;

    Link(Core::ObjectHandler* serverHandler, Core::ObjectHandler* clientHandler, uint64_t rxBufferSize) {
        using Core::Value;
        quietLogs();
        server->initialize(config.get());
        client->initialize(config.get());
        server->start();
        client->start();
        Core::Ref<Core::Map> lp(new Core::HashMap());
        lp->insert(Value("interface"), Value("127.0.0.1"));
        lp->insert(Value("port"), Value("0"));
        lp->insert(Value("rx_buffer_size"), Value(rxBufferSize));
        server->createServer(listener, Core::Connection::DATA_MSG, serverHandler, 0, lp.get());
        listener->open(false);
        uint16_t port = listener->getProperties()->getValue(Value("port"))->getUint16();
        Core::Ref<Core::Map> cp(new Core::HashMap());
        cp->insert(Value("ip_address"), Value(LOOPBACK));
        cp->insert(Value("port"), Value(port));
        cp->insert(Value("rx_buffer_size"), Value(rxBufferSize));
        client->createUcConnection(connection, Core::Connection::DATA_MSG, clientHandler, 0, cp.get());
        connection->connect();
    }
    ~Link() {
        client->stop();
        server->stop();
    }
};

// A connected pair of blocking sockets on loopback, without Nagle's delay.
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
    RawPair(const RawPair&) = delete;
    RawPair& operator=(const RawPair&) = delete;
};

inline bool readAll(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

inline bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Round trips of 100-byte frames (with a 4-byte length) over a RawPair,
// echoed by a thread of its own: the baseline of request benchmarks.
class RawEcho {
public:
    RawEcho() : m_frame(104, 'x') {
        m_frame[0] = m_frame[1] = m_frame[2] = 0;
        m_frame[3] = 100;
        m_echo = std::thread([this] {
            std::string f(104, '\0');
            while (readAll(m_pair.server, &f[0], f.size()) && writeAll(m_pair.server, f.data(), f.size())) {
            }
        });
    }
    ~RawEcho() {
        ::shutdown(m_pair.client, SHUT_RDWR);
        m_echo.join();
    }
    RawEcho(const RawEcho&) = delete;
    RawEcho& operator=(const RawEcho&) = delete;
    // The seconds count round trips took.
    double run(int64_t count) {
        std::string reply(m_frame.size(), '\0');
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < count; ++i) {
            writeAll(m_pair.client, m_frame.data(), m_frame.size());
            readAll(m_pair.client, &reply[0], reply.size());
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    RawPair m_pair;
    std::string m_frame;
    std::thread m_echo;
};

}  // namespace BenchLoopback
