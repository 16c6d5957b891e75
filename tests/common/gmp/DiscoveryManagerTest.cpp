#include "common/gmp/DiscoveryManager.h"

#include <string>
#include <vector>

#include "common/CommonErrors.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/GmpErrors.h"
#include "core/system/NetworkAddress.h"
#include "core/system/System.h"
#include "tests/common/gmp/GmpTestSupport.h"

using namespace GmpTest;
using TcpTest::Node;
using TcpTest::serverPort;

namespace {

class DiscoveryManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::System::instance();
        TcpTest::CaptureLogger::install();
    }
};

Ref<Map> configWith(std::initializer_list<std::pair<const char*, Value>> entries) {
    Ref<Map> config(new TreeMap());
    for (auto& e : entries) config->insert(Value(e.first), e.second);
    return config;
}

// A configuration whose one discovery URL names server on 127.0.0.1.
Ref<Map> discoveryOf(Server* server) {
    const std::string url = "tcp://127.0.0.1:" + std::to_string(serverPort(server));
    return configWith({{"gmp.transport_url", Value(url.c_str())}});
}

uint32_t thisMachine() {
    unsigned int address = 0;
    if (determineNetworkAddress(&address) != 0) return 0;
    return address;
}

// A joining member whose discovery runs on a front with a stopped actor; the
// test plays the actor and hands the timers' own maps to the dispatch entry.
struct Joining {
    Front f;
    DiscoveryManager* dm;
    explicit Joining(Map* config) : f(0, config), dm(f.gmp.getDiscoveryManager()) {
        f.gmp.getMemberManager()->setState(MemberManager::joining_state);
    }
    void expire(Timer* timer) {
        Map* map = static_cast<Map*>(timer->getObject().get());
        EXPECT_OK(dm->processMessage(nameOf(map).c_str(), map, nullptr));
    }
    MemberDescriptor* discovered() { return f.gmp.getMemberManager()->getDiscoveredManager(); }
    uint32_t resets() { return f.gmp.getMemberManager()->getResetCount(); }
};

TEST_F(DiscoveryManagerTest, DiscoveryUrlAndConnectTimeoutTables) {
    const uint32_t self = thisMachine();
    const struct {
        const char* url;
        std::vector<std::pair<uint32_t, uint16_t>> nodes;
        bool bad;
    } urls[] = {
        {"tcp", {{self, 50000}}, false},
        {"tcp://127.0.0.1:7000", {{0x7F000001, 7000}}, false},
        {"tcp://10.0.0.1:50000;;10.0.0.2", {{0x0A000001, 50000}, {self, 50000}, {0x0A000002, 50000}}, false},
        {"tcp://10.0.0.1:50000/x", {}, true},
    };
    for (const auto& u : urls) {
        SCOPED_TRACE(u.url);
        Ref<Map> config = configWith({{"gmp.transport_url", Value(u.url)}});
        Front f;
        DiscoveryManager* dm = f.gmp.getDiscoveryManager();
        Ref<Exception> err = dm->init(&f.gmp, config.get());
        if (u.bad) {
            ASSERT_TRUE(err);
            EXPECT_EQ(CommonErrors::COMMAND_LINE_ARG_INVALID, err->getRootCause());
            EXPECT_EQ(StringValue(std::string("bad unicast discovery argument ") + u.url), err->getRootMsg());
            continue;
        }
        ASSERT_OK(err);
        ASSERT_EQ(u.nodes.size(), dm->getDiscoveryNodeCount());
        for (size_t i = 0; i < u.nodes.size(); ++i) {
            EXPECT_EQ(u.nodes[i].first, dm->getDiscoveryNodeIp(i)) << i;
            EXPECT_EQ(u.nodes[i].second, dm->getDiscoveryNodePort(i)) << i;
        }
    }

    const struct {
        Value timeout;
        int32_t maxRetries;
    } timeouts[] = {{Value(), -1},
                    {Value(static_cast<int64_t>(-1)), -1},
                    {Value(static_cast<int64_t>(0)), 0},
                    {Value(static_cast<int64_t>(5000)), 2},
                    {Value(static_cast<int64_t>(12000)), 3},
                    {Value(static_cast<int64_t>(30000)), 6}};
    for (const auto& t : timeouts) {
        Ref<Map> config = configWith({{"gmp.transport_url", Value("tcp")}});
        if (!t.timeout.isNone()) config->insert(Value("connect.timeout"), t.timeout);
        Front f(0, config.get());
        EXPECT_EQ(t.maxRetries, f.gmp.getDiscoveryManager()->getMaxRetryCount())
            << t.timeout.getInt64();
    }
}

