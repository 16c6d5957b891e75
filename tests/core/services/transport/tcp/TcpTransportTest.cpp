#include <chrono>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/tcp.h>

#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/tcp/Tcp.h"
#include "core/services/transport/tcp/TcpListenSocket.h"
#include "core/services/transport/tcp/TcpServer.h"
#include "tests/core/services/transport/tcp/TcpTestSupport.h"

using namespace Core;
using namespace TcpTest;

namespace {

class TcpTransportTest : public ::testing::Test {
protected:
    void SetUp() override { CaptureLogger::install(); }
};

// Connects b to a server of a; returns (client side, server side).
std::pair<Ref<UcConnection>, Ref<UcConnection>> connectPair(Node& a, Node& b,
                                                            uint64_t rxBufferSize) {
    Ref<Server> server = a.listen(rxBufferSize);
    Ref<UcConnection> client = b.connectTo(serverPort(server.get()), rxBufferSize);
    EXPECT_OK(client->connect());
    EXPECT_TRUE(b.sink->next<ConnectEvent>());
    Ref<ConnectEvent> accepted = a.sink->next<ConnectEvent>();
    EXPECT_TRUE(accepted);
    Ref<UcConnection> serverSide;
    if (accepted) serverSide = ref_cast<UcConnection>(accepted->getConnection());
    return {client, serverSide};
}

// Three frames in one read, a frame split over two reads, a frame larger
// than the receive buffer and one after it, from one side to the other.
void oneWay(UcConnection* from, Sink& toSink, UcConnection* to) {
    uint64_t before = to->getReceiveCount();
    std::string three = frameBytes(Value("seq"), makeBody(0, 40)) +
                        frameBytes(Value("seq"), makeBody(1, 50)) +
                        frameBytes(Value("seq"), makeBody(2, 60));
    ASSERT_OK(from->sendRaw(sendData(three).get()));
    expectSequence(toSink, 0, 3);
    EXPECT_EQ(before + 1, to->getReceiveCount()) << "three frames should come in one read";

    std::string split = frameBytes(Value("seq"), makeBody(3, 700));
    uint64_t mid = to->getReceiveCount();
    ASSERT_OK(from->sendRaw(sendData(split.substr(0, 300)).get()));
    ASSERT_TRUE(waitUntil([&] { return to->getReceiveCount() > mid; }));
    EXPECT_EQ(0u, toSink.count<ReceiveEvent>()) << "half a frame was delivered";
    ASSERT_OK(from->sendRaw(sendData(split.substr(300)).get()));
    expectSequence(toSink, 3, 1);

    // The receive buffers are 1 KiB.
    ASSERT_OK(from->sendMsg(Value("seq"), makeBody(4, 200000)));
    ASSERT_OK(from->sendMsg(Value("seq"), makeBody(5, 20)));
    expectSequence(toSink, 4, 2);
}

TEST_F(TcpTransportTest, FramesArriveIntactAndInOrderBothWays) {
    Node a, b;
    auto pair = connectPair(a, b, 1024);
    ASSERT_TRUE(pair.first && pair.second);
    EXPECT_TRUE(pair.first->isOutgoing());
    EXPECT_FALSE(pair.second->isOutgoing());
    EXPECT_TRUE(pair.first->isConnected());
    oneWay(pair.first.get(), *a.sink, pair.second.get());
    oneWay(pair.second.get(), *b.sink, pair.first.get());
}

TEST_F(TcpTransportTest, PeerCloseAndDoubleDisconnectGiveOneEventEach) {
    Node a, b;
    auto pair = connectPair(a, b, 0);
    ASSERT_TRUE(pair.first && pair.second);
    EXPECT_OK(pair.first->disconnect());
    EXPECT_OK(pair.first->disconnect());
    EXPECT_TRUE(b.sink->next<DisconnectEvent>());
    // The other side sees the peer close.
    EXPECT_TRUE(a.sink->next<DisconnectEvent>());
    EXPECT_FALSE(pair.first->isConnected());

    Ref<Exception> err = pair.first->sendMsg(Value("seq"), makeBody(0, 10));
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());
    err = pair.second->sendMsg(Value("seq"), makeBody(0, 10));
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());

    // Stopping closes whatever is left; still no second event.
    a.transport->stop();
    b.transport->stop();
    EXPECT_EQ(0u, a.sink->count<DisconnectEvent>());
    EXPECT_EQ(0u, b.sink->count<DisconnectEvent>());
}

