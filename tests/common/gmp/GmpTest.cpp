#include "common/gmp/Gmp.h"

#include <string>
#include <vector>

#include "common/admin/AdminRequest.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "common/gmp/GmpErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/security/utils/SecurityErrors.h"
#include "core/system/System.h"
#include "tests/common/gmp/GmpTestSupport.h"

using namespace GmpTest;
using TcpTest::Node;
using TcpTest::serverPort;

namespace {

using Names = std::vector<std::string>;

class GmpTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::System::instance();
        TcpTest::CaptureLogger::install();
    }
};

// A front initialised over a started TCP transport with TCP discovery, its
// local member approved, and a server that hands what it accepts to the
// front's dispatcher (the member's listen socket comes with the member
// manager's start-up).
struct Running {
    Ref<Server> server;  // released after the transport stopped
    Ref<TcpTransport> transport;
    Ref<Dispatcher> dispatcher;
    Ref<Map> config;
    Ref<Gmp> gmp;
    Ref<EventLog> events;

    Running()
        : transport(new TcpTransport()),
          dispatcher(new Dispatcher()),
          config(new TreeMap()),
          gmp(new Gmp("x")),
          events(new EventLog()) {
        config->insert(Value("gmp.transport"), Value("tcp"));
        transport->initialize(config.get());
        EXPECT_OK(transport->start());
        gmp->getMemberManager()->initLocalMember(descriptor("local", 1).get(), config.get());
        EXPECT_OK(gmp->initialize(nullptr, "ms", nullptr, transport.get(), dispatcher.get(),
                                  config.get()));
        Ref<Map> p = TcpTest::props({{"interface", Value("127.0.0.1")}, {"port", Value("0")},
                                     {"rx_buffer_size", Value(static_cast<uint64_t>(0))}});
        EXPECT_OK(transport->createServer(server, Connection::DATA_MSG, dispatcher.get(), 0, p.get()));
        EXPECT_OK(server->open(false));
    }
    ~Running() {
        gmp->stop();
        transport->stop();
    }
    // Posts a request and waits until the actor gave it back, so that
    // everything posted before it at level 1 has been handled.
    void sync() {
        Ref<MetaspaceRequest> marker(new MetaspaceRequest(named("sync").get()));
        ASSERT_OK(gmp->clusterMsg(marker.get()));
        ASSERT_OK(marker->block());
    }
    Ref<Map> named(const char* name) {
        Ref<Map> map(new TreeMap());
        map->insert(Value("name"), Value(name));
        return map;
    }
};

