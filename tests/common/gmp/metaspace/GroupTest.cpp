#include "common/gmp/metaspace/Group.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/gmp/GmpDefaults.h"
#include "common/gmp/SpaceGroup.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/lang/CoreErrors.h"
#include "core/security/cred/Subject.h"
#include "tests/common/gmp/GmpTestSupport.h"

using namespace GmpTest;
using TcpTest::Node;
using TcpTest::serverPort;

namespace {

class GroupTest : public ::testing::Test {
protected:
    void SetUp() override { TcpTest::CaptureLogger::install(); }
};

using Events = std::vector<std::string>;

// Attaches a fresh event log to the group.
Ref<EventLog> listen(Group* g, int32_t priority = 1) {
    Ref<EventLog> log(new EventLog());
    Ref<Map> request(new TreeMap());
    request->insert(Value("handler"), Value(log));
    request->insert(Value("priority"), Value(priority));
    EXPECT_OK(g->attachListener(request.get()));
    return log;
}

// Member names of the member list, first to last.
std::vector<std::string> memberList(Group* g) {
    std::vector<std::string> names;
    for (CollectionIter it = g->getMembers()->begin(); !it.isEnd(); ++it)
        names.push_back(static_cast<MemberDescriptor*>(it->getObject())->getMemberName().str());
    return names;
}

std::string nameOfMember(Member* m) { return m ? m->getDescriptor()->getMemberName().str() : "-"; }

TEST_F(GroupTest, ApprovalNumbersMembersOnTheManagerAndTellsListeners) {
    Front f;
    Group* g = f.group();
    Ref<EventLog> log = listen(g);
    g->approveMember(f.local());
    EXPECT_TRUE(g->getGroupHeartbeatTimer()->isActive()) << "approving the local member starts heartbeats";
    EXPECT_EQ(MEMBER_HEARTBEAT_TIME, g->getGroupHeartbeatTimer()->getInterval());
    ASSERT_OK(g->configureManager(nullptr));
    ASSERT_EQ(MemberDescriptor::manager, f.localMd->getRole());
    EXPECT_EQ((Events{"add_member_event local", "update_member_event local"}), log->take());

    const uint32_t base = g->getSequenceNum();
    Ref<RemoteMember> a = f.approveRemote(descriptor("a", 2).get());
    Ref<RemoteMember> b = f.approveRemote(descriptor("b", 3).get());
    Ref<RemoteMember> c = f.approveRemote(descriptor("c", 4).get());
    EXPECT_EQ(base + 1, a->getDescriptor()->getSeqNum());
    EXPECT_EQ(base + 2, b->getDescriptor()->getSeqNum());
    EXPECT_EQ(base + 3, c->getDescriptor()->getSeqNum());
    EXPECT_EQ(base + 3, g->getSequenceNum());
    EXPECT_EQ(MemberDescriptor::member, b->getDescriptor()->getRole());
    EXPECT_TRUE(b->getHeartbeatTimer()->isActive());
    EXPECT_EQ((Events{"add_member_event a", "add_member_event b", "add_member_event c"}), log->take());
    // Members approved earlier rank higher among equal weights.
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a", "local"}), memberList(g));

    // Removing an approved member closes it and forgets it.
    g->removeMember(b.get());
    EXPECT_EQ((Events{"remove_member_event b"}), log->take());
    EXPECT_EQ(RemoteMember::disconnected_state, b->getState());
    EXPECT_EQ(MemberDescriptor::no_role, b->getDescriptor()->getRole());
    EXPECT_FALSE(b->getHeartbeatTimer()->isActive());
    EXPECT_EQ(nullptr, g->getMemberById(b->getDescriptor()->getMemberId()));
    EXPECT_EQ(nullptr, g->getApprovedMember(b->getDescriptor()->getMemberId()));
    EXPECT_EQ((std::vector<std::string>{"c", "a", "local"}), memberList(g));
    EXPECT_EQ(base + 4, g->getSequenceNum());

    // Unapproving keeps the member known, and tells the listeners.
    g->unapproveMember(c.get());
    EXPECT_EQ((Events{"remove_member_event c"}), log->take());
    EXPECT_EQ(c.get(), g->getMemberById(c->getDescriptor()->getMemberId()));
    EXPECT_EQ(nullptr, g->getApprovedMember(c->getDescriptor()->getMemberId()));
    EXPECT_EQ(MemberDescriptor::no_role, c->getDescriptor()->getRole());
    EXPECT_EQ(f.local(), g->getManager()) << "the manager keeps itself";

    // On a member that is not the manager, the manager's numbers stay.
    Front other;
    Ref<RemoteMember> d = other.approveRemote(descriptor("d", 2, 1, 17).get());
    EXPECT_EQ(17u, d->getDescriptor()->getSeqNum());
    EXPECT_EQ(0u, other.group()->getSequenceNum());
}

TEST_F(GroupTest, ManagerChoiceTable) {
    // Two candidates; "b" differs from "a" in one ordering key.
    struct Side {
        uint32_t weight;
        uint64_t seq;
        uint64_t seconds;
        uint16_t millis;
        uint32_t ip;
        uint16_t port;
        int64_t pid;
    };
    const Side base{1, 5, 100, 7, LOOPBACK, 2000, 50};
    const struct {
        const char* key;
        Side a, b;
        const char* preferred;
    } cases[] = {
        {"weight", base, {2, 9, 100, 7, LOOPBACK, 2001, 50}, "b"},
        {"sequence number", base, {1, 9, 100, 7, LOOPBACK, 2001, 50}, "a"},
        {"start seconds", base, {1, 5, 200, 7, LOOPBACK, 2001, 50}, "a"},
        {"start milliseconds", base, {1, 5, 100, 9, LOOPBACK, 2001, 50}, "a"},
        {"address", base, {1, 5, 100, 7, LOOPBACK + 1, 2000, 50}, "b"},
        {"port", base, {1, 5, 100, 7, LOOPBACK, 2001, 50}, "b"},
        {"process id", base, {1, 5, 100, 7, LOOPBACK, 2000, 40}, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto make = [](const char* name, const Side& s) {
            Ref<MemberDescriptor> md(new MemberDescriptor(name, s.ip, s.port, s.seconds, s.millis, s.weight));
            md->setSeqNum(s.seq);
            md->setProcessId(s.pid);
            return md;
        };
        Ref<MemberDescriptor> a = make("a", c.a), b = make("b", c.b);
        const bool bPreferred = std::string(c.preferred) == "b";
        EXPECT_EQ(bPreferred, b->compare(a.get()) > 0);
        EXPECT_EQ(bPreferred, a->compare(b.get()) < 0);
        if (a->getMemberId() == b->getMemberId()) continue;  // one member: order only
        Front f;
        Ref<RemoteMember> ra = f.approveRemote(a.get()), rb = f.approveRemote(b.get());
        EXPECT_EQ(c.preferred, nameOfMember(f.group()->getManager()));
        EXPECT_EQ(bPreferred ? "a" : "b", nameOfMember(f.group()->getFutureManager()));
        // A disconnected candidate is passed over.
        (bPreferred ? rb : ra)->storeState(RemoteMember::disconnected_state);
        EXPECT_EQ(bPreferred ? "a" : "b", nameOfMember(f.group()->getManager()));
        EXPECT_EQ("-", nameOfMember(f.group()->getFutureManager()));
    }

    // Every remote member lost: the local member is still manager; a list of
    // one has a manager and no future manager.
    Front f;
    EXPECT_EQ(nullptr, f.group()->getManager());
    f.group()->approveMember(f.local());
    EXPECT_EQ(f.local(), f.group()->getManager());
    EXPECT_EQ(nullptr, f.group()->getFutureManager());
    Ref<RemoteMember> heavy = f.approveRemote(descriptor("heavy", 2, 9).get());
    EXPECT_EQ(heavy.get(), f.group()->getManager());
    heavy->storeState(RemoteMember::disconnected_state);
    EXPECT_EQ(f.local(), f.group()->getManager());
    heavy->storeState(RemoteMember::suspended_lost_state);
    EXPECT_EQ(heavy.get(), f.group()->getManager()) << "lost while suspended may still manage";
}

TEST_F(GroupTest, ConfigureManagerInstallsTheChoiceAndADemotedChainFollows) {
    Front f;
    Group* g = f.group();
    g->approveMember(f.local());
    Ref<RemoteMember> heavy = f.approveRemote(descriptor("heavy", 2, 9).get());
    Ref<EventLog> log = listen(g);
    log->take();
    ASSERT_OK(g->configureManager(nullptr));
    EXPECT_EQ((Events{"update_member_event heavy"}), log->take());
    EXPECT_EQ(MemberDescriptor::manager, heavy->getDescriptor()->getRole());
    EXPECT_EQ(1u, f.gmp.getMemberManager()->getManagerChangeCount());
    EXPECT_EQ(1u, f.gmp.getSpaceProcessor()->getManagerChangeCount());
    // The same manager again changes nothing.
    ASSERT_OK(g->configureManager(heavy.get()));
    EXPECT_TRUE(log->take().empty());
    EXPECT_EQ(1u, f.gmp.getMemberManager()->getManagerChangeCount());

    // The manager is lost: the local member takes over.
    ASSERT_OK(f.gmp.getDiscoveryManager()->startDiscoveryHeartbeat());
    g->setDisconnectPending(true);
    heavy->storeState(RemoteMember::disconnected_state);
    const uint32_t seq = g->getSequenceNum();
    ASSERT_OK(g->configureManager(heavy.get()));
    EXPECT_EQ((Events{"update_member_event heavy", "update_member_event local"}), log->take());
    EXPECT_EQ(MemberDescriptor::member, heavy->getDescriptor()->getRole());
    EXPECT_EQ(MemberDescriptor::manager, f.localMd->getRole());
    EXPECT_EQ(MemberDescriptor::manager, f.chain()->getRole());
    EXPECT_EQ(seq + 1, g->getSequenceNum());
    EXPECT_FALSE(f.gmp.getDiscoveryManager()->getDiscoveryHeartbeatTimer()->isActive());
    EXPECT_FALSE(g->isDisconnectPending());

    // The manager comes back: the demoted local chain becomes a member chain
    // and drops the updates it held as manager.
    ASSERT_OK(g->sendGlobalMemberList(g, nullptr));
    ASSERT_EQ(1u, f.chain()->getOutboxSize());
    heavy->storeState(RemoteMember::acquainted_state);
    ASSERT_OK(g->configureManager(f.local()));
    EXPECT_EQ(heavy.get(), g->getManager());
    EXPECT_EQ(MemberDescriptor::member, f.localMd->getRole());
    EXPECT_EQ(MemberDescriptor::member, f.chain()->getRole());
    EXPECT_EQ(0u, f.chain()->getOutboxSize());
}

// Peers that listen on loopback, by name; a peer's descriptor carries its
// port and the given sequence number.
struct Peers {
    // Servers go after their transports have stopped.
    std::map<std::string, Ref<Server>> servers;
    std::map<std::string, std::unique_ptr<Node>> nodes;
    uint16_t port(const std::string& name) {
        if (!nodes.count(name)) {
            nodes[name].reset(new Node());
            servers[name] = nodes[name]->listen();
        }
        return serverPort(servers[name].get());
    }
    Ref<MemberDescriptor> md(const std::string& name, uint64_t seq) {
        return descriptor(name.c_str(), port(name), 1, seq);
    }
};

TEST_F(GroupTest, MemberListMergeTable) {
    using List = std::vector<std::pair<std::string, uint64_t>>;
    const struct {
        const char* what;
        List held;
        List received;
        Events events;
        std::vector<std::string> after;  // member list, first to last
        std::vector<std::string> greeted;
    } cases[] = {
        {"same list", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}, {}, {"b", "a"}, {}},
        {"member gone", {{"a", 1}, {"b", 2}}, {{"a", 1}}, {"remove_member_event b"}, {"a"}, {}},
        {"member added", {{"a", 1}, {"c", 4}}, {{"a", 1}, {"b", 2}, {"c", 4}},
         {"add_member_event b"}, {"c", "b", "a"}, {"b"}},
        {"number changed, adjacent", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 5}},
         {"add_member_event b"}, {"b", "a"}, {}},
        {"number changed, not adjacent", {{"a", 1}, {"b", 2}, {"c", 3}},
         {{"a", 1}, {"b", 9}, {"c", 3}}, {"remove_member_event b", "add_member_event b"},
         {"b", "c", "a"}, {"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Peers peers;
        Front f;
        std::map<std::string, Ref<RemoteMember>> held;
        for (const auto& h : c.held) held[h.first] = f.approveRemote(peers.md(h.first, h.second).get());
        ASSERT_OK(f.group()->configureManager(nullptr));
        Ref<EventLog> log = listen(f.group());
        log->take();
        Ref<TreeSet> received(new TreeSet());
        for (const auto& r : c.received) received->insert(Value(peers.md(r.first, r.second)));

        ASSERT_OK(f.group()->processMemberList(received.get()));
        EXPECT_EQ(c.events, log->take());
        EXPECT_EQ(c.after, memberList(f.group()));
        for (const auto& r : c.received) {
            Member* m = f.group()->getApprovedMember(peers.md(r.first, r.second)->getMemberId());
            ASSERT_TRUE(m) << r.first;
            EXPECT_EQ(r.second, m->getDescriptor()->getSeqNum()) << r.first;
        }
        for (const std::string& name : c.greeted) {
            // Connected and greeted with a hello.
            Node& peer = *peers.nodes[name];
            Ref<ReceiveEvent> hello = peer.sink->next<ReceiveEvent>();
            ASSERT_TRUE(hello) << name << " was not greeted";
            EXPECT_EQ("gmp.metaspace.hello", nameOf(dynamic_cast<Map*>(hello->getBody().getObject())));
        }
        for (const auto& h : held)
            if (!f.group()->getMemberById(h.second->getDescriptor()->getMemberId()))
                EXPECT_EQ(RemoteMember::disconnected_state, h.second->getState()) << "removed, closed";
    }
}

TEST_F(GroupTest, UnreachableNewMemberIsLeftOutAndOwnIdOnlyApprovesLocal) {
    Front f;
    TcpTest::DeadPort dead;
    Ref<EventLog> log = listen(f.group());
    Ref<MemberDescriptor> unreachable = descriptor("gone", dead.port());
    f.group()->addNewMember(unreachable.get());
    EXPECT_EQ(nullptr, f.group()->getMemberById(unreachable->getMemberId()));
    EXPECT_TRUE(log->take().empty());

    Ref<MemberDescriptor> self = descriptor("local", 1, 1, 33);
    f.group()->addNewMember(self.get());
    EXPECT_EQ(33u, f.localMd->getSeqNum());
    EXPECT_EQ(f.local(), f.group()->getApprovedMember(self->getMemberId()));
    EXPECT_EQ(1u, f.group()->getMembersById()->size());
    EXPECT_EQ((Events{"add_member_event local"}), log->take());
}

TEST_F(GroupTest, CountsNamesAndLeftOutTable) {
    Front f;
    Group* g = f.group();
    g->approveMember(f.local());
    Ref<RemoteMember> a = f.approveRemote(descriptor("a", 2).get());
    Ref<RemoteMember> b = f.approveRemote(descriptor("b", 3).get());
    a->storeState(RemoteMember::acquainted_state);
    b->storeState(RemoteMember::acquainted_state);
    EXPECT_EQ(3u, g->getMemberCount());
    EXPECT_EQ(3u, g->getMemberCountPrecise());
    EXPECT_FALSE(g->isWaitingForHelloReplies());
    b->setMissedHeartbeats(1);
    EXPECT_EQ(3u, g->getMemberCount());
    EXPECT_EQ(2u, g->getMemberCountPrecise());
    b->setMissedHeartbeats(4);
    EXPECT_EQ(2u, g->getMemberCount());

    EXPECT_TRUE(g->memberExistsByName("local"));
    EXPECT_TRUE(g->memberExistsByName("a"));
    a->storeState(RemoteMember::disconnected_state);
    EXPECT_FALSE(g->memberExistsByName("a"));
    EXPECT_EQ(a.get(), g->findMemberByMemberName("a"));
    EXPECT_EQ(b.get(), g->findMemberByIpPort(LOOPBACK, 3));
    EXPECT_TRUE(g->isWaitingForHelloReplies());

    b->setVerifyManagerSent(true);
    b->setMissedHeartbeats(0);
    EXPECT_FALSE(g->isVerifyManagerComplete());
    b->setVerifyManagerSent(false);
    EXPECT_TRUE(g->isVerifyManagerComplete());

    const struct {
        int members;  // remote, besides the local member
        int lost;
        bool leftOut;
    } cases[] = {{2, 2, true}, {1, 1, true}, {2, 1, false}, {2, 0, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.members) + " remote, " + std::to_string(c.lost) + " lost");
        Front h;
        h.group()->approveMember(h.local());
        std::vector<Ref<RemoteMember>> remotes;
        for (int i = 0; i < c.members; ++i) {
            remotes.push_back(h.approveRemote(descriptor("r", static_cast<uint16_t>(10 + i)).get()));
            if (i < c.lost) remotes.back()->storeState(RemoteMember::disconnected_state);
        }
        EXPECT_EQ(c.leftOut, h.group()->isLocalMemberLeftOut());
    }
}

