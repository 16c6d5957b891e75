#include "common/gmp/MemberManager.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/gmp/GmpDefaults.h"
#include "common/gmp/GmpErrors.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "core/collection/MemberIdSet.h"
#include "core/collection/TreeSet.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Logger.h"
#include "core/system/System.h"
#include "tests/common/gmp/GmpTestSupport.h"

using namespace GmpTest;
using TcpTest::Node;
using TcpTest::serverPort;

namespace {

// Keeps every line with its level while in place (the program's capture
// logger keeps warnings only). One instance lives for the whole program, so
// that a thread still logging through it after the test is never left with
// a dangling logger; each use puts the previous logger back when it ends.
class LevelLogger : public Logger {
public:
    bool isLogEnabled(const StringValue&, LogDefs::Level) const override { return true; }
    void log(const StringValue&, LogDefs::Level level, LogDefs::Format, const char*, int, const char*,
             const std::string& text) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.emplace_back(level, text);
    }
    // Whether a line at level holds part.
    bool has(LogDefs::Level level, const std::string& part) {
        std::lock_guard<std::mutex> g(m_mutex);
        for (const auto& line : m_lines)
            if (line.first == level && line.second.find(part) != std::string::npos) return true;
        return false;
    }
    bool any(const std::string& part) {
        std::lock_guard<std::mutex> g(m_mutex);
        for (const auto& line : m_lines)
            if (line.second.find(part) != std::string::npos) return true;
        return false;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<LogDefs::Level, std::string>> m_lines;
};

class LevelLog {
public:
    LevelLog() : m_logger(instance()), m_previous(Log::m_logger.exchange(&m_logger)) { m_logger.clear(); }
    ~LevelLog() { Log::m_logger.store(m_previous); }
    bool has(LogDefs::Level level, const std::string& part) { return m_logger.has(level, part); }
    bool any(const std::string& part) { return m_logger.any(part); }
    void clear() { m_logger.clear(); }

private:
    static LevelLogger& instance() {
        static LevelLogger* logger = new LevelLogger();
        return *logger;
    }
    LevelLogger& m_logger;
    Logger* m_previous;
};

class MemberManagerRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::System::instance();
        TcpTest::CaptureLogger::install();
    }
};

Ref<Map> named(const char* name) {
    Ref<Map> map(new TreeMap());
    map->insert(Value("name"), Value(name));
    return map;
}

Ref<MetaspaceRequest> request(const char* name, const char* message = nullptr) {
    Ref<Map> map = named(name);
    if (message) map->insert(Value("message"), Value(message));
    return Ref<MetaspaceRequest>(new MetaspaceRequest(map.get()));
}

// A joined member: the local member ("local", weight 1) and a manager
// ("mgr", weight 9) reached over a recorded connection.
struct Joined {
    Front f;
    MemberManager* mm;
    Ref<MemberDescriptor> mgrMd;
    Ref<RemoteMember> mgr;
    Ref<Recorder> mgrConn;

    explicit Joined(uint16_t mgrPort = 5)
        : mm(f.gmp.getMemberManager()), mgrMd(descriptor("mgr", mgrPort, 9)), mgrConn(new Recorder()) {
        f.group()->approveMember(f.local());
        f.localMd->setRole(MemberDescriptor::member);
        mgr = f.approveRemote(mgrMd.get());
        mgr->storeState(RemoteMember::acquainted_state);
        EXPECT_OK(f.group()->configureManager(nullptr));
        EXPECT_EQ(mgr.get(), f.group()->getManager());
        mgr->setConnection(mgrConn.get());
        mm->setState(MemberManager::joined_state);
    }
    ~Joined() { f.group()->removeAllMembers(); }
    // A further member of the group, reached over conn.
    Ref<RemoteMember> peer(const char* name, uint16_t port, Recorder* conn) {
        Ref<RemoteMember> r = f.approveRemote(descriptor(name, port).get());
        r->storeState(RemoteMember::acquainted_state);
        r->setConnection(conn);
        return r;
    }
    Ref<Exception> fire(Timer* timer) {
        Map* map = static_cast<Map*>(timer->getObject().get());
        return mm->processMessage(nameOf(map).c_str(), map, nullptr);
    }
};

// The local member is manager of a group with count - 1 further members
// ("m1", "m2", ...), each over its own recorded connection.
struct Leading {
    Front f;
    MemberManager* mm;
    std::vector<Ref<RemoteMember>> members;
    std::vector<Ref<Recorder>> conns;

    explicit Leading(int count, uint32_t localWeight = 1) : mm(f.gmp.getMemberManager()) {
        f.localMd->setWeight(localWeight);
        f.group()->approveMember(f.local());
        EXPECT_OK(f.group()->configureManager(nullptr));
        for (int i = 1; i < count; ++i) {
            std::string name = "m" + std::to_string(i);
            Ref<RemoteMember> r = f.approveRemote(descriptor(name.c_str(), static_cast<uint16_t>(100 + i), 0).get());
            r->storeState(RemoteMember::acquainted_state);
            Ref<Recorder> conn(new Recorder());
            r->setConnection(conn.get());
            members.push_back(r);
            conns.push_back(conn);
        }
        EXPECT_OK(f.group()->configureManager(f.local()));
        EXPECT_EQ(MemberDescriptor::manager, f.localMd->getRole());
        mm->setState(MemberManager::joined_state);
    }
    ~Leading() { f.group()->removeAllMembers(); }
};

// ---------------------------------------------------------------- heartbeats

