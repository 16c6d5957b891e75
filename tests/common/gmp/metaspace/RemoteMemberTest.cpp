#include "common/gmp/metaspace/RemoteMember.h"

#include <string>

#include "common/gmp/GmpDefaults.h"
#include "common/gmp/GmpErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/TransportErrors.h"
#include "tests/common/gmp/GmpTestSupport.h"

using namespace GmpTest;
using TcpTest::Node;
using TcpTest::serverPort;

namespace {

class RemoteMemberTest : public ::testing::Test {
protected:
    void SetUp() override { TcpTest::CaptureLogger::install(); }
};

// A connection that never touches a socket: it answers sends with a chosen
// error and says which side opened it.
class FakeConnection : public UcConnection {
public:
    FakeConnection(bool outgoing, const StringValue& sendError = StringValue())
        : UcConnection(nullptr, DATA_MSG, nullptr, 0), m_outgoing(outgoing), m_error(sendError) {}
    Ref<Exception> connect() override { return nullptr; }
    Ref<Exception> disconnect() override {
        ++m_disconnects;
        return nullptr;
    }
    Ref<Exception> sendRaw(SendData*) override { return nullptr; }
    Ref<Exception> sendMsg(const Value&, const Value& body) override {
        ++m_sends;
        m_last = ref_cast<Map>(Ref<Object>::share(body.getObject()));
        if (m_error.isEmpty()) return nullptr;
        return XQ_ERROR(m_error, "refused");
    }
    bool isOutgoing() const override { return m_outgoing; }
    bool isConnected() const override { return true; }
    void setIsNoBlock(bool) override {}

