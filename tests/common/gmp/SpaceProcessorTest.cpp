// The space processor on a member that is not the manager: what it forwards,
// records and sends again; its gate on the member manager's state; the
// space listeners; lost members, replaced connections and leaving.

#include "common/gmp/GmpErrors.h"
#include "tests/common/gmp/SpaceTestSupport.h"

using namespace SpaceTest;

namespace {

class SpaceProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { TcpTest::CaptureLogger::install(); }
};

// A plain member whose manager "m" is reachable through a recorder.
struct Follower : Space {
    Ref<RemoteMember> manager = peer("m", 9);
    Ref<Recorder> toManager{new Recorder()};
    Follower() : Space(false) {
        manager->setConnection(toManager.get());
        EXPECT_EQ(manager.get(), f.group()->getManager());
    }
    ~Follower() { manager->setConnection(nullptr); }
    Ref<Map> ownJoin(const char* space, ObjectHandler* handler) {
        return f.factory()->createJoinSpace(space, handler, 4);
    }
};

// Requests of the local space layer go to the manager and stay as the
// space's last map; the join loses its handler on the way.
TEST_F(SpaceProcessorTest, RequestsAreForwardedAndRecorded) {
    Follower s;
    Ref<SpaceLog> mine(new SpaceLog());
    Ref<Map> j = s.ownJoin("orders", mine.get());
    ASSERT_OK(s.handle(j));
    SpaceGroup* g = s.group("orders");
    ASSERT_TRUE(g);
    ASSERT_EQ(1u, s.toManager->m_sent.size());
    Map* sent = s.toManager->m_sent[0].get();
    EXPECT_EQ(j.get(), sent) << "the recorded map is the one sent";
    EXPECT_FALSE(sent->isExist(Value("handler")));
    EXPECT_FALSE(sent->isExist(Value("priority")));
    EXPECT_EQ(j.get(), g->getJoinMap());
    EXPECT_EQ(j.get(), g->getLastMap());
    EXPECT_TRUE(g->listenerExists(mine.get()));

    const char* names[] = {"gmp.space.prepare_peer_role", "gmp.space.view_accepted", "gmp.space.view_synced",
                           "gmp.space.leave_space"};
    std::vector<Ref<Map>> maps = {prepare("orders", s.f.localMd.get(), SpaceMemberDescriptor::leech_to_seeder_state),
                                  accepted("orders", s.f.localMd.get(), 1), synced("orders", s.f.localMd.get(), 1),
                                  leave("orders", s.f.localMd.get())};
    for (size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_OK(s.handle(maps[i]));
        EXPECT_EQ(names[i], s.toManager->last());
        EXPECT_EQ(maps[i].get(), g->getLastMap());
    }
    // A join that reached this member from a peer goes on to the manager too.
    Ref<RemoteMember> other = s.peer("o", 3);
    ASSERT_OK(s.handle(join("stock", other->getDescriptor())));
    EXPECT_EQ("gmp.space.join_space", s.toManager->last());
    ASSERT_TRUE(s.group("stock")->getLastMap());
    // A join with the same handler again: attached once, join map replaced.
    Ref<Map> again = s.ownJoin("orders", mine.get());
    ASSERT_OK(s.handle(again));
    EXPECT_EQ(1u, g->getListenerCount());
    EXPECT_EQ(again.get(), g->getJoinMap());
}