// A silent peer is counted once per time-out: misses 1 and 2 are logged, every
// third closes its connection and starts a repair; data on the connection
// excuses a miss, and while the metaspace is suspended nothing counts.
TEST_F(MemberManagerRecoveryTest, HeartbeatMissTable) {
    Node peerSide;
    Ref<Server> server = peerSide.listen();
    const uint16_t port = serverPort(server.get());
    Joined j;
    Ref<Recorder> conn(new Recorder());
    conn->m_outgoing = true;  // opened here: the repair starts here too
    Ref<RemoteMember> peer = j.peer("peer", port, conn.get());
    LevelLog log;

    const struct {
        const char* what;
        bool data;
        bool suspended;
        int32_t misses;
        LogDefs::Level level;
        const char* line;
        int closes;
    } steps[] = {
        {"miss 1", false, false, 1, LogDefs::FINE, "consecutively missed heartbeats from peer 1 times", 0},
        {"miss 2", false, false, 2, LogDefs::FINE, "consecutively missed heartbeats from peer 2 times", 0},
        {"miss 3 closes", false, false, 3, LogDefs::WARNING, "consecutively missed 3 heartbeats from peer", 1},
        {"miss 4", false, false, 4, LogDefs::FINE, "NO data flowing from peer member", 1},
        {"miss 5", false, false, 5, LogDefs::FINE, "NO data flowing from peer member", 1},
        {"miss 6 closes again", false, false, 6, LogDefs::WARNING, "consecutively missed 6 heartbeats from peer", 2},
        {"data excuses", true, false, 0, LogDefs::FINE, "member heartbeat timeout, but data still flowing peer", 2},
        {"suspended", false, true, 0, LogDefs::FINER, "member heartbeat timeout for peer", 2},
        {"still suspended", false, true, 0, LogDefs::FINER, "member heartbeat timeout for peer", 2},
        {"active again", false, false, 1, LogDefs::FINE, "consecutively missed heartbeats from peer 1 times", 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        log.clear();
        if (s.data) conn->addReceiveCount();
        j.f.group()->setGmpState(s.suspended ? Group::SUSPENDED : Group::ACTIVE);
        ASSERT_OK(j.fire(peer->getHeartbeatTimer()));
        EXPECT_EQ(s.misses, peer->getMissedHeartbeats());
        EXPECT_TRUE(log.has(s.level, s.line));
        EXPECT_EQ(s.closes, conn->m_disconnects);
        EXPECT_EQ(0u, conn->getReceiveCount());
        EXPECT_TRUE(peer->getHeartbeatTimer()->isActive());
        EXPECT_EQ(s.misses == 3 || s.misses == 6, log.any("consecutively missed " + std::to_string(s.misses)));
        if (s.misses == 3) {
            // The repair connection reaches the peer's address.
            EXPECT_TRUE(peer->getReconnectConnection());
            EXPECT_TRUE(peerSide.sink->next<ConnectEvent>());
        }
    }

    // A heartbeat on the peer's own connection clears the count; the same
    // message on a connection bound to nobody changes nothing.
    ASSERT_OK(j.fire(peer->getHeartbeatTimer()));
    ASSERT_EQ(2, peer->getMissedHeartbeats());
    Ref<Map> hb = j.f.factory()->createMemberHeartbeat();
    Ref<Recorder> stranger(new Recorder());
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.member_heartbeat", hb.get(), stranger.get()));
    EXPECT_EQ(2, peer->getMissedHeartbeats());
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.member_heartbeat", hb.get(), conn.get()));
    EXPECT_EQ(0, peer->getMissedHeartbeats());

    // Outside the joined state, or for a peer without a role, nothing counts.
    j.mm->setState(MemberManager::leaving_state);
    ASSERT_OK(j.fire(peer->getHeartbeatTimer()));
    EXPECT_EQ(0, peer->getMissedHeartbeats());
    j.mm->setState(MemberManager::joined_state);
    peer->getDescriptor()->setRole(MemberDescriptor::no_role);
    ASSERT_OK(j.fire(peer->getHeartbeatTimer()));
    EXPECT_EQ(0, peer->getMissedHeartbeats());
    peer->setConnection(nullptr);
}

// The repair connection opened after a loss asks the peer to adopt it every
// time the reconnect timer runs out; a timer armed for an older connection,
// and any timer on the manager, do nothing.
TEST_F(MemberManagerRecoveryTest, RepairTimerAsksThePeerToAdoptTheNewConnection) {
    Node peerSide;
    Ref<Server> server = peerSide.listen();
    const uint16_t port = serverPort(server.get());
    Joined j;
    Ref<Recorder> conn(new Recorder());
    conn->m_outgoing = true;
    Ref<RemoteMember> peer = j.peer("peer", port, conn.get());
    ASSERT_OK(peer->reconnect());
    ASSERT_TRUE(peer->getReconnectConnection());
    ASSERT_TRUE(peerSide.sink->next<ConnectEvent>());
    ASSERT_TRUE(TcpTest::waitUntil([&] { return peer->getReconnectConnection()->isConnected(); }));

    Map* timer = static_cast<Map*>(peer->getReconnectTimer()->getObject().get());
    Ref<Map> stale = ref_cast<Map>(timer->clone());
    stale->insert(Value("connection_ptr"), Value(static_cast<int64_t>(1)));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.reconnect_timeout", stale.get(), nullptr));
    EXPECT_FALSE(peerSide.sink->next<ReceiveEvent>(200));

    ASSERT_OK(j.mm->processMessage("gmp.metaspace.reconnect_timeout", timer, nullptr));
    Ref<ReceiveEvent> got = peerSide.sink->next<ReceiveEvent>();
    ASSERT_TRUE(got);
    EXPECT_EQ("gmp.metaspace.reconnect", nameOf(dynamic_cast<Map*>(got->getBody().getObject())));
    EXPECT_TRUE(peer->getReconnectTimer()->isActive());

    // While the drop of lost members is pending only a pulled-back member goes on.
    j.f.group()->setDisconnectPending(true);
    peer->stopReconnectTimer();
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.reconnect_timeout", timer, nullptr));
    EXPECT_FALSE(peer->getReconnectTimer()->isActive());
    peer->storeState(RemoteMember::reconnected_state);
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.reconnect_timeout", timer, nullptr));
    EXPECT_TRUE(peer->getReconnectTimer()->isActive());
    j.f.group()->setDisconnectPending(false);

    // The manager never drives a repair from this timer.
    peer->stopReconnectTimer();
    j.f.localMd->setRole(MemberDescriptor::manager);
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.reconnect_timeout", timer, nullptr));
    EXPECT_FALSE(peer->getReconnectTimer()->isActive());
    j.f.localMd->setRole(MemberDescriptor::member);
    peer->close();
}

// ---------------------------------------------------------------- request time-outs

TEST_F(MemberManagerRecoveryTest, RequestTimeoutTable) {
    const struct {
        const char* what;
        MemberManager::State state;
        const char* request;
        bool failsJoining;
        bool resets;
        const char* answer;  // what the manager's connection saw last
    } cases[] = {
        {"joined: nothing", MemberManager::joined_state, "gmp.metaspace.hello", false, false, "-"},
        {"joining: bad state", MemberManager::joining_state, "gmp.metaspace.hello", true, false, "-"},
        {"resetting: nothing", MemberManager::resetting, "gmp.metaspace.join_metaspace", false, false, "-"},
        {"leaving: leave asked again", MemberManager::leaving_state, "gmp.metaspace.leave_metaspace", false, false,
         "gmp.metaspace.leave_metaspace"},
        {"leaving: other request", MemberManager::leaving_state, "gmp.metaspace.hello", false, false, "-"},
        {"hello resets", MemberManager::manager_discovered_state, "gmp.metaspace.hello", false, true, "-"},
        {"member list resets", MemberManager::manager_acquainted_state, "gmp.metaspace.get_global_member_list",
         false, true, "-"},
        {"join resets", MemberManager::members_acquianted_state, "gmp.metaspace.join_metaspace", false, true, "-"},
        {"other request: logged", MemberManager::members_discovered_state, "gmp.metaspace.leave_metaspace", false,
         false, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LevelLog log;
        Joined j;
        j.mm->setState(c.state);
        Map* timer = static_cast<Map*>(j.mgr->getRequestTimer()->getObject().get());
        timer->insert(Value("request"), Value(named(c.request)));
        Ref<Exception> err = j.mm->processMessage("gmp.metaspace.request_timeout", timer, nullptr);
        if (c.failsJoining) {
            ASSERT_TRUE(err);
            EXPECT_EQ(GmpErrors::BAD_STATE, err->getRootCause());
            EXPECT_EQ(StringValue("Request Timeout in state=joining_state"), err->getRootMsg());
        } else {
            ASSERT_OK(err);
        }
        EXPECT_EQ(c.resets ? 1u : 0u, j.mm->getResetCount());
        EXPECT_EQ(c.answer, j.mgrConn->last());
        if (c.resets) {
            // No request waits: the member resets and later starts over.
            EXPECT_EQ(MemberManager::resetting, j.mm->getState());
            EXPECT_EQ(nullptr, j.f.group()->getManager());
            EXPECT_EQ("gmp.continue_reset", nameOf(j.f.nextPosted(TcpTest::WAIT_MS).get()));
        }
        if (std::string(c.request) == "gmp.metaspace.hello" && c.resets)
            EXPECT_TRUE(log.has(LogDefs::INFO, "Possible firewall problem: peer from mgr"));
        if (std::string(c.what) == "other request: logged")
            EXPECT_TRUE(log.has(LogDefs::FINEST, "bad request=gmp.metaspace.leave_metaspace"));
    }
}

// A member that lost a peer tells the manager when the notify timer runs
// out; the manager itself only logs what it is told.
TEST_F(MemberManagerRecoveryTest, LostPeerIsReportedToTheManager) {
    LevelLog log;
    Joined j;
    Ref<Recorder> conn(new Recorder());
    Ref<RemoteMember> lost = j.peer("lost", 7, conn.get());
    ASSERT_OK(j.fire(lost->getManagerNotifyTimer()));
    ASSERT_EQ("gmp.metaspace.manager_notify", j.mgrConn->last());
    EXPECT_EQ(lost->getDescriptor()->getMemberId(),
              j.mgrConn->lastDescriptor("disconnected_member_descriptor")->getMemberId());

    Leading l(2);
    Ref<Map> notify = j.f.factory()->createManagerNotify(lost->getDescriptor());
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.manager_notify", notify.get(), l.conns[0].get()));
    EXPECT_TRUE(log.has(LogDefs::INFO, "connectivity disrupted between m1"));
    // The manager's own notify timer sends nothing.
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.manager_notify_timeout",
                                   static_cast<Map*>(l.members[0]->getManagerNotifyTimer()->getObject().get()),
                                   nullptr));
    EXPECT_EQ("-", l.conns[0]->last());
    EXPECT_TRUE(log.has(LogDefs::FINER, "local node is manager, no need to send manager notify"));
    lost->setConnection(nullptr);
}

