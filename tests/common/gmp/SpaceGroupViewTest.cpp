// The manager's side of a space: leech joins and leaves, the two-phase view
// change of a role change, postponed requests, drops and the hand-over of a
// change in progress to a new manager.

#include "common/gmp/GmpErrors.h"
#include "tests/common/gmp/SpaceTestSupport.h"

using namespace SpaceTest;

namespace {

class SpaceGroupViewTest : public ::testing::Test {
protected:
    void SetUp() override { TcpTest::CaptureLogger::install(); }
};

const int32_t TO_SEEDER = SpaceMemberDescriptor::leech_to_seeder_state;
const int32_t TO_LEECH = SpaceMemberDescriptor::seeder_to_leech_state;

// Two seeders s1 and s2 in space "orders" at view 4 on the manager.
struct TwoSeeders : Space {
    Ref<RemoteMember> s1 = peer("s1", 2), s2 = peer("s2", 3), n = peer("n", 4);
    SpaceGroup* g = nullptr;

    TwoSeeders() {
        for (RemoteMember* s : {s1.get(), s2.get()}) {
            EXPECT_OK(handle(join("orders", s->getDescriptor())));
        }
        g = group("orders");
        for (RemoteMember* s : {s1.get(), s2.get()})
            g->updateSpaceMember(s->getDescriptor()->getMemberId(), SpaceMemberDescriptor::seeder_state,
                                 SpaceMemberDescriptor::accepted);
        g->setViewNum(4);
        all->take();
        lists();
    }
    MemberDescriptor* md(RemoteMember* r) { return r->getDescriptor(); }
};

// One seeder joining a space of two: v -> v+1 through accepting, synching
// and synched, the view number rising once.
TEST_F(SpaceGroupViewTest, SeederJoinWalkthrough) {
    TwoSeeders t;
    SpaceGroup* g = t.g;

    // The new member joins as a leech: no view change.
    ASSERT_OK(t.handle(join("orders", t.md(t.n.get()))));
    EXPECT_EQ("v4/0 view_synched seeder_state_none", view(g));
    EXPECT_EQ("s1:seeder/accepted s2:seeder/accepted n:leech/accepted", members(g));
    EXPECT_EQ((Lines{"v4 view_synched seeder_state_none"}), t.lists());
    EXPECT_EQ((Lines{"add n leech accepted v4"}), t.all->take());

    // It asks to seed: the change starts and awaits every seeder and leech.
    ASSERT_OK(t.handle(prepare("orders", t.md(t.n.get()), TO_SEEDER)));
    EXPECT_EQ("v5/5 view_accepting seeder_join preparing", view(g));
    EXPECT_EQ("s1:seeder/accepted* s2:seeder/accepted* n:to_seeder/preparing*", members(g));
    EXPECT_EQ((Lines{"v5 view_accepting seeder_join"}), t.lists());
    EXPECT_EQ((Lines{"update n to_seeder preparing v5"}), t.all->take());

    // A second prepare while the change runs is ignored.
    ASSERT_OK(t.handle(prepare("orders", t.md(t.s1.get()), TO_LEECH)));
    EXPECT_EQ("v5/5 view_accepting seeder_join preparing", view(g));

    // Accepts: one for an old view changes nothing; each right one clears a member.
    ASSERT_OK(t.handle(accepted("orders", t.md(t.s1.get()), 4)));
    ASSERT_OK(t.handle(accepted("orders", t.md(t.s1.get()), 5)));
    ASSERT_OK(t.handle(accepted("orders", t.md(t.s2.get()), 5)));
    EXPECT_EQ("s1:seeder/accepted s2:seeder/accepted n:to_seeder/preparing*", members(g));
    EXPECT_TRUE(t.lists().empty());
    // A sync in the accept phase is ignored.
    ASSERT_OK(t.handle(synced("orders", t.md(t.n.get()), 5)));
    EXPECT_EQ("v5/5 view_accepting seeder_join preparing", view(g));

    // The last accept: the sync phase at the same view, everybody awaited again.
    ASSERT_OK(t.handle(accepted("orders", t.md(t.n.get()), 5)));
    EXPECT_EQ("v5/5 view_synching seeder_join preparing", view(g));
    EXPECT_EQ("s1:seeder/accepted* s2:seeder/accepted* n:to_seeder/accepted*", members(g));
    EXPECT_EQ((Lines{"v5 view_synching seeder_join"}), t.lists());
    EXPECT_EQ((Lines{"update n to_seeder accepted v5"}), t.all->take());

    for (RemoteMember* r : {t.s1.get(), t.n.get()}) ASSERT_OK(t.handle(synced("orders", t.md(r), 5)));
    EXPECT_EQ("v5/5 view_synching seeder_join preparing", view(g));
    ASSERT_OK(t.handle(synced("orders", t.md(t.s2.get()), 5)));
    EXPECT_EQ("v5/5 view_synched seeder_state_none", view(g));
    EXPECT_EQ("s1:seeder/accepted s2:seeder/accepted n:seeder/accepted", members(g));
    EXPECT_EQ((Lines{"v5 view_synched seeder_state_none"}), t.lists());
    EXPECT_EQ((Lines{"update n seeder accepted v5"}), t.all->take());

    // Already a seeder: a further request starts nothing.
    ASSERT_OK(t.handle(prepare("orders", t.md(t.n.get()), TO_SEEDER)));
    EXPECT_EQ("v5/5 view_synched seeder_state_none", view(g));
    // And a seeder leaving the seeders runs the same road back.
    ASSERT_OK(t.handle(prepare("orders", t.md(t.s1.get()), TO_LEECH)));
    EXPECT_EQ("v6/6 view_accepting seeder_leave preparing", view(g));
}

// Requests that are refused or ignored leave the group as it was.
TEST_F(SpaceGroupViewTest, PrepareRefusalsAndIgnoredRequests) {
    TwoSeeders t;
    SpaceGroup* g = t.g;
    struct Case {
        int32_t peer;
        const char* code;
    } cases[] = {{SpaceMemberDescriptor::seeder_state, "bad_action"},
                 {SpaceMemberDescriptor::leech_state, "bad_action"},
                 {SpaceMemberDescriptor::seeder_to_drop_state, "bad_action"},
                 {SpaceMemberDescriptor::remote_client_state, "bad_action"},
                 {77, "bad_action"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        Ref<Exception> err = t.handle(prepare("orders", t.md(t.s1.get()), c.peer));
        ASSERT_TRUE(err);
        EXPECT_EQ(Core::StringValue(c.code), err->getRootCause());
    }
    // A member not in the space, and a space without a group.
    Ref<Exception> err = t.handle(prepare("orders", t.md(t.n.get()), TO_SEEDER));
    ASSERT_TRUE(err);
    EXPECT_EQ(GmpErrors::MEMBER_NOT_FOUND, err->getRootCause());
    EXPECT_EQ(Core::StringValue("member=n"), err->getRootMsg());
    err = t.handle(prepare("nowhere", t.md(t.s1.get()), TO_SEEDER));
    ASSERT_TRUE(err);
    EXPECT_EQ(GmpErrors::SPACE_NOT_FOUND, err->getRootCause());
    EXPECT_EQ(Core::StringValue("space_name=nowhere"), err->getRootMsg());
    // A seeder asking to seed; accepts and syncs out of a change; a join from
    // a member that is not approved, and a second join of a member.
    ASSERT_OK(t.handle(prepare("orders", t.md(t.s1.get()), TO_SEEDER)));
    ASSERT_OK(t.handle(accepted("orders", t.md(t.s1.get()), 4)));
    ASSERT_OK(t.handle(synced("orders", t.md(t.s1.get()), 4)));
    Ref<MemberDescriptor> stranger = descriptor("stranger", 9);
    ASSERT_OK(t.handle(join("orders", stranger.get())));
    ASSERT_OK(t.handle(join("orders", t.md(t.s1.get()))));
    EXPECT_EQ("v4/0 view_synched seeder_state_none", view(g));
    EXPECT_EQ("s1:seeder/accepted s2:seeder/accepted", members(g));
    EXPECT_TRUE(t.lists().empty());
    EXPECT_TRUE(t.all->take().empty());
}

// Joins and leaves during the accept phase wait for the sync and come back
// through the actor, the later request of a member replacing its earlier
// one; during the sync phase they apply at once.
TEST_F(SpaceGroupViewTest, PostponedJoinsReplayAfterSync) {
    TwoSeeders t;
    SpaceGroup* g = t.g;
    Ref<RemoteMember> a = t.peer("a", 5), b = t.peer("b", 6);
    ASSERT_OK(t.handle(prepare("orders", t.md(t.s1.get()), TO_LEECH)));
    ASSERT_OK(t.handle(join("orders", t.md(b.get()))));
    ASSERT_OK(t.handle(leave("orders", t.md(t.s2.get()))));
    ASSERT_OK(t.handle(join("orders", t.md(a.get()))));
    Ref<Map> second = join("orders", t.md(a.get()));
    ASSERT_OK(t.handle(second));
    EXPECT_EQ(3u, g->getPendingCount());
    // s2, on its way out, is no longer awaited.
    EXPECT_EQ("s1:to_leech/preparing* s2:seeder/accepted", members(g));
    EXPECT_TRUE(t.queuedMaps().empty());

    for (RemoteMember* r : {t.s1.get(), t.s2.get()}) ASSERT_OK(t.handle(accepted("orders", t.md(r), 5)));
    // In the sync phase a join applies at once and is not awaited.
    Ref<RemoteMember> c = t.peer("c", 7);
    ASSERT_OK(t.handle(join("orders", t.md(c.get()))));
    EXPECT_EQ("s1:to_leech/accepted* s2:seeder/accepted c:leech/accepted", members(g));
    for (RemoteMember* r : {t.s1.get(), t.s2.get()}) ASSERT_OK(t.handle(synced("orders", t.md(r), 5)));
    EXPECT_EQ("v5/5 view_synched seeder_state_none", view(g));
    EXPECT_EQ(0u, g->getPendingCount());

    // The replays, in member-id order, the later join of a in place of its first.
    std::vector<Ref<Map>> replays = t.queuedMaps();
    ASSERT_EQ(3u, replays.size());
    bool sawSecond = false;
    for (const Ref<Map>& m : replays) {
        if (m.get() == second.get()) sawSecond = true;
        ASSERT_OK(t.handle(m));
    }
    EXPECT_TRUE(sawSecond);
    EXPECT_EQ("s1:leech/accepted a:leech/accepted b:leech/accepted c:leech/accepted", members(g));
}

// The mends: a change whose last awaited member leaves, or that starts
// with nobody awaited, completes at once.
TEST_F(SpaceGroupViewTest, ChangesWithNobodyLeftToWaitForComplete) {
    {
        TwoSeeders t;
        ASSERT_OK(t.handle(prepare("orders", t.md(t.s1.get()), TO_LEECH)));
        for (RemoteMember* r : {t.s1.get(), t.s2.get()}) ASSERT_OK(t.handle(accepted("orders", t.md(r), 5)));
        ASSERT_OK(t.handle(synced("orders", t.md(t.s1.get()), 5)));
        t.lists();
        // s2 is the last one awaited, and leaves the space.
        ASSERT_OK(t.handle(leave("orders", t.md(t.s2.get()))));
        EXPECT_EQ("v5/5 view_synched seeder_state_none", view(t.g));
        EXPECT_EQ("s1:leech/accepted", members(t.g));
        EXPECT_EQ((Lines{"v5 view_synching seeder_leave", "v5 view_synched seeder_state_none"}), t.lists());
    }
    {
        // In the accept phase a leave waits for the sync, and its member is
        // no longer awaited: the last answer missing was its own.
        TwoSeeders t;
        ASSERT_OK(t.handle(prepare("orders", t.md(t.s1.get()), TO_LEECH)));
        ASSERT_OK(t.handle(accepted("orders", t.md(t.s1.get()), 5)));
        ASSERT_OK(t.handle(leave("orders", t.md(t.s2.get()))));
        EXPECT_EQ("v5/5 view_synching seeder_leave preparing", view(t.g));
        EXPECT_EQ("s1:to_leech/accepted* s2:seeder/accepted", members(t.g));
        ASSERT_OK(t.handle(synced("orders", t.md(t.s1.get()), 5)));
        EXPECT_EQ("v5/5 view_synched seeder_state_none", view(t.g));
        for (const Ref<Map>& m : t.queuedMaps()) ASSERT_OK(t.handle(m));
        EXPECT_EQ("s1:leech/accepted", members(t.g));
    }
    {
        // Every member is inactive when the change starts: it runs through
        // both phases in the same call.
        TwoSeeders t;
        for (RemoteMember* r : {t.s1.get(), t.s2.get()}) r->storeState(RemoteMember::disconnected_state);
        ASSERT_OK(t.handle(prepare("orders", t.md(t.s1.get()), TO_LEECH)));
        EXPECT_EQ("v5/5 view_synched seeder_state_none", view(t.g));
        EXPECT_EQ("s1:leech/accepted s2:seeder/accepted", members(t.g));
        EXPECT_EQ((Lines{"v5 view_accepting seeder_leave", "v5 view_synching seeder_leave",
                         "v5 view_synched seeder_state_none"}),
                  t.lists());
    }
}

// A seeder dropped in the accept phase of a seeder join: a new view, the
// change awaited again, and at the end the joiner seeds and the dropped
// seeder is gone, in one list; then the metaspace forgets it.
TEST_F(SpaceGroupViewTest, SeederDroppedDuringAccept) {
    TwoSeeders t;
    SpaceGroup* g = t.g;
    ASSERT_OK(t.handle(join("orders", t.md(t.n.get()))));
    ASSERT_OK(t.handle(prepare("orders", t.md(t.n.get()), TO_SEEDER)));
    ASSERT_OK(t.handle(accepted("orders", t.md(t.s1.get()), 5)));
    t.lists();
    t.all->take();

    t.s2->storeState(RemoteMember::disconnected_state);
    ASSERT_OK(t.sp()->revisitSMLs());
    EXPECT_EQ("v6/6 view_accepting seeder_join_drop preparing", view(g));
    EXPECT_EQ("s1:seeder/accepted* s2:to_drop/preparing n:to_seeder/preparing*", members(g));
    EXPECT_EQ((Lines{"v6 view_accepting seeder_join_drop"}), t.lists());
    EXPECT_EQ((Lines{"update s2 to_drop preparing v6"}), t.all->take());

    // The accepts of the old view no longer count.
    ASSERT_OK(t.handle(accepted("orders", t.md(t.n.get()), 5)));
    EXPECT_EQ("s1:seeder/accepted* s2:to_drop/preparing n:to_seeder/preparing*", members(g));
    for (RemoteMember* r : {t.s1.get(), t.n.get()}) ASSERT_OK(t.handle(accepted("orders", t.md(r), 6)));
    EXPECT_EQ("v6/6 view_synching seeder_join_drop preparing", view(g));
    EXPECT_EQ("s1:seeder/accepted* s2:to_drop/accepted n:to_seeder/accepted*", members(g));
    for (RemoteMember* r : {t.s1.get(), t.n.get()}) ASSERT_OK(t.handle(synced("orders", t.md(r), 6)));
    EXPECT_EQ("v6/6 view_synched seeder_state_none", view(g));
    EXPECT_EQ("s1:seeder/accepted n:seeder/accepted", members(g));
    t.all->take();
    // The space no longer lists s2: the metaspace drops it.
    EXPECT_EQ(nullptr, t.f.group()->getApprovedMember(t.md(t.s2.get())->getMemberId()));
}

// The seeder-state rule of drops, by what ran when the seeder was lost.
TEST_F(SpaceGroupViewTest, DropRuleTable) {
    struct Case {
        const char* name;
        int32_t changing;      // role change asked by s1 first, 0 for none
        bool dropChanging;     // drop s1 (the changing member) rather than s2
        const char* after;
    } cases[] = {
        {"no change", 0, false, "v5/5 view_accepting seeder_drop preparing"},
        {"join", TO_SEEDER, false, "v6/6 view_accepting seeder_join_drop preparing"},
        {"leave", TO_LEECH, false, "v6/6 view_accepting seeder_leave_drop preparing"},
        {"joiner dropped", TO_SEEDER, true, "v6/6 view_accepting seeder_drop preparing"},
        {"leaver dropped", TO_LEECH, true, "v6/6 view_accepting seeder_drop preparing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoSeeders t;
        RemoteMember* changer = t.s1.get();
        if (c.changing == TO_SEEDER) {
            ASSERT_OK(t.handle(join("orders", t.md(t.n.get()))));
            changer = t.n.get();
        }
        if (c.changing) ASSERT_OK(t.handle(prepare("orders", t.md(changer), c.changing)));
        RemoteMember* lost = c.dropChanging ? changer : t.s2.get();
        lost->storeState(RemoteMember::disconnected_state);
        ASSERT_OK(t.sp()->revisitSMLs());
        EXPECT_EQ(c.after, view(t.g));
    }
    // Two seeders in one call: two views, one list.
    TwoSeeders t;
    Ref<RemoteMember> s3 = t.peer("s3", 8);
    ASSERT_OK(t.handle(join("orders", t.md(s3.get()))));
    t.lists();
    t.s1->storeState(RemoteMember::disconnected_state);
    t.s2->storeState(RemoteMember::disconnected_state);
    ASSERT_OK(t.sp()->revisitSMLs());
    EXPECT_EQ("v6/6 view_accepting seeder_drop preparing", view(t.g));
    EXPECT_EQ((Lines{"v6 view_accepting seeder_drop"}), t.lists());
}

// Drops of leeches, of everything, and a revisit that drops nobody.
TEST_F(SpaceGroupViewTest, LeechDropsAndEmptiedSpaces) {
    TwoSeeders t;
    SpaceGroup* g = t.g;
    ASSERT_OK(t.handle(join("orders", t.md(t.n.get()))));
    t.lists();
    t.all->take();
    // Nobody lost: still an event and a list.
    ASSERT_OK(t.sp()->revisitSMLs());
    EXPECT_EQ((Lines{"v4 view_synched seeder_state_none"}), t.lists());
    // A lost leech is removed; no new view.
    t.n->storeState(RemoteMember::disconnected_state);
    ASSERT_OK(t.sp()->revisitSMLs());
    EXPECT_EQ("v4/0 view_synched seeder_state_none", view(g));
    EXPECT_EQ("s1:seeder/accepted s2:seeder/accepted", members(g));
    EXPECT_EQ((Lines{"remove n leech accepted v4"}), t.all->take());
    // The last seeders lost: the space is reset, its remote client too.
    Ref<RemoteMember> client = t.peer("client", 9);
    g->addSpaceMember(entry("orders", t.md(client.get()), SpaceMemberDescriptor::remote_client_state).get());
    t.lists();
    for (RemoteMember* r : {t.s1.get(), t.s2.get()}) r->storeState(RemoteMember::disconnected_state);
    ASSERT_OK(t.sp()->revisitSMLs());
    EXPECT_EQ("v7/0 view_synched seeder_state_none", view(g));
    EXPECT_EQ("", members(g));
    EXPECT_EQ((Lines{"v7 view_synched seeder_state_none"}), t.lists());
    EXPECT_EQ((std::vector<std::string>{"space_members_left orders"}),
              t.f.gmp.getMemberManager()->getPending().names());
}

// A member that leaves the metaspace while it still seeds or leeches is
// dropped from its spaces as a lost one is, though its connection is still
// up: the change does not wait for it. A member of no space changes
// nothing and sends no list.
TEST_F(SpaceGroupViewTest, MemberLeavingTheMetaspaceIsDroppedFromItsSpaces) {
    TwoSeeders t;
    SpaceGroup* g = t.g;
    ASSERT_OK(t.handle(join("orders", t.md(t.n.get()))));
    Ref<RemoteMember> outsider = t.peer("o", 9);
    t.lists();
    t.all->take();
    t.sp()->onMetaspaceLeave(t.md(outsider.get())->getMemberId().toString());
    EXPECT_EQ((Lines{}), t.lists());
    EXPECT_EQ("v4/0 view_synched seeder_state_none", view(g));

    t.sp()->onMetaspaceLeave(t.md(t.n.get())->getMemberId().toString());
    EXPECT_EQ("s1:seeder/accepted s2:seeder/accepted", members(g));
    EXPECT_EQ((Lines{"remove n leech accepted v4"}), t.all->take());

    t.sp()->onMetaspaceLeave(t.md(t.s2.get())->getMemberId().toString());
    EXPECT_EQ("v5/5 view_accepting seeder_drop preparing", view(g));
    // Its wait mark is set, but a member being dropped is never awaited.
    EXPECT_EQ("s1:seeder/accepted* s2:to_drop/preparing*", members(g));
    ASSERT_OK(t.handle(accepted("orders", t.md(t.s1.get()), 5)));
    ASSERT_OK(t.handle(synced("orders", t.md(t.s1.get()), 5)));
    EXPECT_EQ("v5/5 view_synched seeder_state_none", view(g));
    EXPECT_EQ("s1:seeder/accepted", members(g));
}

// A member that becomes manager in the middle of a change takes it over
// from its copy: same view, every active member awaited again, itself
// included, and its own last request handled as manager.
TEST_F(SpaceGroupViewTest, NewManagerDuringAViewChange) {
    Space s(false);
    Ref<RemoteMember> old = s.peer("old", 9), a = s.peer("a", 2);
    Ref<Recorder> toOld(new Recorder());
    old->setConnection(toOld.get());
    ASSERT_EQ(old.get(), s.f.group()->getManager());
    // The old manager's list: view 3 being accepted for a's join as seeder.
    ASSERT_OK(s.apply(
        spaceList("orders", 3, SpaceGroup::view_accepting, SpaceGroup::seeder_join,
                  {entry("orders", s.f.localMd.get(), SpaceMemberDescriptor::seeder_state),
                   entry("orders", a->getDescriptor(), TO_SEEDER, SpaceMemberDescriptor::preparing),
                   entry("orders", old->getDescriptor(), SpaceMemberDescriptor::seeder_state)})));
    SpaceGroup* g = s.group("orders");
    // The local space layer accepts: the answer goes to the old manager and stays as last map.
    ASSERT_OK(s.handle(accepted("orders", s.f.localMd.get(), 3)));
    ASSERT_EQ(1u, toOld->m_sent.size());
    EXPECT_EQ("gmp.space.view_accepted", toOld->last());
    ASSERT_TRUE(g->getLastMap());

    // The old manager is lost; the local member takes over.
    old->storeState(RemoteMember::disconnected_state);
    s.f.localMd->setRole(MemberDescriptor::manager);
    s.f.chain()->setRole(MemberDescriptor::manager);
    s.sp()->onManagerChange(old.get(), s.f.local());
    EXPECT_EQ("v3/3 view_accepting seeder_join preparing", view(g));
    // (a member new to a copy is added accepted, whatever the list says)
    EXPECT_EQ("local:seeder/accepted* a:to_seeder/accepted* old:seeder/accepted", members(g));
    std::vector<Ref<Map>> replay = s.queuedMaps();
    ASSERT_EQ(1u, replay.size());
    ASSERT_OK(s.handle(replay[0]));
    EXPECT_EQ("local:seeder/accepted a:to_seeder/accepted* old:seeder/accepted", members(g));
    ASSERT_OK(s.handle(accepted("orders", a->getDescriptor(), 3)));
    EXPECT_EQ("v3/3 view_synching seeder_join preparing", view(g));
    old->setConnection(nullptr);
}

// Hand-over in the other states; and an unknown view state refused.
TEST_F(SpaceGroupViewTest, HandOverByState) {
    struct Case {
        uint32_t viewState, seederState;
        bool preparingBefore;
        const char* after;
    } cases[] = {
        {SpaceGroup::view_synching, SpaceGroup::seeder_join, false, "v3/3 view_synching seeder_join preparing"},
        {SpaceGroup::view_synched, SpaceGroup::seeder_drop, false, "v3/3 view_synched seeder_drop"},
        {SpaceGroup::view_synched, SpaceGroup::seeder_join, true, "v3/0 view_synched seeder_join"},
        {SpaceGroup::view_synched, SpaceGroup::seeder_state_none, false, "v3/0 view_synched seeder_state_none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Space s(false);
        Ref<RemoteMember> a = s.peer("a", 2);
        ASSERT_OK(s.apply(
            spaceList("orders", 3, c.viewState, c.seederState,
                      {entry("orders", a->getDescriptor(), SpaceMemberDescriptor::seeder_state)})));
        SpaceGroup* g = s.group("orders");
        g->setPreparing(c.preparingBefore);
        ASSERT_OK(g->onManagerChange());
        EXPECT_EQ(c.after, view(g));
    }
    Space s(false);
    ASSERT_OK(s.apply(spaceList("orders", 3, SpaceGroup::view_synched, 0, {})));
    SpaceGroup* g = s.group("orders");
    g->setViewState(static_cast<SpaceGroup::ViewState>(9));
    Ref<Exception> err = g->onManagerChange();
    ASSERT_TRUE(err);
    EXPECT_EQ(GmpErrors::BAD_ACTION, err->getRootCause());
    EXPECT_EQ(Core::StringValue("unknown view state 9"), err->getRootMsg());
}

}  // namespace
