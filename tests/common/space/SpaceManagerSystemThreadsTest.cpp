// The system-space check and getters asked from another thread while the
// metaspace actor's thread resets the member's spaces and builds them anew.
// Meant to run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/metaspace/Metaspace.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/Space.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/services/transport/base/Dispatcher.h"

namespace {

using Core::Ref;

TEST(SpaceManagerSystemThreadsTest, CheckAndGettersStayConsistentWhileTheSpacesAreResetAndRebuilt) {
    Ref<Metaspace> metaspace(new Metaspace());
    metaspace->getResourceIdFactory()->setLocalMemberId(Core::MemberId(1, 0x7f000001, 9, 1));
    Ref<Core::Dispatcher> dispatcher(new Core::Dispatcher());
    Ref<SpaceManager> manager(new SpaceManager());
    ASSERT_FALSE(manager->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
    ASSERT_FALSE(manager->createSystemSpaces());

    std::atomic<bool> done{false};
    std::atomic<int> rounds{0}, passed{0}, refused{0}, torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            // A passing check means every one of the nineteen was there.
            if (manager->checkSystemSpaces()) {
                ++refused;
            } else {
                ++passed;
            }
            // What is held may be used however the reset goes on.
            Ref<SpaceStateSpace> states = manager->holdSpaceStateSpace();
            Ref<Space> members = manager->getSystemSpace("$members");
            if (states && states->getSpaceName() != "$space_state") ++torn;
            if (members && members->getSpaceName() != "$members") ++torn;
            (void)manager->getSpaceDefSpace();
            (void)manager->getTransactionLogSpace();
            (void)manager->getSpaceMemberSpace();
            ++rounds;
        }
    });

    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(manager->resetSpaces());
        EXPECT_TRUE(manager->checkSystemSpaces());
        EXPECT_FALSE(manager->getSpaceStateSpace());
        EXPECT_FALSE(manager->createSystemSpaces());
        EXPECT_FALSE(manager->checkSystemSpaces());
    }
    // Let the reader make one whole round over the rebuilt spaces.
    const int seen = rounds.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rounds.load() < seen + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    done = true;
    reader.join();

    EXPECT_LE(seen + 2, rounds.load());
    EXPECT_LT(0, passed.load());
    EXPECT_EQ(0, torn.load());
    EXPECT_FALSE(manager->resetSpaces());
}

}  // namespace