TEST_F(TcpTransportTest, StopReportsEachOpenConnectionOnce) {
    Node a, b;
    auto pair = connectPair(a, b, 0);
    ASSERT_TRUE(pair.first && pair.second);
    b.transport->stop();
    EXPECT_TRUE(b.sink->next<DisconnectEvent>(0));
    EXPECT_TRUE(a.sink->next<DisconnectEvent>());
    TList<Ref<TcpUcConnection>> left;
    b.transport->getUcConnections(left);
    EXPECT_EQ(0u, left.size());
}

// Bytes a peer may send that must close the connection: no buffer is sized
// from a length the receiver refuses, and the length cannot wrap.
TEST_F(TcpTransportTest, BadHeadsCloseTheSocket) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string magic("\x02\x02\x00\x00", 4);
    const Case cases[] = {
        {"wrong magic", std::string("\x01\x02\x00\x00\x00\x00\x00\x02\x00\x00", 10)},
        {"length wraps with the head", magic + std::string("\xFF\xFF\xFF\xF8", 4)},
        {"largest length", magic + std::string("\xFF\xFF\xFF\xFF", 4)},
        {"above the configured limit", magic + std::string("\x00\x00\x10\x00", 4)},
    };
    Ref<Map> config = props({{Msg::MAX_FRAME_SIZE_KEY, Value(4096u)}});
    Node a(config.get());
    Ref<Server> server = a.listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(LOOPBACK);
        addr.sin_port = htons(serverPort(server.get()));
        ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
        ASSERT_TRUE(a.sink->next<ConnectEvent>());
        ASSERT_EQ(ssize_t(c.bytes.size()), ::send(fd, c.bytes.data(), c.bytes.size(), 0));
        EXPECT_TRUE(a.sink->next<DisconnectEvent>());
        // The peer sees the end of the stream, not a quiet open socket.
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(1, ::poll(&p, 1, WAIT_MS)) << "the socket stayed open";
        char byte;
        EXPECT_GE(0, ::recv(fd, &byte, 1, 0)) << "the socket stayed open";
        ::close(fd);
    }
    EXPECT_EQ(0u, a.sink->count<ReceiveEvent>());
}

TEST_F(TcpTransportTest, FrameForUnregisteredKeyIsDroppedAndLaterFramesArrive) {
    // Handlers are not counted by connections: the dispatcher outlives both nodes.
    Ref<Dispatcher> dispatcher(new Dispatcher());
    Node a, b;
    dispatcher->attachReceiver(Value(""), a.sink.get(), 0);
    dispatcher->attachReceiver(Value("seq"), a.sink.get(), 0);
    Ref<Server> server = a.listen(0, dispatcher.get());
    Ref<UcConnection> client = b.connectTo(serverPort(server.get()));
    ASSERT_OK(client->connect());
    ASSERT_TRUE(a.sink->next<ConnectEvent>());

    std::string bytes = frameBytes(Value("seq"), makeBody(0, 30)) +
                        frameBytes(Value("other"), makeBody(99, 30)) +
                        frameBytes(Value("seq"), makeBody(1, 30));
    ASSERT_OK(client->sendRaw(sendData(bytes).get()));
    ASSERT_OK(client->sendMsg(Value("other"), makeBody(98, 30)));
    ASSERT_OK(client->sendMsg(Value("seq"), makeBody(2, 30)));
    expectSequence(*a.sink, 0, 3);
    EXPECT_EQ(0u, a.sink->count<DisconnectEvent>());
    EXPECT_EQ(0u, a.sink->count<ReceiveEvent>());
    dispatcher->detachReceiver(Value(""), a.sink.get());
    dispatcher->detachReceiver(Value("seq"), a.sink.get());
}

TEST_F(TcpTransportTest, NonBlockingConnectReportsItsOutcome) {
    Node a, b;
    Ref<Server> server = a.listen();
    Ref<UcConnection> client = b.connectTo(serverPort(server.get()), 0, true);
    ASSERT_OK(client->connect());
    Ref<ConnectEvent> connected = b.sink->next<ConnectEvent>();
    ASSERT_TRUE(connected);
    EXPECT_TRUE(connected->isNoBlock());
    ASSERT_TRUE(a.sink->next<ConnectEvent>());
    ASSERT_OK(client->sendMsg(Value("seq"), makeBody(7, 10)));
    expectSequence(*a.sink, 7, 1);

    // Nothing listens on that port: the connect fails later.
    DeadPort dead;
    Ref<UcConnection> failing = b.connectTo(dead.port(), 0, true);
    Ref<Exception> err = failing->connect();
    if (!err) {
        Ref<DisconnectEvent> lost = b.sink->next<DisconnectEvent>();
        ASSERT_TRUE(lost);
        EXPECT_EQ(failing.get(), lost->getConnection().get());
    } else {
        EXPECT_EQ(TransportErrors::SOCKET_CONNECT_ERROR, err->getRootCause());
    }
    EXPECT_EQ(0u, b.sink->count<ConnectEvent>());
}

