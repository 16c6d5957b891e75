#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/tcp/Tcp.h"
#include "tests/core/services/transport/tcp/TcpTestSupport.h"

using namespace Core;
using namespace TcpTest;

namespace {

struct Events {
    int disconnects = 0;
    int receives = 0;
};

Ref<Exception> countEvents(TcpSocket::Event event, TcpSocket*, unsigned long userData) {
    Events* e = reinterpret_cast<Events*>(userData);
    if (event == TcpSocket::EVENT_DISCONNECT) ++e->disconnects;
    if (event == TcpSocket::EVENT_RECEIVE) ++e->receives;
    return nullptr;
}

// A connected loopback pair: the outgoing descriptor and the accepted one.
struct Pair {
    int out = -1;
    int in = -1;
    Pair() {
        RawListener listener;
        out = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(LOOPBACK);
        a.sin_port = htons(listener.port());
        ::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        in = listener.accept();
    }
    ~Pair() {
        if (out != -1) ::close(out);
        if (in != -1) ::close(in);
    }
};

class TcpSocketTest : public ::testing::Test {
protected:
    void SetUp() override { CaptureLogger::install(); }
    // The socket takes over the descriptor.
    Ref<TcpSocket> make(int& fd, uint32_t rxBufferSize, bool serverSide, Events* events) {
        Ref<TcpSocket> s(new TcpSocket(nullptr, fd, 7000, true, &countEvents,
                                       reinterpret_cast<unsigned long>(events), rxBufferSize,
                                       serverSide, nullptr));
        fd = -1;
        return s;
    }
};

TEST_F(TcpSocketTest, BufferCapacityHasAFloor) {
    const uint32_t asked[] = {0, 127, 128, 4096};
    const uint32_t got[] = {128, 128, 128, 4096};
    for (int i = 0; i < 4; ++i) {
        Pair p;
        Events e;
        Ref<TcpSocket> s = make(p.out, asked[i], false, &e);
        EXPECT_EQ(got[i], s->getRxBufferSize()) << asked[i];
        s->close();
    }
}

TEST_F(TcpSocketTest, ReceiveBufferKeepsRemainderAndLeavesDynamicBufferWhole) {
    Pair p;
    Events e;
    Ref<TcpSocket> s = make(p.in, 128, true, &e);
    ASSERT_EQ(10, ::send(p.out, "0123456789", 10, 0));
    ASSERT_TRUE(waitUntil([&] { return !s->receive(); }));
    EXPECT_EQ(1, e.receives);
    ASSERT_EQ(10u, s->getRxDataLen());
    s->clearRxData(3);
    EXPECT_EQ(std::string("3456789"), std::string(s->getRxBuffer(), s->getRxDataLen()));

    // A frame longer than the buffer gets a buffer of exactly its size, which
    // is given up once consumed whole.
    s->enableDynamicBuffer(1000);
    EXPECT_TRUE(s->isDynamicBufferCurrent());
    EXPECT_EQ(1000u, s->getRxBufferSize());
    EXPECT_EQ(std::string("3456789"), std::string(s->getRxBuffer(), s->getRxDataLen()));
    s->clearRxData(TcpSocket::ENTIRE_BUFFER);
    EXPECT_FALSE(s->isDynamicBufferCurrent());
    EXPECT_EQ(128u, s->getRxBufferSize());
    EXPECT_EQ(0u, s->getRxDataLen());
    s->close();
}

// Read-all takes every byte the kernel holds before it raises one receive
// event; one read at a time is what a socket without it does.
TEST_F(TcpSocketTest, ReadAllTakesWhatIsThereInOneEvent) {
    for (bool readAll : {true, false}) {
        SCOPED_TRACE(readAll ? "read-all" : "one read");
        Pair p;
        Events e;
        Ref<TcpSocket> s = make(p.in, 128, true, &e);
        s->setReadAll(readAll);
        std::string bytes(10000, 'z');
        ASSERT_EQ(ssize_t(bytes.size()), ::send(p.out, bytes.data(), bytes.size(), 0));
        ASSERT_TRUE(waitUntil([&] { return !s->receive(); }));
        EXPECT_EQ(1, e.receives);
        EXPECT_EQ(readAll ? 10000u : 128u, s->getRxDataLen());
        // Doubled as the bytes came, up to the read batch at most.
        EXPECT_EQ(readAll ? 16384u : 128u, s->getRxBufferSize());
        s->close();
    }
}

TEST_F(TcpSocketTest, CloseIsReportedOnceAndLaterUseReportsClosed) {
    Pair p;
    Events e;
    Ref<TcpSocket> s = make(p.out, 0, false, &e);
    EXPECT_EQ(std::string(" --> "), s->getEndpointsAsString().str().substr(
                                         s->getLocalEndpoint().length(), 5));
    EXPECT_OK(s->close());
    EXPECT_OK(s->close());
    EXPECT_EQ(1, e.disconnects);
    int sent = -1;
    Ref<Exception> err = s->send("x", 1, sent);
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());
    EXPECT_EQ(0, sent);
    err = s->receive();
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());
}