// A verify-manager request is answered only to the member this member would
// choose itself; the last awaited reply runs the cluster update at once.
TEST_F(MemberManagerRecoveryTest, VerifyManagerExchange) {
    Joined j;
    Ref<Recorder> other(new Recorder());
    Ref<RemoteMember> peer = j.peer("peer", 7, other.get());
    Ref<Map> verify = j.f.factory()->createVerifyManager();
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.verify_manager", verify.get(), other.get()));
    EXPECT_EQ("-", other->last());
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.verify_manager", verify.get(), j.mgrConn.get()));
    EXPECT_EQ("gmp.metaspace.verify_manager_reply", j.mgrConn->last());

    Leading l(3);
    l.f.group()->startClusterUpdateTimer();
    l.f.group()->sendVerifyManager();  // marks every peer as awaited
    Ref<Map> reply = l.f.factory()->createVerifyManagerReply();
    const uint64_t outbox = l.f.chain()->getOutboxSize();
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.verify_manager_reply", reply.get(), l.conns[0].get()));
    EXPECT_TRUE(l.f.group()->getClusterUpdateTimer()->isActive());
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.verify_manager_reply", reply.get(), l.conns[1].get()));
    EXPECT_FALSE(l.f.group()->getClusterUpdateTimer()->isActive());
    // The cluster update went out along the chain.
    EXPECT_EQ(outbox + 1, l.f.chain()->getOutboxSize());
    l.f.chain()->stopUpdateChainTimer();
    peer->setConnection(nullptr);
}

// ---------------------------------------------------------------- resets

// The name of a map's descriptor under key, or "-".
std::string nameIn(Map* map, const char* key) {
    const Value* v = map ? map->getValue(Value(key)) : nullptr;
    MemberDescriptor* md = v ? dynamic_cast<MemberDescriptor*>(v->getObject()) : nullptr;
    return md ? md->getMemberName().str() : std::string("-");
}

// What a peer that listens on side saw from a member contacted once: a
// connection, one message on it, and the connection closed again. Null
// when any of the three is missing.
Ref<Map> contactedOnce(Node& side) {
    if (!side.sink->next<ConnectEvent>()) return Ref<Map>();
    Ref<ReceiveEvent> got = side.sink->next<ReceiveEvent>();
    if (!got || !side.sink->next<DisconnectEvent>()) return Ref<Map>();
    return ref_cast<Map>(Ref<Object>::share(got->getBody().getObject()));
}

// A member list from another manager that has count members.
Ref<Map> foreignList(MemberDescriptor* other, int32_t count) {
    other->setRole(MemberDescriptor::manager);
    Ref<TreeSet> members(new TreeSet());
    members->insert(Value(other));
    Ref<Map> list = named("gmp.metaspace.global_member_list");
    list->insert(Value("manager_descriptor"), Value(other));
    list->insert(Value("sequence_num"), Value(7u));
    list->insert(Value("gmp_state"), Value(0u));
    list->insert(Value("member_count"), Value(count));
    list->insert(Value("member_list"), Value(members));
    return list;
}