// The descriptors this process holds now.
TEST_F(TcpTransportTest, BlockingConnectToClosedPortFails) {
    Node b;
    DeadPort dead;
    const uint16_t deadPort = dead.port();
    Ref<UcConnection> conn = b.connectTo(deadPort);
    const size_t descriptors = openDescriptors();
    Ref<Exception> err = conn->connect();
    EXPECT_EQ(descriptors, openDescriptors()) << "the failed connect left a descriptor open";
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CONNECT_ERROR, err->getRootCause());
    EXPECT_EQ("blocking connect: ip_address=127.0.0.1 port=" + std::to_string(deadPort),
              err->getRootMsg().str());
    TList<Ref<TcpUcConnection>> left;
    b.transport->getUcConnections(left);
    EXPECT_EQ(0u, left.size()) << "a failed connection stays listed";
}

// A peer that never completes the handshake (its accept queue is full, so
// the kernel drops the connect) fails a blocking connect after the connect
// time-out, and the peer address of a connected socket is known.
TEST_F(TcpTransportTest, BlockingConnectGivesUpAfterItsTimeOut) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(LOOPBACK);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
    ASSERT_EQ(0, ::listen(listener, 0));
    socklen_t len = sizeof(a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t port = ntohs(a.sin_port);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        fillers.push_back(fd);
    }
    Node b;
    EXPECT_EQ(Tcp::DEFAULT_CONNECT_TIMEOUT_MS, b.transport->getTcp()->getConnectTimeout());
    b.transport->getTcp()->setConnectTimeout(200);
    Ref<UcConnection> conn = b.connectTo(port);
    const auto start = std::chrono::steady_clock::now();
    Ref<Exception> err = conn->connect();
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CONNECT_ERROR, err->getRootCause());
    // Bounded, not the kernel's minutes of retried handshakes.
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_EQ(0u, conn->getPeerAddress());
    for (int fd : fillers) ::close(fd);
    ::close(listener);

    Ref<Server> server = b.listen();
    Ref<UcConnection> good = b.connectTo(serverPort(server.get()));
    ASSERT_OK(good->connect());
    EXPECT_EQ(LOOPBACK, good->getPeerAddress());
    good->disconnect();
}

// Fills the connection until the send engine holds queued data, counting the
// 64 KiB frames sent; the peer does not read.
uint32_t fillUntilQueued(UcConnection* conn, size_t bodySize = 65536) {
    TcpUcConnection* tcp = dynamic_cast<TcpUcConnection*>(conn);
    uint32_t n = 0;
    const uint64_t bound = 64ull * 1024 * 1024 / bodySize;
    while (tcp->getSendQueueSize() == 0 && n < bound) {
        EXPECT_OK(conn->sendMsg(Value("seq"), makeBody(n, bodySize)));
        ++n;
    }
    EXPECT_GT(tcp->getSendQueueSize(), 0u);
    return n;
}

// Reads n frames from a raw peer's descriptor: frame i carries body i.
void readFramesInOrder(int fd, uint32_t n) {
    std::vector<char> frame;
    for (uint32_t i = 0; i < n; ++i) {
        char head[8];
        ASSERT_TRUE(readExactly(fd, head, 8)) << "frame " << i;
        uint32_t length = (uint8_t(head[4]) << 24) | (uint8_t(head[5]) << 16) |
                          (uint8_t(head[6]) << 8) | uint8_t(head[7]);
        frame.assign(head, head + 8);
        frame.resize(8 + length);
        ASSERT_TRUE(readExactly(fd, frame.data() + 8, length));
        Decoder decoder(frame.data(), static_cast<uint32_t>(frame.size()));
        Msg msg;
        ASSERT_EQ(0, msg.deserialize(decoder));
        ASSERT_EQ(int64_t(i), checkBody(msg.getBody()));
    }
}