// Over a connection a request speaks only for the member bound to it: a
// peer cannot join, answer or leave in another member's name.
TEST_F(SpaceProcessorTest, RequestsOverAConnectionSpeakOnlyForItsMember) {
    Space s;
    Ref<RemoteMember> a = s.peer("a", 3);
    Ref<RemoteMember> b = s.peer("b", 4);
    Ref<Recorder> fromA(new Recorder());
    a->setConnection(fromA.get());
    SpaceProcessor* sp = s.sp();
    auto over = [&](const Ref<Map>& m, UcConnection* c) {
        return sp->processMessage(Core::StringValue(nameOf(m.get())), m.get(), c);
    };
    Ref<Recorder> unbound(new Recorder());
    ASSERT_OK(over(join("orders", b->getDescriptor()), fromA.get()));
    ASSERT_OK(over(join("orders", b->getDescriptor()), unbound.get()));
    EXPECT_FALSE(s.group("orders")) << "b's join over a's or no member's connection is ignored";
    ASSERT_OK(over(join("orders", a->getDescriptor()), fromA.get()));
    ASSERT_TRUE(s.group("orders"));
    const std::string joined = members(s.group("orders"));
    EXPECT_NE(std::string::npos, joined.find("a:")) << joined;
    ASSERT_OK(over(leave("orders", b->getDescriptor()), fromA.get()));
    EXPECT_EQ(joined, members(s.group("orders")));
    a->setConnection(nullptr);
}

// Without a manager to send to: the join keeps its handler and join map but
// records no last map; leave, prepare and sync are recorded for the next
// manager; an accept is dropped.
TEST_F(SpaceProcessorTest, NoManagerKnown) {
    Space s(false);
    ASSERT_EQ(s.f.local(), s.f.group()->getManager());
    Ref<SpaceLog> mine(new SpaceLog());
    ASSERT_OK(s.handle(s.f.factory()->createJoinSpace("orders", mine.get(), 4)));
    SpaceGroup* g = s.group("orders");
    EXPECT_TRUE(g->listenerExists(mine.get()));
    ASSERT_TRUE(g->getJoinMap());
    EXPECT_TRUE(g->getJoinMap()->isExist(Value("handler")));
    EXPECT_EQ(nullptr, g->getLastMap());
    ASSERT_OK(s.handle(accepted("orders", s.f.localMd.get(), 1)));
    EXPECT_EQ(nullptr, g->getLastMap()) << "Local is manager!!. Ignoring view accepted";
    for (Ref<Map> m : {leave("orders", s.f.localMd.get()), synced("orders", s.f.localMd.get(), 1),
                       prepare("orders", s.f.localMd.get(), SpaceMemberDescriptor::leech_to_seeder_state)}) {
        ASSERT_OK(s.handle(m));
        EXPECT_EQ(m.get(), g->getLastMap());
    }
}

// The member manager's state decides what is handled.
TEST_F(SpaceProcessorTest, StateGate) {
    struct Case {
        MemberManager::State state;
        bool join, others;
    } cases[] = {
        {MemberManager::members_acquianted_state, false, false},
        {MemberManager::joined_state, true, true},
        {MemberManager::leaving_state, true, true},
        {MemberManager::resetting, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MemberManager::getStateAsString(c.state));
        Follower s;
        s.f.gmp.getMemberManager()->setState(MemberManager::joined_state);
        ASSERT_OK(s.handle(s.ownJoin("known", nullptr)));
        s.toManager->m_sent.clear();
        s.f.gmp.getMemberManager()->setState(c.state);
        ASSERT_OK(s.handle(s.ownJoin("orders", nullptr)));
        EXPECT_EQ(c.join, s.group("orders") != nullptr);
        ASSERT_OK(s.handle(leave("known", s.f.localMd.get())));
        ASSERT_OK(s.handle(synced("known", s.f.localMd.get(), 1)));
        EXPECT_EQ(size_t(c.join) + (c.others ? 2 : 0), s.toManager->m_sent.size());
    }
    // Accept, sync and prepare for a space without a group are errors; a
    // leave of one is not.
    Follower s;
    for (Ref<Map> m : {accepted("none", s.f.localMd.get(), 1), synced("none", s.f.localMd.get(), 1),
                       prepare("none", s.f.localMd.get(), 2)}) {
        Ref<Exception> err = s.handle(m);
        ASSERT_TRUE(err);
        EXPECT_EQ(GmpErrors::SPACE_NOT_FOUND, err->getRootCause());
        EXPECT_EQ(Core::StringValue("space_name=none"), err->getRootMsg());
    }
    ASSERT_OK(s.handle(leave("none", s.f.localMd.get())));
    // A role change to a state no member asks for is refused here, not forwarded.
    ASSERT_OK(s.handle(s.ownJoin("orders", nullptr)));
    s.toManager->m_sent.clear();
    Ref<Exception> refused = s.handle(prepare("orders", s.f.localMd.get(), SpaceMemberDescriptor::seeder_state));
    ASSERT_TRUE(refused);
    EXPECT_EQ(GmpErrors::BAD_ACTION, refused->getRootCause());
    EXPECT_EQ(Core::StringValue("peer_state=3"), refused->getRootMsg());
    EXPECT_TRUE(s.toManager->m_sent.empty());
    // A space list is ignored before joining; afterwards it creates the group.
    s.f.gmp.getMemberManager()->setState(MemberManager::initial_state);
    ASSERT_OK(s.apply(spaceList("listed", 1, 0, 0, {})));
    EXPECT_EQ(nullptr, s.group("listed"));
    s.f.gmp.getMemberManager()->setState(MemberManager::state_none);
    ASSERT_OK(s.apply(spaceList("listed", 1, 0, 0, {})));
    EXPECT_TRUE(s.group("listed"));
}

