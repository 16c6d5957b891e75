#include "common/gmp/metaspace/LocalMember.h"

#include "common/gmp/GmpDefaults.h"
#include "common/gmp/GmpErrors.h"
#include "tests/common/gmp/GmpTestSupport.h"

using namespace GmpTest;

namespace {

class LocalMemberTest : public ::testing::Test {
protected:
    void SetUp() override { TcpTest::CaptureLogger::install(); }
};

TEST_F(LocalMemberTest, RoleChangesDriveTimerSequenceNumberAndChain) {
    using R = MemberDescriptor;
    const struct {
        int32_t multicast;
        R::Role role;
        bool timerRuns;
        uint32_t sequenceRise;
    } cases[] = {
        {1, R::manager, true, 1},
        {0, R::manager, false, 1},
        {1, R::member, false, 0},
        {1, R::no_role, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(R::getRoleAsString(c.role)) + " multicast=" +
                     std::to_string(c.multicast));
        Front f;
        f.group()->setMulticastDiscovery(c.multicast);
        const uint32_t before = f.group()->getSequenceNum();
        ASSERT_OK(f.local()->setRole(c.role));
        EXPECT_EQ(c.role, f.localMd->getRole());
        EXPECT_EQ(c.role, f.chain()->getRole());
        EXPECT_EQ(c.timerRuns, f.local()->getMcHeartbeatTimer()->isActive());
        if (c.timerRuns) {
            EXPECT_EQ(MANAGER_MC_HEARTBEAT_TIME, f.local()->getMcHeartbeatTimer()->getInterval());
        }
        EXPECT_EQ(before + c.sequenceRise, f.group()->getSequenceNum());
    }

    // Manager, then member: the multicast heartbeat stops.
    Front f;
    f.group()->setMulticastDiscovery(1);
    ASSERT_OK(f.local()->setRole(R::manager));
    ASSERT_OK(f.local()->setRole(R::member));
    EXPECT_FALSE(f.local()->getMcHeartbeatTimer()->isActive());

    // Dropped is refused, yet stored; timer and chain stay as they were.
    ASSERT_OK(f.local()->setRole(R::manager));
    Ref<Exception> err = f.local()->setRole(R::dropped);
    ASSERT_TRUE(err);
    EXPECT_EQ(GmpErrors::BAD_MEMBER_ROLE, err->getRootCause());
    EXPECT_EQ(StringValue("member_role=3"), err->getRootMsg());
    EXPECT_EQ(R::dropped, f.localMd->getRole());
    EXPECT_TRUE(f.local()->getMcHeartbeatTimer()->isActive());
    EXPECT_EQ(R::manager, f.chain()->getRole());
}

TEST_F(LocalMemberTest, ConfigurationIdentityAndText) {
    Front f;
    Ref<LocalMember> fresh(new LocalMember(f.gmp.getGmpActor(), nullptr));
    EXPECT_EQ(nullptr, fresh->getMemberConfig("x"));
    Ref<Map> config(new TreeMap());
    fresh->initMemberConfig("x", config.get());
    fresh->initMemberConfig("y", config.get());
    EXPECT_EQ(config.get(), fresh->getMemberConfig("z"));
    EXPECT_EQ(2, config->getRefCount()) << "handing over one map twice keeps one reference";
    EXPECT_TRUE(fresh->canBeManager() && fresh->isActive() && fresh->isActivePrecise());

    LocalMember* local = f.local();

    // Distinct objects naming one member compare equal.
    Ref<MemberDescriptor> same = descriptor("renamed", 1);
    Ref<RemoteMember> twin = f.remote(same.get());
    EXPECT_EQ(0, local->compare(twin.get()));
    EXPECT_NE(0, local->compare(f.remote(descriptor("p", 5000).get()).get()));

    Ref<MemberDescriptor> md(new MemberDescriptor("m1", 0x0A000005, 5000, 1, 2, 1));
    Ref<RemoteMember> m1 = f.remote(md.get());
    EXPECT_EQ("m1 (" + md->getMemberId().toString().str() + ", 10.0.0.5:5000)", m1->getInfo().str());
    EXPECT_EQ(StringValue("ms.$gmp"), m1->getGroupName());
}

TEST_F(LocalMemberTest, NullActorIsReportedAndTheMemberStillBuilt) {
    TcpTest::CaptureLogger& log = TcpTest::CaptureLogger::install();
    Ref<LocalMember> orphan(new LocalMember(nullptr, descriptor("o", 9).get()));
    EXPECT_TRUE(log.contains("[assertion_failure] failed _cond=gmpActor != __null"));
    EXPECT_TRUE(orphan->getGroupName().isEmpty());
    EXPECT_OK(orphan->setRole(MemberDescriptor::member));
}

}  // namespace