    int m_sends = 0;
    int m_disconnects = 0;
    Ref<Map> m_last;

private:
    bool m_outgoing;
    StringValue m_error;
};

// The "name" of the next membership message a peer received.
std::string nextMessage(Node& peer) {
    Ref<ReceiveEvent> ev = peer.sink->next<ReceiveEvent>();
    return ev ? nameOf(dynamic_cast<Map*>(ev->getBody().getObject())) : std::string("(none)");
}

TEST_F(RemoteMemberTest, LivenessTruthTable) {
    Front f;
    const struct {
        int32_t state;
        int32_t misses;
        bool dataFlowing;
        bool canBeManager, active, precise;
    } cases[] = {
        {RemoteMember::acquainted_state, 0, false, true, true, true},
        {RemoteMember::acquainted_state, 1, false, true, true, false},
        {RemoteMember::acquainted_state, 1, true, true, true, true},
        {RemoteMember::acquainted_state, 3, false, true, true, false},
        {RemoteMember::acquainted_state, 4, false, true, false, false},
        {RemoteMember::acquainted_state, 4, true, true, true, true},
        {RemoteMember::initial_state, 0, false, true, true, true},
        {RemoteMember::reconnected_state, 4, false, true, false, false},
        {RemoteMember::suspended_lost_state, 0, false, true, true, true},
        {RemoteMember::disconnected_state, 0, true, false, false, false},
        {7, 0, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + " misses " + std::to_string(c.misses) +
                     (c.dataFlowing ? " data" : " quiet"));
        Ref<RemoteMember> r = f.remote(descriptor("p", 2).get());
        Ref<FakeConnection> conn(new FakeConnection(true));
        if (c.dataFlowing) conn->addReceiveCount();
        r->setConnection(conn.get());
        r->storeState(static_cast<RemoteMember::State>(c.state));
        r->setMissedHeartbeats(c.misses);
        EXPECT_EQ(c.dataFlowing, r->isDataFlowing());
        EXPECT_EQ(c.canBeManager, r->canBeManager());
        EXPECT_EQ(c.active, r->isActive());
        EXPECT_EQ(c.precise, r->isActivePrecise());
        r->close();
    }
    Ref<RemoteMember> unconnected = f.remote(descriptor("p", 2).get());
    EXPECT_FALSE(unconnected->isDataFlowing());

    const char* texts[] = {"initial", "connected", "sent_hello", "acquainted",
                           "disconnected", "unknown state", "reconnected", "unknown state"};
    for (int32_t s = 0; s < 8; ++s) EXPECT_STREQ(texts[s], RemoteMember::getStateAsString(s));
}

TEST_F(RemoteMemberTest, TimersPostNamedMapsForTheirPeriods) {
    Ref<Map> config(new TreeMap());
    config->insert(Value("member.timeout"), Value(static_cast<uint64_t>(5000)));
    Front f(0, config.get());
    Ref<MemberDescriptor> md = descriptor("p", 2);
    Ref<RemoteMember> r = f.remote(md.get());
    const struct {
        Timer* timer;
        const char* name;
    } timers[] = {{r->getHeartbeatTimer(), "gmp.metaspace.member_heartbeat_timeout"},
                  {r->getRequestTimer(), "gmp.metaspace.request_timeout"},
                  {r->getReconnectTimer(), "gmp.metaspace.reconnect_timeout"},
                  {r->getManagerNotifyTimer(), "gmp.metaspace.manager_notify_timeout"}};
    for (const auto& t : timers) {
        Map* object = static_cast<Map*>(t.timer->getObject().get());
        EXPECT_EQ(t.name, nameOf(object));
        EXPECT_EQ(md.get(), object->getValue(Value("member_descriptor"))->getObject());
        EXPECT_EQ(1, t.timer->getPriority());
        EXPECT_FALSE(t.timer->isActive());
    }
    // Twice the configured member time-out.
    r->startManagerNotifyTimer();
    EXPECT_EQ(10000, r->getManagerNotifyTimer()->getInterval());
    r->startReconnectTimer();
    EXPECT_EQ(MEMBER_RECONNECT_TIMEOUT, r->getReconnectTimer()->getInterval());

    // The reconnect timer fires into the actor's queue; a cancelled one
    // withdraws what it posted.
    Ref<Map> fired = f.nextPosted(3 * MEMBER_RECONNECT_TIMEOUT);
    ASSERT_TRUE(fired);
    EXPECT_EQ("gmp.metaspace.reconnect_timeout", nameOf(fired.get()));
    r->stopManagerNotifyTimer();
    EXPECT_FALSE(r->getManagerNotifyTimer()->isActive());

    // Roles: member starts the heartbeat and keeps a running deadline.
    const time_t old = 1000;
    r->setLastHeartbeatSent(old);
    ASSERT_OK(r->setRole(MemberDescriptor::member));
    EXPECT_TRUE(r->getHeartbeatTimer()->isActive());
    EXPECT_EQ(MEMBER_HEARTBEAT_TIMEOUT, r->getHeartbeatTimer()->getInterval());
    const struct timespec deadline = r->getHeartbeatTimer()->getExpiry();
    r->setLastHeartbeatSent(old);
    ASSERT_OK(r->setRole(MemberDescriptor::manager));
    EXPECT_EQ(deadline.tv_sec, r->getHeartbeatTimer()->getExpiry().tv_sec);
    EXPECT_EQ(deadline.tv_nsec, r->getHeartbeatTimer()->getExpiry().tv_nsec);
    EXPECT_GT(r->getLastHeartbeatSent(), old);

    // Dropped stops the request timer only; no role stops both.
    Ref<Map> request(new TreeMap());
    r->startRequestTimeout(request.get(), REQUEST_TIMEOUT);
    ASSERT_OK(r->setRole(MemberDescriptor::dropped));
    EXPECT_FALSE(r->getRequestTimer()->isActive());
    EXPECT_TRUE(r->getHeartbeatTimer()->isActive());
    ASSERT_OK(r->setRole(MemberDescriptor::no_role));
    EXPECT_FALSE(r->getHeartbeatTimer()->isActive());

    Ref<Exception> err = r->setRole(MemberDescriptor::remote);
    ASSERT_TRUE(err);
    EXPECT_EQ(GmpErrors::BAD_MEMBER_ROLE, err->getRootCause());
    EXPECT_EQ(StringValue("member_role=10"), err->getRootMsg());
    EXPECT_EQ(MemberDescriptor::remote, md->getRole());
}

TEST_F(RemoteMemberTest, ConnectsOverLoopbackAndReplacedConnectionsAreClosed) {
    Front f;
    Ref<Server> server;  // released after the peer's transport stopped
    Node peer;
    server = peer.listen();
    Ref<RemoteMember> r = f.remote(descriptor("p", serverPort(server.get())).get());
    ASSERT_OK(r->connect());
    EXPECT_EQ(RemoteMember::connected_state, r->getState());
    Ref<UcConnection> first = Ref<UcConnection>::share(r->getConnection());
    EXPECT_EQ(r.get(), first->getContext().get());
    Ref<ConnectEvent> accepted = peer.sink->next<ConnectEvent>();
    ASSERT_TRUE(accepted);

    // A second connect replaces the first, which is unbound and closed.
    ASSERT_OK(r->connect());
    EXPECT_NE(first.get(), r->getConnection());
    EXPECT_FALSE(first->getContext());
    Ref<DisconnectEvent> gone = peer.sink->next<DisconnectEvent>();
    ASSERT_TRUE(gone);
    EXPECT_EQ(accepted->getConnection().get(), gone->getConnection().get());
    EXPECT_TRUE(peer.sink->next<ConnectEvent>()) << "the second connection";

    // The local member's own address is refused without a connection.
    Ref<RemoteMember> self = f.remote(descriptor("self", 1).get());
    Ref<Exception> err = self->connect();
    ASSERT_TRUE(err);
    EXPECT_EQ(GmpErrors::BAD_ACTION, err->getRootCause());
    EXPECT_EQ(StringValue("connecting local member as remote member"), err->getRootMsg());
    EXPECT_FALSE(self->getConnection());
    EXPECT_EQ(GmpErrors::BAD_ACTION, self->connectNoBlock()->getRootCause());

    // Without blocking: the connection is kept at once, the state stays.
    Ref<RemoteMember> nb = f.remote(descriptor("nb", serverPort(server.get())).get());
    ASSERT_OK(nb->connectNoBlock());
    EXPECT_TRUE(nb->getConnection());
    EXPECT_EQ(RemoteMember::initial_state, nb->getState());
    EXPECT_TRUE(peer.sink->next<ConnectEvent>());
    nb->close();

    // A refused connect leaves the member as it was.
    TcpTest::DeadPort dead;
    Ref<RemoteMember> lost = f.remote(descriptor("lost", dead.port()).get());
    EXPECT_TRUE(lost->connect());
    EXPECT_FALSE(lost->getConnection());
    EXPECT_EQ(RemoteMember::initial_state, lost->getState());
    r->close();
}

TEST_F(RemoteMemberTest, RequestsStartTheRequestTimerAndSocketLossIsNoError) {
    Front f;
    f.localMd->setRole(MemberDescriptor::member);
    Ref<Server> server;  // released after the peer's transport stopped
    Node peer;
    server = peer.listen();
    Ref<RemoteMember> r = f.remote(descriptor("p", serverPort(server.get())).get());

    // Not acquainted: no member-list request is sent, no timer.
    ASSERT_OK(r->sendGetGlobalMemberList());
    EXPECT_FALSE(r->getRequestTimer()->isActive());

    ASSERT_OK(r->connect());
    ASSERT_OK(r->sendHello());
    EXPECT_EQ("gmp.metaspace.hello", nextMessage(peer));
    EXPECT_EQ(RemoteMember::sent_hello_state, r->getState());
    EXPECT_TRUE(r->getRequestTimer()->isActive());
    EXPECT_EQ(2 * REQUEST_TIMEOUT, r->getRequestTimer()->getInterval());
    // A join before the hello's timer stopped keeps the hello's deadline and
    // is what the expiry will carry.
    ASSERT_OK(r->sendJoinMetaspace());
    EXPECT_EQ("gmp.metaspace.join_metaspace", nextMessage(peer));
    EXPECT_EQ(2 * REQUEST_TIMEOUT, r->getRequestTimer()->getInterval());
    Map* timerObject = static_cast<Map*>(r->getRequestTimer()->getObject().get());
    EXPECT_EQ("gmp.metaspace.join_metaspace",
              nameOf(dynamic_cast<Map*>(timerObject->getValue(Value("request"))->getObject())));
    EXPECT_OK(r->timeoutRequest(timerObject));

    r->receiveHelloReply(nullptr);
    EXPECT_EQ(RemoteMember::acquainted_state, r->getState());
    EXPECT_FALSE(r->getRequestTimer()->isActive());
    ASSERT_OK(r->sendGetGlobalMemberList());
    EXPECT_EQ("gmp.metaspace.get_global_member_list", nextMessage(peer));
    EXPECT_EQ(REQUEST_TIMEOUT, r->getRequestTimer()->getInterval());
    r->receiveGlobalMemberList();
    EXPECT_FALSE(r->getRequestTimer()->isActive());

    // Verify-manager marks its request outstanding.
    ASSERT_OK(r->sendVerifyManager());
    EXPECT_EQ("gmp.metaspace.verify_manager", nextMessage(peer));
    EXPECT_TRUE(r->isVerifyManagerSent());

    // The socket is gone: sends report success and nothing arrives.
    ASSERT_OK(r->closeUcConnection());
    EXPECT_OK(r->sendNotManager());
    EXPECT_OK(r->sendMemberHeartbeat());
    // The direct manager notification reports the closed socket.
    EXPECT_TRUE(r->sendManagerNotify(f.localMd.get()));
    r->close();
}

TEST_F(RemoteMemberTest, SendErrorsOtherThanSocketLossComeBack) {
    Front f;
    const struct {
        StringValue cause;
        bool swallowed;
    } cases[] = {{TransportErrors::SOCKET_CLOSED, true},
                 {TransportErrors::SOCKET_SEND_ERROR, true},
                 {CoreErrors::BAD_STATE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause.str());
        Ref<RemoteMember> r = f.remote(descriptor("p", 2).get());
        Ref<FakeConnection> conn(new FakeConnection(true, c.cause));
        r->setConnection(conn.get());
        Ref<Exception> err = r->sendGetManager();
        EXPECT_EQ(c.swallowed, !err);
        if (err) {
            EXPECT_EQ(c.cause, err->getRootCause());
            EXPECT_GT(err->getTraceSize(), 2u) << "the operations add their frames";
        }
        EXPECT_EQ(1, conn->m_sends);
        r->close();
    }
    // Without a connection every send is a silent success.
    Ref<RemoteMember> bare = f.remote(descriptor("p", 2).get());
    EXPECT_OK(bare->sendHello());
    EXPECT_EQ(RemoteMember::sent_hello_state, bare->getState());
    EXPECT_OK(bare->sendManagerNotify(nullptr));
    EXPECT_OK(bare->sendReconnect());
}

TEST_F(RemoteMemberTest, HeartbeatsSentAndReceived) {
    TcpTest::CaptureLogger& log = TcpTest::CaptureLogger::install();
    Front f;
    Ref<RemoteMember> r = f.remote(descriptor("late", 2).get());
    Ref<FakeConnection> conn(new FakeConnection(true));
    r->setConnection(conn.get());

    // Only a local member that belongs to the metaspace sends heartbeats.
    ASSERT_OK(r->sendMemberHeartbeat());
    EXPECT_EQ(0, conn->m_sends);
    ASSERT_OK(r->sendVerifyManager());
    EXPECT_FALSE(r->isVerifyManagerSent());

    f.localMd->setRole(MemberDescriptor::member);
    r->setLastHeartbeatSent(::time(nullptr) - 31);
    ASSERT_OK(r->sendMemberHeartbeat());
    EXPECT_EQ(1, conn->m_sends);
    EXPECT_EQ("gmp.metaspace.member_heartbeat", nameOf(conn->m_last.get()));
    EXPECT_TRUE(log.contains("failed to send member heartbeat to member late"));
    EXPECT_TRUE(log.contains(" for 31 seconds"));
    r->setLastHeartbeatSent(::time(nullptr) - 30);
    ASSERT_OK(r->sendMemberHeartbeat());
    EXPECT_FALSE(log.contains(" for 30 seconds"));

    r->storeState(RemoteMember::suspended_lost_state);
    r->setLastHeartbeatSent(5);
    ASSERT_OK(r->sendMemberHeartbeat());
    EXPECT_EQ(2, conn->m_sends);
    EXPECT_EQ(5, r->getLastHeartbeatSent());
    r->storeState(RemoteMember::acquainted_state);

    // Receiving: nothing without a role; the reset flag decides the rest.
    r->startReconnectTimer();
    r->startManagerNotifyTimer();
    r->setMissedHeartbeats(2);
    ASSERT_OK(r->receiveMemberHeartbeat(true));
    EXPECT_EQ(2, r->getMissedHeartbeats());
    EXPECT_FALSE(r->getHeartbeatTimer()->isActive());
    ASSERT_OK(r->setRole(MemberDescriptor::member));
    ASSERT_OK(r->receiveMemberHeartbeat(false));
    EXPECT_EQ(2, r->getMissedHeartbeats());
    EXPECT_TRUE(r->getReconnectTimer()->isActive());
    EXPECT_TRUE(r->getManagerNotifyTimer()->isActive());
    EXPECT_TRUE(r->getHeartbeatTimer()->isActive());
    ASSERT_OK(r->receiveMemberHeartbeat(true));
    EXPECT_EQ(0, r->getMissedHeartbeats());
    EXPECT_FALSE(r->getReconnectTimer()->isActive());
    EXPECT_FALSE(r->getManagerNotifyTimer()->isActive());
    EXPECT_TRUE(r->getHeartbeatTimer()->isActive());
    r->close();
}

TEST_F(RemoteMemberTest, ReconnectRepairsOnlyWhatThisSideOpened) {
    TcpTest::CaptureLogger& log = TcpTest::CaptureLogger::install();
    Front f;
    // An accepted connection is repaired by the peer.
    Ref<RemoteMember> accepted = f.remote(descriptor("a", 2).get());
    Ref<FakeConnection> in(new FakeConnection(false));
    accepted->setConnection(in.get());
    ASSERT_OK(accepted->reconnect());
    EXPECT_FALSE(accepted->getReconnectConnection());
    accepted->close();

    // Lost members pending a drop are not retried, unless reconnected.
    Ref<RemoteMember> pending = f.remote(descriptor("pending", 3).get());
    Ref<FakeConnection> out(new FakeConnection(true));
    pending->setConnection(out.get());
    f.group()->setDisconnectPending(true);
    ASSERT_OK(pending->reconnect());
    EXPECT_TRUE(log.contains("disconnected from member pending"));
    EXPECT_FALSE(pending->getReconnectConnection());
    f.group()->setDisconnectPending(false);
    pending->close();

    Ref<Server> server;  // released after the peer's transport stopped
    Node peer;
    server = peer.listen();
    Ref<RemoteMember> r = f.remote(descriptor("p", serverPort(server.get())).get());
    ASSERT_OK(r->connect());
    ASSERT_TRUE(peer.sink->next<ConnectEvent>());
    r->getRequestTimer()->start(REQUEST_TIMEOUT, false);
    ASSERT_OK(r->reconnect());
    EXPECT_FALSE(r->getRequestTimer()->isActive());
    UcConnection* attempt = r->getReconnectConnection();
    ASSERT_TRUE(attempt);
    EXPECT_EQ(r.get(), attempt->getContext().get());
    Map* timerObject = static_cast<Map*>(r->getReconnectTimer()->getObject().get());
    EXPECT_EQ(static_cast<int64_t>(reinterpret_cast<intptr_t>(attempt)),
              timerObject->getValue(Value("connection_ptr"))->getInt64());
    EXPECT_TRUE(r->getReconnectTimer()->isActive());
    EXPECT_EQ(MEMBER_RECONNECT_TIMEOUT, r->getReconnectTimer()->getInterval());

    // Once the attempt has reached the peer, another reconnect leaves it.
    ASSERT_TRUE(peer.sink->next<ConnectEvent>());
    ASSERT_TRUE(TcpTest::waitUntil([&] { return attempt->isConnected(); }));
    ASSERT_OK(r->reconnect());
    EXPECT_EQ(attempt, r->getReconnectConnection());
    ASSERT_OK(r->sendReconnect());
    EXPECT_EQ("gmp.metaspace.reconnect", nextMessage(peer));

    // The peer answered on the attempt: it becomes the member's connection.
    Ref<UcConnection> old = Ref<UcConnection>::share(r->getConnection());
    r->setMissedHeartbeats(4);
    r->startManagerNotifyTimer();
    const uint32_t dropsBefore = f.chain()->getDropCount();
    r->updateAfterReconnect(attempt);
    EXPECT_EQ(attempt, r->getConnection());
    EXPECT_EQ(r.get(), attempt->getContext().get());
    EXPECT_FALSE(old->getContext());
    EXPECT_FALSE(r->getReconnectConnection());
    EXPECT_EQ(RemoteMember::acquainted_state, r->getState());
    EXPECT_EQ(MemberDescriptor::member, r->getDescriptor()->getRole());
    EXPECT_EQ(0, r->getMissedHeartbeats());
    EXPECT_TRUE(r->getHeartbeatTimer()->isActive());
    EXPECT_FALSE(r->getReconnectTimer()->isActive());
    EXPECT_FALSE(r->getManagerNotifyTimer()->isActive());
    EXPECT_EQ(dropsBefore + 1, f.chain()->getDropCount());
    EXPECT_TRUE(log.contains("fixed connection to member p"));
    r->close();
}

TEST_F(RemoteMemberTest, DisconnectCloseAndManagerReply) {
    Front f;
    Ref<RemoteMember> r = f.remote(descriptor("p", 2).get());
    Ref<FakeConnection> conn(new FakeConnection(true));
    r->setConnection(conn.get());
    const uint32_t drops = f.chain()->getDropCount();
    ASSERT_OK(r->disconnect());
    ASSERT_OK(r->disconnect());
    EXPECT_EQ(drops + 1, f.chain()->getDropCount()) << "the chain is told once";
    EXPECT_EQ(RemoteMember::disconnected_state, r->getState());
    EXPECT_EQ(r.get(), conn->getContext().get()) << "disconnect keeps the binding";

    // Close ends disconnected, unbound, every timer stopped.
    r->storeState(RemoteMember::reconnected_state);
    r->startReconnectTimer();
    r->startManagerNotifyTimer();
    r->close();
    EXPECT_EQ(RemoteMember::disconnected_state, r->getState());
    EXPECT_FALSE(r->getConnection());
    EXPECT_FALSE(conn->getContext());
    EXPECT_EQ(MemberDescriptor::dropped, r->getDescriptor()->getRole());
    EXPECT_FALSE(r->getReconnectTimer()->isActive());
    EXPECT_FALSE(r->getManagerNotifyTimer()->isActive());

    // A manager reply hands the connection back; a reconnected member stays so.
    for (RemoteMember::State state : {RemoteMember::acquainted_state, RemoteMember::reconnected_state}) {
        Ref<RemoteMember> asker = f.remote(descriptor("asker", 3).get());
        Ref<FakeConnection> c(new FakeConnection(false));
        asker->setConnection(c.get());
        asker->storeState(state);
        ASSERT_OK(asker->sendGetManagerReply(f.localMd.get()));
        EXPECT_EQ("gmp.metaspace.get_manager_reply", nameOf(c->m_last.get()));
        EXPECT_FALSE(asker->getConnection());
        EXPECT_FALSE(c->getContext());
        EXPECT_EQ(state == RemoteMember::reconnected_state ? RemoteMember::reconnected_state
                                                           : RemoteMember::disconnected_state,
                  asker->getState());
    }
}

}  // namespace
