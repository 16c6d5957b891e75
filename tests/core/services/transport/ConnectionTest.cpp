#include <gtest/gtest.h>

#include "core/collection/HashMap.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/McConnection.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/Transport.h"
#include "TransportFixtures.h"

using namespace Core;
using xqtest::FakeConnection;
using xqtest::RecordingHandler;
using xqtest::bytes;
using xqtest::frame;

namespace {

Ref<Exception> receive(Connection* c, const std::string& f) {
    return c->receiveMsg(f.data(), static_cast<int32_t>(f.size()));
}

// Overrides only what every transport must.
class BareTransport : public Transport {
public:
    BareTransport() : Transport(SERVICE_UNICAST) {}
    void setFactory(Factory*) override {}
    Ref<Exception> initialize(Map*) override { return nullptr; }
    Ref<Exception> start() override { return nullptr; }
    Ref<Exception> pause() override { return nullptr; }
    Ref<Exception> resume() override { return nullptr; }
    Ref<Exception> stop() override { return nullptr; }
};

}  // namespace

TEST(ConnectionTest, PlainHandlerGetsEveryFrameAtTheConnectionsPriority) {
    Ref<RecordingHandler> actor(new RecordingHandler());
    Ref<FakeConnection> connection(new FakeConnection(actor.get(), 4));
    EXPECT_EQ(connection->getDispatcher(), nullptr);
    EXPECT_FALSE(receive(connection.get(), frame(Value("any"), Value(1))));
    EXPECT_FALSE(receive(connection.get(), frame(Value(17), Value(2))));
    ASSERT_EQ(actor->m_deliveries.size(), 2u);
    EXPECT_EQ(actor->m_deliveries[1].priority, 4);
    EXPECT_EQ(actor->receiveEvent(1)->getKey().getInt32(), 17);
}

TEST(ConnectionTest, BrokenFramesAreRefusedOrDropped) {
    Ref<Dispatcher> dispatcher(new Dispatcher());
    Ref<RecordingHandler> receiver(new RecordingHandler());
    dispatcher->attachReceiver(Value("known"), receiver.get(), 0);
    Ref<FakeConnection> connection(new FakeConnection(dispatcher.get(), 0));
    EXPECT_EQ(connection->getDispatcher(), dispatcher.get());

    // A body that cannot decode: an object of a type nobody registered.
    const std::string brokenBody = bytes({16, 0, 0, 0, 3, 'z', 'z', 0, 17});
    auto withBrokenBody = [&](const char* alias) {
        std::string f = frame(Value(alias), Value());
        f.pop_back();
        f += brokenBody;
        return f;
    };

    // Undecodable header: the stream reader drops the connection on this code.
    Ref<Exception> err = receive(connection.get(), bytes({2, 2, 0, 0, 0, 0, 0, 2, 17, 0}));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), CoreErrors::DESERIALIZE_FAILURE);
    err = connection->receiveMsg("x", -1);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), CoreErrors::DESERIALIZE_FAILURE);

    // Unknown alias: refused by the alias alone, the broken body unread.
    err = receive(connection.get(), withBrokenBody("stranger"));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), CoreErrors::METASPACE_NAME_MISMATCH);

    // Known alias, broken body: dropped, the connection kept.
    EXPECT_FALSE(receive(connection.get(), withBrokenBody("known")));
    EXPECT_TRUE(receiver->m_deliveries.empty());
}

TEST(ConnectionTest, RefusalReachesTheCallerWithOneFrameAdded) {
    Ref<RecordingHandler> actor(new RecordingHandler());
    actor->m_refuse = true;
    Ref<FakeConnection> connection(new FakeConnection(actor.get(), 0));

    Ref<Exception> err = receive(connection.get(), frame(Value("a"), Value()));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::QUEUE_FULL);
    EXPECT_EQ(err->getTraceSize(), 2u);
    EXPECT_EQ(actor->m_deliveries.size(), 1u);

    err = connection->receiveRaw("ab", 2);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getTraceSize(), 2u);
    EXPECT_EQ(actor->m_deliveries.size(), 2u);
}

