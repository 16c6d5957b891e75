#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/collection/Map.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/services/ioserver/ConsoleConnectionIo.h"
#include "core/services/ioserver/IoManager.h"
#include "core/services/ioserver/IoServer.h"
#include "core/services/transport/TransportFactory.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"
#include "core/system/System.h"
#include "support/CaptureLogger.h"

#define ASSERT_OK(expr)                                                      \
    do {                                                                     \
        ::Core::Ref<::Core::Exception> _xq_e = (expr);                       \
        ASSERT_FALSE(_xq_e) << (_xq_e ? _xq_e->toString() : std::string()); \
    } while (0)

using namespace Core;

namespace {

constexpr int WAIT_MS = 5000;

bool waitUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool hasFrameFor(const Ref<Exception>& err, const char* function) {
    TVector<Ref<ExceptionFrame>> trace = err->getTrace();
    for (uint64_t i = 0; i < trace.size(); ++i)
        if (trace[i]->getFunction() == function) return true;
    return false;
}

using TestLog::CaptureLogger;

// The console interpreter's stand-in: records the consoles and their lines,
// answers each line with "got <line>\n" and refuses the line "fail".
class TestManager : public IoManager {
public:
    void addIoObject(IoObject* io) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_added.push_back(Ref<IoObject>::share(io));
    }
    void removeIoObject(IoObject* io) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_removed.push_back(Ref<IoObject>::share(io));
    }
    Ref<Exception> handleInput(IoObject* source, Blob* line) override {
        std::string text(line->getData());
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_lines.push_back(text);
        }
        if (text == "fail") return XQ_ERROR(CoreErrors::INVALID_ARG, "refused");
        std::string reply = "got " + text + "\n";
        Ref<Blob> out(new Blob(reply.data(), reply.size()));
        return source->output(out.get());
    }

    size_t added() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_added.size();
    }
    size_t removed() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_removed.size();
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }

    std::mutex m_mutex;
    std::vector<Ref<IoObject>> m_added;
    std::vector<Ref<IoObject>> m_removed;
    std::vector<std::string> m_lines;
};

// Counts the receive events it has handled, so a test knows that bytes sent
// have been taken before it sends more.
class CountingIoServer : public IoServer {
public:
    void processObject(Object* object) override {
        IoServer::processObject(object);
        if (dynamic_cast<ReceiveEvent*>(object)) ++m_receives;
    }
    std::atomic<int> m_receives{0};
};

// A telnet-style client on the loopback address.
class Client {
public:
    // rcvBuf: a small receive buffer makes a client that does not read fill
    // up quickly.
    explicit Client(unsigned short port, int rcvBuf = 0) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (rcvBuf > 0) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof(rcvBuf));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Client() { close(); }
    bool connected() const { return m_connected; }
    void send(const std::string& bytes) {
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
                  ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    // Reads until the text holds expected or the peer closes or time runs out.
    std::string readUntil(const std::string& expected) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (m_received.find(expected) == std::string::npos) {
            if (!readSome(deadline)) break;
        }
        return m_received;
    }
    // True when the peer closed the connection in time.
    bool waitClosed() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (readSome(deadline)) {
        }
        return m_eof;
    }
    // Sends without failing the test: false once the peer has gone.
    bool trySend(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[512];
        ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            m_eof = true;
            return false;
        }
        m_received.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int m_fd;
    bool m_connected = false;
    bool m_eof = false;
    std::string m_received;
};

// A port on the loopback address held by the test, so that nobody else can
// listen on it.
class BusyPort {
public:
    BusyPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(m_fd, 1) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~BusyPort() { ::close(m_fd); }
    unsigned short port() const { return m_port; }

private:
    int m_fd;
    unsigned short m_port = 0;
};

