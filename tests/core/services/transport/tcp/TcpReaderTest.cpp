#include <atomic>
#include <cstdlib>
#include <functional>

#include "core/services/transport/tcp/Tcp.h"
#include "tests/core/services/transport/tcp/TcpTestSupport.h"

using namespace Core;
using namespace TcpTest;

namespace {

// Registries made while a test runs give connected sockets reader threads.
class TcpReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CaptureLogger::install();
        ::setenv("XQ_TCP_READERS", "1", 1);
    }
    void TearDown() override { ::unsetenv("XQ_TCP_READERS"); }
};

// Runs an action inside every receive event (on the reading thread), then
// records the event like a Sink.
class Acting : public Sink {
public:
    explicit Acting(std::function<void(ReceiveEvent*)> action) : m_action(std::move(action)) {}
    Ref<Exception> handleObject(Object* object, int32_t priority) override {
        if (auto* ev = dynamic_cast<ReceiveEvent*>(object)) {
            m_action(ev);
            m_acted = true;
        }
        return Sink::handleObject(object, priority);
    }
    std::atomic<bool> m_acted{false};

private:
    std::function<void(ReceiveEvent*)> m_action;
};

uint64_t readers(Node& node) { return node.transport->getTcp()->getReaderCount(); }

// However a connection ends, its readers end, each side hears of it once,
// and no descriptor outlives the transports; closing or stopping from
// inside a receive event, on the reader itself, neither hangs nor waits.
// readers: how many each side has while connected (0 when the poll thread
// reads every connection).
void closeEveryWay(uint64_t one) {
    enum Way { LOCAL_DISCONNECT, PEER_CLOSES, DISCONNECT_IN_EVENT, STOP, STOP_IN_EVENT };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"disconnect from another thread", LOCAL_DISCONNECT},
        {"the peer closes", PEER_CLOSES},
        {"disconnect inside a receive event", DISCONNECT_IN_EVENT},
        {"transport stopped from another thread", STOP},
        {"transport stopped inside a receive event", STOP_IN_EVENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t descriptors = openDescriptors();
        {
            Node a, b;
            Ref<Acting> server(new Acting([&](ReceiveEvent* ev) {
                if (c.way == DISCONNECT_IN_EVENT) ev->getConnection()->disconnect();
                if (c.way == STOP_IN_EVENT) a.transport->stop();
            }));
            Ref<Server> listener = a.listen(0, server.get());
            Ref<UcConnection> client = b.connectTo(serverPort(listener.get()));
            ASSERT_OK(client->connect());
            Ref<ConnectEvent> accepted = server->next<ConnectEvent>();
            ASSERT_TRUE(accepted);
            // The accepted socket gets its reader right after the event.
            EXPECT_TRUE(waitUntil([&] { return readers(a) == one; }));
            EXPECT_EQ(one, readers(b));

            ASSERT_OK(client->sendMsg(Value("seq"), makeBody(0, 100)));
            ASSERT_TRUE(server->next<ReceiveEvent>());
            if (c.way == LOCAL_DISCONNECT) EXPECT_OK(accepted->getConnection()->disconnect());
            if (c.way == PEER_CLOSES) EXPECT_OK(client->disconnect());
            if (c.way == STOP) EXPECT_OK(a.transport->stop());
            EXPECT_TRUE(server->m_acted.load());

            EXPECT_TRUE(server->next<DisconnectEvent>());
            EXPECT_TRUE(b.sink->next<DisconnectEvent>());
            EXPECT_TRUE(waitUntil([&] { return readers(a) == 0 && readers(b) == 0; }));
            EXPECT_EQ(0u, server->count<DisconnectEvent>());
            EXPECT_EQ(0u, b.sink->count<DisconnectEvent>());
        }
        EXPECT_EQ(descriptors, openDescriptors()) << "a descriptor outlived its transport";
    }
}

TEST_F(TcpReaderTest, EveryWayOfClosingEndsTheReadersAndReleasesTheDescriptors) { closeEveryWay(1); }

TEST_F(TcpReaderTest, EveryWayOfClosingWorksTheSameWhenThePollThreadReads) {
    ::unsetenv("XQ_TCP_READERS");
    closeEveryWay(0);
}

// An outgoing connect that did not wait is polled until it completes, then
// read by a reader of its own; frames pass both ways.
TEST_F(TcpReaderTest, CompletedNonBlockingConnectMovesToAReader) {
    Node a, b;
    Ref<Server> listener = a.listen();
    Ref<UcConnection> client = b.connectTo(serverPort(listener.get()), 0, true);
    ASSERT_OK(client->connect());
    Ref<ConnectEvent> accepted = a.sink->next<ConnectEvent>();
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(b.sink->next<ConnectEvent>());
    EXPECT_TRUE(waitUntil([&] { return readers(a) == 1 && readers(b) == 1; }));
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_OK(client->sendMsg(Value("seq"), makeBody(i, 100)));
        ASSERT_OK(accepted->getConnection()->sendMsg(Value("seq"), makeBody(i, 5000)));
    }
    expectSequence(*a.sink, 0, 3);
    expectSequence(*b.sink, 0, 3);
}

// A receiver still inside a receive event when its transport stops: the stop
// waits for it, and a frame that came meanwhile is not delivered.
TEST_F(TcpReaderTest, StopWaitsForAReceiverStillInAnEventAndDeliversNothingAfter) {
    std::atomic<bool> entered(false), release(false);
    Ref<Acting> server(new Acting([&](ReceiveEvent*) {
        entered = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    Node b;
    std::thread releaser;
    {
        Node a;
        // Room for both frames: the first read takes the first frame alone.
        Ref<Server> listener = a.listen(65536, server.get());
        Ref<UcConnection> client = b.connectTo(serverPort(listener.get()));
        ASSERT_OK(client->connect());
        ASSERT_TRUE(server->next<ConnectEvent>());
        ASSERT_OK(client->sendMsg(Value("seq"), makeBody(0, 100)));
        ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
        ASSERT_OK(client->sendMsg(Value("seq"), makeBody(1, 100)));
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            release = true;
        });
        EXPECT_OK(a.transport->stop());
        EXPECT_TRUE(release.load()) << "the transport stopped while its receiver ran";
    }
    releaser.join();
    Ref<ReceiveEvent> first = server->next<ReceiveEvent>(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(0, checkBody(first->getBody()));
    EXPECT_EQ(0u, server->count<ReceiveEvent>()) << "a frame was delivered after the stop";
}

}  // namespace
