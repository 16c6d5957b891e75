#include "common/gmp/MemberManager.h"

#include <string>

#include "common/CommonErrors.h"
#include "common/gmp/GmpErrors.h"
#include "core/lang/CoreErrors.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "core/security/utils/SecurityErrors.h"
#include <cstdio>
#include <cstring>
#include "core/system/System.h"
#include "tests/common/gmp/GmpTestSupport.h"

using namespace GmpTest;
using TcpTest::Node;
using TcpTest::serverPort;

namespace {

class MemberManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::System::instance();
        TcpTest::CaptureLogger::install();
    }
};

// A greeting member listens on loopback (the receiver connects back to it)
// and says hello on a connection the test records.
TEST_F(MemberManagerTest, HelloOutcomes) {
    enum Old { NONE, LIVE, DROPPED };
    const struct {
        const char* what;
        MemberManager::State state;
        bool reachable;
        Old old;
        bool suspects;
        const char* answer;
        bool admitted;
    } cases[] = {
        {"still discovering", MemberManager::joining_state, true, NONE, false, "-", false},
        {"resetting", MemberManager::resetting, true, NONE, false, "-", false},
        {"cannot connect back", MemberManager::joined_state, false, NONE, false, "-", false},
        {"new member", MemberManager::joined_state, true, NONE, false, "gmp.metaspace.hello_reply", true},
        {"new member while leaving", MemberManager::leaving_state, true, NONE, false, "gmp.metaspace.hello_reply", true},
        {"same name, suspects", MemberManager::joined_state, true, LIVE, true, "gmp.metaspace.rediscover", false},
        {"same name, live", MemberManager::members_acquianted_state, true, LIVE, false, "gmp.metaspace.name_not_available", false},
        {"same name, dropped", MemberManager::joined_state, true, DROPPED, false, "gmp.metaspace.hello_reply", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Server> server;  // released after the greeting member's transport
        Node greeter;
        TcpTest::DeadPort dead;
        uint16_t port = dead.port();
        if (c.reachable) {
            server = greeter.listen();
            port = serverPort(server.get());
        }
        Front f;
        MemberManager* mm = f.gmp.getMemberManager();
        mm->setState(c.state);
        Ref<RemoteMember> old;
        if (c.old != NONE) {
            old = f.approveRemote(descriptor("greeter", 5).get());
            if (c.old == DROPPED) old->getDescriptor()->setRole(MemberDescriptor::dropped);
            if (c.suspects) f.gmp.getConnectionManager()->addSuspect(old->getDescriptor()->getMemberId());
        }
        Ref<MemberDescriptor> md = descriptor("greeter", port, 1, 0, 200);
        Ref<Map> hello = f.factory()->createHello();
        hello->insert(Value("member_descriptor"), Value(md));
        Ref<Recorder> conn(new Recorder());
        ASSERT_OK(mm->processMessage("gmp.metaspace.hello", hello.get(), conn.get()));
        EXPECT_EQ(c.answer, conn->last());
        Member* admitted = f.group()->getMemberById(md->getMemberId());
        EXPECT_EQ(c.admitted, admitted != nullptr);
        if (c.admitted) {
            RemoteMember* r = dynamic_cast<RemoteMember*>(admitted);
            ASSERT_TRUE(r);
            EXPECT_EQ(RemoteMember::acquainted_state, r->getState());
            EXPECT_EQ(conn.get(), r->getConnection());
            EXPECT_EQ(r, conn->getContext().get());
            // The receiver connected back and let the connection go.
            EXPECT_TRUE(greeter.sink->next<ConnectEvent>());
            EXPECT_TRUE(greeter.sink->next<DisconnectEvent>());
            r->close();
        } else {
            EXPECT_FALSE(conn->getContext());
        }
        if (c.old == DROPPED) EXPECT_EQ(nullptr, f.group()->getMemberById(old->getDescriptor()->getMemberId()));
        if (c.old == LIVE) EXPECT_EQ(old.get(), f.group()->getMemberById(old->getDescriptor()->getMemberId()));
        // The greeter is at another address than the suspect: no restart.
        if (c.suspects) {
            EXPECT_EQ(ConnectionManager::member_waiting,
                      f.gmp.getConnectionManager()->getStatus(old->getDescriptor()->getMemberId()));
        }
        if (c.reachable && !c.admitted && c.state == MemberManager::joined_state) {
            EXPECT_TRUE(greeter.sink->next<ConnectEvent>());
        }
    }
}

// Under a security policy a hello is admitted only after an authentication
// exchange; one that cannot run leaves no record and closes the connection.
TEST_F(MemberManagerTest, SecureHelloWaitsForAuthentication) {
    TcpTest::CaptureLogger& log = TcpTest::CaptureLogger::install();
    Front f;
    MemberManager* mm = f.gmp.getMemberManager();
    mm->setState(MemberManager::joined_state);
    f.local()->setController(true);
    Ref<MemberDescriptor> md = descriptor("requestor", 6);
    Ref<Map> hello = f.factory()->createHello();
    hello->insert(Value("member_descriptor"), Value(md));
    Ref<Recorder> conn(new Recorder(true));
    Ref<Exception> err = mm->processHello(hello.get(), conn.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(SecurityErrors::SECURITY_ERROR, err->getRootCause());
    EXPECT_EQ("-", conn->last());
    EXPECT_FALSE(conn->getContext());
    EXPECT_EQ(1, conn->m_disconnects);
    EXPECT_EQ(0u, f.group()->getAuthenticatingCount());
    EXPECT_EQ(nullptr, f.group()->getMemberById(md->getMemberId()));

    // A failed exchange removes its record and closes the connection.
    Ref<Map> auth(new TreeMap());
    auth->insert(Value("name"), Value("gmp.metaspace.authentication"));
    auth->insert(Value("member_descriptor"), Value(md));
    Ref<Recorder> second(new Recorder(true));
    ASSERT_OK(mm->processMessage("gmp.metaspace.authentication", auth.get(), second.get()));
    EXPECT_EQ(0u, f.group()->getAuthenticatingCount());
    EXPECT_EQ(0u, f.group()->getAuthenticatingHelloCount());
    EXPECT_FALSE(second->getContext());
    EXPECT_EQ(1, second->m_disconnects);
    EXPECT_TRUE(log.contains("[general_advisory] authentication exchange not available"));
}

}  // namespace

namespace {

// The listen server binds the first usable entry of the listen URL (an entry
// without a port reuses the one before it) and the bound address replaces
// the URL; none usable fails initialisation.
TEST_F(MemberManagerTest, ListenUrlEntriesAndDiscoverySetting) {
    const struct {
        const char* url;
        const char* gmpTransport;  // null: absent
        bool binds;
        int32_t multicast;
        const char* messageEnd;
    } cases[] = {
        {"tcp://127.0.0.1:0", "tcp", true, 0, nullptr},
        {"tcp://no-such-interface:0;127.0.0.1", "tcpx", true, 0, nullptr},
        {"tcp://:", "tcp", false, 0, "none of the listen URL is available []"},
        {"tcp://no-such-interface:0", "tcp", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Ref<TcpTransport> transport(new TcpTransport());
        Ref<Dispatcher> dispatcher(new Dispatcher());
        Ref<Map> config(new TreeMap());
        config->insert(Value("transport.listen.url"), Value(c.url));
        if (c.gmpTransport) config->insert(Value("gmp.transport"), Value(c.gmpTransport));
        transport->initialize(config.get());
        ASSERT_OK(transport->start());
        Ref<Gmp> gmp(new Gmp("ms"));
        Ref<Exception> err = gmp->initialize(nullptr, "ms", nullptr, transport.get(), dispatcher.get(), config.get());
        MemberManager* mm = gmp->getMemberManager();
        if (c.binds) {
            ASSERT_OK(err);
            ASSERT_TRUE(mm->getListenServer());
            Ref<Map> props = mm->getListenServer()->getProperties();
            const uint16_t port = props->getValue(Value("port"))->getUint16();
            EXPECT_NE(0, port);
            EXPECT_EQ("tcp://127.0.0.1:" + std::to_string(port),
                      std::string(config->getValue(Value("transport.listen.url"))->getString()->c_str()));
            EXPECT_EQ(c.multicast, mm->getGroup()->getMulticastDiscovery());
        } else {
            ASSERT_TRUE(err);
            EXPECT_EQ(CommonErrors::COMMAND_LINE_ARG_INVALID, err->getLastCause());
            const std::string msg = err->getLastMsg().str();
            EXPECT_EQ(0u, msg.find(std::string("-listen argument ") + c.url));
            if (c.messageEnd) {
                EXPECT_EQ(msg.size() - std::strlen(c.messageEnd), msg.rfind(c.messageEnd));
            } else {
                EXPECT_EQ(std::string::npos, msg.find("[]"));
            }
        }
        gmp->stop();
        transport->stop();
    }
}

// The local descriptor: a generated name (process name prefix, address and
// port in hex) kept in the configuration, a refused context, state texts.
TEST_F(MemberManagerTest, LocalDescriptorNamesAndStates) {
    Ref<TcpTransport> transport(new TcpTransport());
    Ref<Dispatcher> dispatcher(new Dispatcher());
    Ref<Map> config(new TreeMap());
    config->insert(Value("transport.listen.url"), Value("tcp://127.0.0.1:0"));
    config->insert(Value("gmp.transport"), Value("tcp"));
    config->insert(Value("process.name"), Value("agent"));
    config->insert(Value("metaspace.weight"), Value(7u));
    transport->initialize(config.get());
    ASSERT_OK(transport->start());
    Ref<Gmp> gmp(new Gmp("ms"));
    ASSERT_OK(gmp->initialize(nullptr, "ms", nullptr, transport.get(), dispatcher.get(), config.get()));
    MemberManager* mm = gmp->getMemberManager();
    const uint16_t port = mm->getListenServer()->getProperties()->getValue(Value("port"))->getUint16();
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", port);

    ASSERT_OK(mm->populateLocalDescriptor());
    MemberDescriptor* md = mm->getLocalMember()->getDescriptor();
    const std::string name = std::string("agent-7f000001-") + hex;
    EXPECT_EQ(name, md->getMemberName().str());
    EXPECT_EQ(name, std::string(config->getValue(Value("node.name"))->getString()->c_str()));
    EXPECT_EQ(7u, md->getWeight());
    EXPECT_EQ(port, md->getPort());
    EXPECT_EQ(MemberDescriptor::no_role, md->getRole());

    // A context that is not a byte block fails and keeps the old descriptor.
    config->insert(Value("node.context"), Value(7));
    Ref<Exception> err = mm->populateLocalDescriptor();
    ASSERT_TRUE(err);
    EXPECT_EQ(CoreErrors::NULL_OBJECT, err->getLastCause());
    EXPECT_EQ(md, mm->getLocalMember()->getDescriptor());

    EXPECT_STREQ("members_acquianted_state", MemberManager::getStateAsString(6));
    EXPECT_STREQ("bad_state=10", MemberManager::getStateAsString(10));
    gmp->stop();
    transport->stop();
}

}  // namespace

namespace {

// Serial-number order of member-list sequence numbers, with wrap-around.
TEST_F(MemberManagerTest, SequenceNumbersCompareWithWrapAround) {
    const struct {
        uint32_t current, received;
        bool newer;
    } cases[] = {
        {1, 2, true},         {2, 1, false},          {5, 5, false},
        {0xFFFFFFFAu, 5, true}, {10, 0xFFFFFFFAu, false},
        {0, 0x80000000u, false}, {0x80000000u, 0, true},  // 2^31 apart: the smaller is newer
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.newer, MemberManager::isNewerSequence(c.current, c.received))
            << c.current << " -> " << c.received;
}

// Admission at the manager: a non-manager answers "not_manager" (nothing
// while leaving), a stale sequence number gets the list, a taken name gets
// "name_not_available", a free one is approved and the list goes out.
TEST_F(MemberManagerTest, AdmissionAtTheManager) {
    const struct {
        const char* what;
        bool manager;
        MemberManager::State state;
        bool stale;
        bool nameTaken;
        const char* answer;
        bool approved;
    } cases[] = {
        {"not manager", false, MemberManager::joined_state, false, false, "gmp.metaspace.not_manager", false},
        {"not manager, leaving", false, MemberManager::leaving_state, false, false, "-", false},
        {"stale list", true, MemberManager::joined_state, true, false, "gmp.metaspace.global_member_list", false},
        {"name taken", true, MemberManager::joined_state, false, true, "gmp.metaspace.name_not_available", false},
        {"admitted", true, MemberManager::joined_state, false, false, "-", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Front f;
        MemberManager* mm = f.gmp.getMemberManager();
        f.group()->approveMember(f.local());
        if (c.manager) ASSERT_OK(f.group()->configureManager(nullptr));
        else f.localMd->setRole(MemberDescriptor::member);
        mm->setState(c.state);
        Ref<MemberDescriptor> other = descriptor("taken", 5);
        Ref<RemoteMember> holder = f.approveRemote(other.get());
        holder->storeState(RemoteMember::acquainted_state);
        Ref<MemberDescriptor> md = descriptor(c.nameTaken ? "taken" : "joiner", 6);
        Ref<RemoteMember> joiner = f.remote(md.get());
        Ref<Recorder> conn(new Recorder());
        joiner->setConnection(conn.get());
        f.group()->addMember(joiner.get());
        Ref<Map> join(new TreeMap());
        join->insert(Value("name"), Value("gmp.metaspace.join_metaspace"));
        const uint32_t seq = f.group()->getSequenceNum();
        join->insert(Value("sequence_num"), Value(c.stale ? seq - 1 : seq));
        const uint64_t outbox = f.chain()->getOutboxSize();
        ASSERT_OK(mm->processMessage("gmp.metaspace.join_metaspace", join.get(), conn.get()));
        EXPECT_EQ(c.answer, conn->last());
        EXPECT_EQ(c.approved, f.group()->getApprovedMember(md->getMemberId()) == joiner.get());
        if (c.approved) {
            EXPECT_EQ(seq + 1, f.group()->getSequenceNum());
            EXPECT_EQ(outbox + 1, f.chain()->getOutboxSize());
            Map* list = dynamic_cast<Map*>(f.chain()->getOutboxBack().getObject());
            EXPECT_EQ("gmp.metaspace.global_member_list", nameOf(list));
        }
        f.chain()->stopUpdateChainTimer();
        joiner->setConnection(nullptr);
    }
}

// A stray "bad connection" answer fails a join in progress only; a leave
// request that is current is not completed by it. A second request while
// one runs is refused; a member's leave completes when a list without it
// arrives.
TEST_F(MemberManagerTest, BadConnectionOnlyDuringAJoinAndLeaveCompletes) {
    Front f;
    MemberManager* mm = f.gmp.getMemberManager();
    f.group()->approveMember(f.local());
    f.localMd->setRole(MemberDescriptor::member);
    Ref<MemberDescriptor> mgrMd = descriptor("mgr", 5, 9);
    Ref<RemoteMember> mgr = f.approveRemote(mgrMd.get());
    mgr->storeState(RemoteMember::acquainted_state);
    ASSERT_OK(f.group()->configureManager(nullptr));
    ASSERT_EQ(mgr.get(), f.group()->getManager());
    Ref<Recorder> conn(new Recorder());
    mgr->setConnection(conn.get());
    mm->setState(MemberManager::joined_state);

    Ref<Map> leaveMap(new TreeMap());
    leaveMap->insert(Value("name"), Value("metaspace.leave"));
    Ref<MetaspaceRequest> leave(new MetaspaceRequest(leaveMap.get()));
    ASSERT_OK(mm->processMetaspaceRequest(leave.get()));
    EXPECT_EQ("gmp.metaspace.leave_metaspace", conn->last());
    EXPECT_EQ(MemberManager::leaving_state, mm->getState());
    EXPECT_EQ(leave.get(), mm->getCurrentRequest());

    // A second request is refused at once.
    Ref<MetaspaceRequest> second(new MetaspaceRequest(leaveMap.get()));
    ASSERT_OK(mm->processMetaspaceRequest(second.get()));
    Exception* refused = dynamic_cast<Exception*>(second->getResponse().get());
    ASSERT_TRUE(refused);
    EXPECT_EQ(StringValue("already processing a request"), refused->getRootCause());

    // The stray answer changes nothing.
    Ref<Map> bad(new TreeMap());
    bad->insert(Value("name"), Value("gmp.metaspace.bad_connection_request"));
    ASSERT_OK(mm->processMessage("gmp.metaspace.bad_connection_request", bad.get(), conn.get()));
    EXPECT_EQ(MemberManager::leaving_state, mm->getState());
    EXPECT_EQ(leave.get(), mm->getCurrentRequest());

    // The manager's list without the local member ends the leave.
    Ref<TreeSet> members(new TreeSet());
    Ref<MemberDescriptor> listed = descriptor("mgr", 5, 9);
    listed->setRole(MemberDescriptor::manager);
    members->insert(Value(listed));
    Ref<Map> list(new TreeMap());
    list->insert(Value("name"), Value("gmp.metaspace.global_member_list"));
    list->insert(Value("manager_descriptor"), Value(listed));
    list->insert(Value("sequence_num"), Value(f.group()->getSequenceNum() + 1));
    list->insert(Value("gmp_state"), Value(0u));
    list->insert(Value("member_list"), Value(members));
    ASSERT_OK(mm->processMessage("gmp.metaspace.global_member_list", list.get(), conn.get()));
    EXPECT_EQ(MemberManager::state_none, mm->getState());
    EXPECT_EQ(nullptr, mm->getCurrentRequest());
    EXPECT_EQ(nullptr, leave->getResponse().get());
    EXPECT_EQ(0u, f.group()->getSequenceNum());
    EXPECT_EQ(MemberDescriptor::no_role, f.localMd->getRole());
    mgr->setConnection(nullptr);
}

// A member "local" (weight 1) under a remote manager "mgr" (weight 9) with a
// third member "x" (weight 5), all approved, the manager configured.
struct Joined {
    Front f;
    MemberManager* mm;
    Ref<MemberDescriptor> mgrMd = descriptor("mgr", 5, 9);
    Ref<MemberDescriptor> xMd = descriptor("x", 6, 5);
    Ref<RemoteMember> mgr, x;

    explicit Joined(MemberManager::State state = MemberManager::joined_state) : mm(f.gmp.getMemberManager()) {
        f.group()->approveMember(f.local());
        mgr = f.approveRemote(mgrMd.get());
        x = f.approveRemote(xMd.get());
        mgr->storeState(RemoteMember::acquainted_state);
        x->storeState(RemoteMember::acquainted_state);
        EXPECT_OK(f.group()->configureManager(nullptr));
        EXPECT_EQ(mgr.get(), f.group()->getManager());
        mm->setState(state);
    }
    ~Joined() { f.chain()->stopUpdateChainTimer(); }

    // A global member list issued by issuer, listing issuer as manager and
    // the local member and x as members.
    Ref<Map> list(MemberDescriptor* issuer, uint32_t seq, uint32_t gmpState = 0, bool withMembers = true) {
        Ref<Map> map(new TreeMap());
        map->insert(Value("name"), Value("gmp.metaspace.global_member_list"));
        map->insert(Value("manager_descriptor"), Value(issuer));
        map->insert(Value("sequence_num"), Value(seq));
        map->insert(Value("gmp_state"), Value(gmpState));
        map->insert(Value("cluster_id"), Value("cid"));
        if (withMembers) {
            Ref<TreeSet> members(new TreeSet());
            for (MemberDescriptor* md : {issuer, f.localMd.get(), xMd.get()}) {
                Ref<MemberDescriptor> copy = descriptor(md->getMemberName().str().c_str(), md->getPort(),
                                                        md->getWeight());
                copy->setRole(md == issuer ? MemberDescriptor::manager : MemberDescriptor::member);
                members->insert(Value(copy));
            }
            map->insert(Value("member_list"), Value(members));
        }
        return map;
    }
};

// Which lists a member applies: by state, by issuer and by serial order of
// the sequence number.
TEST_F(MemberManagerTest, GlobalMemberListAcceptance) {
    using S = MemberManager;
    enum Issuer { MANAGER, OTHER, SELF };
    const struct {
        const char* what;
        S::State state;
        Issuer issuer;
        uint32_t current, received;
        bool withMembers;
        bool applied;
        S::State after;
    } cases[] = {
        {"not joining yet", S::joining_state, MANAGER, 3, 4, true, false, S::joining_state},
        {"resetting", S::resetting, MANAGER, 3, 4, true, false, S::resetting},
        {"acquainted, no member list", S::manager_acquainted_state, MANAGER, 3, 4, false, false,
         S::manager_acquainted_state},
        {"newer", S::joined_state, MANAGER, 3, 4, true, true, S::joined_state},
        {"first list, any number", S::joined_state, MANAGER, 0, 77, true, true, S::joined_state},
        {"same number", S::joined_state, MANAGER, 3, 3, true, false, S::joined_state},
        {"older", S::joined_state, MANAGER, 3, 2, true, false, S::joined_state},
        {"wrapped, newer", S::joined_state, MANAGER, 0xFFFFFFFAu, 5, true, true, S::joined_state},
        {"wrapped, older", S::joined_state, MANAGER, 10, 0xFFFFFFFAu, true, false, S::joined_state},
        {"second manager", S::joined_state, OTHER, 3, 4, true, false, S::joined_state},
        {"second manager while leaving", S::leaving_state, OTHER, 3, 4, true, true, S::leaving_state},
        {"own list back, leaving", S::leaving_state, SELF, 3, 3, true, false, S::state_none},
        {"own list, other number", S::leaving_state, SELF, 3, 4, true, false, S::leaving_state},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Joined j(c.state);
        j.f.group()->setSequenceNum(c.current);
        Ref<MemberDescriptor> other = descriptor("other", 7, 3);
        MemberDescriptor* issuer = c.issuer == MANAGER ? j.mgrMd.get()
                                   : c.issuer == OTHER ? other.get()
                                                       : j.f.localMd.get();
        Ref<Map> list = j.list(issuer, c.received, 0, c.withMembers);
        ASSERT_OK(j.mm->processMessage("gmp.metaspace.global_member_list", list.get(), nullptr));
        EXPECT_EQ(c.applied ? c.received : (c.after == S::state_none ? 0u : c.current),
                  j.f.group()->getSequenceNum());
        EXPECT_EQ(c.applied ? StringValue("cid") : StringValue(), j.f.group()->getClusterId());
        EXPECT_EQ(c.after, j.mm->getState());
    }
}

// A joined member follows the metaspace's state in the lists: a change to
// SUSPENDED completes the current request once, a list with the same state
// completes nothing, and a change back completes the next one.
TEST_F(MemberManagerTest, ListThatChangesTheMetaspaceStateCompletesTheRequest) {
    Joined j;
    j.f.localMd->setRole(MemberDescriptor::member);
    Ref<Recorder> conn(new Recorder());
    j.mgr->setConnection(conn.get());
    j.f.group()->setSequenceNum(3);
    Ref<Map> name(new TreeMap());
    name->insert(Value("name"), Value("metaspace.leave"));
    const struct {
        uint32_t seq, gmpState;
        bool completes;
    } steps[] = {{4, 0, false}, {5, 1, true}, {6, 1, false}, {7, 0, true}};
    Ref<MetaspaceRequest> current;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.seq);
        if (!j.mm->getCurrentRequest()) {
            // A request in flight (a leave stands in for the suspend or
            // resume the application asked for).
            current = new MetaspaceRequest(name.get());
            ASSERT_OK(j.mm->processMetaspaceRequest(current.get()));
            ASSERT_EQ(current.get(), j.mm->getCurrentRequest());
            j.mm->setState(MemberManager::joined_state);
        }
        Ref<Map> list = j.list(j.mgrMd.get(), step.seq, step.gmpState);
        ASSERT_OK(j.mm->processMessage("gmp.metaspace.global_member_list", list.get(), nullptr));
        EXPECT_EQ(step.gmpState == 1 ? Group::SUSPENDED : Group::ACTIVE, j.f.group()->getGmpState());
        EXPECT_EQ(step.completes, j.mm->getCurrentRequest() == nullptr);
        if (step.completes) {
            EXPECT_EQ(nullptr, current->getResponse().get());
        }
    }
    j.mgr->setConnection(nullptr);
}

// A cluster update is taken only from the member this member would choose
// as manager, or from another once that one is inactive; it drops the
// members it names and resets when the local member is among them.
TEST_F(MemberManagerTest, ClusterUpdateOutcomes) {
    enum Sender { MGR, X, UNKNOWN, LOCAL };
    const struct {
        const char* what;
        MemberManager::State state;
        Sender sender;
        bool mgrActive;
        bool localHeaviest;
        bool withDropSet;
        bool dropsLocal;
        bool applied;
    } cases[] = {
        {"from the potential manager", MemberManager::joined_state, MGR, true, false, true, false, true},
        {"from another while the potential manager is active", MemberManager::joined_state, X, true,
         false, true, false, false},
        {"from another once the potential manager is inactive", MemberManager::joined_state, X, false,
         false, true, false, true},
        {"from an inactive potential manager", MemberManager::joined_state, MGR, false, false, true,
         false, false},
        {"local member would be manager", MemberManager::joined_state, X, true, true, true, false, false},
        {"unknown sender", MemberManager::joined_state, UNKNOWN, true, false, true, false, false},
        {"own update", MemberManager::joined_state, LOCAL, true, false, true, false, false},
        {"while leaving", MemberManager::leaving_state, MGR, true, false, true, false, false},
        {"while resetting", MemberManager::resetting, MGR, true, false, true, false, false},
        {"no drop set", MemberManager::joined_state, MGR, true, false, false, false, false},
        {"drops the local member too", MemberManager::joined_state, MGR, true, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Joined j(c.state);
        if (c.localHeaviest) {
            // Re-weigh: the local member sorts last and so would be manager.
            j.f.group()->unapproveMember(j.f.local());
            j.f.localMd->setWeight(20);
            j.f.group()->approveMember(j.f.local());
        }
        if (!c.mgrActive) j.mgr->storeState(RemoteMember::disconnected_state);
        Ref<MemberDescriptor> unknown = descriptor("unknown", 8, 9);
        MemberDescriptor* sender = c.sender == MGR ? j.mgrMd.get()
                                   : c.sender == X ? j.xMd.get()
                                   : c.sender == LOCAL ? j.f.localMd.get()
                                                       : unknown.get();
        // The drop set names x (or, when the sender is x, the manager) and
        // maybe the local member.
        RemoteMember* victim = c.sender == X ? j.mgr.get() : j.x.get();
        Ref<TreeSet> drops(new TreeSet());
        drops->insert(Value(descriptor(victim->getDescriptor()->getMemberName().str().c_str(),
                                       victim->getDescriptor()->getPort(),
                                       victim->getDescriptor()->getWeight())));
        if (c.dropsLocal) drops->insert(Value(descriptor("local", 1, 1)));
        Ref<Map> update(new TreeMap());
        update->insert(Value("name"), Value("gmp.metaspace.cluster_update"));
        update->insert(Value("member_descriptor"), Value(sender));
        if (c.withDropSet) update->insert(Value("dropset"), Value(drops));
        const uint32_t resets = j.mm->getResetCount();
        ASSERT_OK(j.mm->processMessage("gmp.metaspace.cluster_update", update.get(), nullptr));
        EXPECT_EQ(c.applied, victim->getDescriptor()->getRole() == MemberDescriptor::dropped);
        if (c.applied) {
            EXPECT_EQ(RemoteMember::disconnected_state, victim->getState());
        }
        EXPECT_EQ(resets + (c.dropsLocal ? 1u : 0u), j.mm->getResetCount());
    }
    EXPECT_TRUE(TcpTest::CaptureLogger::install().contains("cluster update message is not supported"));
}

// The joining member's steps on the manager's member list: the join request
// goes out once no hello reply is outstanding, a list that counts the local
// member ends the join, one that does not asks again, and a joined member
// left out of the list resets.
TEST_F(MemberManagerTest, JoinStepsOnTheMemberList) {
    using S = MemberManager;
    const struct {
        const char* what;
        S::State state;
        bool waitingForHello;
        bool listsLocal;
        S::State after;
        const char* sent;  // to the manager
        bool joined;
        bool reset;
    } cases[] = {
        {"first list", S::manager_acquainted_state, false, true, S::members_acquianted_state,
         "gmp.metaspace.join_metaspace", false, false},
        {"first list, hello replies outstanding", S::manager_acquainted_state, true, true,
         S::members_discovered_state, "-", false, false},
        {"list with the local member", S::members_acquianted_state, false, true, S::joined_state, "-", true,
         false},
        {"list without it", S::members_acquianted_state, false, false, S::members_acquianted_state,
         "gmp.metaspace.join_metaspace", false, false},
        {"list without it, hello replies outstanding", S::members_acquianted_state, true, false,
         S::members_discovered_state, "-", false, false},
        {"joined, left out", S::joined_state, false, false, S::joined_state, "-", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Front f;
        MemberManager* mm = f.gmp.getMemberManager();
        Ref<MemberDescriptor> mgrMd = descriptor("mgr", 5, 9);
        Ref<RemoteMember> mgr = f.approveRemote(mgrMd.get());
        mgr->storeState(RemoteMember::acquainted_state);
        Ref<Recorder> conn(new Recorder());
        mgr->setConnection(conn.get());
        ASSERT_OK(f.group()->configureManager(nullptr));
        if (c.state == S::joined_state) {
            f.group()->approveMember(f.local());
            f.localMd->setRole(MemberDescriptor::member);
        } else {
            f.group()->addMember(f.local());
        }
        Ref<MemberDescriptor> xMd = descriptor("x", 6, 5);
        Ref<RemoteMember> x = f.approveRemote(xMd.get());
        x->storeState(c.waitingForHello ? RemoteMember::sent_hello_state : RemoteMember::acquainted_state);
        mm->setState(c.state);
        f.group()->setSequenceNum(c.state == S::joined_state ? 3 : 0);

        Ref<TreeSet> members(new TreeSet());
        Ref<MemberDescriptor> listedMgr = descriptor("mgr", 5, 9);
        listedMgr->setRole(MemberDescriptor::manager);
        members->insert(Value(listedMgr));
        members->insert(Value(descriptor("x", 6, 5)));
        if (c.listsLocal) members->insert(Value(descriptor("local", 1, 1, 4)));
        Ref<Map> list(new TreeMap());
        list->insert(Value("name"), Value("gmp.metaspace.global_member_list"));
        list->insert(Value("manager_descriptor"), Value(listedMgr));
        list->insert(Value("sequence_num"), Value(4u));
        list->insert(Value("gmp_state"), Value(0u));
        list->insert(Value("member_list"), Value(members));
        const uint32_t resets = mm->getResetCount();
        ASSERT_OK(mm->processMessage("gmp.metaspace.global_member_list", list.get(), nullptr));
        EXPECT_EQ(c.after, mm->getState());
        EXPECT_EQ(c.sent, conn->last());
        if (c.joined) {
            EXPECT_EQ(nullptr, mm->getJoinError());
        }
        EXPECT_EQ(resets + (c.reset ? 1u : 0u), mm->getResetCount());
        f.chain()->stopUpdateChainTimer();
        mgr->setConnection(nullptr);
    }

    // A member list outside the join and leave states is refused.
    Front f;
    f.gmp.getMemberManager()->setState(MemberManager::initial_state);
    Ref<TreeSet> empty(new TreeSet());
    Ref<Exception> err = f.gmp.getMemberManager()->processMetaspaceMemberList(empty.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(GmpErrors::BAD_STATE, err->getRootCause());
    EXPECT_EQ(StringValue("Received MML in state=initial_state"), err->getLastMsg());
}

// How a leave starts and ends, by state and role.
TEST_F(MemberManagerTest, LeaveOutcomes) {
    const struct {
        const char* what;
        MemberManager::State state;
        MemberDescriptor::Role role;
        bool remoteManager;  // a remote member that is (or could be) manager
        MemberManager::State after;
        const char* sent;
        bool completed;
    } cases[] = {
        {"never began to join", MemberManager::initial_state, MemberDescriptor::no_role, true,
         MemberManager::state_none, "-", true},
        {"member", MemberManager::joined_state, MemberDescriptor::member, true, MemberManager::leaving_state,
         "gmp.metaspace.leave_metaspace", false},
        {"member without a manager", MemberManager::joined_state, MemberDescriptor::member, false,
         MemberManager::state_none, "-", true},
        {"manager alone", MemberManager::joined_state, MemberDescriptor::manager, false,
         MemberManager::state_none, "-", true},
        // The list goes along the update chain (checked below).
        {"manager with a successor", MemberManager::joined_state, MemberDescriptor::manager, true,
         MemberManager::leaving_state, nullptr, false},
        {"dropped", MemberManager::joined_state, MemberDescriptor::dropped, true, MemberManager::state_none,
         "-", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Front f;
        MemberManager* mm = f.gmp.getMemberManager();
        f.group()->approveMember(f.local());
        // The other member outweighs the local one only when it is to be
        // the manager.
        const bool localManages = c.role == MemberDescriptor::manager;
        Ref<MemberDescriptor> otherMd = descriptor("other", 5, localManages ? 0 : 9);
        Ref<RemoteMember> other;
        Ref<Recorder> conn(new Recorder());
        if (c.remoteManager) {
            other = f.approveRemote(otherMd.get());
            other->storeState(RemoteMember::acquainted_state);
            other->setConnection(conn.get());
        }
        if (localManages) f.localMd->setWeight(5);
        ASSERT_OK(f.group()->configureManager(nullptr));
        f.localMd->setRole(c.role);
        f.group()->setGmpState(Group::SUSPENDED);
        mm->setState(c.state);
        const uint64_t outbox = f.chain()->getOutboxSize();
        Ref<Map> name(new TreeMap());
        name->insert(Value("name"), Value("metaspace.leave"));
        Ref<MetaspaceRequest> request(new MetaspaceRequest(name.get()));
        ASSERT_OK(mm->processMetaspaceRequest(request.get()));
        EXPECT_EQ(c.after, mm->getState());
        if (c.sent) {
            EXPECT_EQ(c.sent, conn->last());
        }
        EXPECT_EQ(c.completed, mm->getCurrentRequest() == nullptr);
        if (c.completed) {
            EXPECT_EQ(nullptr, request->getResponse().get());
            EXPECT_EQ(0u, f.group()->getSequenceNum());
            EXPECT_EQ(MemberDescriptor::no_role, f.localMd->getRole());
            EXPECT_EQ(0u, f.group()->getApproved()->size());
        }
        // Leaving does not touch the metaspace's state.
        EXPECT_EQ(Group::SUSPENDED, f.group()->getGmpState());
        if (localManages && c.remoteManager) {
            // The list without the local member went along the chain; the
            // leave ends when it comes back with the current number.
            EXPECT_EQ(outbox + 1, f.chain()->getOutboxSize());
            ASSERT_OK(mm->onChainComplete());
            EXPECT_EQ(MemberManager::state_none, mm->getState());
            EXPECT_EQ(nullptr, mm->getCurrentRequest());
        }
        f.chain()->stopUpdateChainTimer();
        if (other) other->setConnection(nullptr);
    }

    // "ok to leave" changes nothing, nor does a leave message reaching a
    // member that is not the manager.
    Joined j;
    j.f.localMd->setRole(MemberDescriptor::member);
    Ref<Recorder> conn(new Recorder());
    j.x->setConnection(conn.get());
    for (const char* n : {"gmp.metaspace.ok_to_leave_metaspace", "gmp.metaspace.leave_metaspace"}) {
        Ref<Map> msg(new TreeMap());
        msg->insert(Value("name"), Value(n));
        ASSERT_OK(j.mm->processMessage(n, msg.get(), conn.get()));
        EXPECT_EQ(j.x.get(), j.f.group()->getApprovedMember(j.xMd->getMemberId())) << n;
        EXPECT_EQ(MemberManager::joined_state, j.mm->getState()) << n;
        EXPECT_EQ("-", conn->last()) << n;
    }
    j.x->setConnection(nullptr);
}

// A proxy hands a remote client's check to a controller at an address of
// the discovery list and keeps the request under its session id until that
// controller answers; no controller, a replaced request, a dropped link or
// a stop give the request back failed, and an answer from anyone else is
// not taken.
TEST_F(MemberManagerTest, RemoteAuthenticationWaitsForTheControllerThatWasAsked) {
    Front f;
    MemberManager* mm = f.gmp.getMemberManager();
    auto request = [](const char* session) {
        Ref<Map> map(new TreeMap());
        map->insert(Value("name"), Value("gmp.metaspace.authentication"));
        map->insert(Value("event"), Value("check_authenticate"));
        map->insert(Value("on_demand"), Value("true"));
        if (session) map->insert(Value("session_id"), Value(session));
        return Ref<MetaspaceRequest>(new MetaspaceRequest(map.get()));
    };
    auto failure = [](MetaspaceRequest* r) {
        Exception* err = dynamic_cast<Exception*>(r->getResponse().get());
        return err ? err->getRootCause().str() + ": " + err->getRootMsg().str() : std::string("-");
    };

    // No discovery list: given back at once.
    Ref<MetaspaceRequest> alone = request("s0");
    ASSERT_OK(mm->processRemoteAuthentication(alone.get()));
    EXPECT_EQ("authentication_failed: No controllers available to authenticate through proxy", failure(alone.get()));
    EXPECT_EQ(0u, mm->getRemoteAuthenticationCount());

    Ref<Server> server;  // released after the controller's transport stopped
    Node controller;
    server = controller.listen();
    const uint16_t port = serverPort(server.get());
    f.gmp.getDiscoveryManager()->addDiscoveryAddress(TcpTest::LOOPBACK, port);

    // Forwarded as it is, and kept.
    Ref<MetaspaceRequest> first = request(nullptr);
    ASSERT_OK(mm->processRemoteAuthentication(first.get()));
    EXPECT_EQ(1u, mm->getRemoteAuthenticationCount());
    EXPECT_EQ(nullptr, first->getResponse().get());
    ASSERT_TRUE(controller.sink->next<ConnectEvent>());
    Ref<ReceiveEvent> forwarded = controller.sink->next<ReceiveEvent>();
    ASSERT_TRUE(forwarded);
    Map* sent = dynamic_cast<Map*>(forwarded->getBody().getObject());
    ASSERT_TRUE(sent);
    EXPECT_EQ("gmp.metaspace.authentication", nameOf(sent));
    EXPECT_TRUE(sent->isExist(Value("on_demand")));

    // A second request of the same session replaces the first.
    Ref<MetaspaceRequest> second = request("");
    ASSERT_OK(mm->processRemoteAuthentication(second.get()));
    EXPECT_EQ("authentication_failed: replaced by a newer authentication of the same session",
              failure(first.get()));
    EXPECT_EQ(1u, mm->getRemoteAuthenticationCount());

    Ref<Map> answer(new TreeMap());
    answer->insert(Value("name"), Value("gmp.metaspace.authentication"));
    answer->insert(Value("event"), Value("do_authenticate_failure"));
    answer->insert(Value("description"), Value("bad password"));
    answer->insert(Value("on_demand"), Value("true"));
    answer->insert(Value("member_descriptor"), Value(descriptor("controller", port)));

    // The same answer from a member that was not asked is not taken, and a
    // peer's own request is not forwarded back.
    Ref<RemoteMember> stranger = f.remote(descriptor("stranger", 9).get());
    Ref<Recorder> strangerConn(new Recorder());
    stranger->setConnection(strangerConn.get());
    strangerConn->setContext(stranger.get());
    ASSERT_OK(mm->processMessage("gmp.metaspace.authentication", answer.get(), strangerConn.get()));
    EXPECT_EQ(1u, mm->getRemoteAuthenticationCount());
    Ref<MetaspaceRequest> peerRequest = request("p");
    ASSERT_OK(mm->processMessage("gmp.metaspace.authentication", peerRequest->getRequest(), strangerConn.get()));
    EXPECT_EQ("-", strangerConn->last());

    // The controller's answer completes the request with the answer itself;
    // a second answer finds nothing.
    RemoteMember* asked = f.gmp.getDiscoveryManager()->getDiscoveryMember(descriptor("", port)->getMemberId());
    ASSERT_TRUE(asked);
    UcConnection* link = asked->getConnection();
    ASSERT_OK(mm->processMessage("gmp.metaspace.authentication", answer.get(), link));
    EXPECT_EQ(0u, mm->getRemoteAuthenticationCount());
    EXPECT_EQ(answer.get(), second->getResponse().get());
    ASSERT_OK(mm->processMessage("gmp.metaspace.authentication", answer.get(), link));

    // A dropped link, or the stop, fail what waits.
    Ref<MetaspaceRequest> third = request("t");
    ASSERT_OK(mm->processRemoteAuthentication(third.get()));
    mm->failRemoteAuthentications(TcpTest::LOOPBACK, port, "controller link dropped");
    EXPECT_EQ("authentication_failed: controller link dropped", failure(third.get()));
    Ref<MetaspaceRequest> fourth = request("u");
    ASSERT_OK(mm->processRemoteAuthentication(fourth.get()));
    EXPECT_EQ(1u, mm->getRemoteAuthenticationCount());
    mm->stop();
    EXPECT_EQ("authentication_failed: membership stopped", failure(fourth.get()));
    stranger->setConnection(nullptr);
    f.gmp.getDiscoveryManager()->cleanupConnections();
}

// The cluster information request is answered at once with the suspects
// and their status.
TEST_F(MemberManagerTest, ClusterInfoListsTheSuspects) {
    Joined j;
    j.f.gmp.getConnectionManager()->addSuspect(j.xMd->getMemberId());
    Ref<Map> map(new TreeMap());
    map->insert(Value("name"), Value("metaspace.cluster_msg"));
    map->insert(Value("message"), Value("info"));
    Ref<MetaspaceRequest> request(new MetaspaceRequest(map.get()));
    ASSERT_OK(j.mm->processMetaspaceRequest(request.get()));
    EXPECT_EQ(nullptr, j.mm->getCurrentRequest());
    Map* info = dynamic_cast<Map*>(request->getResponse().get());
    ASSERT_TRUE(info);
    ASSERT_EQ(1u, info->size());
    const Value* status = info->getValue(Value(j.x->getInfo().str().c_str()));
    ASSERT_TRUE(status);
    EXPECT_STREQ("member_waiting", status->getString()->c_str());
}

}  // namespace