TEST_F(TcpTransportTest, BackPressureQueuesInOrderAndDrains) {
    // Bodies sent from the blob, and bodies encoded into the frame (whose
    // partly written frame is queued from the encoder's buffer).
    for (size_t bodySize : {size_t(65536), size_t(1000)}) {
        SCOPED_TRACE(bodySize);
        Node b;
        RawListener peer(4096);
        Ref<UcConnection> conn = b.connectTo(peer.port());
        ASSERT_OK(conn->connect());
        int fd = peer.accept();
        ASSERT_NE(-1, fd);
        uint32_t n = fillUntilQueued(conn.get(), bodySize);
        // Later sends land behind the queue, never before it.
        for (int i = 0; i < 5; ++i) ASSERT_OK(conn->sendMsg(Value("seq"), makeBody(n++, bodySize)));
        TcpUcConnection* tcp = dynamic_cast<TcpUcConnection*>(conn.get());
        EXPECT_GE(tcp->getSendQueueSize(), 1u);

        ASSERT_NO_FATAL_FAILURE(readFramesInOrder(fd, n));
        EXPECT_TRUE(waitUntil([&] { return tcp->getSendQueueSize() == 0; }));
        EXPECT_EQ(0u, b.sink->count<DisconnectEvent>());
        ::close(fd);
    }
}

// Frames sent back to back wait for the send engine; a close or a stop right
// after them still lets every one of them out first, whole and in order.
TEST_F(TcpTransportTest, BurstSentJustBeforeACloseOrStopArrivesWhole) {
    enum End { DISCONNECT, STOP };
    for (End end : {DISCONNECT, STOP}) {
        SCOPED_TRACE(end == DISCONNECT ? "disconnect" : "stop");
        Node b;
        RawListener peer;
        Ref<UcConnection> conn = b.connectTo(peer.port());
        ASSERT_OK(conn->connect());
        int fd = peer.accept();
        ASSERT_NE(-1, fd);
        // However slow this build, every send after the first is a stream.
        dynamic_cast<TcpUcConnection*>(conn.get())->setStreamGapNanos(INT64_MAX);
        const uint32_t frames = 300;
        for (uint32_t i = 0; i < frames; ++i) ASSERT_OK(conn->sendMsg(Value("seq"), makeBody(i, 20)));
        if (end == DISCONNECT) {
            EXPECT_OK(conn->disconnect());
        } else {
            EXPECT_OK(b.transport->stop());
        }
        ASSERT_NO_FATAL_FAILURE(readFramesInOrder(fd, frames));
        char more;
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(1, ::poll(&p, 1, WAIT_MS));
        EXPECT_EQ(0, ::recv(fd, &more, 1, 0)) << "the close follows the last frame";
        ::close(fd);
    }
}

std::atomic<int64_t> g_seconds(1000);
int64_t fakeClock() { return g_seconds.load(); }

TEST_F(TcpTransportTest, UnresponsivePeerIsDisconnectedAfter120Seconds) {
    Node b;
    RawListener peer(4096);
    Ref<UcConnection> conn = b.connectTo(peer.port());
    dynamic_cast<TcpUcConnection*>(conn.get())->setClock(&fakeClock);
    ASSERT_OK(conn->connect());
    ASSERT_TRUE(b.sink->next<ConnectEvent>());
    int fd = peer.accept();
    ASSERT_NE(-1, fd);
    uint32_t n = fillUntilQueued(conn.get());
    // Queue more than the kernel's send buffer can ever take, so that data
    // stays queued however far the buffer grows.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_OK(conn->sendMsg(Value("seq"), makeBody(n + i, 65536)));

    g_seconds += 120;
    // Still within the limit: the engine keeps trying.
    EXPECT_FALSE(b.sink->next<DisconnectEvent>(50));
    g_seconds += 1;
    // The kernel may still take a few queued bytes late (window growth under
    // load), which counts as progress and restarts the 120 s; step the clock
    // again past the limit until the engine gives up, a bounded number of times.
    bool disconnected = static_cast<bool>(b.sink->next<DisconnectEvent>(500));
    for (int i = 0; !disconnected && i < 20; ++i) {
        g_seconds += 121;
        disconnected = static_cast<bool>(b.sink->next<DisconnectEvent>(500));
    }
    ASSERT_TRUE(disconnected);
    EXPECT_TRUE(CaptureLogger::install().contains(
        "disconnecting from unresponsive interface, ip_address=127.0.0.1 port=" +
        std::to_string(peer.port())));
    Ref<Exception> err = conn->sendMsg(Value("seq"), makeBody(0, 10));
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());
    b.transport->stop();
    EXPECT_EQ(0u, b.sink->count<DisconnectEvent>());
    ::close(fd);
}

