// A member's copy of a space: the manager's space member lists merged into
// it, and what its listeners hear.

#include <map>

#include "tests/common/gmp/SpaceTestSupport.h"

using namespace SpaceTest;

namespace {

class SpaceGroupListTest : public ::testing::Test {
protected:
    void SetUp() override { TcpTest::CaptureLogger::install(); }
};

const int32_t LEECH = SpaceMemberDescriptor::leech_state;
const int32_t SEEDER = SpaceMemberDescriptor::seeder_state;
const int32_t PREPARING = SpaceMemberDescriptor::preparing;
const int32_t ACCEPTED = SpaceMemberDescriptor::accepted;

struct Item {
    const char* name;  // a, b, c approved; x never approved
    int32_t peer;
    int32_t accept;
};

// Each case starts from a group holding `before` and applies `after`; the
// space listener sees the member events in the order removed, updated, added.
TEST_F(SpaceGroupListTest, MergeTable) {
    struct Case {
        const char* name;
        std::vector<Item> before, after;
        Lines events;
        const char* members;
    } cases[] = {
        {"same list", {{"a", SEEDER, ACCEPTED}}, {{"a", SEEDER, ACCEPTED}}, {}, "a:seeder/accepted"},
        {"member added", {{"a", SEEDER, ACCEPTED}}, {{"a", SEEDER, ACCEPTED}, {"b", LEECH, ACCEPTED}},
         {"add b leech accepted v7"}, "a:seeder/accepted b:leech/accepted"},
        {"member removed", {{"a", SEEDER, ACCEPTED}, {"b", LEECH, ACCEPTED}}, {{"b", LEECH, ACCEPTED}},
         {"remove a seeder accepted v7"}, "b:leech/accepted"},
        {"accept state only", {{"a", SEEDER, ACCEPTED}}, {{"a", SEEDER, PREPARING}},
         {"update a seeder preparing v7"}, "a:seeder/preparing"},
        {"peer state", {{"a", LEECH, ACCEPTED}}, {{"a", SEEDER, ACCEPTED}}, {"update a seeder accepted v7"},
         "a:seeder/accepted"},
        {"removed, updated, added",
         {{"a", SEEDER, ACCEPTED}, {"b", LEECH, ACCEPTED}},
         {{"b", SEEDER, ACCEPTED}, {"c", LEECH, ACCEPTED}},
         {"remove a seeder accepted v7", "update b seeder accepted v7", "add c leech accepted v7"},
         "b:seeder/accepted c:leech/accepted"},
        {"new member preparing is added accepted", {}, {{"c", LEECH, PREPARING}}, {"add c leech accepted v7"},
         "c:leech/accepted"},
        {"member not approved here", {{"a", SEEDER, ACCEPTED}}, {{"a", SEEDER, ACCEPTED}, {"x", LEECH, ACCEPTED}},
         {}, "a:seeder/accepted"},
        {"emptied", {{"a", SEEDER, ACCEPTED}, {"b", LEECH, ACCEPTED}}, {},
         {"remove a seeder accepted v7", "remove b leech accepted v7"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Space s(false);
        std::map<std::string, Ref<MemberDescriptor>> mds;
        for (const char* n : {"a", "b", "c"}) mds[n] = Ref<MemberDescriptor>::share(s.peer(n, static_cast<uint16_t>(n[0]))->getDescriptor());
        mds["x"] = descriptor("x", 'x');
        auto list = [&](uint32_t view, const std::vector<Item>& items) {
            std::vector<Ref<SpaceMemberDescriptor>> entries;
            for (const Item& i : items) entries.push_back(entry("orders", mds[i.name].get(), i.peer, i.accept));
            return spaceList("orders", view, SpaceGroup::view_synched, SpaceGroup::seeder_state_none, entries);
        };
        ASSERT_OK(s.apply(list(6, c.before)));
        SpaceGroup* g = s.group("orders");
        // The merge takes the states as they are: set them as the first list said.
        for (const Item& i : c.before)
            g->updateSpaceMember(mds[i.name]->getMemberId(), static_cast<SpaceMemberDescriptor::PeerState>(i.peer),
                                 static_cast<SpaceMemberDescriptor::AcceptState>(i.accept));
        s.all->take();
        ASSERT_OK(s.apply(list(7, c.after)));
        EXPECT_EQ(c.events, s.all->take());
        EXPECT_EQ(c.members, members(g));
        EXPECT_EQ(7u, g->getViewNum());
        EXPECT_EQ(g->getMembers()->size(), g->getSpaceMemberList()->size());
    }
}

// View fields are taken without checks; the last map goes only with a
// synchronised view; a malformed list changes nothing.
TEST_F(SpaceGroupListTest, ViewFieldsAndLastMap) {
    Space s(false);
    Ref<RemoteMember> a = s.peer("a", 2);
    ASSERT_OK(s.apply(spaceList("orders", 9, SpaceGroup::view_synched, 0, {})));
    SpaceGroup* g = s.group("orders");
    Ref<Map> last = leave("orders", s.f.localMd.get());
    g->setLastMap(last.get());
    ASSERT_OK(s.apply(spaceList("orders", 3, SpaceGroup::view_accepting, SpaceGroup::seeder_leave, {})));
    EXPECT_EQ("v3/0 view_accepting seeder_leave", view(g));
    EXPECT_EQ(last.get(), g->getLastMap());
    ASSERT_OK(s.apply(spaceList("orders", 3, SpaceGroup::view_synching, SpaceGroup::seeder_leave, {})));
    EXPECT_EQ(last.get(), g->getLastMap());
    ASSERT_OK(s.apply(spaceList("orders", 4, SpaceGroup::view_synched, 0, {})));
    EXPECT_EQ(nullptr, g->getLastMap());

    Ref<Map> bad = spaceList("orders", 5, 3, 0, {entry("orders", a->getDescriptor(), LEECH)});
    ASSERT_OK(s.apply(bad));
    bad = spaceList("orders", 5, 0, 6, {entry("orders", a->getDescriptor(), LEECH)});
    ASSERT_OK(s.apply(bad));
    bad->erase(Value("space_member_list"));
    ASSERT_OK(s.apply(bad));
    EXPECT_EQ("v4/0 view_synched seeder_state_none", view(g));
    EXPECT_EQ("", members(g));
}

// Lists for a space the local member has not joined reach the space
// processor only; the list that brings the local member in reaches the
// group's listeners as one initial event with every member; the list that
// takes it out is the last they hear.
TEST_F(SpaceGroupListTest, ListenersHearFromEntryToDeparture) {
    Space s(false);
    Ref<RemoteMember> a = s.peer("a", 2), old = s.peer("old", 9);
    Ref<Recorder> toManager(new Recorder());
    old->setConnection(toManager.get());
    Ref<SpaceLog> mine(new SpaceLog());
    ASSERT_OK(s.f.gmp.getSpaceProcessor()->processJoinSpace(
        s.f.factory()->createJoinSpace("orders", mine.get(), 4).get(), nullptr));
    SpaceGroup* g = s.group("orders");
    ASSERT_TRUE(g->getJoinMap());
    EXPECT_EQ(1u, toManager->m_sent.size());

    ASSERT_OK(s.apply(spaceList("orders", 2, 0, 0, {entry("orders", a->getDescriptor(), SEEDER)})));
    EXPECT_TRUE(mine->take().empty()) << "not in the space yet";
    EXPECT_EQ((Lines{"add a seeder accepted v2"}), s.all->take());

    ASSERT_OK(s.apply(spaceList("orders", 2, 0, 0,
                                {entry("orders", a->getDescriptor(), SEEDER),
                                 entry("orders", s.f.localMd.get(), LEECH)})));
    EXPECT_EQ((Lines{"group v2 view_synched seeder_state_none initial", " add local leech accepted v2",
                     " add a seeder accepted v2"}),
              mine->take());
    EXPECT_EQ(nullptr, g->getJoinMap());
    EXPECT_EQ(nullptr, g->getLastMap()) << "a synchronised list releases the forwarded join";
    ASSERT_TRUE(g->getLocalSpaceMember());

    // A change while in the space: the list's own event.
    ASSERT_OK(s.apply(spaceList("orders", 3, 1, 1,
                                {entry("orders", a->getDescriptor(), SEEDER),
                                 entry("orders", s.f.localMd.get(), SpaceMemberDescriptor::leech_to_seeder_state,
                                       PREPARING)})));
    EXPECT_EQ((Lines{"group v3 view_accepting seeder_join", " update local to_seeder preparing v3"}), mine->take());

    // Out of the space: the last event, then nothing more.
    ASSERT_OK(s.apply(spaceList("orders", 4, 0, 0, {entry("orders", a->getDescriptor(), SEEDER)})));
    EXPECT_EQ((Lines{"group v4 view_synched seeder_state_none", " remove local to_seeder preparing v4"}),
              mine->take());
    EXPECT_EQ(nullptr, g->getLocalSpaceMember());
    EXPECT_EQ(0u, g->getListenerCount());
    s.all->take();
    ASSERT_OK(s.apply(spaceList("orders", 5, 0, 0, {})));
    EXPECT_TRUE(mine->take().empty());
    EXPECT_EQ((Lines{"remove a seeder accepted v5"}), s.all->take());
    old->setConnection(nullptr);
}

// The manager's own join: the handler hears the initial event at once.
TEST_F(SpaceGroupListTest, ManagersOwnJoinIsAppliedAtOnce) {
    Space s;
    Ref<RemoteMember> a = s.peer("a", 2);
    ASSERT_OK(s.handle(join("orders", a->getDescriptor())));
    Ref<SpaceLog> mine(new SpaceLog());
    Ref<Map> request = s.f.factory()->createJoinSpace("orders", mine.get(), 4);
    ASSERT_OK(s.handle(request));
    EXPECT_EQ((Lines{"group v0 view_synched seeder_state_none initial", " add local leech accepted v0",
                     " add a leech accepted v0"}),
              mine->take());
    SpaceGroup* g = s.group("orders");
    EXPECT_EQ(nullptr, g->getJoinMap());
    EXPECT_EQ(nullptr, g->getLastMap());
    // Joining again with the same handler attaches it once.
    ASSERT_OK(s.handle(s.f.factory()->createJoinSpace("orders", mine.get(), 4)));
    EXPECT_EQ(1u, g->getListenerCount());
    // The manager's own leave: that event is the handler's last.
    ASSERT_OK(s.handle(leave("orders", s.f.localMd.get())));
    EXPECT_EQ((Lines{"group v0 view_synched seeder_state_none", " remove local leech accepted v0"}), mine->take());
    EXPECT_EQ(0u, g->getListenerCount());
}

// Removing everything publishes once, also from an empty group, and tells
// the member manager once that the space is empty.
TEST_F(SpaceGroupListTest, RemoveAllMembers) {
    Space s;
    Ref<RemoteMember> a = s.peer("a", 2), b = s.peer("b", 3);
    for (RemoteMember* r : {a.get(), b.get()}) ASSERT_OK(s.handle(join("orders", r->getDescriptor())));
    SpaceGroup* g = s.group("orders");
    s.lists();
    s.all->take();
    const uint32_t seq = s.f.group()->getSequenceNum();
    ASSERT_OK(g->removeAllMembers());
    EXPECT_EQ(seq + 1, s.f.group()->getSequenceNum());
    EXPECT_EQ((Lines{"remove a leech accepted v0", "remove b leech accepted v0"}), s.all->take());
    EXPECT_EQ((Lines{"v0 view_synched seeder_state_none"}), s.lists());
    ASSERT_OK(g->removeAllMembers());
    EXPECT_EQ(seq + 2, s.f.group()->getSequenceNum());
    EXPECT_EQ((Lines{"v0 view_synched seeder_state_none"}), s.lists());
    EXPECT_EQ((std::vector<std::string>{"space_members_left orders"}),
              s.f.gmp.getMemberManager()->getPending().names());
}

// A member whose descriptor changed its ordering keys after it joined still
// leaves list and map together.
TEST_F(SpaceGroupListTest, RemovalFollowsAChangedDescriptor) {
    Space s;
    Ref<RemoteMember> a = s.peer("a", 2), b = s.peer("b", 3);
    for (RemoteMember* r : {a.get(), b.get()}) ASSERT_OK(s.handle(join("orders", r->getDescriptor())));
    SpaceGroup* g = s.group("orders");
    a->getDescriptor()->setSeqNum(a->getDescriptor()->getSeqNum() + 1000);
    ASSERT_TRUE(g->removeSpaceMember(a->getDescriptor()->getMemberId()));
    EXPECT_EQ("b:leech/accepted", members(g));
    EXPECT_EQ(1u, g->getSpaceMemberList()->size());
}

// Listener list and kept requests of a group, and its names.
TEST_F(SpaceGroupListTest, ListenersPendingAndNames) {
    Ref<SpaceGroup> g(new SpaceGroup("orders"));
    Ref<SpaceLog> one(new SpaceLog()), two(new SpaceLog());
    g->attachListener(one.get(), 1);
    g->attachListener(one.get(), 1);
    g->attachListener(two.get(), 1);
    EXPECT_TRUE(g->listenerExists(one.get()));
    g->detachListener(one.get());
    EXPECT_TRUE(g->listenerExists(one.get()));
    EXPECT_EQ(2u, g->getListenerCount());
    g->detachListener(one.get());
    g->detachListener(one.get());
    EXPECT_FALSE(g->listenerExists(one.get()));
    EXPECT_EQ(1u, g->getListenerCount());

    Ref<MemberDescriptor> a = descriptor("a", 2), b = descriptor("b", 3);
    g->postponeRequest(join("orders", a.get()).get());
    g->postponeRequest(leave("orders", a.get()).get());
    g->postponeRequest(join("orders", b.get()).get());
    Ref<Map> none(new TreeMap());
    g->postponeRequest(none.get());
    EXPECT_EQ(2u, g->getPendingCount());

    EXPECT_EQ("unknown view_state 7", SpaceGroup::getViewStateAsStr(7));
    EXPECT_EQ("unknown seeder_state 6", SpaceGroup::getSeederStateAsStr(6));
    for (uint32_t s = 0; s < 8; ++s) EXPECT_EQ(s >= 3 && s <= 5, SpaceGroup::isSeederStateForDrop(s)) << s;
}

}  // namespace