TEST(ConnectionTest, RawDataArrivesAsACopiedBlobUnderTheEmptyKey) {
    // A dispatcher handler routes raw data by the empty key.
    Ref<Dispatcher> dispatcher(new Dispatcher());
    Ref<RecordingHandler> console(new RecordingHandler());
    dispatcher->attachReceiver(Value(""), console.get(), 3);
    Ref<FakeConnection> connection(new FakeConnection(dispatcher.get(), 0, Connection::DATA_RAW));

    char data[] = {'l', 's', '\n'};
    EXPECT_FALSE(connection->receiveRaw(data, 3));
    data[0] = 'X';
    EXPECT_FALSE(connection->receiveRaw(nullptr, 0));

    ASSERT_EQ(console->m_deliveries.size(), 2u);
    Blob* first = dynamic_cast<Blob*>(console->receiveEvent(0)->getBody().getObject());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->getData(), first->getLength()), "ls\n");
    Blob* empty = dynamic_cast<Blob*>(console->receiveEvent(1)->getBody().getObject());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getLength(), 0u);
    EXPECT_EQ(console->receiveEvent(1)->getKey().compare(Value("")), 0);
}

TEST(ConnectionTest, ContextIsHeldUntilReplaced) {
    Ref<FakeConnection> connection(new FakeConnection(nullptr, 0));
    EXPECT_FALSE(connection->getContext());
    Ref<HashMap> context(new HashMap());
    connection->setContext(context.get());
    connection->setContext(context.get());
    EXPECT_EQ(context->getRefCount(), 2);
    EXPECT_EQ(connection->getContext().get(), context.get());
    connection->setContext(nullptr);
    EXPECT_FALSE(connection->getContext());
    EXPECT_EQ(context->getRefCount(), 1);
}

TEST(ConnectionTest, TransportDefaultsRefuseAndLeaveOutAlone) {
    Ref<BareTransport> transport(new BareTransport());
    Ref<FakeConnection> existing(new FakeConnection(nullptr, 0));
    Ref<UcConnection> uc(existing);
    Ref<McConnection> mc;
    Ref<Server> server;

    Ref<Exception> err = transport->createUcConnection(uc, Connection::DATA_MSG, nullptr, 0, nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), TransportErrors::BAD_SERVICE);
    EXPECT_EQ(uc.get(), existing.get());
    err = transport->createMcConnection(mc, Connection::DATA_MSG, nullptr, 0, nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), TransportErrors::BAD_SERVICE);
    err = transport->createServer(server, Connection::DATA_RAW, nullptr, 0, nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getLastCause(), TransportErrors::BAD_SERVICE);
    EXPECT_FALSE(mc);
    EXPECT_FALSE(server);
    EXPECT_FALSE(transport->createAuthenticator());
    EXPECT_FALSE(existing->isSecure());
    EXPECT_EQ(existing->getService(), Connection::SERVICE_UNICAST);
}

TEST(TransportErrorsTest, CodesAreTheirTexts) {
    const std::pair<const StringValue*, const char*> codes[] = {
        {&TransportErrors::UNHANDLED_EVENTS, "unhandled_events"},
        {&TransportErrors::IP_PORT_NOT_AVAILABLE, "ip_port_not_available"},
        {&TransportErrors::CONNECT_FAILURE, "connect_failure"},
        {&TransportErrors::SEND_FAILURE, "send_failure"},
        {&TransportErrors::BAD_SERVICE, "bad_service"},
        {&TransportErrors::BAD_INTERFACE, "bad_interface"},
        {&TransportErrors::BAD_MSG_HEADER, "bad_msg_header"},
        {&TransportErrors::BAD_SOCKET, "bad_socket"},
        {&TransportErrors::SOCKET_CLOSED, "socket_closed"},
        {&TransportErrors::SOCKET_WOULD_BLOCK, "socket_would_block"},
        {&TransportErrors::SOCKET_EAGAIN, "eagain"},
        {&TransportErrors::SOCKET_SOCKET_ERROR, "socket_socket_error"},
        {&TransportErrors::SOCKET_LISTEN_ERROR, "socket_listen_error"},
        {&TransportErrors::SOCKET_ACCEPT_ERROR, "socket_accept_error"},
        {&TransportErrors::SOCKET_BIND_ERROR, "socket_bind_error"},
        {&TransportErrors::SOCKET_CONNECT_ERROR, "socket_connect_error"},
        {&TransportErrors::SOCKET_SEND_ERROR, "socket_send_error"},
        {&TransportErrors::SOCKET_RECV_ERROR, "socket_recv_error"},
        {&TransportErrors::SELECT_FAILURE, "select_failure"},
        {&TransportErrors::CONNECTION_NOT_FOUND, "connection_not_found"},
        {&TransportErrors::MULTICAST_ERROR, "multicast_error"},
        {&TransportErrors::MULTICAST_DATA_LOSS, "multicast_data_loss"},
    };
    for (const auto& code : codes) EXPECT_EQ(code.first->str(), code.second);
    EXPECT_NE(TransportErrors::SOCKET_CLOSED, StringValue("Socket_Closed"));
}