TEST_F(GmpTest, InitializeBindsThePartsAndStopDetaches) {
    Running r;
    GmpActor* actor = r.gmp->getGmpActor();
    EXPECT_EQ(StringValue("ms.$gmp"), r.gmp->getName());
    EXPECT_EQ(StringValue("ms"), r.gmp->getMetaspaceName());
    EXPECT_EQ(Actor::STARTED, actor->getState());
    EXPECT_EQ(StringValue("ms.$gmp"), actor->getThreadName());
    EXPECT_TRUE(r.dispatcher->hasReceiver(Value("")));
    EXPECT_TRUE(r.dispatcher->hasReceiver(Value("ms.$gmp")));
    EXPECT_EQ(0, r.gmp->getGroup()->getMulticastDiscovery()) << "\"tcp\" selects the TCP list";

    // A listener attached through the front hears of the approved members.
    r.gmp->getGroup()->approveMember(r.gmp->getMemberManager()->getLocalMember());
    Ref<Map> request(new TreeMap());
    request->insert(Value("name"), Value("gmp.metaspace.attach_listener"));
    request->insert(Value("handler"), Value(r.events));
    ASSERT_OK(r.gmp->attachListener(request.get()));
    ASSERT_TRUE(r.events->waitFor(1));
    EXPECT_EQ((Names{"add_member_event local"}), r.events->take());

    r.gmp->stop();
    EXPECT_EQ(Actor::STOPPED, actor->getState());
    EXPECT_FALSE(r.dispatcher->hasReceiver(Value("")));
    EXPECT_FALSE(r.dispatcher->hasReceiver(Value("ms.$gmp")));
    // Posting after the stop fails, naming the operation.
    Ref<MetaspaceRequest> late(new MetaspaceRequest(r.named("metaspace.join").get()));
    Ref<Exception> err = r.gmp->joinMetaspace(late.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(CoreErrors::ACTOR_STOPPED, err->getRootCause());
    EXPECT_EQ(StringValue("joinMetaspace"), err->getTrace().back()->getFunction());
    EXPECT_TRUE(r.gmp->leaveSpace("s"));
}

TEST_F(GmpTest, MetaspaceRequestsAreAlwaysGivenBack) {
    Running r;
    const struct {
        const char* name;  // null: no "name"
        StringValue code;
        const char* message;
    } cases[] = {
        {"metaspace.other", GmpErrors::UNEXPECTED_MSG, "name=metaspace.other"},
        {nullptr, GmpErrors::UNEXPECTED_MSG, "name="},
        {"metaspace.suspend", GmpErrors::BAD_STATE, "suspend in state=state_none"},
        {"metaspace.cluster_msg", StringValue("unknown message msg="), nullptr},
        {"gmp.metaspace.authentication", SecurityErrors::AUTHENTICATION_FAILED,
         "No controllers available to authenticate through proxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(no name)");
        Ref<Map> map(new TreeMap());
        if (c.name) map->insert(Value("name"), Value(c.name));
        Ref<MetaspaceRequest> request(new MetaspaceRequest(map.get()));
        ASSERT_OK(r.gmp->clusterMsg(request.get()));
        ASSERT_OK(request->block());
        Exception* err = dynamic_cast<Exception*>(request->getResponse().get());
        ASSERT_TRUE(err);
        EXPECT_EQ(c.code, err->getRootCause());
        if (c.message) EXPECT_EQ(StringValue(c.message), err->getRootMsg());
    }
    // A request that already holds an answer keeps it.
    Ref<MetaspaceRequest> answered(new MetaspaceRequest(r.named("nothing").get()));
    Ref<Map> answer(new TreeMap());
    answered->setResponseIfEmpty(answer.get());
    ASSERT_OK(r.gmp->joinMetaspace(answered.get()));
    ASSERT_OK(answered->block());
    EXPECT_EQ(answer.get(), answered->getResponse().get());
}

TEST_F(GmpTest, PostedMapsReachTheirParts) {
    TcpTest::CaptureLogger& log = TcpTest::CaptureLogger::install();
    Running r;
    const char* memberManager[] = {
        "gmp.metaspace.manager_mc_heartbeat_timer", "gmp.metaspace.group_heartbeat_timer",
        "gmp.metaspace.member_heartbeat_timeout", "gmp.metaspace.request_timeout",
        "gmp.metaspace.reconnect_timeout", "gmp.metaspace.manager_notify_timeout",
        "gmp.continue_reset", "gmp.metaspace.global_member_list"};
    const char* discovery[] = {
        "gmp.metaspace.manager_discover_timeout", "gmp.metaspace.manager_rediscovery_timeout",
        "gmp.metaspace.discovery_heartbeat_timeout", "gmp.metaspace.member_connect_timeout"};
    const char* connection[] = {"gmp.metaspace.cluster_update_timer",
                                "gmp.metaspace.connection_timeout"};
    const char* space[] = {"gmp.space.attach_listener", "gmp.space.detach_listener"};
    auto postAll = [&](const char* const* names, size_t n) {
        for (size_t i = 0; i < n; ++i)
            ASSERT_OK(r.gmp->getGmpActor()->handleObject(r.named(names[i]).get(), 1));
    };
    postAll(memberManager, 8);
    postAll(discovery, 4);
    postAll(connection, 2);
    postAll(space, 2);
    // The front's own space messages and dumps.
    ASSERT_OK(r.gmp->joinSpace("s", nullptr, 2));
    ASSERT_OK(r.gmp->prepareSeeder("s"));
    ASSERT_OK(r.gmp->prepareLeech("s"));
    ASSERT_OK(r.gmp->acceptedView("s", 3));
    ASSERT_OK(r.gmp->syncedView("s", 3));
    ASSERT_OK(r.gmp->leaveSpace("s"));
    ASSERT_OK(r.gmp->verifyGmp("m"));
    ASSERT_OK(r.gmp->logGmp("m", "group"));
    ASSERT_OK(r.gmp->getGmpActor()->handleObject(r.named("gmp.metaspace.update_chain_timeout").get(), 1));
    // A name no table lists is logged, and what follows is still handled.
    ASSERT_OK(r.gmp->getGmpActor()->handleObject(r.named("gmp.metaspace.no_such_map").get(), 1));
    r.sync();

    EXPECT_EQ(Names(memberManager, memberManager + 8), r.gmp->getMemberManager()->getPending().names());
    EXPECT_EQ(Names(discovery, discovery + 4), r.gmp->getDiscoveryManager()->getPending().names());
    // The connection timer's first expiry opened the grace period.
    EXPECT_TRUE(r.gmp->getGroup()->isDisconnectPending());
    EXPECT_FALSE(r.gmp->getConnectionManager()->isWaitingClusterUpdate());
    // The space processor handles every space map; before the member has
    // joined they change nothing, and a listener without a handler is not kept.
    EXPECT_TRUE(r.gmp->getSpaceProcessor()->getPending().names().empty());
    EXPECT_EQ(0u, r.gmp->getSpaceProcessor()->getListenerCount());
    EXPECT_EQ(0u, r.gmp->getSpaceProcessor()->getSpaceGroups()->size());
    EXPECT_TRUE(log.contains("[bad_object] \n"));
    EXPECT_TRUE(log.contains("gmp.metaspace.no_such_map"));
}

// What a peer's frames reach, by name; and the one answer the dispatch sends.
TEST_F(GmpTest, PeerMessagesReachTheirPartsAndUnknownOnesAreLogged) {
    TcpTest::CaptureLogger& log = TcpTest::CaptureLogger::install();
    Running r;
    Node peer;
    Ref<UcConnection> conn = peer.connectTo(serverPort(r.server.get()));
    ASSERT_OK(conn->connect());
    auto send = [&](const char* name) {
        Ref<Map> map(new TreeMap());
        map->insert(Value("name"), Value(name));
        ASSERT_OK(conn->sendMsg(Value("ms.$gmp"), Value(map)));
    };
    send("gmp.metaspace.hello");
    send("gmp.metaspace.get_manager");
    send("gmp.metaspace.no_such_message");
    send("gmp.space.leave_space");
    send("gmp.metaspace.member_heartbeat");
    send("gmp.metaspace.get_manager_reply");
    send("metaspace.join");

    // The remote client's join comes back refused, with the sender's map.
    Ref<ReceiveEvent> back = peer.sink->next<ReceiveEvent>();
    ASSERT_TRUE(back);
    Map* answer = dynamic_cast<Map*>(back->getBody().getObject());
    ASSERT_TRUE(answer);
    EXPECT_EQ("metaspace.join", nameOf(answer));
    Exception* refusal = dynamic_cast<Exception*>(answer->getValue(Value("exception"))->getObject());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(GmpErrors::BAD_CONNECTION, refusal->getRootCause());
    EXPECT_EQ(StringValue("listen URL can only be used for unicast discovery"), refusal->getRootMsg());

    r.sync();
    EXPECT_EQ((Names{"gmp.metaspace.hello", "gmp.metaspace.member_heartbeat"}),
              r.gmp->getMemberManager()->getPending().names());
    EXPECT_EQ((Names{"gmp.metaspace.get_manager", "gmp.metaspace.get_manager_reply"}),
              r.gmp->getDiscoveryManager()->getPending().names());
    EXPECT_TRUE(r.gmp->getSpaceProcessor()->getPending().names().empty());
    EXPECT_EQ(1u, r.gmp->getConnectionManager()->getConnectEvents());
    EXPECT_TRUE(log.contains("[unhandled_exception] \n"));
    EXPECT_TRUE(log.contains("gmp.metaspace.no_such_message"));
    conn->disconnect();
}

}  // namespace