// Without a waiting request a reset empties the group and waits for the
// spaces to be left; the posted continuation starts the join again. With a
// request waiting, the join starts again at once and the request stays.
TEST_F(MemberManagerRecoveryTest, ResetEmptiesTheGroupAndJoinsAgain) {
    LevelLog log;
    {
        Joined j;
        j.f.gmp.getConnectionManager()->addSuspect(j.mgrMd->getMemberId());
        ASSERT_OK(j.mm->reset(nullptr));
        EXPECT_TRUE(log.has(LogDefs::WARNING, "node resetting, need restart, manager NULL"));
        EXPECT_EQ(MemberManager::resetting, j.mm->getState());
        EXPECT_EQ(0u, j.f.group()->getSequenceNum());
        EXPECT_EQ(nullptr, j.f.group()->getManager());
        EXPECT_EQ(nullptr, j.f.group()->getMemberById(j.mgrMd->getMemberId()));
        EXPECT_FALSE(j.f.gmp.getConnectionManager()->hasSuspectedMembers());
        EXPECT_FALSE(j.mgrConn->getContext());
        Ref<Map> next = j.f.nextPosted(TcpTest::WAIT_MS);
        ASSERT_EQ("gmp.continue_reset", nameOf(next.get()));
        // A continuation that comes when no reset waits for it is dropped.
        j.mm->setState(MemberManager::joined_state);
        ASSERT_OK(j.mm->processMessage("gmp.continue_reset", next.get(), nullptr));
        EXPECT_EQ(MemberManager::joined_state, j.mm->getState());
        j.mm->setState(MemberManager::resetting);
        ASSERT_OK(j.mm->processMessage("gmp.continue_reset", next.get(), nullptr));
        EXPECT_EQ(MemberManager::joining_state, j.mm->getState());
    }
    {
        Joined j;
        Ref<MetaspaceRequest> waiting = request("metaspace.suspend");
        ASSERT_OK(j.mm->processMetaspaceRequest(waiting.get()));
        ASSERT_EQ(waiting.get(), j.mm->getCurrentRequest());
        log.clear();
        ASSERT_OK(j.mm->reset(nullptr));
        EXPECT_FALSE(log.any("node resetting"));
        EXPECT_EQ(MemberManager::joining_state, j.mm->getState());
        EXPECT_EQ(waiting.get(), j.mm->getCurrentRequest());
        EXPECT_EQ(0u, j.f.queued());
    }
}