// The engine is not running here, so the test drives the retry itself and
// the failure cannot be found first by the poll thread.
TEST_F(TcpTransportTest, BackgroundSendFailureDisconnectsOnce) {
    Ref<TcpTransport> transport(new TcpTransport());
    Ref<Map> config(new HashMap());
    transport->initialize(config.get());
    Ref<Sink> sink(new Sink());
    RawListener peer(4096);
    Ref<UcConnection> conn;
    Ref<Map> p = props({{"ip_address", Value(LOOPBACK)}, {"port", Value(peer.port())}});
    ASSERT_OK(transport->createUcConnection(conn, Connection::DATA_MSG, sink.get(), 0,
                                                     p.get()));
    ASSERT_OK(conn->connect());
    int fd = peer.accept();
    ASSERT_NE(-1, fd);
    fillUntilQueued(conn.get());
    TcpUcConnection* tcp = dynamic_cast<TcpUcConnection*>(conn.get());

    // The peer resets the connection.
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ::close(fd);

    Ref<Exception> err;
    ASSERT_TRUE(waitUntil([&] {
        err = tcp->retrySend();
        return err != nullptr;
    }));
    EXPECT_TRUE(err->getRootCause() == TransportErrors::SOCKET_SEND_ERROR ||
                err->getRootCause() == TransportErrors::SOCKET_CLOSED)
        << err->toString();
    EXPECT_EQ(1u, sink->count<DisconnectEvent>());
    err = conn->sendMsg(Value("seq"), makeBody(0, 10));
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());
    err = tcp->retrySend();
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());
    EXPECT_OK(transport->stop());
    EXPECT_EQ(1u, sink->count<DisconnectEvent>());
}

TEST_F(TcpTransportTest, PortTextTable) {
    struct Case {
        const char* text;
        bool ok;
        bool fixed;
        unsigned short first, last;
    };
    const Case cases[] = {
        {"7888", true, true, 7888, 7888},        {"50000-65535", true, false, 50000, 65535},
        {"50000-", true, true, 50000, 50000},    {"1000-*", true, false, 1000, 32767},
        {"0", true, true, 0, 0},                 {"40000-*", false, false, 0, 0},
        {"-5", false, false, 0, 0},              {"1--2", false, false, 0, 0},
        {"1-2-3", false, false, 0, 0},           {"", false, false, 0, 0},
        {"abc", false, false, 0, 0},             {"70000", false, false, 0, 0},
        {"20-10", false, false, 0, 0},
    };
    Node a;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<Server> out;
        Ref<Map> p = props({{"interface", Value("127.0.0.1")}, {"port", Value(c.text)}});
        Ref<Exception> err =
            a.transport->createServer(out, Connection::DATA_MSG, a.sink.get(), 0, p.get());
        ASSERT_TRUE(out);
        TcpServer* server = dynamic_cast<TcpServer*>(out.get());
        if (!c.ok) {
            ASSERT_TRUE(err);
            EXPECT_EQ(TransportErrors::IP_PORT_NOT_AVAILABLE, err->getRootCause());
            EXPECT_EQ(std::string("port=") + c.text, err->getRootMsg().str());
            continue;
        }
        ASSERT_OK(err);
        EXPECT_EQ(c.fixed ? c.first : 0, server->getPort());
        EXPECT_EQ(c.first, server->getFirstPort());
        EXPECT_EQ(c.last, server->getLastPort());
        EXPECT_EQ(LOOPBACK, server->getAddress());
    }
    // An absent key reads as the empty text.
    Ref<Server> out;
    Ref<Map> noPort = props({{"interface", Value("127.0.0.1")}});
    Ref<Exception> err =
        a.transport->createServer(out, Connection::DATA_MSG, a.sink.get(), 0, noPort.get());
    ASSERT_TRUE(err);
    EXPECT_EQ("port=", err->getRootMsg().str());
}

