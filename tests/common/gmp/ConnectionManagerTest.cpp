#include "common/gmp/ConnectionManager.h"

#include <string>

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

}  // namespace