TEST_F(GroupTest, RevisitForgetsLostMembersNoSpaceNeedsAndResumes) {
    Front f;
    Group* g = f.group();
    g->approveMember(f.local());
    Ref<RemoteMember> kept = f.approveRemote(descriptor("kept", 2).get());
    Ref<RemoteMember> gone = f.approveRemote(descriptor("gone", 3).get());
    Ref<SpaceGroup> space(new SpaceGroup("orders"));
    Ref<SpaceMemberDescriptor> seeder(new SpaceMemberDescriptor(
        "orders", kept->getDescriptor(), SpaceMemberDescriptor::seeder_state));
    space->getSpaceMemberList()->insert(Value(seeder));
    f.gmp.getSpaceProcessor()->addSpaceGroup(space.get());

    // No lost member: nothing happens, a suspended group stays suspended.
    g->setGmpState(Group::SUSPENDED);
    ASSERT_OK(g->revisitMML());
    EXPECT_EQ(Group::SUSPENDED, g->getGmpState());
    EXPECT_EQ(0u, f.chain()->getOutboxSize());

    // A lost member a space still counts stays; the group resumes.
    kept->storeState(RemoteMember::suspended_lost_state);
    const uint32_t seq = g->getSequenceNum();
    ASSERT_OK(g->revisitMML());
    EXPECT_EQ(kept.get(), g->getApprovedMember(kept->getDescriptor()->getMemberId()));
    EXPECT_EQ(Group::ACTIVE, g->getGmpState());
    EXPECT_EQ(seq + 1, g->getSequenceNum());
    ASSERT_EQ(1u, f.chain()->getOutboxSize());
    Map* list = dynamic_cast<Map*>(f.chain()->getOutboxBack().getObject());
    EXPECT_EQ("gmp.metaspace.global_member_list", nameOf(list));
    EXPECT_TRUE(list->isExist(Value("member_list")));
    EXPECT_FALSE(list->isExist(Value("space_member_lists")));

    // A lost member no space needs is forgotten and the list sent again.
    gone->storeState(RemoteMember::disconnected_state);
    ASSERT_OK(g->revisitMML());
    EXPECT_EQ(nullptr, g->getMemberById(gone->getDescriptor()->getMemberId()));
    EXPECT_EQ(2u, f.chain()->getOutboxSize());

    // Cleanup closes the lost ones and takes them off the chain, keeping them.
    // (closing tells the chain of a member lost while suspended, then the
    // cleanup does).
    const uint32_t drops = f.chain()->getDropCount();
    g->cleanupDisconnectedMembers();
    EXPECT_EQ(drops + 2, f.chain()->getDropCount());
    EXPECT_EQ(RemoteMember::disconnected_state, kept->getState());
    EXPECT_EQ(kept.get(), g->getApprovedMember(kept->getDescriptor()->getMemberId()));
}