TEST_F(DiscoveryManagerTest, LoneDiscoveryNodeBecomesManager) {
    // The local member listens at 127.0.0.1:1, the only discovery node.
    Ref<Map> config = configWith({{"gmp.transport_url", Value("tcp://127.0.0.1:1")}});
    Joining j(config.get());
    ASSERT_OK(j.dm->start());
    EXPECT_TRUE(j.dm->canBeManager());
    EXPECT_EQ(0u, j.dm->getDiscoveryMemberCount());
    ASSERT_TRUE(j.dm->getMemberConnectTimer()->isActive());
    EXPECT_EQ(MEMBER_CONNECT_TIMEOUT, j.dm->getMemberConnectTimer()->getInterval());
    j.dm->stopMemberConnect();
    j.expire(j.dm->getMemberConnectTimer());
    EXPECT_EQ(j.f.localMd.get(), j.discovered());
    EXPECT_EQ(0u, j.resets());
}

TEST_F(DiscoveryManagerTest, NonNodeWaitsRestartsAndRunsOutOfTime) {
    TcpTest::CaptureLogger& log = TcpTest::CaptureLogger::install();
    // No node can even be connected: the port is no number.
    Ref<Map> config = configWith({{"gmp.transport_url", Value("tcp://127.0.0.1:nothing")},
                                  {"transport.discovery.url", Value("tcp://127.0.0.1:nothing")}});
    Joining j(config.get());
    ASSERT_OK(j.dm->start());
    EXPECT_FALSE(j.dm->canBeManager());
    EXPECT_EQ(0u, j.dm->getDiscoveryMemberCount());
    j.dm->stopMemberConnect();
    j.expire(j.dm->getMemberConnectTimer());
    EXPECT_TRUE(log.contains("Waiting for discovery nodes [tcp://127.0.0.1:nothing]to come up, restart discovery"));
    EXPECT_EQ(1u, j.resets());
    // The reset waits for its continuation; the test plays the join on.
    EXPECT_EQ(MemberManager::resetting, j.f.gmp.getMemberManager()->getState());
    j.f.gmp.getMemberManager()->setState(MemberManager::joining_state);
    j.expire(j.dm->getMemberConnectTimer());
    j.f.gmp.getMemberManager()->setState(MemberManager::joining_state);
    j.expire(j.dm->getMemberConnectTimer());
    EXPECT_TRUE(log.contains("waiting for discovery nodes, retry count [3], discovery [tcp://127.0.0.1:nothing]"));
    EXPECT_EQ(3u, j.resets());
    EXPECT_EQ(nullptr, j.discovered());

    // With a connect time-out of 5 s the join fails at the second expiry.
    Ref<Map> limited = configWith({{"gmp.transport_url", Value("tcp://127.0.0.1:nothing")},
                                   {"connect.timeout", Value(static_cast<int64_t>(5000))}});
    Joining k(limited.get());
    ASSERT_OK(k.dm->start());
    k.dm->stopMemberConnect();
    k.expire(k.dm->getMemberConnectTimer());
    EXPECT_EQ(nullptr, k.f.gmp.getMemberManager()->getJoinError());
    k.f.gmp.getMemberManager()->setState(MemberManager::joining_state);
    k.expire(k.dm->getMemberConnectTimer());
    Exception* err = k.f.gmp.getMemberManager()->getJoinError();
    ASSERT_TRUE(err);
    EXPECT_EQ(GmpErrors::CONNECT_TIMEOUT, err->getRootCause());
    EXPECT_EQ(StringValue("connect timeout"), err->getRootMsg());

    // An expiry while resetting neither counts nor acts.
    k.f.gmp.getMemberManager()->setState(MemberManager::resetting);
    const int32_t retries = k.dm->getRetryCount();
    k.expire(k.dm->getMemberConnectTimer());
    EXPECT_EQ(retries, k.dm->getRetryCount());
}