TEST_F(TcpTransportTest, ServerOpenOverPortsAndRanges) {
    Node a;
    RawListener taken;
    auto make = [&](unsigned short port, unsigned short first, unsigned short last) {
        Ref<TcpServer> server(new TcpServer(a.transport.get(), Connection::DATA_MSG,
                                            a.sink.get(), 0));
        server->setAddress(LOOPBACK);
        server->setPort(port);
        server->setPortRange(first, last);
        return server;
    };
    const std::string ip = "127.0.0.1:";

    // A fixed port in use keeps the bind error and names the endpoint.
    Ref<TcpServer> fixed = make(taken.port(), 0, 0);
    Ref<Exception> err = fixed->open(false);
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_BIND_ERROR, err->getRootCause());
    EXPECT_EQ(TransportErrors::IP_PORT_NOT_AVAILABLE, err->getLastCause());
    EXPECT_EQ(ip + std::to_string(taken.port()), err->getLastMsg().str());

    // A range of taken ports gives one error naming the range.
    Ref<TcpServer> busy = make(0, taken.port(), taken.port());
    err = busy->open(true);
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::IP_PORT_NOT_AVAILABLE, err->getRootCause());
    std::string range = std::to_string(taken.port()) + "-" + std::to_string(taken.port());
    EXPECT_EQ(ip + range, err->getRootMsg().str());

    // An empty range tries nothing.
    err = make(0, 20, 10)->open(false);
    ASSERT_TRUE(err);
    EXPECT_EQ(ip + "20-10", err->getRootMsg().str());

    // A range whose first port is taken binds a later free one and reports it.
    if (taken.port() < 65000) {
        Ref<TcpServer> ranged = make(0, taken.port(), taken.port() + 20);
        if (ranged->open(false) == nullptr) {
            EXPECT_GT(serverPort(ranged.get()), taken.port());
            EXPECT_LE(serverPort(ranged.get()), taken.port() + 20);
        }
    }
}

}  // namespace

namespace {

// A loopback connect to port: 0, or the errno of the refusal.
int rawConnect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(LOOPBACK);
    addr.sin_port = htons(port);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

TEST_F(TcpTransportTest, ReleasedServerStopsListeningWhileItsTransportRuns) {
    Node a;
    Ref<Server> server = a.listen();
    const uint16_t port = serverPort(server.get());
    ASSERT_EQ(0, rawConnect(port));
    ASSERT_TRUE(a.sink->next<ConnectEvent>());
    server = nullptr;
    // The listening socket went with its server: a connect now is refused,
    // and nothing reaches the freed server.
    EXPECT_EQ(ECONNREFUSED, rawConnect(port));
    EXPECT_FALSE(a.sink->next<ConnectEvent>(200));
}

// Transports released without stop, in either order against their server:
// the port is free again for a new transport.
TEST_F(TcpTransportTest, ReleasedTransportFreesItsPorts) {
    for (bool serverFirst : {true, false}) {
        SCOPED_TRACE(serverFirst ? "server released first" : "transport released first");
        Ref<Sink> sink(new Sink());
        uint16_t port = 0;
        {
            Ref<TcpTransport> transport(new TcpTransport());
            Ref<Map> config(new HashMap());
            transport->initialize(config.get());
            ASSERT_OK(transport->start());
            Ref<Server> server;
            Ref<Map> p = props({{"interface", Value("127.0.0.1")}, {"port", Value("0")}});
            ASSERT_OK(transport->createServer(server, Connection::DATA_MSG, sink.get(), 0, p.get()));
            ASSERT_OK(server->open(false));
            port = serverPort(server.get());
            Ref<UcConnection> conn;
            Ref<Map> cp = props({{"ip_address", Value(LOOPBACK)}, {"port", Value(port)}});
            ASSERT_OK(transport->createUcConnection(conn, Connection::DATA_MSG, sink.get(), 0,
                                                    cp.get()));
            ASSERT_OK(conn->connect());
            ASSERT_TRUE(sink->next<ConnectEvent>());
            ASSERT_TRUE(sink->next<ConnectEvent>());
            if (serverFirst) server = nullptr;
            transport = nullptr;
            conn = nullptr;
        }
        Node b;
        Ref<Server> again;
        Ref<Map> p = props({{"interface", Value("127.0.0.1")},
                            {"port", Value(std::to_string(port).c_str())}});
        ASSERT_OK(b.transport->createServer(again, Connection::DATA_MSG, b.sink.get(), 0,
                                            p.get()));
        EXPECT_OK(again->open(false));
    }
}

}  // namespace