// Reset messages act only from the manager bound to the connection they
// come on, whatever sender they name; the member resets towards the manager
// the message names.
TEST_F(MemberManagerRecoveryTest, ResetMessageOnlyFromTheBoundManager) {
    enum From { MANAGER, OTHER_MEMBER, NOBODY, MANAGER_NAMING_OTHER };
    const struct {
        const char* what;
        From from;
        bool resets;
    } cases[] = {
        {"from the manager", MANAGER, true},
        {"from another member", OTHER_MEMBER, false},
        {"on a connection bound to nobody", NOBODY, false},
        {"manager's connection, other sender named", MANAGER_NAMING_OTHER, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Joined j;
        Ref<Recorder> otherConn(new Recorder());
        Ref<RemoteMember> other = j.peer("other", 7, otherConn.get());
        Ref<MemberDescriptor> target = descriptor("winner", 9, 3);
        Ref<Map> msg = named("gmp.metaspace.reset_msg");
        msg->insert(Value("manager_descriptor"), Value(target));
        msg->insert(Value("sender_descriptor"),
                    Value(c.from == MANAGER_NAMING_OTHER || c.from == OTHER_MEMBER ? other->getDescriptor()
                                                                                  : j.mgrMd.get()));
        Ref<Recorder> loose(new Recorder());
        Recorder* via = c.from == OTHER_MEMBER ? otherConn.get() : c.from == NOBODY ? loose.get() : j.mgrConn.get();
        ASSERT_OK(j.mm->processMessage("gmp.metaspace.reset_msg", msg.get(), via));
        EXPECT_EQ(c.resets ? 1u : 0u, j.mm->getResetCount());
        if (c.resets) {
            Ref<Map> next = j.f.nextPosted(TcpTest::WAIT_MS);
            EXPECT_EQ("winner", nameIn(next.get(), "member_descriptor"));
        } else {
            EXPECT_EQ(MemberManager::joined_state, j.mm->getState());
            other->setConnection(nullptr);
        }
    }
}

// A kill message names its sender; it is taken only from that member's
// connection or from its address. By state: joining resets towards the
// sender, resetting ignores it, a joined member of that manager only logs.
TEST_F(MemberManagerRecoveryTest, KillMessageTable) {
    enum Via { MANAGER_CONN, LOOSE_AT_ADDRESS, LOOSE_ELSEWHERE };
    const struct {
        const char* what;
        MemberManager::State state;
        bool fromManager;
        Via via;
        uint32_t resets;
        const char* line;
    } cases[] = {
        {"joined, own manager", MemberManager::joined_state, true, MANAGER_CONN, 0, "resetting to manager mgr"},
        {"joined, address does not match", MemberManager::joined_state, false, LOOSE_ELSEWHERE, 0,
         "ignoring kill message"},
        {"joining, from its address", MemberManager::joining_state, false, LOOSE_AT_ADDRESS, 1,
         "received kill message from other manager descriptor = other"},
        {"resetting", MemberManager::resetting, false, LOOSE_AT_ADDRESS, 0, "already in progress of resetting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LevelLog log;
        Joined j;
        j.mm->setState(c.state);
        Ref<MemberDescriptor> sender = c.fromManager ? j.mgrMd : descriptor("other", 9, 20);
        Ref<Map> kill = named("gmp.metaspace.kill_msg");
        kill->insert(Value("manager_descriptor"), Value(sender));
        kill->insert(Value("member_count"), Value(1u));
        Ref<Recorder> loose(new Recorder());
        loose->m_peer = c.via == LOOSE_AT_ADDRESS ? TcpTest::LOOPBACK : TcpTest::LOOPBACK + 1;
        ASSERT_OK(j.mm->processMessage("gmp.metaspace.kill_msg", kill.get(),
                                       c.via == MANAGER_CONN ? j.mgrConn.get() : loose.get()));
        EXPECT_EQ(c.resets, j.mm->getResetCount());
        EXPECT_TRUE(log.any(c.line));
        if (c.resets) EXPECT_EQ("other", nameIn(j.f.nextPosted(TcpTest::WAIT_MS).get(), "member_descriptor"));
    }
}

// "Not manager" resets only when the manager itself says it; a rediscover
// message that names the local member is ignored, one that names another
// member is answered with a kill message over a connection that is closed
// right after.
TEST_F(MemberManagerRecoveryTest, NotManagerAndRediscover) {
    {
        Joined j;
        Ref<Recorder> otherConn(new Recorder());
        Ref<RemoteMember> other = j.peer("other", 7, otherConn.get());
        Ref<Map> msg = named("gmp.metaspace.not_manager");
        ASSERT_OK(j.mm->processMessage("gmp.metaspace.not_manager", msg.get(), otherConn.get()));
        EXPECT_EQ(0u, j.mm->getResetCount());
        ASSERT_OK(j.mm->processMessage("gmp.metaspace.not_manager", msg.get(), j.mgrConn.get()));
        EXPECT_EQ(1u, j.mm->getResetCount());
    }
    Node otherSide;
    Ref<Server> server = otherSide.listen();
    Ref<MemberDescriptor> sender = descriptor("other", serverPort(server.get()), 9, 0, 300);
    Joined j;
    Ref<Recorder> loose(new Recorder());
    loose->m_peer = TcpTest::LOOPBACK;
    Ref<Map> msg = named("gmp.metaspace.rediscover");
    msg->insert(Value("sender_descriptor"), Value(sender));
    msg->insert(Value("receiver_descriptor"), Value(j.f.localMd));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.rediscover", msg.get(), loose.get()));
    EXPECT_FALSE(otherSide.sink->next<ConnectEvent>(200));
    msg->insert(Value("receiver_descriptor"), Value(descriptor("someone", 8)));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.rediscover", msg.get(), loose.get()));
    Ref<Map> kill = contactedOnce(otherSide);
    EXPECT_EQ("gmp.metaspace.kill_msg", nameOf(kill.get()));
    EXPECT_EQ("local", nameIn(kill.get(), "manager_descriptor"));
    EXPECT_EQ(MemberManager::joined_state, j.mm->getState());
}

// ---------------------------------------------------------------- partitions

// Two managers meet: a list from the other one (over a connection from its
// address, bound to no member) starts the resolution. The side with fewer
// members, or at equal counts the one whose manager ranks second, sends its
// members a reset naming the winner and resets; the other side sends its
// own list to the other manager over a connection it closes again.
TEST_F(MemberManagerRecoveryTest, PartitionResolutionTable) {
    const struct {
        const char* what;
        int local;
        uint32_t localWeight;
        uint64_t localSeq;
        int other;
        uint32_t otherWeight;
        uint64_t otherSeq;
        bool migrates;
    } cases[] = {
        {"smaller side migrates", 3, 1, 1, 5, 1, 1, true},
        {"larger side stays", 5, 1, 1, 3, 1, 1, false},
        {"equal, other heavier", 3, 1, 1, 3, 2, 1, true},
        {"equal, local heavier", 3, 2, 1, 3, 1, 1, false},
        {"equal weights, other numbered earlier", 3, 1, 4, 3, 1, 2, true},
        {"equal weights, local numbered earlier", 3, 1, 2, 3, 1, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node otherSide;
        Ref<Server> server = otherSide.listen();
        Leading l(c.local, c.localWeight);
        l.f.localMd->setSeqNum(c.localSeq);
        Ref<MemberDescriptor> other = descriptor("other", serverPort(server.get()), c.otherWeight, c.otherSeq);
        Ref<Map> list = foreignList(other.get(), c.other);
        Ref<Recorder> loose(new Recorder());
        loose->m_peer = TcpTest::LOOPBACK;
        ASSERT_OK(l.mm->processMessage("gmp.metaspace.global_member_list", list.get(), loose.get()));
        EXPECT_EQ(c.migrates ? 1u : 0u, l.mm->getResetCount());
        for (const Ref<Recorder>& conn : l.conns) {
            EXPECT_EQ(c.migrates ? "gmp.metaspace.reset_msg" : "-", conn->last());
            if (c.migrates) EXPECT_EQ("other", nameIn(conn->m_sent.back().get(), "manager_descriptor"));
        }
        if (c.migrates) {
            EXPECT_EQ(MemberManager::resetting, l.mm->getState());
            EXPECT_EQ("other", nameIn(l.f.nextPosted(TcpTest::WAIT_MS).get(), "member_descriptor"));
            EXPECT_FALSE(otherSide.sink->next<ConnectEvent>(100));
        } else {
            EXPECT_EQ(MemberManager::joined_state, l.mm->getState());
            Ref<Map> sent = contactedOnce(otherSide);
            EXPECT_EQ("gmp.metaspace.global_member_list", nameOf(sent.get()));
            EXPECT_EQ("local", nameIn(sent.get(), "manager_descriptor"));
        }
        // The foreign list was never applied.
        EXPECT_EQ(nullptr, l.f.group()->getMemberById(other->getMemberId()));
    }
}

// A list from a second manager that comes on a connection neither bound to a
// member nor from that manager's address is dropped unread; no list is
// applied from a connection bound to a peer outside the group.
TEST_F(MemberManagerRecoveryTest, ForeignListFromAnotherAddressIsDropped) {
    Leading l(2);
    Ref<MemberDescriptor> other = descriptor("other", 9, 5);
    Ref<Map> list = foreignList(other.get(), 9);
    Ref<Recorder> loose(new Recorder());
    loose->m_peer = TcpTest::LOOPBACK + 1;
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.global_member_list", list.get(), loose.get()));
    EXPECT_EQ(0u, l.mm->getResetCount());
    EXPECT_EQ("-", l.conns[0]->last());

    // The manager's own list is applied only from a member the group holds,
    // not from one bound to a peer it does not know.
    Joined j;
    Ref<Map> own = foreignList(j.mgrMd.get(), 2);
    static_cast<Set*>(own->getValue(Value("member_list"))->getObject())->insert(Value(j.f.localMd));
    own->insert(Value("sequence_num"), Value(j.f.group()->getSequenceNum() + 1));
    Ref<Recorder> transientConn(new Recorder());
    Ref<RemoteMember> stranger = j.f.remote(descriptor("stranger", 40).get());
    stranger->setConnection(transientConn.get());
    const uint32_t seq = j.f.group()->getSequenceNum();
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.global_member_list", own.get(), transientConn.get()));
    EXPECT_EQ(seq, j.f.group()->getSequenceNum());
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.global_member_list", own.get(), j.mgrConn.get()));
    EXPECT_EQ(seq + 1, j.f.group()->getSequenceNum());
    stranger->setConnection(nullptr);
}

// The member side of a lost partition: the reset message of its manager
// makes it reset towards the winner and join it, starting with a hello.
TEST_F(MemberManagerRecoveryTest, MemberOfTheSmallerSideRejoinsTheWinner) {
    Node winnerSide;
    Ref<Server> server = winnerSide.listen();
    Ref<MemberDescriptor> winner = descriptor("winner", serverPort(server.get()), 5);
    Joined j;
    Ref<Map> msg = named("gmp.metaspace.reset_msg");
    msg->insert(Value("manager_descriptor"), Value(winner));
    msg->insert(Value("sender_descriptor"), Value(j.mgrMd));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.reset_msg", msg.get(), j.mgrConn.get()));
    ASSERT_EQ(MemberManager::resetting, j.mm->getState());
    Ref<Map> next = j.f.nextPosted(TcpTest::WAIT_MS);
    ASSERT_OK(j.mm->processMessage("gmp.continue_reset", next.get(), nullptr));
    EXPECT_EQ(MemberManager::manager_discovered_state, j.mm->getState());
    ASSERT_TRUE(winnerSide.sink->next<ConnectEvent>());
    Ref<ReceiveEvent> got = winnerSide.sink->next<ReceiveEvent>();
    ASSERT_TRUE(got);
    EXPECT_EQ("gmp.metaspace.hello", nameOf(dynamic_cast<Map*>(got->getBody().getObject())));
    Member* manager = j.f.group()->getManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(winner->getMemberId(), manager->getDescriptor()->getMemberId());
}

// A manager that hears another manager's multicast heartbeat sends it its
// list over a connection it closes again; its own heartbeat, and any
// heartbeat on a member, change nothing; a joining member joins the manager
// it hears. With TCP discovery the manager's heartbeat timer sends nothing
// and stops.
TEST_F(MemberManagerRecoveryTest, ManagerHeartbeatsAndContactNewManager) {
    Node otherSide;
    Ref<Server> server = otherSide.listen();
    Ref<MemberDescriptor> other = descriptor("other", serverPort(server.get()), 5);
    Leading l(2);
    Ref<Map> hb = named("gmp.metaspace.manager_heartbeat");
    hb->insert(Value("manager_descriptor"), Value(l.f.localMd));
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.manager_heartbeat", hb.get(), nullptr));
    hb->insert(Value("manager_descriptor"), Value(other));
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.manager_heartbeat", hb.get(), nullptr));
    EXPECT_EQ("gmp.metaspace.global_member_list", nameOf(contactedOnce(otherSide).get()));

    // Contact-new-manager: the same answer, and only on the manager.
    Ref<Map> contact = named("gmp.metaspace.contact_new_manager");
    contact->insert(Value("manager_descriptor"), Value(other));
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.contact_new_manager", contact.get(), nullptr));
    EXPECT_EQ("gmp.metaspace.global_member_list", nameOf(contactedOnce(otherSide).get()));
    // Unreachable: nothing happens and nothing fails.
    TcpTest::DeadPort dead;
    contact->insert(Value("manager_descriptor"), Value(descriptor("gone", dead.port())));
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.contact_new_manager", contact.get(), nullptr));

    Joined j;
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.contact_new_manager", contact.get(), nullptr));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.manager_heartbeat", hb.get(), nullptr));
    EXPECT_FALSE(otherSide.sink->next<ConnectEvent>(200));

    Timer* timer = l.f.local()->getMcHeartbeatTimer();
    timer->cancel();
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.manager_mc_heartbeat_timer",
                                   static_cast<Map*>(timer->getObject().get()), nullptr));
    EXPECT_FALSE(timer->isActive());
    // Reforming the cluster on a member only logs.
    ASSERT_OK(j.mm->reformCluster());

    // A joining member takes the heartbeat's manager as the one to join.
    Front joining;
    MemberManager* mm = joining.gmp.getMemberManager();
    mm->setState(MemberManager::joining_state);
    ASSERT_OK(mm->processMessage("gmp.metaspace.manager_heartbeat", hb.get(), nullptr));
    EXPECT_EQ(MemberManager::manager_discovered_state, mm->getState());
    ASSERT_TRUE(otherSide.sink->next<ConnectEvent>());
    Ref<ReceiveEvent> hello = otherSide.sink->next<ReceiveEvent>();
    ASSERT_TRUE(hello);
    EXPECT_EQ("gmp.metaspace.hello", nameOf(dynamic_cast<Map*>(hello->getBody().getObject())));
    joining.group()->removeAllMembers();
}