TEST_F(GroupTest, AuthenticatingMembersAreKeyedByAddressAndClearedWithTheGroup) {
    Front f;
    Group* g = f.group();
    Ref<MemberDescriptor> md = descriptor("p", 2);
    Ref<RemoteMember> r = f.remote(md.get());
    r->setAuthenticating(true);
    Ref<Map> hello = f.factory()->createHello();
    g->addAuthenticatingMember(r.get(), hello.get());
    // Another descriptor at the same address and port finds it.
    Ref<MemberDescriptor> sameAddress(new MemberDescriptor("x", LOOPBACK, 2, 999, 9, 5));
    EXPECT_EQ(r.get(), g->getAuthenticatingMember(sameAddress.get()));
    EXPECT_EQ(hello.get(), g->getAuthenticatingMemberHello(sameAddress.get()));
    EXPECT_EQ(nullptr, g->getAuthenticatingMember(descriptor("q", 3).get()));
    EXPECT_EQ(nullptr, g->getAuthenticatingMember(nullptr));

    // Unapproval hands the authenticated subject on, as a copy.
    Ref<Subject> subject(new Subject("alice"));
    md->setSubject(subject.get());
    Ref<MemberDescriptor> joined = descriptor("p", 2);
    Ref<RemoteMember> member = f.approveRemote(joined.get());
    g->unapproveMember(member.get());
    ASSERT_TRUE(joined->getSubject());
    EXPECT_NE(subject.get(), joined->getSubject());
    EXPECT_EQ(StringValue("alice"), joined->getSubject()->getName());
    EXPECT_FALSE(r->isAuthenticating());
    EXPECT_EQ(1u, g->getAuthenticatingCount()) << "kept until erased";

    g->removeAuthenticatingMember(md.get(), true);
    EXPECT_EQ(0u, g->getAuthenticatingCount());
    EXPECT_EQ(0u, g->getAuthenticatingHelloCount());

    // Removing all members also forgets the kept hellos.
    g->addAuthenticatingMember(r.get(), hello.get());
    g->removeAllMembers();
    EXPECT_EQ(0u, g->getAuthenticatingCount());
    EXPECT_EQ(0u, g->getAuthenticatingHelloCount());
    EXPECT_EQ(nullptr, g->getAuthenticatingMemberHello(md.get()));
}