namespace {

TEST_F(TcpTransportTest, PeerThatDoesNotReadIsDroppedAtTheQueueLimit) {
    const uint64_t limit = 256 * 1024;
    Ref<Map> config = props({{TcpTransport::MAX_SEND_QUEUE_SIZE_KEY, Value(limit)}});
    Node b(config.get());
    RawListener peer(4096);
    Ref<UcConnection> conn = b.connectTo(peer.port());
    ASSERT_OK(conn->connect());
    ASSERT_TRUE(b.sink->next<ConnectEvent>());
    int fd = peer.accept();
    ASSERT_NE(-1, fd);
    TcpUcConnection* tcp = dynamic_cast<TcpUcConnection*>(conn.get());
    Ref<Exception> err;
    uint32_t accepted = 0;
    for (uint32_t i = 0; i < 400 && !err; ++i) {
        err = conn->sendMsg(Value("seq"), makeBody(i, 65536));
        if (!err) {
            ++accepted;
            EXPECT_LE(tcp->getQueuedBytes(), limit + 65536 + 64);
        }
    }
    ASSERT_TRUE(err) << "the queue grew past its limit";
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());
    ASSERT_TRUE(b.sink->next<DisconnectEvent>());
    EXPECT_TRUE(CaptureLogger::install().contains("disconnecting from unresponsive interface"));
    err = conn->sendMsg(Value("seq"), makeBody(0, 10));
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());
    b.transport->stop();
    EXPECT_EQ(0u, b.sink->count<DisconnectEvent>()) << "a second disconnect event";
    ::close(fd);
}

TEST_F(TcpTransportTest, QueueLimitComesFromConfiguration) {
    struct Case {
        const char* name;
        Value value;
        uint64_t expected;
    };
    const uint64_t def = TcpTransport::DEFAULT_MAX_SEND_QUEUE_SIZE;
    const Case cases[] = {
        {"absent", Value(), def},          {"number", Value(uint64_t(5000)), 5000},
        {"text", Value("70000"), 70000},   {"zero", Value(0), def},
        {"negative", Value(-4), def},      {"not a number", Value("lots"), def},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Map> config(new HashMap());
        if (!c.value.isNone()) config->insert(Value(TcpTransport::MAX_SEND_QUEUE_SIZE_KEY), c.value);
        EXPECT_EQ(c.expected, TcpTransport::getMaxSendQueueSize(config.get()));
    }
    EXPECT_EQ(64ull * 1024 * 1024, def);
}

// A peer declares a frame near the size limit and sends little of it: the
// receiver holds no more than about what came, whether the body is a blob
// read into a buffer of its own or anything else.
TEST_F(TcpTransportTest, ReceiveBufferGrowsAsTheBytesArrive) {
    for (bool blob : {false, true}) {
        SCOPED_TRACE(blob ? "blob body" : "other body");
        Node a;
        Ref<Server> server = a.listen();
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(LOOPBACK);
        addr.sin_port = htons(serverPort(server.get()));
        ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
        Ref<ConnectEvent> accepted = a.sink->next<ConnectEvent>();
        ASSERT_TRUE(accepted);
        TcpUcConnection* conn = dynamic_cast<TcpUcConnection*>(accepted->getConnection().get());
        Ref<TcpSocket> socket = conn->getSocket();

        const uint32_t declared = 200u * 1024 * 1024;
        auto be32 = [](uint32_t v) {
            std::string out;
            for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>(v >> (24 - 8 * b)));
            return out;
        };
        std::string start = std::string("\x02\x02\x00\x00", 4) + be32(declared - 8);
        if (blob) {
            std::string header = frameBytes(Value("seq"), Value()).substr(8);
            header.pop_back();  // the none body
            start += header + "\x0D" + be32(declared - uint32_t(start.size() + header.size()) - 5);
        }
        std::string part = start + std::string(300000, 'x');
        size_t off = 0;
        while (off < part.size()) {
            ssize_t n = ::send(fd, part.data() + off, part.size() - off, 0);
            ASSERT_GT(n, 0);
            off += static_cast<size_t>(n);
        }
        // The poll thread changes the buffers under the registry's lock.
        auto held = [&](uint64_t& capacity) {
            LockGuard guard(a.transport->getTcp()->getLock());
            if (socket->isCapturing()) {
                // The frame's start was read and dropped before the capture.
                capacity = socket->getCaptureSize();
                return uint64_t(socket->getCaptureHeld()) + start.size();
            }
            capacity = socket->getRxBufferSize();
            return uint64_t(socket->getRxDataLen());
        };
        uint64_t capacity = 0;
        ASSERT_TRUE(waitUntil([&] { return held(capacity) >= part.size(); }));
        {
            LockGuard guard(a.transport->getTcp()->getLock());
            EXPECT_EQ(blob, socket->isCapturing());
        }
        EXPECT_GE(capacity, 300000u);
        EXPECT_LE(capacity, 2 * part.size()) << "sized from the declared length";
        ::close(fd);
        EXPECT_TRUE(a.sink->next<DisconnectEvent>());
        EXPECT_EQ(0u, a.sink->count<ReceiveEvent>());
    }
}

}  // namespace

