#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/metaspace/Metaspace.h"
#include "common/space/RecoveryManager.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SpaceState.h"
#include "common/space/system/SpaceStateSpace.h"
#include "common/space/system/SystemSpace.h"
#include "core/services/transport/base/Dispatcher.h"

namespace {

using Core::Ref;

// A member whose system spaces exist, with space definitions and state
// records to recover.
struct RecoveryTest : public ::testing::Test {
    Ref<Metaspace> metaspace{new Metaspace()};
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    Ref<SpaceManager> manager{new SpaceManager()};

    void SetUp() override {
        metaspace->getResourceIdFactory()->setLocalMemberId(Core::MemberId(1, 0x7f000001, 9, 1));
        ASSERT_FALSE(manager->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
        ASSERT_FALSE(manager->createSystemSpaces());
    }
    void TearDown() override { (void)manager->resetSpaces(); }

    void define(const std::string& name, SpaceDef::PersistenceType type) {
        SystemSpace::Settings settings;
        settings.name = name.c_str();
        Ref<FullSpaceDef> def = SystemSpace::buildDefinition(settings, {"key"});
        def->getSpaceDef()->setPersistenceType(type);
        manager->getSpaceDefSpace()->putSpaceDef(def.get());
        Ref<SpaceState> record(new SpaceState(name.c_str()));
        setState(name, SpaceState::initial);
    }
    void setState(const std::string& name, int32_t state) {
        SpaceState record(name.c_str());
        record.m_state = state;
        manager->getSpaceStateSpace()->putImage(name.c_str(), SpaceStateSpace::toTuple(record).get());
    }
    int32_t stateOf(const std::string& name) {
        Ref<SpaceState> record;
        EXPECT_FALSE(manager->getSpaceStateSpace()->getSpaceState(record, name.c_str()));
        return record ? record->m_state : -1;
    }
    std::vector<std::string> recovering(const std::vector<std::string>& names) {
        std::vector<std::string> in;
        for (const std::string& name : names)
            if (stateOf(name) == SpaceState::recover) in.push_back(name);
        return in;
    }
    // Waits, bounded, until exactly count of the names are recovering.
    std::vector<std::string> waitRecovering(const std::vector<std::string>& names, size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> in;
        while ((in = recovering(names)).size() != count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return in;
    }
};

TEST_F(RecoveryTest, ThreeWorkersKeepAtMostThreeOfFiveSpacesInFlight) {
    const std::vector<std::string> names = {"s1", "s2", "s3", "s4", "s5"};
    for (const std::string& name : names) define(name, SpaceDef::SHARED_NOTHING);
    define("shared", SpaceDef::SHARED_ALL);

    Ref<Core::Exception> result;
    std::thread caller([&] { result = manager->recover(2, true, 1, 3, false); });
    std::vector<std::string> first = waitRecovering(names, 3);
    ASSERT_EQ(3u, first.size());
    // The others wait for a free worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(3u, recovering(names).size());

    // One done: the fourth starts; two more done: the fifth.
    setState(first[0], SpaceState::ready);
    EXPECT_EQ(3u, waitRecovering(names, 3).size());
    setState(first[1], SpaceState::ready);
    setState(first[2], SpaceState::ready);
    const std::vector<std::string> last = waitRecovering(names, 2);
    ASSERT_EQ(2u, last.size());
    for (const std::string& name : last) setState(name, SpaceState::ready);
    caller.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(SpaceState::initial, stateOf("shared"));
    EXPECT_EQ(0u, manager->getRecoveryManager()->getPool()->getWorkerCount());
}

TEST_F(RecoveryTest, ANonPositiveThreadCountStillRecoversOnOneWorker) {
    define("s1", SpaceDef::SHARED_NOTHING);
    Ref<Core::Exception> result;
    std::thread caller([&] { result = manager->recover(2, true, 1, 0, false); });
    ASSERT_EQ(1u, waitRecovering({"s1"}, 1).size());
    setState("s1", SpaceState::ready);
    caller.join();
    EXPECT_FALSE(result);
}

TEST_F(RecoveryTest, OneSpaceRecoveriesCheckTheDefinitionFirst) {
    define("shared", SpaceDef::SHARED_ALL);
    define("orders", SpaceDef::SHARED_NOTHING);
    const struct {
        const char* name;
        Core::StringValue code;
    } refused[] = {{"shared", SpaceErrors::RECOVER_NOT_SUPPORTED}, {"nowhere", SpaceErrors::SPACE_NOT_FOUND}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        for (bool async : {false, true}) {
            Ref<Core::Exception> err = manager->recoverSpace(r.name, 1, false, 1, async);
            ASSERT_TRUE(err);
            EXPECT_EQ(r.code, err->getRootCause());
            EXPECT_EQ("space_name=" + std::string(r.name), err->getRootMsg().str());
        }
    }

    // Asynchronous: marked on the calling thread, nobody waits.
    ASSERT_FALSE(manager->recoverSpace("orders", 1, false, 1, true));
    EXPECT_EQ(SpaceState::recover, stateOf("orders"));

    // Synchronous: returns once the space is loading.
    setState("orders", SpaceState::initial);
    Ref<Core::Exception> result;
    std::thread caller([&] { result = manager->recoverSpace("orders", 1, false, 1, false); });
    ASSERT_EQ(1u, waitRecovering({"orders"}, 1).size());
    setState("orders", SpaceState::loading);
    caller.join();
    EXPECT_FALSE(result);
}

TEST_F(RecoveryTest, NothingToRecoverAndNoSystemSpaces) {
    EXPECT_FALSE(manager->recover(2, true, 1, 2, false));
    Ref<SpaceManager> bare(new SpaceManager());
    ASSERT_FALSE(bare->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
    Ref<Core::Exception> err = bare->recover(2, true, 1, 2, false);
    ASSERT_TRUE(err);
    EXPECT_EQ("not connected to metaspace ($spacedef)", err->getRootMsg().str());
}

}  // namespace