namespace {

// Under a security policy, a connection whose member is not authenticated
// and approved carries only what admission needs.
TEST_F(GmpTest, UnadmittedConnectionsCarryOnlyAdmissionMessages) {
    TcpTest::CaptureLogger& log = TcpTest::CaptureLogger::install();
    Running r;
    // Set before anything reaches the actor: the connection below is new.
    r.gmp->getMemberManager()->getLocalMember()->setController(true);
    r.sync();
    Node peer;
    Ref<UcConnection> conn = peer.connectTo(serverPort(r.server.get()));
    ASSERT_OK(conn->connect());
    const char* sent[] = {"gmp.metaspace.member_heartbeat", "gmp.metaspace.hello",
                          "gmp.metaspace.global_member_list", "gmp.metaspace.get_manager",
                          "gmp.space.leave_space", "gmp.metaspace.authentication"};
    for (const char* name : sent) {
        Ref<Map> map(new TreeMap());
        map->insert(Value("name"), Value(name));
        ASSERT_OK(conn->sendMsg(Value("ms.$gmp"), Value(map)));
    }
    // The join refusal is the last frame's answer: all before it were handled.
    Ref<Map> join(new TreeMap());
    join->insert(Value("name"), Value("metaspace.join"));
    ASSERT_OK(conn->sendMsg(Value("ms.$gmp"), Value(join)));
    ASSERT_TRUE(peer.sink->next<ReceiveEvent>());
    r.sync();
    EXPECT_EQ((Names{"gmp.metaspace.hello", "gmp.metaspace.authentication"}),
              r.gmp->getMemberManager()->getPending().names());
    EXPECT_EQ((Names{"gmp.metaspace.get_manager"}), r.gmp->getDiscoveryManager()->getPending().names());
    EXPECT_TRUE(r.gmp->getSpaceProcessor()->getPending().names().empty());
    EXPECT_TRUE(log.contains("dropping gmp.metaspace.member_heartbeat from a connection without an admitted member"));
    conn->disconnect();
}

}  // namespace