TEST_F(DiscoveryManagerTest, CandidatesAreAskedForTheManagerOverLoopback) {
    Ref<Server> server;  // released after the peer's transport stopped
    Node peer;
    server = peer.listen();
    Ref<Map> config = discoveryOf(server.get());
    Joining j(config.get());
    ASSERT_OK(j.dm->start());
    ASSERT_EQ(1u, j.dm->getDiscoveryMemberCount());
    ASSERT_TRUE(peer.sink->next<ConnectEvent>());
    j.dm->stopMemberConnect();
    // Once the non-blocking connect is through, the expiry asks the node.
    RemoteMember* candidate = j.dm->getDiscoveryMember(
        descriptor("", serverPort(server.get()))->getMemberId());
    ASSERT_TRUE(candidate);
    ASSERT_TRUE(TcpTest::waitUntil([&] { return candidate->getConnection()->isConnected(); }));
    j.expire(j.dm->getMemberConnectTimer());
    Ref<ReceiveEvent> asked = peer.sink->next<ReceiveEvent>();
    ASSERT_TRUE(asked);
    EXPECT_EQ("gmp.metaspace.get_manager", nameOf(dynamic_cast<Map*>(asked->getBody().getObject())));
    EXPECT_TRUE(j.dm->getMemberConnectTimer()->isActive());
    EXPECT_EQ(MEMBER_CONNECT_TIMEOUT, j.dm->getMemberConnectTimer()->getInterval());

    // The third expiry restarts discovery and closes the candidates.
    j.dm->stopMemberConnect();
    j.expire(j.dm->getMemberConnectTimer());
    ASSERT_TRUE(peer.sink->next<ReceiveEvent>());
    j.expire(j.dm->getMemberConnectTimer());
    EXPECT_EQ(1u, j.resets());
    EXPECT_EQ(0u, j.dm->getDiscoveryMemberCount());
    EXPECT_TRUE(peer.sink->next<DisconnectEvent>());

    // A manager named meanwhile is adopted at the next expiry.
    Ref<MemberDescriptor> named = descriptor("manager", 9);
    ASSERT_OK(j.dm->start());
    ASSERT_TRUE(peer.sink->next<ConnectEvent>());
    j.dm->stopMemberConnect();
    j.dm->setDiscoveredManager(named.get());
    EXPECT_EQ(named.get(), j.discovered());
    j.dm->cleanupConnections();
}

TEST_F(DiscoveryManagerTest, MulticastDiscoveryBecomesManagerAndStopClearsHeartbeats) {
    Front f;
    f.group()->setMulticastDiscovery(1);
    DiscoveryManager* dm = f.gmp.getDiscoveryManager();
    ASSERT_OK(dm->init(&f.gmp, f.config.get()));
    f.gmp.getMemberManager()->setState(MemberManager::joining_state);
    ASSERT_OK(dm->start());
    EXPECT_TRUE(dm->canBeManager());
    EXPECT_TRUE(dm->getDiscoveryHeartbeatTimer()->isActive());
    EXPECT_EQ(DISCOVERY_HEARTBEAT_TIMEOUT, dm->getDiscoveryHeartbeatTimer()->getInterval());
    EXPECT_TRUE(dm->getManagerDiscoverTimer()->isActive());
    EXPECT_EQ(MANAGER_DISCOVER_TIMEOUT, dm->getManagerDiscoverTimer()->getInterval());

    // Stopped and started again, both timers run (none is left armed).
    ASSERT_OK(dm->stop());
    EXPECT_FALSE(dm->getDiscoveryHeartbeatTimer()->isActive());
    ASSERT_OK(dm->start());

    Map* tick = static_cast<Map*>(dm->getManagerDiscoverTimer()->getObject().get());
    ASSERT_OK(dm->processMessage("gmp.metaspace.manager_discover_timeout", tick, nullptr));
    EXPECT_EQ(f.localMd.get(), f.gmp.getMemberManager()->getDiscoveredManager());
    EXPECT_FALSE(dm->getDiscoveryHeartbeatTimer()->isActive());
    EXPECT_FALSE(dm->getManagerDiscoverTimer()->isActive());
    // Heartbeats need the multicast connection; without one the send fails.
    EXPECT_TRUE(dm->processDiscoveryHeartbeatTimer(nullptr));
    EXPECT_FALSE(dm->getDiscoveryHeartbeatTimer()->isActive());
}

}  // namespace