TEST_F(TcpSocketTest, PeerCloseReadsAsClosedWithoutReceiveEvent) {
    Pair p;
    Events e;
    Ref<TcpSocket> s = make(p.in, 0, true, &e);
    EXPECT_NE(std::string::npos, s->getEndpointsAsString().str().find(" <-- "));
    ::close(p.out);
    p.out = -1;
    Ref<Exception> err;
    ASSERT_TRUE(waitUntil([&] {
        err = s->receive();
        return err && err->getRootCause() != TransportErrors::SOCKET_WOULD_BLOCK;
    }));
    EXPECT_EQ(TransportErrors::SOCKET_CLOSED, err->getRootCause());
    EXPECT_EQ(0, e.receives);
    s->close();
}

TEST_F(TcpSocketTest, FullSendBufferIsNoErrorOnlyForBlockingHandOver) {
    for (bool blocking : {true, false}) {
        Pair p;
        int fd = p.out;
        p.out = -1;
        fcntl(fd, F_SETFL, O_NONBLOCK);
        Ref<TcpSocket> s(new TcpSocket(nullptr, fd, 0, blocking, nullptr, 0, 0, false, nullptr));
        std::string chunk(65536, 'x');
        Ref<Exception> err;
        int sent = 1;
        for (int i = 0; i < 10000 && sent != 0; ++i) err = s->send(chunk.data(), 65536, sent);
        EXPECT_EQ(0, sent);
        if (blocking) {
            EXPECT_FALSE(err);
        } else {
            ASSERT_TRUE(err);
            EXPECT_EQ(TransportErrors::SOCKET_WOULD_BLOCK, err->getRootCause());
            EXPECT_EQ("WRITE", err->getRootMsg().str());
        }
        s->close();
    }
}

TEST_F(TcpSocketTest, RegistryDropsOnlyRegisteredSockets) {
    Tcp tcp;
    Pair p;
    Events e;
    Ref<TcpSocket> s(new TcpSocket(&tcp, p.out, 0, true, &countEvents,
                                   reinterpret_cast<unsigned long>(&e), 0, false, nullptr));
    p.out = -1;
    tcp.disconnect(s.get());
    EXPECT_EQ(0, e.disconnects) << "an unregistered socket was closed";
    {
        LockGuard guard(tcp.getLock());
        EXPECT_OK(tcp.add(s.get()));
    }
    EXPECT_EQ(1u, tcp.getSocketCount());
    tcp.disconnect(s.get());
    EXPECT_EQ(1, e.disconnects);
    EXPECT_EQ(0u, tcp.getSocketCount());
    EXPECT_OK(tcp.stop());
}

TEST_F(TcpSocketTest, OpenOnBusyPortNamesTheEndpoint) {
    Tcp tcp;
    RawListener taken;
    Ref<Exception> err = tcp.open(LOOPBACK, taken.port(), nullptr, 0, 0, nullptr, nullptr, false);
    ASSERT_TRUE(err);
    EXPECT_EQ(TransportErrors::SOCKET_BIND_ERROR, err->getRootCause());
    EXPECT_EQ("ip_address=127.0.0.1 port=" + std::to_string(taken.port()),
              err->getLastMsg().str());
    EXPECT_EQ(0u, tcp.getListenSocketCount());
}

}  // namespace

namespace {

// The system call a thread of this process is in, or -1 when unknown.
long currentSyscall(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return -1;
    return number;
}

// A poll pass that has fetched readiness events and waits for the registry's
// lock while another thread stops the registry: the sockets those events name
// must still be alive when the pass runs them.
TEST_F(TcpSocketTest, StopDuringAPollPassKeepsItsSocketsAlive) {
    Tcp tcp;  // not started: the pass runs on a thread of the test
    Events e;
    Pair p;
    Ref<TcpSocket> connected(new TcpSocket(&tcp, p.in, 0, true, &countEvents,
                                           reinterpret_cast<unsigned long>(&e), 0, true,
                                           nullptr));
    p.in = -1;
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    std::atomic<pid_t> passTid(0);
    std::thread pass;
    bool waiting = false;
    {
        LockGuard guard(tcp.getLock());
        unsigned short port = 0;
        EXPECT_OK(tcp.open(LOOPBACK, 0, nullptr, 0, 0, nullptr, nullptr, false, &port));
        EXPECT_OK(tcp.add(connected.get()));
        // Both sockets are readable before the pass waits.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(LOOPBACK);
        a.sin_port = htons(port);
        EXPECT_EQ(0, ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
        EXPECT_EQ(1, ::send(p.out, "x", 1, 0));
        pass = std::thread([&] {
            passTid = static_cast<pid_t>(::syscall(SYS_gettid));
            tcp.select(WAIT_MS);
        });
        // The pass has its events once it blocks on the lock held here.
        waiting = waitUntil([&] {
            pid_t tid = passTid.load();
            return tid != 0 && currentSyscall(tid) == SYS_futex;
        });
        EXPECT_OK(tcp.stop());
        EXPECT_EQ(1, e.disconnects);
        EXPECT_EQ(0u, tcp.getListenSocketCount());
        EXPECT_EQ(0u, tcp.getSocketCount());
        connected = nullptr;
    }
    pass.join();
    ::close(client);
    if (!waiting) GTEST_SKIP() << "the pass was not seen waiting for the lock";
    EXPECT_EQ(0, e.receives) << "a closed socket was read";
}

}  // namespace