// ---------------------------------------------------------------- suspend and resume

Exception* errorOf(MetaspaceRequest* r) { return dynamic_cast<Exception*>(r->getResponse().get()); }

// The manager changes the state, raises the sequence number and sends the
// list; asked again for the state it has, it only completes the request.
TEST_F(MemberManagerRecoveryTest, SuspendAndResumeAtTheManager) {
    LevelLog log;
    Leading l(2);
    const struct {
        const char* request;
        Group::GmpState state;
        bool changes;
        const char* line;
    } steps[] = {
        {"metaspace.suspend", Group::SUSPENDED, true, nullptr},
        {"metaspace.suspend", Group::SUSPENDED, false, "metaspace already suspended"},
        {"metaspace.resume", Group::ACTIVE, true, nullptr},
        {"metaspace.resume", Group::ACTIVE, false, "metaspace already active"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.request) + (s.changes ? " changes" : " again"));
        log.clear();
        const uint32_t seq = l.f.group()->getSequenceNum();
        const uint64_t outbox = l.f.chain()->getOutboxSize();
        Ref<MetaspaceRequest> r = request(s.request);
        ASSERT_OK(l.mm->processMetaspaceRequest(r.get()));
        EXPECT_EQ(nullptr, l.mm->getCurrentRequest());
        EXPECT_EQ(nullptr, r->getResponse().get());
        EXPECT_EQ(s.state, l.f.group()->getGmpState());
        EXPECT_EQ(seq + (s.changes ? 1 : 0), l.f.group()->getSequenceNum());
        EXPECT_EQ(outbox + (s.changes ? 1 : 0), l.f.chain()->getOutboxSize());
        if (s.line) EXPECT_TRUE(log.has(LogDefs::FINE, s.line));
    }
    l.f.chain()->stopUpdateChainTimer();

    // Cluster information lists the suspected members of the group.
    Ref<MetaspaceRequest> info = request("metaspace.cluster_msg", "info");
    ASSERT_OK(l.mm->processMetaspaceRequest(info.get()));
    Map* empty = dynamic_cast<Map*>(info->getResponse().get());
    ASSERT_TRUE(empty);
    EXPECT_EQ(0u, empty->size());
    l.f.gmp.getConnectionManager()->addSuspect(l.members[0]->getDescriptor()->getMemberId());
    info = request("metaspace.cluster_msg", "info");
    ASSERT_OK(l.mm->processMetaspaceRequest(info.get()));
    Map* one = dynamic_cast<Map*>(info->getResponse().get());
    ASSERT_TRUE(one);
    ASSERT_EQ(1u, one->size());
    const Value* status = one->getValue(Value(l.members[0]->getInfo().str().c_str()));
    ASSERT_TRUE(status);
    EXPECT_STREQ("member_waiting", status->getString()->c_str());
}

// A cluster resume is handled by the member that would be manager: issued
// elsewhere it is sent there, issued there it deals with the suspects at
// once; the request completes at once either way.
TEST_F(MemberManagerRecoveryTest, ClusterResumeGoesToThePotentialManager) {
    Joined j;
    Ref<MetaspaceRequest> r = request("metaspace.cluster_msg", "resume");
    ASSERT_OK(j.mm->processMetaspaceRequest(r.get()));
    EXPECT_EQ(nullptr, j.mm->getCurrentRequest());
    EXPECT_EQ(nullptr, r->getResponse().get());
    EXPECT_EQ("gmp.metaspace.cluster_resume", j.mgrConn->last());

    Leading l(2);
    l.f.gmp.getConnectionManager()->addSuspect(l.members[0]->getDescriptor()->getMemberId());
    r = request("metaspace.cluster_msg", "resume");
    ASSERT_OK(l.mm->processMetaspaceRequest(r.get()));
    EXPECT_EQ(nullptr, l.mm->getCurrentRequest());
    EXPECT_FALSE(l.f.gmp.getConnectionManager()->hasSuspectedMembers());
    EXPECT_EQ("-", l.conns[0]->last());
}

