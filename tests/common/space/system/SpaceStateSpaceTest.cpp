#include "common/space/system/SpaceStateSpace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/space/main/SpaceErrors.h"

namespace {

using Core::Ref;

TEST(SpaceStateSpaceTest, RecordsTravelThroughTheTableWhole) {
    Ref<SpaceStateSpace> table(new SpaceStateSpace());
    Ref<SpaceState> none;
    EXPECT_FALSE(table->getSpaceState(none, "orders"));
    EXPECT_FALSE(none);

    SpaceState r("orders");
    r.m_state = SpaceState::recover;
    r.m_hasMemberIds = true;
    r.m_memberIds = {"a", "b"};
    r.m_exception = "lost";
    r.m_loadViewNum = 4294967295u;
    r.m_quorum = 3;
    r.m_isDataLost = r.m_isKeepFiles = true;
    r.m_isLoadable = false;
    r.insertMemberViewInfo("a", nullptr);
    Ref<SpaceStateSpace::Image> locked;
    ASSERT_FALSE(table->lockSpaceState(locked, "orders", "test"));
    EXPECT_FALSE(locked);
    ASSERT_FALSE(table->updateAndUnlockSpaceState(nullptr, &r));
    Ref<SpaceState> back;
    ASSERT_FALSE(table->getSpaceState(back, "orders"));
    ASSERT_TRUE(back);
    EXPECT_EQ(r.toString(), back->toString());
    EXPECT_TRUE(back->m_hasLoadViewInfo);
    EXPECT_EQ(1u, back->m_loadViewInfo.count("a"));
    EXPECT_NE(std::string::npos, r.toString().find("\t<member_id> a,b </member_id>\n"));
    EXPECT_STREQ("unknown_state", SpaceState::getStateAsString(9));
}

TEST(SpaceStateSpaceTest, LockMisuseAndStaleWritesAreRefused) {
    Ref<SpaceStateSpace> table(new SpaceStateSpace());
    SpaceState r("orders");
    Ref<SpaceStateSpace::Image> locked;
    // Unlocking or writing without the lock.
    EXPECT_EQ(SpaceErrors::ENTRY_NOT_LOCKED, table->unlockSpaceState("orders")->getRootCause());
    EXPECT_EQ(SpaceErrors::ENTRY_NOT_LOCKED, table->updateAndUnlockSpaceState(nullptr, &r)->getRootCause());
    // Locking twice from one thread would wait on itself.
    ASSERT_FALSE(table->lockSpaceState(locked, "orders", "test"));
    EXPECT_EQ(SpaceErrors::ENTRY_ALREADY_LOCKED,
              table->lockSpaceState(locked, "orders", "test")->getRootCause());
    // A write under the lock that another write overtook fails and frees the lock.
    table->putImage("orders", SpaceStateSpace::toTuple(r).get());
    EXPECT_EQ(SpaceErrors::ENTRY_MISMATCH, table->updateAndUnlockSpaceState(nullptr, &r)->getRootCause());
    ASSERT_FALSE(table->lockSpaceState(locked, "orders", "test"));
    EXPECT_TRUE(locked);
    // Another thread's unlock does not free it.
    Ref<Core::Exception> foreign;
    std::thread([&] { foreign = table->unlockSpaceState("orders"); }).join();
    EXPECT_EQ(SpaceErrors::ENTRY_LOCK_MISMATCH, foreign->getRootCause());
    EXPECT_FALSE(table->unlockSpaceState("orders"));
}

TEST(SpaceStateSpaceTest, AWaitingLockGivesUpWhileSpacesReset) {
    Ref<SpaceStateSpace> table(new SpaceStateSpace());
    table->setLockWait(20, 5);
    Ref<SpaceStateSpace::Image> locked;
    ASSERT_FALSE(table->lockSpaceState(locked, "orders", "holder"));
    std::atomic<bool> done{false};
    Ref<Core::Exception> waiter;
    std::thread t([&] {
        Ref<SpaceStateSpace::Image> mine;
        waiter = table->lockSpaceState(mine, "orders", "waiter");
        done = true;
    });
    // The waiter retries past its lock wait; it neither takes the lock nor ends.
    EXPECT_FALSE(done.load());
    table->setResetting(true);
    t.join();
    ASSERT_TRUE(waiter);
    EXPECT_EQ(SpaceErrors::ENTRY_LOCKED, waiter->getRootCause());
    table->setResetting(false);
    EXPECT_FALSE(table->unlockSpaceState("orders"));
}

}  // namespace
