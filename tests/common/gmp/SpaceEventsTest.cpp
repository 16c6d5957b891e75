// Membership and space-group events, and the text dumps of events, space
// groups and the membership state.

#include <sstream>

#include "common/admin/AdminRequest.h"
#include "common/gmp/RemoteSpaceMember.h"
#include "tests/common/gmp/SpaceTestSupport.h"

using namespace SpaceTest;

namespace {

class SpaceEventsTest : public ::testing::Test {
protected:
    void SetUp() override { TcpTest::CaptureLogger::install(); }
};

std::string dumpOf(const Object* o, int indent) {
    std::ostringstream out;
    o->streamOut(out, FORMAT_COMPACT, indent);
    return out.str();
}

TEST_F(SpaceEventsTest, EventNamesAndNumbers) {
    EXPECT_EQ(1, MemberEvent::update_member_event);
    EXPECT_EQ(3, SpaceMemberEvent::update_member_event);
    EXPECT_EQ(2, MemberEvent::remove_member_event);
    EXPECT_EQ(2, SpaceMemberEvent::remove_member_event);
    EXPECT_STREQ("bad_event", MemberEvent::getEventAsString(3));
    EXPECT_STREQ("remove_member_event", MemberEvent::getEventAsString(2));
    EXPECT_STREQ("update_member_event", SpaceMemberEvent::getEventAsString(3));
    EXPECT_STREQ("no_event", SpaceMemberEvent::getEventAsString(0));
    EXPECT_STREQ("bad_event", SpaceMemberEvent::getEventAsString(SpaceMemberEvent::update_connection_event));
    EXPECT_STREQ("bad_event", SpaceMemberEvent::getEventAsString(5));
}

// A member event copies the member's descriptor; the group event takes the
// view number of the last member event added and skips null ones.
TEST_F(SpaceEventsTest, MemberEventsAndGroupEvents) {
    Front f;
    Ref<RemoteMember> peer = f.remote(descriptor("a", 2).get());
    Ref<SpaceGroup> group(new SpaceGroup("orders"));
    group->setViewNum(3);
    Ref<RemoteSpaceMember> member(
        new RemoteSpaceMember(nullptr, group.get(), peer.get(), SpaceMemberDescriptor::leech_state));
    Ref<SpaceMemberEvent> seven(new SpaceMemberEvent("orders", SpaceMemberEvent::add_member_event, member.get(), 7, 11));
    member->getSpaceMemberDescriptor()->setPeerState(SpaceMemberDescriptor::seeder_state);
    EXPECT_EQ(SpaceMemberDescriptor::leech_state, seven->getSpaceMemberDescriptor()->getPeerState());
    EXPECT_EQ(member.get(), seven->getSpaceMember());
    EXPECT_NE(member->getSpaceMemberDescriptor(), seven->getSpaceMemberDescriptor());

    Ref<SpaceGroupEvent> event(new SpaceGroupEvent(group.get(), 11, "c1"));
    EXPECT_EQ(3u, event->getViewNum());
    EXPECT_FALSE(event->isInitial());
    EXPECT_FALSE(event->hadLocalMember());
    event->addSpaceMemberEvent(seven.get());
    event->addSpaceMemberEvent(Ref<SpaceMemberEvent>(new SpaceMemberEvent(
                                   "orders", SpaceMemberEvent::update_member_event, member.get(), 8, 11))
                                   .get());
    EXPECT_EQ(8u, event->getViewNum());
    event->addSpaceMemberEvent(nullptr);
    EXPECT_EQ(8u, event->getViewNum());
    EXPECT_EQ(2u, event->getSpaceMemberEvents()->size());
    EXPECT_EQ(Core::StringValue("c1"), event->getClusterId());

    // A member event keeps the member descriptor itself.
    Ref<MemberEvent> me(new MemberEvent(MemberEvent::add_member_event, peer->getDescriptor()));
    EXPECT_EQ(peer->getDescriptor(), me->getMemberDescriptor());
}

// Dumps: each element at the indent asked, nested dumps deeper.
TEST_F(SpaceEventsTest, EventDumps) {
    Front f;
    Ref<RemoteMember> peer = f.remote(descriptor("a", 2).get());
    Ref<SpaceGroup> group(new SpaceGroup("orders"));
    Ref<RemoteSpaceMember> member(
        new RemoteSpaceMember(nullptr, group.get(), peer.get(), SpaceMemberDescriptor::leech_state));

    Ref<SpaceGroupEvent> empty(new SpaceGroupEvent(group.get(), 5, ""));
    const std::string e0 = dumpOf(empty.get(), 0);
    EXPECT_EQ(0u, e0.find("<SpaceGroupEvent>\n\t<is_initial> false </is_initial>\n"
                          "\t<view_state> view_synched </view_state>\n"
                          "\t<seeder_state> seeder_state_none </seeder_state>\n"
                          "\t<viewNum> 0 </viewNum>\n\t<sequence_num> 5 </sequence_num>\n"
                          "\t<space_member_events>\n"));
    EXPECT_NE(std::string::npos, e0.find("\n\t</space_member_events>\n</SpaceGroupEvent>"));
    EXPECT_EQ(e0.size() - std::string("</SpaceGroupEvent>").size(), e0.rfind("</SpaceGroupEvent>"));

    Ref<SpaceMemberEvent> sme(new SpaceMemberEvent("orders", SpaceMemberEvent::remove_member_event, member.get(), 4, 9));
    const std::string s2 = dumpOf(sme.get(), 2);
    EXPECT_EQ(0u, s2.find("\t\t<SpaceMemberEvent>\n\t\t\t<SpaceMemberDescriptor>"));
    EXPECT_NE(std::string::npos,
              s2.find("</SpaceMemberDescriptor>\n\t\t\t<member_id> " +
                      peer->getDescriptor()->getMemberId().toString().str() +
                      " </member_id>\n\t\t\t<space_name> orders </space_name>\n"
                      "\t\t\t<event> remove_member_event </event>\n\t\t\t<viewNum> 4 </viewNum>\n"
                      "\t\t\t<sequence_num> 9 </sequence_num>\n\t\t</SpaceMemberEvent>"));
    EXPECT_EQ(0u, dumpOf(sme.get(), 0).find("<SpaceMemberEvent>\n\t<SpaceMemberDescriptor>"));

    Ref<MemberEvent> me(new MemberEvent(MemberEvent::update_member_event, peer->getDescriptor()));
    const std::string m2 = dumpOf(me.get(), 2);
    EXPECT_EQ(0u, m2.find("\t\t<MemberEvent>\n\t\t\t\t<MemberDescriptor>"));
    EXPECT_NE(std::string::npos, m2.find("\n\t\t\t<event> update_member_event </event>\n\t\t</MemberEvent>"));

    const std::string r1 = dumpOf(member.get(), 1);
    EXPECT_EQ(0u, r1.find("\t<RemoteSpaceMember>\n\t\t<SpaceMember>"));
    EXPECT_NE(std::string::npos, r1.find("</SpaceMember>\n\t</RemoteSpaceMember>"));
}

TEST_F(SpaceEventsTest, SpaceGroupDump) {
    Ref<SpaceGroup> fresh(new SpaceGroup("orders"));
    EXPECT_EQ("<SpaceGroup>\n\t<name> orders </name>\n\t<is_preparing> false </is_preparing>\n"
              "\t<view_num> 0 </view_num>\n\t<prepare_view> 0 </prepare_view>\n"
              "\t<view_state> view_synched </view_state>\n\t<seeder_state> seeder_state_none </seeder_state>\n"
              "\t<members_size> 0 </members_size>\n</SpaceGroup>",
              dumpOf(fresh.get(), 0));

    Space s;
    Ref<RemoteMember> a = s.peer("a", 2), b = s.peer("b", 3);
    ASSERT_OK(s.handle(join("orders", a->getDescriptor())));
    SpaceGroup* g = s.group("orders");
    ASSERT_OK(s.handle(prepare("orders", a->getDescriptor(), SpaceMemberDescriptor::leech_to_seeder_state)));
    ASSERT_OK(s.handle(join("orders", b->getDescriptor())));
    g->setLastMap(leave("orders", s.f.localMd.get()).get());
    const std::string d = dumpOf(g, 1);
    EXPECT_NE(std::string::npos, d.find("\t\t<pending_joins size=1>\n\t\t\t<memberid> " +
                                        b->getDescriptor()->getMemberId().toString().str() +
                                        "</memberid>\n\t\t</pending_joins>\n\t\t<last_map_sent>\n"));
    EXPECT_NE(std::string::npos, d.find("\t\t<RemoteSpaceMember>"));
    EXPECT_NE(std::string::npos, d.find("\t\t<members_size> 1 </members_size>\n\t</SpaceGroup>"));
    EXPECT_EQ(0u, d.find("\t<SpaceGroup>\n\t\t<name> orders </name>\n\t\t<is_preparing> true </is_preparing>\n"
                         "\t\t<view_num> 1 </view_num>\n\t\t<prepare_view> 1 </prepare_view>\n"
                         "\t\t<view_state> view_accepting </view_state>\n\t\t<seeder_state> seeder_join </seeder_state>\n"));
}

// The operator's summary: roles, then spaces grouped by seeder state with
// their peer-state counts.
TEST_F(SpaceEventsTest, GmpSummary) {
    Space s;
    GmpActor* actor = s.f.gmp.getGmpActor();
    std::ostringstream none;
    actor->processVerifyGmpToStream(none);
    EXPECT_EQ("Metaspace Layer\n  - manager\t1\nSpace Layer\n", none.str());

    Ref<RemoteMember> a = s.peer("a", 2), b = s.peer("b", 3);
    for (const char* space : {"beta", "alpha", "gamma"})
        for (RemoteMember* r : {a.get(), b.get()}) ASSERT_OK(s.handle(join(space, r->getDescriptor())));
    ASSERT_OK(s.handle(prepare("gamma", a->getDescriptor(), SpaceMemberDescriptor::leech_to_seeder_state)));
    ASSERT_OK(s.apply(spaceList("empty", 0, 0, 0, {})));
    std::ostringstream text;
    actor->processVerifyGmpToStream(text);
    EXPECT_EQ("Metaspace Layer\n  - manager\t1\n  - member\t2\nSpace Layer\n"
              ":: seeder_join\n  - gamma,preparing,seeder_join\n    - leech_state\t1\n    - leech_to_seeder_state\t1\n"
              ":: seeder_state_none\n  - alpha,seeder_state_none\n    - leech_state\t2\n"
              "  - beta,seeder_state_none\n    - leech_state\t2\n  - empty,seeder_state_none\n",
              text.str());

    // Into a module that does not log at INFO nothing is written.
    TestLog::CaptureLogger& log = TcpTest::CaptureLogger::install();
    Ref<Map> request(new TreeMap());
    request->insert(Value("module_name"), Value("ops"));
    request->insert(Value("component"), Value("*"));
    actor->processVerifyGmp(request.get());
    actor->processLogGmp(request.get());
    EXPECT_EQ(0u, log.count("Metaspace Layer"));
    EXPECT_EQ(0u, log.count("<Gmp>"));
}

// The dump of everything, of the group alone, or of one space.
TEST_F(SpaceEventsTest, GmpDumpByComponent) {
    Space s;
    Ref<RemoteMember> a = s.peer("a", 2);
    ASSERT_OK(s.handle(join("orders", a->getDescriptor())));
    GmpActor* actor = s.f.gmp.getGmpActor();
    auto dump = [&](const char* component) {
        Ref<Map> request(new TreeMap());
        if (component) request->insert(Value("component"), Value(component));
        std::ostringstream out;
        actor->processLogGmpToStream(request.get(), out, 0);
        return out.str();
    };
    const std::string tail = "\t<MemberManager>\n\t\t<state> joined_state </state>\n\t</MemberManager>\n";
    const std::string all = dump("*");
    EXPECT_EQ(0u, all.find("\n<Gmp>\n\t<Spaces>\n\t\t<SpaceGroup>\n"));
    EXPECT_NE(std::string::npos, all.find("\t</Spaces>\n\t<Group>"));
    EXPECT_NE(std::string::npos, all.find(tail + "\t<LocalMember>"));
    EXPECT_EQ(all.size() - 7, all.rfind("\n</Gmp>"));

    const std::string gmp = dump("$gmp");
    EXPECT_EQ(0u, gmp.find("\n<Gmp>\n\t<Group>"));
    EXPECT_EQ(std::string::npos, gmp.find("<Spaces>"));
    EXPECT_EQ(std::string::npos, gmp.find("<SpaceGroup>"));

    const std::string one = dump("orders");
    EXPECT_EQ(0u, one.find("\n<Gmp>\n\t<SpaceGroup>\n\t\t<name> orders </name>"));
    EXPECT_EQ(std::string::npos, one.find("<Group>"));
    // The admin commands get the same texts as their answer, at their depth.
    auto admin = [&](const char* name, const char* component, int32_t depth) {
        Ref<Map> map(new TreeMap());
        map->insert(Value("name"), Value(name));
        if (component) map->insert(Value("component"), Value(component));
        map->insert(Value("depth"), Value(depth));
        Ref<AdminRequest> request(new AdminRequest(map.get()));
        EXPECT_OK(actor->processAdminRequest(request.get()));
        String* answer = dynamic_cast<String*>(request->getResponse().get());
        return answer ? std::string(answer->c_str()) : std::string("-");
    };
    EXPECT_EQ(one, admin(AdminRequest::ADMIN_LOG_COMMAND, "orders", 0));
    EXPECT_NE(std::string::npos, admin(AdminRequest::ADMIN_LOG_COMMAND, "orders", 1).find("\t\t<SpaceGroup>\n"));
    std::ostringstream summary;
    actor->processVerifyGmpToStream(summary);
    EXPECT_EQ(summary.str(), admin(AdminRequest::ADMIN_VERIFY_COMMAND, nullptr, 0));
    EXPECT_NE(std::string::npos, gmp.find("\t<ConnectionManager>"));

    for (const char* missing : {"stock", static_cast<const char*>(nullptr)}) {
        const std::string text = dump(missing);
        EXPECT_EQ(0u, text.find("\n<Gmp>\n\t<Space/>\n")) << (missing ? missing : "no component");
        EXPECT_NE(std::string::npos, text.find(tail));
    }
}

}  // namespace
