#include "common/gmp/GmpMessageFactory.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/collection/TreeSet.h"
#include "core/collection/Vector.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/system/System.h"
#include "tests/common/gmp/GmpTestSupport.h"

using namespace GmpTest;

namespace {

class GmpMessageFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The system object installs its own logger when first made.
        Core::System::instance();
        TcpTest::CaptureLogger::install();
    }
};

struct Key {
    const char* key;
    BasicType kind;
    // The object the value must be, when it is an object; null to skip.
    Object* object;
};

// Exactly these keys, besides "name", each of its kind.
void expectKeys(Map* msg, const std::string& name, const std::vector<Key>& keys) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(msg);
    EXPECT_EQ(name, nameOf(msg));
    std::set<std::string> expected{"name"};
    for (const Key& k : keys) {
        expected.insert(k.key);
        const Value* v = msg->getValue(Value(k.key));
        ASSERT_TRUE(v) << k.key << " missing";
        EXPECT_EQ(k.kind, v->getType()) << k.key;
        if (k.object) EXPECT_EQ(k.object, v->getObject()) << k.key;
    }
    std::set<std::string> actual;
    const TreeMap::Container& c = static_cast<TreeMap*>(msg)->getContainer();
    for (auto it = c.begin(); it != c.end(); ++it) actual.insert(it.key().getString()->c_str());
    EXPECT_EQ(expected, actual);
}