namespace {

// Out of descriptors (accept failing with EMFILE), a pending connection
// keeps its listening socket readable: accepting pauses with a line per pause
// instead of a busy loop of errors, and resumes once accept works again.
int outOfDescriptors(int, sockaddr*, socklen_t*) {
    errno = EMFILE;
    return -1;
}

TEST_F(TcpTransportTest, AcceptPausesWhileOutOfDescriptors) {
    Node a;
    Ref<Server> server = a.listen();
    const size_t pausesBefore = CaptureLogger::install().count("out of file descriptors");
    const size_t errorsBefore = CaptureLogger::install().count("socket_accept_error");
    TcpListenSocket::setAcceptCall(&outOfDescriptors);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(LOOPBACK);
    addr.sin_port = htons(serverPort(server.get()));
    int rc = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    size_t pauses = CaptureLogger::install().count("out of file descriptors") - pausesBefore;
    size_t errors = CaptureLogger::install().count("socket_accept_error") - errorsBefore;
    TcpListenSocket::setAcceptCall(nullptr);
    ASSERT_EQ(0, rc);
    EXPECT_GE(pauses, 1u);
    EXPECT_LE(errors, 8u) << "accept errors logged in a busy loop";
    EXPECT_TRUE(a.sink->next<ConnectEvent>()) << "accepting did not resume";
    ::close(client);
}

// Peers with and without batched I/O exchange the same frames: many in one
// read, split over reads, large blob bodies sent from the blob, in order.
TEST_F(TcpTransportTest, BatchedAndUnbatchedPeersExchangeFramesIntact) {
    struct Case {
        const char* name;
        bool clientBatched;
        bool serverBatched;
    };
    const Case cases[] = {
        {"unbatched to batched", false, true},
        {"batched to unbatched", true, false},
        {"batched both", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node a, b;
        Ref<Server> server = a.listen(1024);
        Ref<UcConnection> client = b.connectTo(serverPort(server.get()), 1024);
        dynamic_cast<TcpUcConnection*>(client.get())->setBatchedIo(c.clientBatched);
        ASSERT_OK(client->connect());
        ASSERT_TRUE(b.sink->next<ConnectEvent>());
        Ref<ConnectEvent> accepted = a.sink->next<ConnectEvent>();
        ASSERT_TRUE(accepted);
        Ref<UcConnection> serverSide = ref_cast<UcConnection>(accepted->getConnection());
        dynamic_cast<TcpUcConnection*>(serverSide.get())->setBatchedIo(c.serverBatched);
        for (int dir = 0; dir < 2; ++dir) {
            UcConnection* from = dir == 0 ? client.get() : serverSide.get();
            Sink& to = dir == 0 ? *a.sink : *b.sink;
            sendScenario(from, 0, 300000, [] {});
            // A burst of small and large frames: the sender's queue and the
            // receiver's buffer both see many frames at once.
            const uint32_t burst = 600;
            for (uint32_t i = 0; i < burst; ++i) {
                size_t size = i % 50 == 7 ? 70000 + i : 20 + (i * 37) % 300;
                ASSERT_OK(from->sendMsg(Value("seq"), makeBody(SCENARIO_FRAMES + i, size)));
            }
            expectSequence(to, 0, SCENARIO_FRAMES + burst);
        }
        EXPECT_EQ(0u, a.sink->count<DisconnectEvent>());
        EXPECT_EQ(0u, b.sink->count<DisconnectEvent>());
    }
}

// The bytes on the wire do not depend on how a frame is sent.
TEST_F(TcpTransportTest, FramesOnTheWireAreTheSameBatchedOrNot) {
    for (bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "batched" : "unbatched");
        Node b;
        RawListener peer;
        Ref<UcConnection> conn = b.connectTo(peer.port());
        dynamic_cast<TcpUcConnection*>(conn.get())->setBatchedIo(batched);
        ASSERT_OK(conn->connect());
        int fd = peer.accept();
        ASSERT_NE(-1, fd);
        const Value header("wire");
        const Value bodies[] = {makeBody(1, 10), makeBody(2, TcpUcConnection::SHARED_BODY_MIN),
                                makeBody(3, 200000), Value("text body")};
        std::string expected;
        for (const Value& body : bodies) {
            ASSERT_OK(conn->sendMsg(header, body));
            expected += frameBytes(header, body);
        }
        std::string got(expected.size(), '\0');
        ASSERT_TRUE(readExactly(fd, &got[0], got.size()));
        EXPECT_TRUE(got == expected);
        ::close(fd);
    }
}

}  // namespace