// A new remote manager gets every last map again, in space-name order; the
// maps stay recorded. A member that becomes manager hands its own to itself.
TEST_F(SpaceProcessorTest, LastMapsFollowTheManager) {
    Follower s;
    ASSERT_OK(s.handle(leave("known", s.f.localMd.get())));  // no group: nothing recorded
    for (const char* space : {"beta", "alpha", "gamma"}) ASSERT_OK(s.handle(s.ownJoin(space, nullptr)));
    ASSERT_OK(s.apply(spaceList("delta", 1, 0, 0, {})));  // a space without a last map
    Ref<RemoteMember> next = s.peer("next", 10);
    Ref<Recorder> toNext(new Recorder());
    next->setConnection(toNext.get());
    s.sp()->onManagerChange(s.manager.get(), next.get());
    std::vector<std::string> spaces;
    for (const Ref<Map>& m : toNext->m_sent)
        spaces.push_back(m->getValue(Value("space_name"))->getString()->c_str());
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma"}), spaces);
    EXPECT_TRUE(s.group("alpha")->getLastMap());
    next->setConnection(nullptr);

    s.f.localMd->setRole(MemberDescriptor::manager);
    s.sp()->onManagerChange(next.get(), s.f.local());
    std::vector<Ref<Map>> replays = s.queuedMaps();
    ASSERT_EQ(3u, replays.size());
    EXPECT_EQ("gmp.space.join_space", nameOf(replays[0].get()));
}