namespace {

TEST_F(DiscoveryManagerTest, InquiryAnswersByState) {
    using S = MemberManager;
    const struct {
        const char* what;
        S::State state;
        bool multicast;
        bool askerInList;
        uint32_t askerWeight;  // the local member's weight is 1
        bool potential;
        bool secure;
        const char* answer;   // name of the message sent back, "-" for none
        bool resets;
    } cases[] = {
        {"multicast discards", S::joining_state, true, true, 0, true, false, "-", false},
        {"joining, lesser node asks", S::joining_state, false, true, 0, false, false, "gmp.metaspace.kill_msg", false},
        {"joining, greater node asks", S::joining_state, false, true, 5, false, false, "-", true},
        {"joining, outsider, potential known", S::joining_state, false, false, 0, true, false, "gmp.metaspace.get_manager_reply", false},
        {"joining, outsider, none known", S::joining_state, false, false, 0, false, false, "-", false},
        {"manager discovered, potential known", S::manager_discovered_state, false, false, 0, true, false, "gmp.metaspace.get_manager_reply", false},
        {"manager discovered, none known", S::manager_discovered_state, false, true, 0, false, false, "-", false},
        {"joined, plain", S::joined_state, false, false, 0, false, false, "gmp.metaspace.get_manager_reply", false},
        {"joined, secure, not controller", S::joined_state, false, false, 0, false, true, "gmp.metaspace.bad_connection_request", false},
        {"other state", S::initial_state, false, true, 0, true, false, "-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Front f;
        DiscoveryManager* dm = f.gmp.getDiscoveryManager();
        f.group()->setMulticastDiscovery(c.multicast ? 1 : 0);
        f.group()->approveMember(f.local());
        ASSERT_OK(f.group()->configureManager(nullptr));
        f.gmp.getMemberManager()->setState(c.state);
        Ref<MemberDescriptor> asker = descriptor("asker", 7, c.askerWeight);
        if (c.askerInList) dm->addDiscoveryAddress(LOOPBACK, 7);
        Ref<MemberDescriptor> potential = descriptor("potential", 8);
        if (c.potential) dm->setPotentialManager(potential.get());
        Ref<Map> request = f.factory()->createGetManager();
        request->insert(Value("member_descriptor"), Value(asker));
        Ref<Recorder> conn(new Recorder(c.secure));
        const uint32_t resets = f.gmp.getMemberManager()->getResetCount();
        ASSERT_OK(dm->processMessage("gmp.metaspace.get_manager", request.get(), conn.get()));
        EXPECT_EQ(c.answer, conn->last());
        EXPECT_EQ(c.resets ? resets + 1 : resets, f.gmp.getMemberManager()->getResetCount());
        EXPECT_FALSE(conn->getContext()) << "no member stays bound to the asker's connection";
        if (std::string(c.answer) == "gmp.metaspace.get_manager_reply")
            EXPECT_EQ(c.state == S::joined_state ? f.localMd.get() : potential.get(),
                      conn->lastDescriptor("manager_descriptor"));
    }
}

TEST_F(DiscoveryManagerTest, RepliesAndDiscoveryHeartbeats) {
    Front f;
    DiscoveryManager* dm = f.gmp.getDiscoveryManager();
    Ref<MemberDescriptor> manager = descriptor("manager", 9);
    Ref<Map> reply = f.factory()->createGetManagerReply(manager.get());
    Ref<Recorder> conn(new Recorder());
    Ref<RemoteMember> node = f.remote(descriptor("node", 7).get());

    // Outside joining, or without a member on the connection: ignored.
    dm->processGetManagerReply(reply.get(), conn.get());
    EXPECT_EQ(nullptr, dm->getDiscoveredManager());
    f.gmp.getMemberManager()->setState(MemberManager::joining_state);
    dm->processGetManagerReply(reply.get(), conn.get());
    EXPECT_EQ(nullptr, dm->getDiscoveredManager());

    // The node was authenticating: its answer is acted on in half a second.
    node->setConnection(conn.get());
    node->setAuthenticating(true);
    dm->processGetManagerReply(reply.get(), conn.get());
    EXPECT_EQ(manager.get(), dm->getDiscoveredManager());
    EXPECT_EQ(RemoteMember::acquainted_state, node->getState());
    EXPECT_FALSE(node->isAuthenticating());
    EXPECT_TRUE(dm->getMemberConnectTimer()->isActive());
    EXPECT_EQ(500, dm->getMemberConnectTimer()->getInterval());
    node->close();

    // Multicast heartbeats while joining.
    f.group()->setMulticastDiscovery(1);
    const struct {
        const char* what;
        uint32_t weight;  // the local member's is 1
        bool isMember;
        bool own;
        bool canBeManagerAfter;
        bool adopted;
    } beats[] = {
        {"own heartbeat", 1, false, true, true, false},
        {"lesser joining member", 0, false, false, true, false},
        {"greater joining member", 5, false, false, false, false},
        {"member of the metaspace", 0, true, false, false, true},
    };
    for (const auto& b : beats) {
        SCOPED_TRACE(b.what);
        dm->setCanBeManager(true);
        ASSERT_OK(dm->startDiscoveryHeartbeat());
        Ref<MemberDescriptor> sender = b.own ? f.localMd : descriptor("sender", 5, b.weight);
        Ref<Map> hb(new TreeMap());
        hb->insert(Value("name"), Value("gmp.metaspace.discovery_heartbeat"));
        hb->insert(Value("member_descriptor"), Value(sender));
        hb->insert(Value("is_member"), Value(b.isMember));
        ASSERT_OK(dm->processMessage("gmp.metaspace.discovery_heartbeat", hb.get(), nullptr));
        EXPECT_EQ(b.canBeManagerAfter, dm->canBeManager());
        EXPECT_EQ(b.canBeManagerAfter, dm->getDiscoveryHeartbeatTimer()->isActive());
        EXPECT_EQ(b.adopted, f.gmp.getMemberManager()->getDiscoveredManager() == sender.get());
        dm->stopDiscoveryHeartbeat();
    }
}

// The manager reaches out every cycle only to the discovery nodes that are
// missing from its group or suspected: first a connection, then, one cycle
// later, the rediscover message on it naming what it knows of the node.
TEST_F(DiscoveryManagerTest, RediscoveryContactsOnlyMissingOrSuspectedNodes) {
    Ref<Server> suspectServer, missingServer;  // released after their transports
    Node suspectNode, missingNode;
    suspectServer = suspectNode.listen();
    missingServer = missingNode.listen();
    const uint16_t suspectPort = serverPort(suspectServer.get());
    const uint16_t missingPort = serverPort(missingServer.get());
    Joining j(nullptr);
    MemberManager* mm = j.f.gmp.getMemberManager();
    mm->setState(MemberManager::joined_state);
    j.f.localMd->setWeight(9);
    j.f.group()->approveMember(j.f.local());
    Ref<RemoteMember> live = j.f.approveRemote(descriptor("live", 7).get());
    Ref<RemoteMember> suspect = j.f.approveRemote(descriptor("suspect", suspectPort).get());
    live->storeState(RemoteMember::acquainted_state);
    suspect->storeState(RemoteMember::acquainted_state);
    j.f.gmp.getConnectionManager()->addSuspect(suspect->getDescriptor()->getMemberId());
    ASSERT_OK(j.f.group()->configureManager(nullptr));
    for (uint16_t port : {uint16_t(1), uint16_t(7), suspectPort, missingPort})
        j.dm->addDiscoveryAddress(TcpTest::LOOPBACK, port);
    Timer* timer = j.dm->getManagerRediscoveryTimer();
    ASSERT_TRUE(timer);

    auto cycle = [&] {
        timer->cancel();  // it ran out
        j.expire(timer);
    };
    auto contacted = [&] {
        std::vector<uint16_t> ports;
        for (uint64_t i = 0; i < j.dm->getRediscoveryCount(); ++i)
            ports.push_back(j.dm->getRediscoveryMember(i)->getDescriptor()->getPort());
        return ports;
    };
    cycle();
    EXPECT_EQ((std::vector<uint16_t>{suspectPort, missingPort}), contacted());
    // A node is still missing: the next cycle is armed.
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(MANAGER_REDISCOVERY_TIMEOUT, timer->getInterval());
    ASSERT_TRUE(suspectNode.sink->next<ConnectEvent>());
    ASSERT_TRUE(missingNode.sink->next<ConnectEvent>());
    ASSERT_TRUE(TcpTest::waitUntil([&] {
        return j.dm->getRediscoveryMember(0)->getConnection()->isConnected() &&
               j.dm->getRediscoveryMember(1)->getConnection()->isConnected();
    }));

    cycle();
    const struct {
        Node* node;
        const char* receiver;
    } told[] = {{&suspectNode, "suspect"}, {&missingNode, ""}};
    for (const auto& t : told) {
        SCOPED_TRACE(t.receiver);
        Ref<ReceiveEvent> got = t.node->sink->next<ReceiveEvent>();
        ASSERT_TRUE(got);
        Map* msg = dynamic_cast<Map*>(got->getBody().getObject());
        ASSERT_TRUE(msg);
        EXPECT_EQ("gmp.metaspace.rediscover", nameOf(msg));
        auto* receiver = dynamic_cast<MemberDescriptor*>(msg->getValue(Value("receiver_descriptor"))->getObject());
        ASSERT_TRUE(receiver);
        EXPECT_EQ(t.receiver, receiver->getMemberName().str());
        auto* sender = dynamic_cast<MemberDescriptor*>(msg->getValue(Value("sender_descriptor"))->getObject());
        ASSERT_TRUE(sender);
        EXPECT_EQ("local", sender->getMemberName().str());
        // The last cycle's connection is closed; a new one is opened.
        EXPECT_TRUE(t.node->sink->next<DisconnectEvent>());
        EXPECT_TRUE(t.node->sink->next<ConnectEvent>());
    }
    EXPECT_EQ(2u, j.dm->getRediscoveryCount());

    // The suspect came back and the missing node joined: nothing to do, and
    // no further cycle.
    j.f.gmp.getConnectionManager()->removeSuspect(suspect->getDescriptor()->getMemberId());
    Ref<RemoteMember> joined = j.f.approveRemote(descriptor("joined", missingPort).get());
    joined->storeState(RemoteMember::acquainted_state);
    cycle();
    EXPECT_EQ(0u, j.dm->getRediscoveryCount());
    EXPECT_FALSE(timer->isActive());

    // After a reset a pending expiry does nothing.
    j.f.gmp.getConnectionManager()->addSuspect(suspect->getDescriptor()->getMemberId());
    mm->setState(MemberManager::resetting);
    cycle();
    EXPECT_EQ(0u, j.dm->getRediscoveryCount());
    EXPECT_FALSE(timer->isActive());
}

// A discovery connection that drops is forgotten and its member dropped.
TEST_F(DiscoveryManagerTest, DisconnectedDiscoveryMemberIsForgotten) {
    Ref<Server> server;
    Node peer;
    server = peer.listen();
    Ref<Map> config = discoveryOf(server.get());
    Joining j(config.get());
    ASSERT_OK(j.dm->start());
    j.dm->stopMemberConnect();
    ASSERT_EQ(1u, j.dm->getDiscoveryMemberCount());
    RemoteMember* member = j.dm->getDiscoveryMember(descriptor("", serverPort(server.get()))->getMemberId());
    ASSERT_TRUE(member);
    Ref<RemoteMember> held = Ref<RemoteMember>::share(member);
    Ref<DisconnectEvent> event(new DisconnectEvent(member->getConnection(), false));
    ASSERT_OK(j.f.gmp.getConnectionManager()->processDisconnectEvent(event.get()));
    EXPECT_EQ(0u, j.dm->getDiscoveryMemberCount());
    EXPECT_EQ(MemberDescriptor::dropped, held->getDescriptor()->getRole());
    EXPECT_EQ(RemoteMember::disconnected_state, held->getState());
    EXPECT_EQ(nullptr, held->getConnection());
    EXPECT_FALSE(j.f.gmp.getConnectionManager()->hasSuspectedMembers());
}

// A candidate is asked for the manager as soon as its connection is up, and
// the first reply naming a manager ends discovery: neither waits for the
// member-connect timer, which stays only the bound on a silent node.
TEST_F(DiscoveryManagerTest, ConnectedCandidateIsAskedAtOnceAndItsAnswerEndsDiscovery) {
    Ref<Server> server;
    Node peer;
    server = peer.listen();
    Ref<Map> config = discoveryOf(server.get());
    Joining j(config.get());
    ASSERT_OK(j.dm->start());
    ASSERT_TRUE(peer.sink->next<ConnectEvent>());
    RemoteMember* candidate = j.dm->getDiscoveryMember(descriptor("", serverPort(server.get()))->getMemberId());
    ASSERT_TRUE(candidate);
    Ref<RemoteMember> held = Ref<RemoteMember>::share(candidate);
    ASSERT_TRUE(TcpTest::waitUntil([&] { return candidate->getConnection()->isConnected(); }));
    Ref<UcConnection> connection = Ref<UcConnection>::share(candidate->getConnection());

    // Not while the member is anything but joining.
    Ref<ConnectEvent> up(new ConnectEvent(connection.get(), true));
    j.f.gmp.getMemberManager()->setState(MemberManager::initial_state);
    ASSERT_OK(j.f.gmp.getConnectionManager()->processConnectEvent(up.get()));
    j.f.gmp.getMemberManager()->setState(MemberManager::joining_state);
    ASSERT_OK(j.f.gmp.getConnectionManager()->processConnectEvent(up.get()));
    Ref<ReceiveEvent> asked = peer.sink->next<ReceiveEvent>();
    ASSERT_TRUE(asked);
    EXPECT_EQ("gmp.metaspace.get_manager", nameOf(dynamic_cast<Map*>(asked->getBody().getObject())));
    EXPECT_EQ(0, j.dm->getRetryCount());
    EXPECT_TRUE(j.dm->getMemberConnectTimer()->isActive());

    Ref<MemberDescriptor> manager = descriptor("manager", 9);
    Ref<Map> reply = j.f.factory()->createGetManagerReply(manager.get());
    j.dm->processGetManagerReply(reply.get(), connection.get());
    EXPECT_EQ(manager.get(), j.discovered());
    EXPECT_FALSE(j.dm->getMemberConnectTimer()->isActive());
    EXPECT_EQ(0u, j.dm->getDiscoveryMemberCount());
    EXPECT_EQ(0, j.dm->getRetryCount());
    EXPECT_TRUE(peer.sink->next<DisconnectEvent>());
}

}  // namespace