TEST_F(GmpMessageFactoryTest, EveryBuilderCarriesExactlyItsKeysAndKinds) {
    Front f;
    Group* g = f.group();
    g->approveMember(f.local());
    ASSERT_OK(g->configureManager(nullptr));
    Ref<RemoteMember> peer = f.approveRemote(descriptor("peer", 2).get());
    MemberDescriptor* local = f.localMd.get();
    ASSERT_EQ(f.local(), g->getManager());
    Ref<MemberDescriptor> other = descriptor("other", 3);
    const GmpMessageFactory& mf = *f.factory();
    Ref<ObjectHandler> handler(new EventLog());

    const BasicType OBJ = TYPE_OBJECT, U32 = TYPE_UINT32, I32 = TYPE_INT32, STR = TYPE_STRING;
    struct Case {
        const char* name;
        std::function<Ref<Map>()> build;
        std::vector<Key> keys;
    };
    const std::vector<Case> cases = {
        {"gmp.metaspace.hello", [&] { return mf.createHello(); }, {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.hello_reply", [&] { return mf.createHelloReply(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.join_metaspace", [&] { return mf.createJoinMetaspace(); },
         {{"sequence_num", U32, nullptr}, {"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.leave_metaspace", [&] { return mf.createLeaveMetaspace(); },
         {{"sequence_num", U32, nullptr}, {"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.ok_to_leave_metaspace", [&] { return mf.createOkToLeaveMetaspace(); },
         {{"sequence_num", U32, nullptr}}},
        {"gmp.metaspace.get_global_member_list", [&] { return mf.createGetGlobalMemberList(); }, {}},
        {"gmp.metaspace.name_not_available", [&] { return mf.createNameNotAvailable(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.contact_new_manager", [&] { return mf.createContactNewManager(); },
         {{"manager_descriptor", OBJ, local}}},
        {"gmp.metaspace.gmp_suspended", [&] { return mf.createMetaspaceSuspended(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.update_connection", [&] { return mf.createUpdateConnection(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.not_manager", [&] { return mf.createNotManager(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.bad_connection_request", [&] { return mf.createBadConnection("why"); },
         {{"message", STR, nullptr}}},
        {"gmp.metaspace.kill_msg", [&] { return mf.createKillMsg(); },
         {{"manager_descriptor", OBJ, local}, {"member_count", U32, nullptr}}},
        {"gmp.metaspace.get_manager", [&] { return mf.createGetManager(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.get_manager_reply", [&] { return mf.createGetManagerReply(other.get()); },
         {{"manager_descriptor", OBJ, other.get()}}},
        {"gmp.metaspace.member_heartbeat", [&] { return mf.createMemberHeartbeat(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.manager_heartbeat", [&] { return mf.createManagerHeartbeat(); },
         {{"manager_descriptor", OBJ, local}, {"sequence_num", U32, nullptr}}},
        {"gmp.metaspace.discovery_heartbeat", [&] { return mf.createDiscoveryHeartbeat(); },
         {{"member_descriptor", OBJ, local}, {"is_member", TYPE_BOOL, nullptr}}},
        {"gmp.metaspace.verify_manager", [&] { return mf.createVerifyManager(); },
         {{"manager_descriptor", OBJ, local}}},
        {"gmp.metaspace.verify_manager_reply", [&] { return mf.createVerifyManagerReply(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.manager_notify", [&] { return mf.createManagerNotify(other.get()); },
         {{"member_descriptor", OBJ, local}, {"disconnected_member_descriptor", OBJ, other.get()}}},
        {"gmp.metaspace.member_reconnected",
         [&] { return mf.createMemberReconnected(other->getMemberId()); },
         {{"member_id", STR, nullptr}, {"manager_descriptor", OBJ, local}}},
        {"gmp.metaspace.reconnect", [&] { return mf.createReconnect(); },
         {{"member_descriptor", OBJ, local},
          {"manager_descriptor", OBJ, local},
          {"reconnected_member_ids", OBJ, f.gmp.getConnectionManager()->getReconnectedMemberIds()}}},
        {"gmp.metaspace.reconnect_reply", [&] { return mf.createReconnectReply(); },
         {{"member_descriptor", OBJ, local},
          {"manager_descriptor", OBJ, local},
          {"reconnected_member_ids", OBJ, f.gmp.getConnectionManager()->getReconnectedMemberIds()}}},
        {"gmp.metaspace.rediscover", [&] { return mf.createRediscoverMsg(other.get()); },
         {{"sender_descriptor", OBJ, local}, {"receiver_descriptor", OBJ, other.get()}}},
        {"gmp.metaspace.reset_msg", [&] { return mf.createResetMsg(other.get()); },
         {{"manager_descriptor", OBJ, other.get()}, {"sender_descriptor", OBJ, local}}},
        {"gmp.metaspace.suspend_request", [&] { return mf.createSuspendMetaspace(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.resume_request", [&] { return mf.createResumeMetaspace(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.metaspace.cluster_resume", [&] { return mf.createClusterResume(); },
         {{"member_descriptor", OBJ, local}}},
        {"gmp.continue_reset", [&] { return f.factory()->createContinueReset(other.get()); },
         {{"member_descriptor", OBJ, other.get()}}},
        {"gmp.metaspace.cluster_update", [&] { return mf.createClusterUpdate(g->getMembers()); },
         {{"member_descriptor", OBJ, local}, {"dropset", OBJ, g->getMembers()}}},
        {"gmp.space.join_space", [&] { return mf.createJoinSpace("s", handler.get(), 7); },
         {{"space_name", STR, nullptr},
          {"member_descriptor", OBJ, local},
          {"peer_state", I32, nullptr},
          {"handler", OBJ, handler.get()},
          {"priority", I32, nullptr}}},
        {"gmp.space.leave_space", [&] { return mf.createLeaveSpace("s"); },
         {{"space_name", STR, nullptr}, {"member_descriptor", OBJ, local}}},
        {"gmp.space.prepare_peer_role",
         [&] { return mf.createPreparePeerRole("s", SpaceMemberDescriptor::seeder_to_leech_state); },
         {{"space_name", STR, nullptr}, {"member_descriptor", OBJ, local}, {"peer_state", I32, nullptr}}},
        {"gmp.space.view_synced", [&] { return mf.createSyncedView("s", 9); },
         {{"space_name", STR, nullptr}, {"view_num", U32, nullptr}, {"member_descriptor", OBJ, local}}},
        {"gmp.space.view_accepted", [&] { return mf.createAcceptedView("s", 9); },
         {{"space_name", STR, nullptr}, {"member_descriptor", OBJ, local}, {"view_num", U32, nullptr}}},
    };
    for (const Case& c : cases) expectKeys(c.build().get(), c.name, c.keys);

    // The values that are numbers or texts.
    const uint32_t seq = g->getSequenceNum();
    EXPECT_EQ(seq, mf.createJoinMetaspace()->getValue(Value("sequence_num"))->getUint32());
    EXPECT_EQ(2u, mf.createKillMsg()->getValue(Value("member_count"))->getUint32());
    EXPECT_TRUE(mf.createDiscoveryHeartbeat()->getValue(Value("is_member"))->getBool());
    EXPECT_STREQ(other->getMemberId().toString().c_str(),
                 mf.createMemberReconnected(other->getMemberId())
                     ->getValue(Value("member_id"))->getString()->c_str());
    EXPECT_EQ(1, mf.createJoinSpace("s", nullptr, 7)->getValue(Value("peer_state"))->getInt32());
    EXPECT_EQ(7, mf.createJoinSpace("s", nullptr, 7)->getValue(Value("priority"))->getInt32());
    EXPECT_EQ(4, mf.createPreparePeerRole("s", SpaceMemberDescriptor::seeder_to_leech_state)
                     ->getValue(Value("peer_state"))->getInt32());
    EXPECT_EQ(9u, mf.createSyncedView("s", 9)->getValue(Value("view_num"))->getUint32());
}

TEST_F(GmpMessageFactoryTest, ConditionalKeysFollowTheLocalMember) {
    Front f;
    const GmpMessageFactory& mf = *f.factory();
    // Before joining: no role.
    expectKeys(mf.createLeaveMetaspace().get(), "gmp.metaspace.leave_metaspace",
               {{"sequence_num", TYPE_UINT32, nullptr}});
    EXPECT_FALSE(mf.createDiscoveryHeartbeat()->getValue(Value("is_member"))->getBool());
    f.localMd->setRole(MemberDescriptor::dropped);
    expectKeys(mf.createLeaveMetaspace().get(), "gmp.metaspace.leave_metaspace",
               {{"sequence_num", TYPE_UINT32, nullptr}});
    f.localMd->setRole(MemberDescriptor::member);
    EXPECT_TRUE(mf.createDiscoveryHeartbeat()->getValue(Value("is_member"))->getBool());
    EXPECT_TRUE(mf.createLeaveMetaspace()->isExist(Value("member_descriptor")));

    // A local member without descriptor sends its join without one.
    f.local()->setDescriptor(nullptr);
    expectKeys(mf.createJoinMetaspace().get(), "gmp.metaspace.join_metaspace",
               {{"sequence_num", TYPE_UINT32, nullptr}});

    // Two messages in a row carry one number unless the group's changed.
    f.group()->setSequenceNum(41);
    EXPECT_EQ(41u, mf.createOkToLeaveMetaspace()->getValue(Value("sequence_num"))->getUint32());
    EXPECT_EQ(41u, mf.createOkToLeaveMetaspace()->getValue(Value("sequence_num"))->getUint32());
    f.group()->setSequenceNum(42);
    EXPECT_EQ(42u, mf.createOkToLeaveMetaspace()->getValue(Value("sequence_num"))->getUint32());

    // A factory never initialised still builds the reset continuation.
    GmpMessageFactory fresh;
    Ref<Map> reset = fresh.createContinueReset(nullptr);
    expectKeys(reset.get(), "gmp.continue_reset", {{"member_descriptor", TYPE_OBJECT, nullptr}});
    EXPECT_EQ(nullptr, reset->getValue(Value("member_descriptor"))->getObject());
    // A cluster update with no drop set carries a null object.
    EXPECT_EQ(nullptr, mf.createClusterUpdate(nullptr)->getValue(Value("dropset"))->getObject());
}

std::string encode(Object* object) {
    Encoder encoder;
    encoder.initialize(256);
    Value(object).serialize(encoder);
    return std::string(encoder.getBuffer(), encoder.getLength());
}

TEST_F(GmpMessageFactoryTest, GlobalMemberListFormsAndLiveContents) {
    Front f;
    Group* g = f.group();
    g->approveMember(f.local());
    ASSERT_OK(g->configureManager(nullptr));
    g->setClusterId("c1");
    Ref<SpaceGroup> sg(new SpaceGroup("orders"));
    sg->setViewNum(5);
    sg->setViewState(SpaceGroup::view_accepting);
    sg->setSeederState(SpaceGroup::seeder_join);
    const GmpMessageFactory& mf = *f.factory();

    // No space groups: the map of space lists is there and empty.
    Ref<Map> full = mf.createGlobalMemberList();
    const std::vector<Key> common = {{"manager_descriptor", TYPE_OBJECT, f.localMd.get()},
                                     {"sequence_num", TYPE_UINT32, nullptr},
                                     {"gmp_state", TYPE_UINT32, nullptr},
                                     {"cluster_id", TYPE_STRING, nullptr}};
    std::vector<Key> fullKeys = common;
    fullKeys.push_back({"member_list", TYPE_OBJECT, g->getMembers()});
    fullKeys.push_back({"member_count", TYPE_UINT32, nullptr});
    fullKeys.push_back({"space_member_lists", TYPE_OBJECT, nullptr});
    expectKeys(full.get(), "gmp.metaspace.global_member_list", fullKeys);
    EXPECT_EQ(0u, static_cast<Map*>(full->getValue(Value("space_member_lists"))->getObject())->size());

    // One space group: no metaspace list, the group's values still.
    Ref<Map> one = mf.createGlobalMemberList(sg.get());
    std::vector<Key> oneKeys = common;
    oneKeys.push_back({"space_member_lists", TYPE_OBJECT, nullptr});
    expectKeys(one.get(), "gmp.metaspace.global_member_list", oneKeys);
    EXPECT_STREQ("c1", one->getValue(Value("cluster_id"))->getString()->c_str());
    Map* lists = static_cast<Map*>(one->getValue(Value("space_member_lists"))->getObject());
    Map* entry = static_cast<Map*>(lists->getValue(Value("orders"))->getObject());
    ASSERT_TRUE(entry);
    expectKeys(entry, "orders", {{"view_num", TYPE_UINT32, nullptr},
                                 {"view_state", TYPE_UINT32, nullptr},
                                 {"seeder_state", TYPE_UINT32, nullptr},
                                 {"space_member_list", TYPE_OBJECT, sg->getSpaceMemberList()}});
    EXPECT_EQ(5u, entry->getValue(Value("view_num"))->getUint32());
    EXPECT_EQ(1u, entry->getValue(Value("view_state"))->getUint32());
    EXPECT_EQ(1u, entry->getValue(Value("seeder_state"))->getUint32());

    // The group form with neither argument: only the factory group's values.
    expectKeys(mf.createGlobalMemberList(nullptr, nullptr).get(),
               "gmp.metaspace.global_member_list", common);

    // A list kept and encoded later shows the group as it is then.
    Ref<Map> kept = mf.createGlobalMemberList(g, nullptr);
    const std::string before = encode(kept.get());
    Ref<RemoteMember> peer = f.approveRemote(descriptor("peer", 2).get());
    const std::string after = encode(kept.get());
    EXPECT_NE(before, after);
    Decoder decoder(after.data(), static_cast<uint32_t>(after.size()));
    Value back;
    ASSERT_EQ(0, back.deserialize(decoder, false));
    Map* decoded = dynamic_cast<Map*>(back.getObject());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(2u, static_cast<Set*>(decoded->getValue(Value("member_list"))->getObject())->size());
}

}  // namespace