// Space listeners: each attach sends every member of every space to all of
// them; a detach removes one entry; member events reach them one by one.
TEST_F(SpaceProcessorTest, SpaceListeners) {
    Space s;
    Ref<RemoteMember> a = s.peer("a", 2), b = s.peer("b", 3);
    ASSERT_OK(s.handle(join("beta", a->getDescriptor())));
    ASSERT_OK(s.handle(join("alpha", b->getDescriptor())));
    ASSERT_OK(s.handle(join("alpha", a->getDescriptor())));
    ASSERT_OK(s.apply(spaceList("empty", 0, 0, 0, {})));
    s.all->take();
    Ref<SpaceLog> second(new SpaceLog());
    Ref<Map> attach(new TreeMap());
    attach->insert(Value("handler"), Value(second));
    attach->insert(Value("priority"), Value(2));
    ASSERT_OK(s.sp()->processAttachListener(attach.get()));
    const Lines snapshot = {"add a leech accepted v0", "add b leech accepted v0", "add a leech accepted v0"};
    EXPECT_EQ(snapshot, second->take());
    EXPECT_EQ(snapshot, s.all->take()) << "earlier listeners hear it again";
    ASSERT_OK(s.sp()->processAttachListener(attach.get()));
    EXPECT_EQ(3u, s.sp()->getListenerCount());
    ASSERT_OK(s.sp()->processDetachListener(attach.get()));
    EXPECT_EQ(2u, s.sp()->getListenerCount());
    Ref<Map> stranger(new TreeMap());
    stranger->insert(Value("handler"), Value(Ref<SpaceLog>(new SpaceLog())));
    ASSERT_OK(s.sp()->processDetachListener(stranger.get()));
    EXPECT_EQ(2u, s.sp()->getListenerCount());
    // Without a handler nothing is attached.
    Ref<Map> empty(new TreeMap());
    ASSERT_OK(s.sp()->processAttachListener(empty.get()));
    EXPECT_EQ(2u, s.sp()->getListenerCount());
    second->take();
    s.all->take();

    // A replaced connection: a connection event in each space holding the member.
    s.sp()->updateMemberConnection(a->getDescriptor());
    EXPECT_EQ((Lines{"connection a leech accepted v0", "connection a leech accepted v0"}), second->take());
    Ref<MemberDescriptor> unknown = descriptor("u", 20);
    s.sp()->updateMemberConnection(unknown.get());
    EXPECT_TRUE(second->take().empty());
}

// Peers name spaces: one past the bound is refused, by request or by list.
TEST_F(SpaceProcessorTest, SpaceCountIsBounded) {
    Space s;
    // Place holders fill the map: only the count matters here.
    for (uint64_t i = 0; i < SpaceProcessor::MAX_SPACE_GROUPS; ++i)
        s.sp()->getSpaceGroups()->insert(Value(("s" + std::to_string(i)).c_str()), Value(true));
    Ref<RemoteMember> a = s.peer("a", 2);
    for (Ref<Exception> err : {s.handle(join("one more", a->getDescriptor())),
                               s.apply(spaceList("one more", 0, 0, 0, {}))}) {
        ASSERT_TRUE(err);
        EXPECT_EQ(GmpErrors::GMP_ERROR, err->getRootCause());
        EXPECT_EQ(Core::StringValue("too many spaces, limit=65536, space_name=one more"), err->getRootMsg());
    }
    EXPECT_EQ(SpaceProcessor::MAX_SPACE_GROUPS, s.sp()->getSpaceGroups()->size());
}

// Which members count for the metaspace, and leaving it.
TEST_F(SpaceProcessorTest, MembershipOfSpacesAndLeaving) {
    Space s;
    Ref<RemoteMember> a = s.peer("a", 2), c = s.peer("c", 3), d = s.peer("d", 4);
    ASSERT_OK(s.handle(join("orders", a->getDescriptor())));
    Ref<SpaceLog> mine(new SpaceLog());
    ASSERT_OK(s.handle(s.f.factory()->createJoinSpace("orders", mine.get(), 1)));
    SpaceGroup* g = s.group("orders");
    g->addSpaceMember(entry("orders", c->getDescriptor(), SpaceMemberDescriptor::remote_client_state).get());
    g->addSpaceMember(entry("orders", d->getDescriptor(), SpaceMemberDescriptor::seeder_to_drop_state).get());
    EXPECT_TRUE(s.sp()->isMemberOfAnySpace(a->getDescriptor()));
    EXPECT_FALSE(s.sp()->isMemberOfAnySpace(c->getDescriptor()));
    EXPECT_FALSE(s.sp()->isMemberOfAnySpace(d->getDescriptor()));

    s.sp()->leavingMetaspace();
    EXPECT_EQ(0u, s.sp()->getSpaceGroups()->size());
    EXPECT_EQ(1u, s.sp()->getListenerCount());
    EXPECT_FALSE(s.sp()->isMemberOfAnySpace(a->getDescriptor()));
}

}  // namespace