TEST_F(GroupTest, ListenersAndRemoveAll) {
    TcpTest::CaptureLogger::install();
    Front f;
    Group* g = f.group();
    g->approveMember(f.local());
    ASSERT_OK(g->configureManager(nullptr));
    Ref<RemoteMember> a = f.approveRemote(descriptor("a", 2).get());
    Ref<EventLog> first = listen(g);
    EXPECT_EQ(2u, first->take().size());
    Ref<EventLog> second = listen(g);
    EXPECT_EQ(2u, first->take().size()) << "the earlier listener hears the replay too";
    EXPECT_EQ(2u, second->take().size());

    Ref<Map> unknown(new TreeMap());
    unknown->insert(Value("handler"), Value(Ref<EventLog>(new EventLog())));
    ASSERT_OK(g->detachListener(unknown.get()));
    EXPECT_EQ(2u, g->getListenerCount());
    Ref<Map> detach(new TreeMap());
    detach->insert(Value("handler"), Value(first));
    ASSERT_OK(g->detachListener(detach.get()));
    EXPECT_EQ(1u, g->getListenerCount());
    Ref<Map> empty(new TreeMap());
    EXPECT_TRUE(g->attachListener(empty.get())) << "a request without handler is refused";

    // Removing all: no listener is told, nothing stays known.
    Ref<RemoteMember> unapproved = f.remote(descriptor("u", 3).get());
    g->addMember(unapproved.get());
    g->removeAllMembers();
    EXPECT_TRUE(second->take().empty());
    EXPECT_EQ(0u, g->getListenerCount());
    EXPECT_EQ(0u, g->getApproved()->size());
    EXPECT_EQ(0u, g->getMembersById()->size());
    EXPECT_EQ(0u, g->getMembers()->size());
    EXPECT_EQ(RemoteMember::disconnected_state, a->getState());
    EXPECT_EQ(RemoteMember::disconnected_state, unapproved->getState());
    EXPECT_STREQ("unknown state", Group::getGmpStateAsString(2));
}