namespace {

std::string text(Map& m, const char* key) {
    const Value* v = m.getValue(Value(key));
    return v && v->getString() ? v->getString()->c_str() : "";
}

// How a controller's answer reaches the caller's map.
TEST_F(GmpTest, AuthenticationRepliesTable) {
    auto reply = [](std::initializer_list<std::pair<const char*, Value>> entries) {
        Ref<Map> m(new TreeMap());
        for (auto& e : entries) m->insert(Value(e.first), e.second);
        return m;
    };
    Ref<Exception> refused = XQ_ERROR(SecurityErrors::SECURITY_ERROR, "no controller");
    const struct {
        const char* what;
        Ref<Object> response;
        bool checkOnly;
        const char* event;  // "" when auth must stay untouched
        const char* description;
    } cases[] = {
        {"no answer", nullptr, true, "", ""},
        {"error", refused, false, "authentication_failure", "no controller"},
        {"check: not required", reply({{"event", Value("check_authenticate_reply")}, {"method", Value(0)}}), true, "", ""},
        {"check: method missing", reply({{"event", Value("check_authenticate_reply")}}), true, "authentication_failure", "authentication method missing from the controller's reply"},
        {"check: must authenticate", reply({{"method", Value(1)}, {"platform", Value(2)}, {"hint", Value("h")}}), true, "must_authenticate", ""},
        {"check: refused", reply({{"event", Value("do_authenticate_failure")}, {"description", Value("bad")}}), true, "authentication_failure", "bad"},
        {"do: success", reply({{"event", Value("do_authenticate_success")}, {"description", Value("ok")}}), false, "authentication_success", "ok"},
        {"do: anything else", reply({{"event", Value("odd")}}), false, "authentication_failure", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Map> auth(new TreeMap());
        Gmp::applyAuthenticationReply(*auth, c.response.get(), c.checkOnly);
        if (!*c.event) {
            EXPECT_EQ(0u, auth->size());
            continue;
        }
        EXPECT_EQ("metaspace.remote.authentication", text(*auth, "name"));
        EXPECT_EQ(c.event, text(*auth, "event"));
        if (std::string(c.event) == "must_authenticate") {
            EXPECT_EQ(1, auth->getValue(Value("method"))->getInt32());
            EXPECT_EQ(2, auth->getValue(Value("platform"))->getInt32());
            EXPECT_EQ("h", text(*auth, "hint"));
        } else {
            EXPECT_EQ(c.description, text(*auth, "description"));
        }
    }
}

TEST_F(GmpTest, AuthenticationThroughTheActorIsBoundedAndDropsTheCredential) {
    Running r;
    Ref<Map> auth(new TreeMap());
    auth->insert(Value("credential"), Value("secret"));
    ASSERT_OK(r.gmp->requestAuthentication(*auth, nullptr, "s1", false));
    EXPECT_FALSE(auth->isExist(Value("credential")));
    EXPECT_EQ("authentication_failure", text(*auth, "event"));
    EXPECT_EQ("No controllers available to authenticate through proxy", text(*auth, "description"));

    // Nobody answers: the wait ends with an error, the credential is gone.
    Ref<Map> waiting(new TreeMap());
    waiting->insert(Value("credential"), Value("secret"));
    Ref<Gmp> front(new Gmp("idle"));
    Ref<Exception> err = front->requestAuthentication(*waiting, nullptr, "s2", false, 50);
    ASSERT_TRUE(err);
    EXPECT_FALSE(waiting->isExist(Value("credential")));

    // Requests still queued when the front stops are given back failed.
    Ref<MetaspaceRequest> queued(new MetaspaceRequest(r.named("metaspace.join").get()));
    ASSERT_OK(front->joinMetaspace(queued.get()));
    front->stop();
    ASSERT_OK(queued->block());
    Exception* failed = dynamic_cast<Exception*>(queued->getResponse().get());
    ASSERT_TRUE(failed);
    EXPECT_EQ(CoreErrors::ACTOR_STOPPED, failed->getRootCause());
}

// Admin commands: the actor answers "admin.actor" with its own dump; kinds
// it cannot answer get an error; a request still queued when the front
// stops is answered too.
TEST_F(GmpTest, AdminRequestsAreAlwaysAnswered) {
    Running r;
    const struct {
        const char* name;
        const char* text;  // part of the answer text; null: an error
    } cases[] = {
        {"admin.actor", "<Actor>"},
        {"admin.other", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Map> map = r.named(c.name);
        map->insert(Value("depth"), Value(0));
        Ref<AdminRequest> request(new AdminRequest(map.get()));
        ASSERT_OK(r.gmp->requestAdminInfo(request.get()));
        ASSERT_OK(request->waitForResponse(TcpTest::WAIT_MS));
        Ref<Object> answer = request->getResponse();
        if (c.text) {
            String* text = dynamic_cast<String*>(answer.get());
            ASSERT_TRUE(text);
            EXPECT_NE(std::string::npos, std::string(text->c_str()).find(c.text));
            EXPECT_NE(std::string::npos, std::string(text->c_str()).find("ms.$gmp"));
        } else {
            Exception* err = dynamic_cast<Exception*>(answer.get());
            ASSERT_TRUE(err);
            EXPECT_EQ(GmpErrors::UNEXPECTED_MSG, err->getRootCause());
            EXPECT_EQ(StringValue("name=admin.other"), err->getRootMsg());
        }
    }
    Ref<Gmp> idle(new Gmp("idle"));
    Ref<AdminRequest> queued(new AdminRequest(r.named("admin.actor").get()));
    ASSERT_OK(idle->requestAdminInfo(queued.get()));
    idle->stop();
    ASSERT_OK(queued->waitForResponse(TcpTest::WAIT_MS));
    Exception* err = dynamic_cast<Exception*>(queued->getResponse().get());
    ASSERT_TRUE(err);
    EXPECT_EQ(CoreErrors::ACTOR_STOPPED, err->getRootCause());
}

}  // namespace