// A debug port on its own TCP transport, served by a started I/O server.
class DebugPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The system object sets its own logger when it is made: make it
        // first so that the capture stays.
        System::instance();
        m_log = &CaptureLogger::install();
        ASSERT_OK(TransportFactory::instance()->createUcTransport(m_transport, nullptr));
        ASSERT_OK(m_transport->start());
        m_manager = new TestManager();
        m_server = new CountingIoServer();
        m_server->setTransport(m_transport.get());
    }
    // Opens an ephemeral port and starts the actor.
    void open(bool withManager = true) {
        if (withManager) m_server->setIoManager(m_manager.get());
        ASSERT_OK(m_server->openPort(0));
        ASSERT_NE(0, m_server->getPort());
        // Unless told otherwise the port is reachable from this host only.
        Ref<Map> bound = m_server->getServer()->getProperties();
        ASSERT_EQ(0x7F000001u, bound->getValue(Value("ip_address"))->getUint32());
        EXPECT_EQ(StringValue("IoServer"), m_server->getThreadName());
        ASSERT_OK(m_server->start());
    }
    // The documented order: the transport first, so that every console is
    // removed while the actor runs, then the actor.
    void shutDown() {
        if (m_transport) ASSERT_OK(m_transport->stop());
        if (m_server) ASSERT_OK(m_server->stop());
    }
    void TearDown() override {
        shutDown();
        m_server = nullptr;
        m_transport = nullptr;
    }

    CaptureLogger* m_log = nullptr;
    Ref<Transport> m_transport;
    Ref<TestManager> m_manager;
    Ref<CountingIoServer> m_server;
};

TEST_F(DebugPortTest, EachConsoleIsAddedAndRemovedOnce) {
    open();
    Client first(m_server->getPort());
    Client second(m_server->getPort());
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(waitUntil([&] { return m_manager->added() == 2; }));
    std::set<IoObject*> added = {m_manager->m_added[0].get(), m_manager->m_added[1].get()};
    EXPECT_EQ(2u, added.size()) << "each connection has an end point of its own";
    for (const Ref<IoObject>& io : m_manager->m_added) {
        ConsoleConnectionIo* console = dynamic_cast<ConsoleConnectionIo*>(io.get());
        ASSERT_TRUE(console);
        EXPECT_EQ(1, console->getDataType());
        EXPECT_EQ(m_manager.get(), console->getInputHandler());
        EXPECT_EQ(console, console->getConnection()->getContext().get());
    }

    first.close();
    second.close();
    ASSERT_TRUE(waitUntil([&] { return m_manager->removed() == 2; }));
    // Whatever is still queued is handled before the actor ends.
    shutDown();
    ASSERT_EQ(2u, m_manager->added());
    ASSERT_EQ(2u, m_manager->removed());
    std::set<IoObject*> removed = {m_manager->m_removed[0].get(), m_manager->m_removed[1].get()};
    EXPECT_EQ(added, removed);
    for (const Ref<IoObject>& io : m_manager->m_removed) {
        ConsoleConnectionIo* console = dynamic_cast<ConsoleConnectionIo*>(io.get());
        EXPECT_EQ(nullptr, console->getInputHandler());
        EXPECT_FALSE(console->getConnection()->getContext()) << "the end point is let go";
        // Held by the manager's two lists only: the logger let go of it too.
        EXPECT_EQ(2, console->getRefCount());
    }
    EXPECT_TRUE(m_manager->lines().empty());
}

TEST_F(DebugPortTest, ReleasedWhileItsTransportRunsItClosesPortAndConsoles) {
    open();
    const unsigned short port = m_server->getPort();
    Client client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(waitUntil([&] { return m_manager->added() == 1; }));
    // No stop, and the transport keeps running.
    m_server = nullptr;
    EXPECT_TRUE(client.waitClosed()) << "the console stayed open";
    EXPECT_EQ(1u, m_manager->removed());
    Client late(port);
    EXPECT_FALSE(late.connected()) << "the port still listens";
}

// Each line is answered with as many bytes: a client that types and never
// reads is dropped once its answers pass the transport's queue limit.
TEST_F(DebugPortTest, AnswersToAClientThatDoesNotReadAreBounded) {
    ASSERT_OK(m_transport->stop());
    Ref<Map> config(new TreeMap());
    config->insert(Value(TcpTransport::MAX_SEND_QUEUE_SIZE_KEY), Value(uint64_t(65536)));
    ASSERT_OK(TransportFactory::instance()->createUcTransport(m_transport, config.get()));
    ASSERT_OK(m_transport->start());
    m_server->setTransport(m_transport.get());
    open();
    Client client(m_server->getPort(), 4096);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(waitUntil([&] { return m_manager->added() == 1; }));
    // Far more answers than the kernel's buffers and the limit hold.
    const std::string line = std::string(1000, 'q') + "\n";
    for (int i = 0; i < 8000 && m_manager->removed() == 0; ++i)
        if (!client.trySend(line)) break;
    EXPECT_TRUE(waitUntil([&] { return m_manager->removed() == 1; }))
        << "the answers were queued without bound";
    EXPECT_TRUE(client.waitClosed());
}