// A discovery transport whose multicast connections only count what is done
// with them; it can refuse, or make none.
class FakeDiscovery : public Transport {
public:
    enum Mode { MAKE, REFUSE, MAKE_NONE };
    class Connection : public McConnection {
    public:
        explicit Connection(Transport* t) : McConnection(t, DATA_MSG, nullptr, 0) {}
        Ref<Exception> connect() override {
            ++m_connects;
            return nullptr;
        }
        Ref<Exception> disconnect() override {
            ++m_disconnects;
            return nullptr;
        }
        Ref<Exception> sendRaw(SendData*) override { return nullptr; }
        Ref<Exception> sendMsg(const Value&, const Value&) override { return nullptr; }
        int m_connects = 0;
        int m_disconnects = 0;
    };
    explicit FakeDiscovery(Mode mode) : Transport(SERVICE_MULTICAST), m_mode(mode) {}
    void setFactory(Factory*) override {}
    Ref<Exception> initialize(Map*) override { return nullptr; }
    Ref<Exception> start() override { return nullptr; }
    Ref<Exception> pause() override { return nullptr; }
    Ref<Exception> resume() override { return nullptr; }
    Ref<Exception> stop() override { return nullptr; }
    Ref<Exception> createMcConnection(Ref<McConnection>& out, Core::Connection::DataFormat format,
                                      ObjectHandler*, int32_t, Map* properties) override {
        m_format = format;
        const Value* subject = properties->getValue(Value("kx_subject"));
        m_subject = subject && subject->getString() ? subject->getString()->c_str() : "";
        if (m_mode == REFUSE) return XQ_ERROR(CoreErrors::BAD_STATE, "refused");
        if (m_mode == MAKE) out = new Connection(this);
        return nullptr;
    }
    Mode m_mode;
    int32_t m_format = -1;
    std::string m_subject;
};