// On a member a suspend goes to the manager and completes when the manager's
// list with the new state arrives; a resume of an active metaspace completes
// at once; a forwarded request is taken only from a member's connection.
TEST_F(MemberManagerRecoveryTest, SuspendOnAMemberWaitsForTheManagersList) {
    Joined j;
    Ref<MetaspaceRequest> suspend = request("metaspace.suspend");
    ASSERT_OK(j.mm->processMetaspaceRequest(suspend.get()));
    EXPECT_EQ("gmp.metaspace.suspend_request", j.mgrConn->last());
    EXPECT_EQ(suspend.get(), j.mm->getCurrentRequest());

    Ref<TreeSet> members(new TreeSet());
    members->insert(Value(j.mgrMd));
    members->insert(Value(j.f.localMd));
    Ref<Map> list = named("gmp.metaspace.global_member_list");
    list->insert(Value("manager_descriptor"), Value(j.mgrMd));
    list->insert(Value("sequence_num"), Value(j.f.group()->getSequenceNum() + 1));
    list->insert(Value("gmp_state"), Value(1u));
    list->insert(Value("member_list"), Value(members));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.global_member_list", list.get(), j.mgrConn.get()));
    EXPECT_EQ(Group::SUSPENDED, j.f.group()->getGmpState());
    EXPECT_EQ(nullptr, j.mm->getCurrentRequest());
    EXPECT_EQ(nullptr, suspend->getResponse().get());

    // Suspended already: a second suspend completes at once, and so does a
    // resume once a list says the metaspace is active again.
    Ref<MetaspaceRequest> again = request("metaspace.suspend");
    const size_t sent = j.mgrConn->m_sent.size();
    ASSERT_OK(j.mm->processMetaspaceRequest(again.get()));
    EXPECT_EQ(nullptr, j.mm->getCurrentRequest());
    EXPECT_EQ(sent, j.mgrConn->m_sent.size());
    Ref<MetaspaceRequest> resume = request("metaspace.resume");
    ASSERT_OK(j.mm->processMetaspaceRequest(resume.get()));
    EXPECT_EQ("gmp.metaspace.resume_request", j.mgrConn->last());
    list->insert(Value("sequence_num"), Value(j.f.group()->getSequenceNum() + 1));
    list->insert(Value("gmp_state"), Value(0u));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.global_member_list", list.get(), j.mgrConn.get()));
    EXPECT_EQ(nullptr, j.mm->getCurrentRequest());
    Ref<MetaspaceRequest> active = request("metaspace.resume");
    ASSERT_OK(j.mm->processMetaspaceRequest(active.get()));
    EXPECT_EQ(nullptr, j.mm->getCurrentRequest());
    EXPECT_EQ("gmp.metaspace.resume_request", j.mgrConn->last());

    // At the manager, a forwarded suspend from a connection bound to nobody is dropped.
    Leading l(2);
    Ref<Map> forwarded = j.f.factory()->createSuspendMetaspace();
    Ref<Recorder> loose(new Recorder());
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.suspend_request", forwarded.get(), loose.get()));
    EXPECT_EQ(Group::ACTIVE, l.f.group()->getGmpState());
    ASSERT_OK(l.mm->processMessage("gmp.metaspace.suspend_request", forwarded.get(), l.conns[0].get()));
    EXPECT_EQ(Group::SUSPENDED, l.f.group()->getGmpState());
    l.f.chain()->stopUpdateChainTimer();
}

// A joining member told that the metaspace is suspended starts its join over
// while the application keeps waiting; a member that is not joined cannot
// suspend, and without a manager a resume of a suspended metaspace fails.
TEST_F(MemberManagerRecoveryTest, JoinWhileSuspendedRetries) {
    {
        Front f;
        MemberManager* mm = f.gmp.getMemberManager();
        Ref<MetaspaceRequest> join = request("metaspace.join");
        ASSERT_OK(mm->processMetaspaceRequest(join.get()));
        ASSERT_EQ(MemberManager::joining_state, mm->getState());
        Ref<MemberDescriptor> before = Ref<MemberDescriptor>::share(f.local()->getDescriptor());
        // The join got as far as asking the manager for admission.
        Ref<RemoteMember> mgr = f.approveRemote(descriptor("mgr", 5, 9).get());
        mgr->storeState(RemoteMember::acquainted_state);
        ASSERT_OK(f.group()->configureManager(nullptr));
        Ref<Recorder> mgrConn(new Recorder());
        mgr->setConnection(mgrConn.get());
        Ref<Recorder> otherConn(new Recorder());
        Ref<RemoteMember> other = f.remote(descriptor("other", 7).get());
        other->setConnection(otherConn.get());
        f.group()->addMember(other.get());
        mm->setState(MemberManager::members_acquianted_state);

        // Only the manager bound to the connection can say so.
        Ref<Map> suspended = f.factory()->createMetaspaceSuspended();
        Ref<Recorder> loose(new Recorder());
        ASSERT_OK(mm->processMessage("gmp.metaspace.gmp_suspended", suspended.get(), loose.get()));
        ASSERT_OK(mm->processMessage("gmp.metaspace.gmp_suspended", suspended.get(), otherConn.get()));
        EXPECT_EQ(0u, mm->getResetCount());
        ASSERT_OK(mm->processMessage("gmp.metaspace.gmp_suspended", suspended.get(), mgrConn.get()));
        EXPECT_EQ(1u, mm->getResetCount());
        // Joining again at once, with a new descriptor; the application waits on.
        EXPECT_EQ(MemberManager::joining_state, mm->getState());
        EXPECT_EQ(join.get(), mm->getCurrentRequest());
        EXPECT_EQ(nullptr, join->getResponse().get());
        EXPECT_NE(before.get(), f.local()->getDescriptor());
        EXPECT_EQ(nullptr, f.group()->getManager());
    }

    Front f;
    Ref<MetaspaceRequest> r = request("metaspace.suspend");
    ASSERT_OK(f.gmp.getMemberManager()->processMetaspaceRequest(r.get()));
    ASSERT_TRUE(errorOf(r.get()));
    EXPECT_EQ(GmpErrors::BAD_STATE, errorOf(r.get())->getRootCause());
    f.group()->setGmpState(Group::SUSPENDED);
    r = request("metaspace.resume");
    ASSERT_OK(f.gmp.getMemberManager()->processMetaspaceRequest(r.get()));
    ASSERT_TRUE(errorOf(r.get()));
    EXPECT_EQ(CoreErrors::NULL_OBJECT, errorOf(r.get())->getRootCause());
    EXPECT_EQ(nullptr, f.gmp.getMemberManager()->getCurrentRequest());
}