TEST_F(DebugPortTest, LineSplitOverReceivesIsOneLineAndTheAnswerComesBackWithCrLf) {
    open();
    Client client(m_server->getPort());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(waitUntil([&] { return m_manager->added() == 1; }));

    // Each piece is taken before the next is sent, so each is a receive of
    // its own.
    const std::vector<std::string> pieces = {"he", "lx\b", "lo\r"};
    for (size_t i = 0; i < pieces.size(); ++i) {
        client.send(pieces[i]);
        ASSERT_TRUE(waitUntil([&] { return m_server->m_receives.load() == int(i) + 1; }));
    }
    EXPECT_TRUE(m_manager->lines().empty()) << "no line before its line feed";
    client.send("\nsecond line\n");
    EXPECT_EQ("got hello\r\ngot second line\r\n", client.readUntil("got second line\r\n"));
    EXPECT_EQ(std::vector<std::string>({"hello", "second line"}), m_manager->lines());

    // A line the manager refuses is reported; the console stays usable.
    client.send("fail\n");
    ASSERT_TRUE(waitUntil([&] { return m_log->contains("[unhandled_exception] \n"); }));
    client.send("after\n");
    EXPECT_NE(std::string::npos, client.readUntil("got after\r\n").find("got after\r\n"));
    EXPECT_EQ(1u, m_manager->added());
    EXPECT_EQ(0u, m_manager->removed());
}

TEST_F(DebugPortTest, OverlongLineIsDroppedAndTheNextLineStartsClean) {
    m_server->setMaxLineLength(8);
    open();
    Client client(m_server->getPort());
    ASSERT_TRUE(client.connected());
    client.send(std::string(20, 'x'));
    client.send(std::string(20, 'y') + "\nok\n");
    EXPECT_NE(std::string::npos, client.readUntil("got ok\r\n").find("got ok\r\n"));
    EXPECT_EQ(std::vector<std::string>({"ok"}), m_manager->lines());
    ASSERT_EQ(1u, m_manager->added());
    EXPECT_EQ(1u, dynamic_cast<ConsoleConnectionIo*>(m_manager->m_added[0].get())
                      ->getRefusedLines());
}

TEST_F(DebugPortTest, ConsoleIsRefusedWithoutManager) {
    open(false);
    Client client(m_server->getPort());
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(0u, m_manager->added());
}

TEST_F(DebugPortTest, UnexpectedObjectsAreLoggedAndDropped) {
    open();
    Ref<Blob> stray(new Blob("stray", 5));
    ASSERT_OK(m_server->handleObject(stray.get(), 0));
    // A receive event that carries no bytes.
    Ref<ReceiveEvent> empty(new ReceiveEvent(nullptr));
    ASSERT_OK(m_server->handleObject(empty.get(), 0));
    ASSERT_TRUE(waitUntil([&] { return m_log->contains("<ReceiveEvent"); }));
    EXPECT_TRUE(m_log->contains("[bad_object] \n"));
    // The server still serves consoles.
    Client client(m_server->getPort());
    client.send("hi\n");
    EXPECT_NE(std::string::npos, client.readUntil("got hi\r\n").find("got hi\r\n"));
    EXPECT_EQ(std::vector<std::string>({"hi"}), m_manager->lines());
}

TEST_F(DebugPortTest, OpenPortFailuresKeepNoServer) {
    BusyPort busy;
    ASSERT_NE(0, busy.port());

    Ref<Exception> err = m_server->openPort(busy.port());
    ASSERT_TRUE(err);
    EXPECT_TRUE(hasFrameFor(err, "openPort"));
    EXPECT_FALSE(m_server->getServer());
    EXPECT_EQ(0, m_server->getPort());

    err = m_server->openPort(busy.port(), busy.port());
    ASSERT_TRUE(err);
    EXPECT_FALSE(m_server->getServer());
    err = m_server->openPort(2, 1);
    ASSERT_TRUE(err);
    EXPECT_EQ(CoreErrors::INVALID_ARG, err->getRootCause());

    Ref<IoServer> bare(new IoServer());
    err = bare->openPort(0);
    ASSERT_TRUE(err);
    EXPECT_EQ(CoreErrors::NULL_OBJECT, err->getRootCause());
}