TEST_F(GroupTest, MulticastDiscoveryConnectionAndStop) {
    TcpTest::CaptureLogger& log = TcpTest::CaptureLogger::install();
    const struct {
        FakeDiscovery::Mode mode;
        const char* error;
    } cases[] = {{FakeDiscovery::MAKE, ""},
                 {FakeDiscovery::REFUSE, "bad_state"},
                 {FakeDiscovery::MAKE_NONE, "assertion_failure"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Ref<FakeDiscovery> discovery(new FakeDiscovery(c.mode));
        Front f;
        Ref<Group> g(new Group());
        g->setMulticastDiscovery(1);
        Ref<Exception> err = g->init(&f.gmp, discovery.get(), f.transport.get(), f.dispatcher.get());
        EXPECT_EQ(std::string("ms.$gmp"), discovery->m_subject);
        EXPECT_EQ(Core::Connection::DATA_MSG, discovery->m_format);
        if (*c.error) {
            ASSERT_TRUE(err);
            EXPECT_EQ(StringValue(c.error), err->getRootCause());
            if (c.mode == FakeDiscovery::REFUSE) EXPECT_GT(err->getTraceSize(), 1u) << "init's frame";
            continue;
        }
        ASSERT_OK(err);
        auto* mc = static_cast<FakeDiscovery::Connection*>(g->getMcConnection());
        ASSERT_TRUE(mc);
        EXPECT_EQ(1, mc->m_connects);
        ASSERT_OK(g->startGroupHeartbeatTimer());
        EXPECT_TRUE(g->startGroupHeartbeatTimer()) << "already running";
        g->stop();
        EXPECT_FALSE(g->getGroupHeartbeatTimer()->isActive());
        EXPECT_EQ(1, mc->m_disconnects);
    }
    EXPECT_TRUE(log.contains("failed _cond=m_mcConnection != NULL"));
}

TEST_F(GroupTest, VerifyManagerSkipsCandidatesThatCannotBeReached) {
    Front f;
    Group* g = f.group();
    g->approveMember(f.local());
    Ref<Server> server;  // released after the peer's transport stopped
    Node peer;
    server = peer.listen();
    TcpTest::DeadPort dead;
    Ref<RemoteMember> reachable = f.approveRemote(descriptor("reachable", serverPort(server.get()), 5).get());
    Ref<RemoteMember> unreachable = f.approveRemote(descriptor("unreachable", dead.port(), 9).get());
    ASSERT_OK(g->configureManager(nullptr));
    ASSERT_EQ(unreachable.get(), g->getManager());
    Ref<EventLog> log = listen(g);
    log->take();
    // Both were lost while the group was suspended.
    reachable->storeState(RemoteMember::suspended_lost_state);
    unreachable->storeState(RemoteMember::suspended_lost_state);
    g->verifyManager();
    EXPECT_EQ(RemoteMember::disconnected_state, unreachable->getState());
    EXPECT_EQ(RemoteMember::connected_state, reachable->getState());
    EXPECT_TRUE(peer.sink->next<ConnectEvent>());
    EXPECT_EQ(reachable.get(), g->getManager());
    EXPECT_EQ(MemberDescriptor::manager, reachable->getDescriptor()->getRole());
    EXPECT_EQ((Events{"update_member_event unreachable", "update_member_event reachable"}), log->take());
    reachable->close();
}

}  // namespace

