#include "common/gmp/ConnectionManager.h"

#include <string>

#include <mutex>
#include <sstream>
#include <vector>

#include "common/gmp/GmpDefaults.h"
#include "core/system/System.h"
#include "tests/common/gmp/GmpTestSupport.h"

using namespace GmpTest;

namespace {

class ConnectionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::System::instance();
        TcpTest::CaptureLogger::install();
    }
};

std::string nameOf(MemberDescriptor* md) { return md ? md->getMemberName().str() : "-"; }

// The potential manager passes over suspects and dropped members at once,
// without asking whether they can manage, and takes the local member.
TEST_F(ConnectionManagerTest, PotentialManagerTable) {
    const struct {
        const char* what;
        bool suspectTop;
        bool dropMiddle;
        bool includeLocal;
        const char* expected;
    } cases[] = {
        {"preferred member", false, false, true, "top"},
        {"suspected top", true, false, true, "middle"},
        {"suspected top, dropped middle", true, true, true, "local"},
        {"nobody left", true, true, false, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Front f;
        ConnectionManager* cm = f.gmp.getConnectionManager();
        if (c.includeLocal) f.group()->approveMember(f.local());
        Ref<RemoteMember> middle = f.approveRemote(descriptor("middle", 2, 5).get());
        Ref<RemoteMember> top = f.approveRemote(descriptor("top", 3, 9).get());
        if (c.suspectTop) cm->addSuspect(top->getDescriptor()->getMemberId());
        if (c.dropMiddle) middle->getDescriptor()->setRole(MemberDescriptor::dropped);
        EXPECT_EQ(c.expected, nameOf(cm->getPotentialManager(f.group()->getMembers())));
    }
    Front f;
    ConnectionManager* cm = f.gmp.getConnectionManager();
    Ref<TreeSet> empty(new TreeSet());
    EXPECT_EQ(nullptr, cm->getPotentialManager(empty.get()));
    EXPECT_FALSE(cm->hasSuspectedMembers());
    cm->addSuspect(descriptor("s", 7)->getMemberId());
    EXPECT_TRUE(cm->hasSuspectedMembers());
    EXPECT_TRUE(cm->isSuspected(LOOPBACK, 7));
    EXPECT_FALSE(cm->isSuspected(LOOPBACK, 8));
    EXPECT_TRUE(cm->isSuspected(descriptor("s", 7)->getMemberId()));
}

// Takes every log line, at every level, while a test holds it. The one
// instance lives as long as the program: a transport thread that picked
// it just before it was put away may still write to it.
class AllLines : public Core::Logger {
public:
    struct Use {
        Core::Logger* previous;
        AllLines& log;
        Use() : previous(Core::Log::m_logger.load()), log(instance()) {
            log.clear();
            Core::Log::m_logger.store(&log);
        }
        ~Use() { Core::Log::m_logger.store(previous); }
        bool contains(const std::string& part) { return log.contains(part); }
    };
    bool isLogEnabled(const StringValue&, LogDefs::Level) const override { return true; }
    void log(const StringValue&, LogDefs::Level, LogDefs::Format, const char*, int, const char*,
             const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.push_back(text);
    }
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    static AllLines& instance() {
        static AllLines* lines = new AllLines();
        return *lines;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A member "local" that manages (weight 9) with remote members on hosts
// named by their member names ("a.h1.x" lives on h1); the connection timer
// is driven by hand: its interval is read and its expiry handed over.
struct Cluster {
    Front f;
    ConnectionManager* cm;
    std::vector<Ref<RemoteMember>> members;
    std::vector<Ref<Recorder>> links;

    explicit Cluster(Map* config = nullptr, uint32_t localWeight = 9)
        : f(0, config), cm(f.gmp.getConnectionManager()) {
        f.localMd->setWeight(localWeight);
        f.group()->approveMember(f.local());
        f.gmp.getMemberManager()->setState(MemberManager::joined_state);
    }
    ~Cluster() {
        for (auto& m : members) m->setConnection(nullptr);
        f.chain()->stopUpdateChainTimer();
    }
    RemoteMember* add(const char* name, uint16_t port, uint32_t weight = 1) {
        Ref<RemoteMember> m = f.approveRemote(descriptor(name, port, weight).get());
        m->storeState(RemoteMember::acquainted_state);
        Ref<Recorder> link(new Recorder());
        m->setConnection(link.get());
        members.push_back(m);
        links.push_back(link);
        return m.get();
    }
    void configure() { EXPECT_OK(f.group()->configureManager(nullptr)); }
    // The member's connection reports its loss.
    void lose(RemoteMember* m) {
        UcConnection* link = m->getConnection();
        link->setContext(m);
        Ref<DisconnectEvent> event(new DisconnectEvent(link, false));
        EXPECT_OK(cm->processDisconnectEvent(event.get()));
    }
    // The timer ran out: it is no longer armed, and its map is handled.
    void expire() {
        cm->getConnectionTimer()->cancel();
        Map* map = static_cast<Map*>(cm->getConnectionTimer()->getObject().get());
        EXPECT_OK(cm->processMessage(GmpTest::nameOf(map).c_str(), map, nullptr));
    }
    bool armed(int32_t interval) {
        return cm->getConnectionTimer()->isActive() && cm->getConnectionTimer()->getInterval() == interval;
    }
    // Dropped, or already cleaned out of the group after the drop.
    bool dropped(RemoteMember* m) {
        if (!f.group()->getApprovedMember(m->getDescriptor()->getMemberId())) return true;
        return m->getDescriptor()->getRole() == MemberDescriptor::dropped &&
               m->getState() == RemoteMember::disconnected_state;
    }
};

// Losses arm the member time-out, each anew; the first expiry opens the
// grace period, in which a new loss starts the whole wait again; the second
// drops every suspect.
TEST_F(ConnectionManagerTest, DropTimeline) {
    Cluster k;
    RemoteMember* a = k.add("a.h1.x", 5);
    RemoteMember* b = k.add("b.h1.x", 6);
    RemoteMember* c = k.add("c.h2.x", 7);
    k.configure();
    ASSERT_EQ(k.f.local(), k.f.group()->getManager());

    k.lose(a);
    EXPECT_TRUE(k.cm->isSuspected(a->getDescriptor()->getMemberId()));
    EXPECT_TRUE(k.armed(MEMBER_TIMEOUT));
    EXPECT_FALSE(k.f.group()->isDisconnectPending());
    k.lose(a);  // a second loss of a suspect changes nothing
    k.lose(b);
    EXPECT_TRUE(k.armed(MEMBER_TIMEOUT));

    k.expire();  // the member time-out passed: grace period
    EXPECT_TRUE(k.f.group()->isDisconnectPending());
    EXPECT_TRUE(k.armed(MEMBER_HEARTBEAT_TIME));
    EXPECT_FALSE(k.dropped(a));

    k.lose(c);  // a loss in the grace period: the whole wait again
    EXPECT_FALSE(k.f.group()->isDisconnectPending());
    EXPECT_TRUE(k.armed(MEMBER_TIMEOUT));
    k.expire();
    EXPECT_TRUE(k.armed(MEMBER_HEARTBEAT_TIME));
    k.expire();  // the drop
    for (RemoteMember* m : {a, b, c}) EXPECT_TRUE(k.dropped(m)) << m->getDescriptor()->getMemberName();
    EXPECT_FALSE(k.cm->hasSuspectedMembers());
    EXPECT_FALSE(k.cm->getConnectionTimer()->isActive());
}

// How suspicion ends without a drop: reconnects, and restarts that let the
// drop happen at once once nobody waits.
TEST_F(ConnectionManagerTest, ReconnectsAndRestarts) {
    AllLines::Use log;
    {
        Cluster k;
        RemoteMember* a = k.add("a.h1.x", 5);
        RemoteMember* b = k.add("b.h1.x", 6);
        k.configure();
        k.lose(a);
        k.lose(b);
        k.cm->memberReconnected(a->getDescriptor()->getMemberId());
        EXPECT_TRUE(k.armed(MEMBER_TIMEOUT)) << "the running wait is not restarted";
        // The others hear of the reconnect.
        EXPECT_EQ("gmp.metaspace.member_reconnected", k.links[1]->last());
        k.cm->memberReconnected(b->getDescriptor()->getMemberId());
        EXPECT_FALSE(k.cm->hasSuspectedMembers());
        EXPECT_FALSE(k.cm->getConnectionTimer()->isActive());
        EXPECT_EQ(0u, k.cm->getReconnectedMemberIds()->size());
        EXPECT_FALSE(k.dropped(a));
        EXPECT_FALSE(k.dropped(b));
    }
    {
        Cluster k;
        RemoteMember* a = k.add("a.h1.x", 5);
        RemoteMember* b = k.add("b.h1.x", 6);
        k.configure();
        k.lose(a);
        k.lose(b);
        // Another incarnation at a's address and port.
        Ref<MemberDescriptor> again = descriptor("a.h1.x", 5, 1, 0, 999);
        ASSERT_OK(k.cm->suspectedMemberRestarted(again.get()));
        EXPECT_EQ(ConnectionManager::member_restarted, k.cm->getStatus(a->getDescriptor()->getMemberId()));
        EXPECT_TRUE(log.contains("need to wait for 1 suspected members to rejoin"));
        EXPECT_FALSE(k.dropped(a));
        Ref<MemberDescriptor> stranger = descriptor("z", 9);
        ASSERT_OK(k.cm->suspectedMemberRestarted(stranger.get()));
        EXPECT_TRUE(log.contains("member is not suspected "));
        ASSERT_OK(k.cm->suspectedMemberRestarted(descriptor("b.h1.x", 6, 1, 0, 999).get()));
        EXPECT_TRUE(k.dropped(a));
        EXPECT_TRUE(k.dropped(b));
        EXPECT_FALSE(k.cm->getConnectionTimer()->isActive());
    }
}

// Whether the drop is scheduled: the impacted hosts against the cluster
// suspend threshold.
TEST_F(ConnectionManagerTest, ClusterSuspendThresholdTable) {
    AllLines::Use log;
    const struct {
        const char* what;
        int64_t threshold;  // INT64_MIN: not configured
        std::vector<const char*> lost;
        bool armed;
        const char* logged;  // a line part the last scheduled loss logged
    } cases[] = {
        {"default: no limit", INT64_MIN, {"a.h1.x", "c.h2.x"}, true, "cluster_suspend_threshold (-1)"},
        {"configured -1", -1, {"a.h1.x", "c.h2.x"}, true, "hosts_impacted (2); <= cluster_suspend_threshold (-1)"},
        {"two members of one host, threshold 1", 1, {"a.h1.x", "b.h1.x"}, true,
         "hosts_impacted (1); <= cluster_suspend_threshold (1).. waiting for 30000 milliseconds"},
        {"two hosts, threshold 1", 1, {"a.h1.x", "c.h2.x"}, false, nullptr},
        {"threshold 0", 0, {"a.h1.x"}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Map> config(new TreeMap());
        if (c.threshold != INT64_MIN) config->insert(Value("cluster.suspend_threshold"), Value(c.threshold));
        Cluster k(config.get());
        std::map<std::string, RemoteMember*> byName;
        byName["a.h1.x"] = k.add("a.h1.x", 5);
        byName["b.h1.x"] = k.add("b.h1.x", 6);
        byName["c.h2.x"] = k.add("c.h2.x", 7);
        k.configure();
        for (const char* name : c.lost) k.lose(byName[name]);
        EXPECT_EQ(c.armed, k.cm->getConnectionTimer()->isActive());
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        }
        // Held back or not, every loss stays a suspect.
        for (const char* name : c.lost) EXPECT_TRUE(k.cm->isSuspected(byName[name]->getDescriptor()->getMemberId()));
        Ref<Map> info;
        k.cm->getClusterInfo(info);
        EXPECT_EQ(c.lost.size(), info->size());
    }

    // A member time-out of 0: nobody is asked to reconnect and the timer
    // runs out at once.
    Ref<Map> config(new TreeMap());
    config->insert(Value("member.timeout"), Value(static_cast<uint64_t>(0)));
    Cluster k(config.get());
    RemoteMember* a = k.add("a.h1.x", 5);
    k.configure();
    k.lose(a);
    EXPECT_EQ(0, k.cm->getConnectionTimer()->getInterval());
    bool posted = false;
    while (!posted) {
        Ref<Map> m = k.f.nextPosted(TcpTest::WAIT_MS);
        if (!m) break;
        posted = GmpTest::nameOf(m.get()) == "gmp.metaspace.connection_timeout";
    }
    EXPECT_TRUE(posted);
    EXPECT_TRUE(log.contains("waiting for 0 milliseconds"));
}

// What the drop leaves: the lost manager's successor takes over (and, with
// others left, waits for their answers before its cluster update); another
// successor leaves the local member as it was; a suspended metaspace keeps
// the lost members with their roles.
TEST_F(ConnectionManagerTest, DropOutcomes) {
    const struct {
        const char* what;
        uint32_t otherWeight;  // 0: no other member
        bool suspended;
        MemberDescriptor::Role localRole;
        bool waiting;
    } cases[] = {
        {"successor with others", 1, false, MemberDescriptor::manager, true},
        {"successor alone", 0, false, MemberDescriptor::manager, false},
        {"another succeeds", 7, false, MemberDescriptor::member, false},
        {"suspended metaspace", 1, true, MemberDescriptor::member, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cluster k(nullptr, 5);
        RemoteMember* mgr = k.add("mgr.h9.x", 5, 9);
        RemoteMember* other = c.otherWeight ? k.add("o.h2.x", 6, c.otherWeight) : nullptr;
        k.configure();
        ASSERT_EQ(mgr, k.f.group()->getManager());
        if (c.suspended) k.f.group()->setGmpState(Group::SUSPENDED);
        k.lose(mgr);
        ASSERT_OK(k.cm->handleDisconnects());
        EXPECT_EQ(c.localRole, k.f.localMd->getRole());
        EXPECT_EQ(c.waiting, k.cm->isWaitingClusterUpdate());
        if (c.suspended) {
            EXPECT_EQ(RemoteMember::suspended_lost_state, mgr->getState());
            EXPECT_EQ(MemberDescriptor::manager, mgr->getDescriptor()->getRole());
            EXPECT_FALSE(k.cm->hasSuspectedMembers());
            continue;
        }
        EXPECT_TRUE(k.dropped(mgr));
        if (c.waiting) {
            EXPECT_EQ("gmp.metaspace.verify_manager", k.links[1]->last());
            EXPECT_TRUE(k.f.group()->getClusterUpdateTimer()->isActive());
            // The wait ends: the cluster update goes along the chain.
            const uint64_t outbox = k.f.chain()->getOutboxSize();
            Map* map = static_cast<Map*>(k.f.group()->getClusterUpdateTimer()->getObject().get());
            ASSERT_OK(k.cm->processMessage(GmpTest::nameOf(map).c_str(), map, nullptr));
            EXPECT_FALSE(k.cm->isWaitingClusterUpdate());
            EXPECT_LT(outbox, k.f.chain()->getOutboxSize());
        }
        if (other && !c.waiting && c.localRole == MemberDescriptor::member) {
            EXPECT_EQ(other, k.f.group()->getManager());
        }
    }
}

TEST_F(ConnectionManagerTest, DumpAndClusterInfo) {
    Cluster k;
    RemoteMember* a = k.add("a.h1.x", 5);
    k.configure();
    std::ostringstream empty;
    k.cm->streamOut(empty, FORMAT_EXPANDED, 1);
    EXPECT_NE(std::string::npos, empty.str().find("\t<ConnectionManager>\n\t\t<member_timeout> 30000 </member_timeout> \n"));
    EXPECT_NE(std::string::npos, empty.str().find("\t\t<suspect_members>\n\t\t</suspect_members>\n"));
    EXPECT_NE(std::string::npos, empty.str().find("<timer_active> false </timer_active>"));
    k.lose(a);
    std::ostringstream one;
    k.cm->streamOut(one, FORMAT_EXPANDED, 0);
    EXPECT_NE(std::string::npos,
              one.str().find("<member_id status='member_waiting'> " + a->getDescriptor()->getMemberId().toString().str()));
    EXPECT_NE(std::string::npos, one.str().find("<disconnect_event> 1 </disconnect_event>"));
    EXPECT_EQ("</ConnectionManager>", one.str().substr(one.str().size() - 20));
    Ref<Map> info;
    k.cm->getClusterInfo(info);
    ASSERT_EQ(1u, info->size());
    const Value* status = info->getValue(Value(a->getInfo().str().c_str()));
    ASSERT_TRUE(status);
    EXPECT_STREQ("member_waiting", status->getString()->c_str());
}

}  // namespace