TEST_F(DebugPortTest, RangeOpensOnTheFirstFreePortAndOnlyOnce) {
    BusyPort busy;
    ASSERT_NE(0, busy.port());
    ASSERT_LT(busy.port(), 65535);
    unsigned short next = static_cast<unsigned short>(busy.port() + 1);

    Ref<Exception> err = m_server->openPort(busy.port(), next);
    if (err) GTEST_SKIP() << "port " << next << " is taken: " << err->toString();
    EXPECT_EQ(next, m_server->getPort());

    // The open server is kept: a second port is refused.
    err = m_server->openPort(0);
    ASSERT_TRUE(err);
    EXPECT_EQ(CoreErrors::BAD_STATE, err->getRootCause());
    EXPECT_EQ(next, m_server->getPort());

    m_server->setIoManager(m_manager.get());
    ASSERT_OK(m_server->start());
    Client client(next);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(waitUntil([&] { return m_manager->added() == 1; }));
}

// Records the properties a server is asked for, and refuses it.
class RecordingTransport : public Transport {
public:
    RecordingTransport() : Transport(SERVICE_UNICAST) {}
    void setFactory(Factory*) override {}
    Ref<Exception> initialize(Map*) override { return nullptr; }
    Ref<Exception> start() override { return nullptr; }
    Ref<Exception> pause() override { return nullptr; }
    Ref<Exception> resume() override { return nullptr; }
    Ref<Exception> stop() override { return nullptr; }
    Ref<Exception> createServer(Ref<Server>&, Connection::DataFormat format,
                                ObjectHandler* handler, int32_t priority,
                                Map* properties) override {
        m_format = format;
        m_handler = handler;
        m_priority = priority;
        m_properties = Ref<Map>::share(properties);
        return XQ_ERROR(CoreErrors::INVALID_ARG, "refused");
    }

    std::string text(const char* key) const {
        const Value* v = m_properties->getValue(Value(key));
        if (!v || v->isNone()) return "<absent>";
        StringValue text;
        v->asString(text, true);
        return text.str();
    }

    Connection::DataFormat m_format = Connection::DATA_MSG;
    ObjectHandler* m_handler = nullptr;
    int32_t m_priority = -1;
    Ref<Map> m_properties;
};

TEST(IoServerTest, PortReachesTheTransportAsUnsignedDecimalText) {
    struct Case {
        unsigned short port;
        const char* interfaceText;
        const char* portText;
        const char* expectedInterface;
    };
    const std::vector<Case> cases = {
        {40000, nullptr, "40000", "127.0.0.1"},
        {65535, nullptr, "65535", "127.0.0.1"},
        {0, "", "0", "<absent>"},
        {7, "lo", "7", "lo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.portText);
        Ref<RecordingTransport> transport(new RecordingTransport());
        Ref<IoServer> server(new IoServer());
        server->setTransport(transport.get());
        if (c.interfaceText) server->setInterface(c.interfaceText);

        Ref<Exception> err = server->openPort(c.port);
        ASSERT_TRUE(err);
        EXPECT_TRUE(hasFrameFor(err, "openPort"));
        EXPECT_FALSE(server->getServer());
        ASSERT_TRUE(transport->m_properties);
        const Value* port = transport->m_properties->getValue(Value("port"));
        ASSERT_TRUE(port);
        EXPECT_EQ(TYPE_STRING, port->getType());
        EXPECT_EQ(c.portText, transport->text("port"));
        const Value* rx = transport->m_properties->getValue(Value("rx_buffer_size"));
        ASSERT_TRUE(rx);
        EXPECT_EQ(TYPE_INT32, rx->getType());
        EXPECT_EQ(1024, rx->getInt32());
        EXPECT_EQ(c.expectedInterface, transport->text("interface"));
        EXPECT_EQ(Connection::DATA_RAW, transport->m_format);
        EXPECT_EQ(server.get(), transport->m_handler);
        EXPECT_EQ(0, transport->m_priority);
    }
}

}  // namespace