namespace {

// Member names along a route, first to last.
std::vector<std::string> routeNames(Group* g, GmpRoute* route) {
    std::vector<std::string> names;
    for (const MemberId& id : route->entries()) names.push_back(nameOfMember(g->getMemberById(id)));
    return names;
}

// The names of the maps a recorder received.
std::vector<std::string> sentNames(Recorder* c) {
    std::vector<std::string> names;
    for (const Ref<Map>& m : c->m_sent) names.push_back(nameOf(m.get()));
    return names;
}

// The route visits the approved members that are not lost, the preferred
// manager first, and ends with the local member (then an extra recipient).
// Per-member sends skip lost members except resets; a
// non-manager sends no cluster update; a running heartbeat timer is
// reported after the heartbeats went out.
TEST_F(GroupTest, RouteAndGroupSends) {
    Front f;
    Group* g = f.group();
    g->approveMember(f.local());
    f.localMd->setRole(MemberDescriptor::member);
    Ref<MemberDescriptor> mdA = descriptor("a", 2), mdB = descriptor("b", 3), mdC = descriptor("c", 4);
    Ref<RemoteMember> a = f.approveRemote(mdA.get()), b = f.approveRemote(mdB.get()),
                      c = f.approveRemote(mdC.get());
    Ref<Recorder> ca(new Recorder()), cb(new Recorder()), cc(new Recorder());
    a->setConnection(ca.get());
    b->setConnection(cb.get());
    c->setConnection(cc.get());
    for (RemoteMember* r : {a.get(), b.get(), c.get()}) r->storeState(RemoteMember::acquainted_state);

    std::vector<std::string> expected;
    for (const std::string& n : memberList(g))
        if (n != "local") expected.insert(expected.begin(), n);
    expected.push_back("local");
    EXPECT_EQ(expected, routeNames(g, g->getRoute().get()));

    b->storeState(RemoteMember::disconnected_state);
    expected.erase(std::find(expected.begin(), expected.end(), "b"));
    EXPECT_EQ(expected, routeNames(g, g->getRoute().get()));

    // A non-manager's cluster update and multicast heartbeat send nothing.
    const uint64_t held = f.chain()->getOutboxSize();
    ASSERT_OK(g->sendClusterUpdate());
    ASSERT_OK(g->sendMcManagerHeartbeat());
    EXPECT_EQ(held, f.chain()->getOutboxSize());

    Ref<Map> note(new TreeMap());
    note->insert(Value("name"), Value("gmp.metaspace.member_reconnected"));
    ASSERT_OK(g->sendToAll(note.get()));
    g->stopGroupHeartbeatTimer();
    ASSERT_OK(g->sendVerifyManager());
    ASSERT_OK(g->sendResetMsg(f.localMd.get()));
    // The heartbeat timer is still running: the heartbeats go out, then the error.
    Ref<Exception> err = g->sendGroupHeartbeat();
    ASSERT_TRUE(err);
    EXPECT_EQ(CoreErrors::TIMER_ALREADY_ACTIVE, err->getLastCause());
    const std::vector<std::string> live = {"gmp.metaspace.member_reconnected", "gmp.metaspace.verify_manager",
                                           "gmp.metaspace.reset_msg", "gmp.metaspace.member_heartbeat"};
    EXPECT_EQ(live, sentNames(ca.get()));
    EXPECT_EQ(live, sentNames(cc.get()));
    // The group asks the lost member for a heartbeat too; the member itself
    // sends none while lost.
    EXPECT_EQ((std::vector<std::string>{"gmp.metaspace.reset_msg"}), sentNames(cb.get()));
    g->stopGroupHeartbeatTimer();

    // The manager's cluster update names the inactive members, along the
    // route; with an extra recipient the list also reaches it after the local.
    f.localMd->setRole(MemberDescriptor::manager);
    f.chain()->setRole(MemberDescriptor::manager);
    ASSERT_OK(g->sendClusterUpdate());
    ASSERT_EQ(held + 1, f.chain()->getOutboxSize());
    Map* update = dynamic_cast<Map*>(f.chain()->getOutboxBack().getObject());
    EXPECT_EQ("gmp.metaspace.cluster_update", nameOf(update));
    Set* drops = dynamic_cast<Set*>(update->getValue(Value("dropset"))->getObject());
    ASSERT_TRUE(drops);
    EXPECT_EQ(1u, drops->size());
    Ref<MemberDescriptor> extra = descriptor("m", 5);
    ASSERT_OK(g->sendGlobalMemberList(extra.get()));
    GmpRoute* route = f.chain()->getOutbox().back()->getRoute();
    std::vector<MemberId> ids;
    for (const MemberId& id : route->entries()) ids.push_back(id);
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(f.localMd->getMemberId(), ids[ids.size() - 2]);
    EXPECT_EQ(extra->getMemberId(), ids.back());
    f.chain()->stopUpdateChainTimer();
    for (RemoteMember* r : {a.get(), b.get(), c.get()}) r->setConnection(nullptr);
}

}  // namespace