// ---------------------------------------------------------------- reconnects

// A reconnect request is adopted only from the member's own address and
// while both sides name the same manager: the member takes the new
// connection, answers on it, stops being suspected, and the members it names
// as reconnected are pulled back when they are not active.
TEST_F(MemberManagerRecoveryTest, ReconnectRequestTable) {
    enum Case { ADOPTED, STALE_MANAGER, UNKNOWN_MEMBER, OTHER_ADDRESS };
    const struct {
        const char* what;
        Case kind;
    } cases[] = {
        {"adopted", ADOPTED},
        {"stale manager", STALE_MANAGER},
        {"unknown member", UNKNOWN_MEMBER},
        {"from another address", OTHER_ADDRESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Joined j;
        Ref<Recorder> oldConn(new Recorder());
        Ref<RemoteMember> peer = j.peer("peer", 7, oldConn.get());
        Ref<Recorder> thirdConn(new Recorder());
        Ref<RemoteMember> silent = j.peer("silent", 8, thirdConn.get());
        silent->setMissedHeartbeats(1);
        Ref<Recorder> activeConn(new Recorder());
        Ref<RemoteMember> active = j.peer("active", 10, activeConn.get());
        ConnectionManager* cm = j.f.gmp.getConnectionManager();
        cm->addSuspect(peer->getDescriptor()->getMemberId());
        cm->addSuspect(silent->getDescriptor()->getMemberId());

        Ref<Map> msg = named("gmp.metaspace.reconnect");
        msg->insert(Value("member_descriptor"),
                    Value(c.kind == UNKNOWN_MEMBER ? descriptor("stranger", 11) : Ref<MemberDescriptor>::share(peer->getDescriptor())));
        msg->insert(Value("manager_descriptor"), Value(c.kind == STALE_MANAGER ? descriptor("old", 12, 9) : j.mgrMd));
        Ref<MemberIdSet> ids(new MemberIdSet());
        ids->insert(silent->getDescriptor()->getMemberId());
        ids->insert(active->getDescriptor()->getMemberId());
        msg->insert(Value("reconnected_member_ids"), Value(ids));
        Ref<Recorder> fresh(new Recorder());
        fresh->m_peer = c.kind == OTHER_ADDRESS ? TcpTest::LOOPBACK + 1 : TcpTest::LOOPBACK;
        ASSERT_OK(j.mm->processMessage("gmp.metaspace.reconnect", msg.get(), fresh.get()));
        const bool adopted = c.kind == ADOPTED;
        EXPECT_EQ(adopted ? "gmp.metaspace.reconnect_reply" : "-",
                  fresh->m_sent.empty() ? std::string("-") : nameOf(fresh->m_sent.front().get()));
        EXPECT_EQ(adopted ? fresh.get() : oldConn.get(), peer->getConnection());
        EXPECT_EQ(adopted, fresh->getContext().get() == peer.get());
        EXPECT_EQ(!adopted, cm->isSuspected(peer->getDescriptor()->getMemberId()));
        // The others are told that the peer came back.
        EXPECT_EQ(adopted ? "gmp.metaspace.member_reconnected" : "-", activeConn->last());
        EXPECT_EQ(adopted ? RemoteMember::reconnected_state : RemoteMember::acquainted_state, silent->getState());
        EXPECT_EQ(RemoteMember::acquainted_state, active->getState());
        j.f.group()->removeAllMembers();
    }
}

// The reply on the repair connection is taken from the member bound to it;
// another member's announcement pulls back a member that is not active; a
// connection update for an unknown address only logs; a refused connection
// fails a waiting join with its text.
TEST_F(MemberManagerRecoveryTest, ReconnectReplyAnnouncementsAndRefusals) {
    LevelLog log;
    Joined j;
    Ref<Recorder> oldConn(new Recorder());
    Ref<RemoteMember> peer = j.peer("peer", 7, oldConn.get());
    peer->setMissedHeartbeats(2);
    Ref<Recorder> repair(new Recorder());
    repair->setContext(peer.get());
    Ref<Map> reply = named("gmp.metaspace.reconnect_reply");
    reply->insert(Value("member_descriptor"), Value(j.mgrMd));  // names someone else
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.reconnect_reply", reply.get(), repair.get()));
    EXPECT_EQ(oldConn.get(), peer->getConnection());
    reply->insert(Value("member_descriptor"), Value(peer->getDescriptor()));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.reconnect_reply", reply.get(), repair.get()));
    EXPECT_EQ(repair.get(), peer->getConnection());
    EXPECT_EQ(0, peer->getMissedHeartbeats());
    EXPECT_EQ(RemoteMember::acquainted_state, peer->getState());

    Ref<Recorder> silentConn(new Recorder());
    Ref<RemoteMember> silent = j.peer("silent", 8, silentConn.get());
    silent->setMissedHeartbeats(1);
    Ref<Map> back = j.f.factory()->createMemberReconnected(silent->getDescriptor()->getMemberId());
    Ref<Recorder> loose(new Recorder());
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.member_reconnected", back.get(), loose.get()));
    EXPECT_EQ(RemoteMember::acquainted_state, silent->getState());
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.member_reconnected", back.get(), j.mgrConn.get()));
    EXPECT_EQ(RemoteMember::reconnected_state, silent->getState());

    Ref<Map> update = named("gmp.metaspace.update_connection");
    update->insert(Value("member_descriptor"), Value(descriptor("nobody", 44)));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.update_connection", update.get(), loose.get()));
    EXPECT_TRUE(log.has(LogDefs::FINER, "Member not found to update connection "));
    loose->m_peer = TcpTest::LOOPBACK;
    update->insert(Value("member_descriptor"), Value(descriptor("peer", 7)));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.update_connection", update.get(), loose.get()));
    EXPECT_EQ(loose.get(), peer->getConnection());
    EXPECT_EQ(RemoteMember::connected_state, peer->getState());

    Ref<Map> bad = named("gmp.metaspace.bad_request");
    bad->insert(Value("message"), Value("refused for a reason"));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.bad_request", bad.get(), j.mgrConn.get()));
    EXPECT_TRUE(log.has(LogDefs::WARNING, "refused for a reason"));

    j.mm->setState(MemberManager::manager_discovered_state);
    Ref<Map> refused = named("gmp.metaspace.bad_connection_request");
    refused->insert(Value("message"), Value("not a discovery node"));
    ASSERT_OK(j.mm->processMessage("gmp.metaspace.bad_connection_request", refused.get(), j.mgrConn.get()));
    Exception* err = j.mm->getJoinError();
    ASSERT_TRUE(err);
    EXPECT_EQ(GmpErrors::BAD_CONNECTION, err->getRootCause());
    EXPECT_EQ(StringValue("not a discovery node"), err->getRootMsg());
    j.f.group()->removeAllMembers();
}

}  // namespace
