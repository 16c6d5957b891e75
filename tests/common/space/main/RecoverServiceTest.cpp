#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../../../support/CaptureLogger.h"
#include "common/metaspace/Metaspace.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/RecoverService.h"
#include "common/space/system/SpaceState.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/collection/TreeMap.h"
#include "core/services/transport/base/Dispatcher.h"

namespace {

using Core::Ref;

struct RecoverServiceTest : public ::testing::Test {
    Ref<Metaspace> metaspace{new Metaspace()};
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    Ref<SpaceManager> manager{new SpaceManager()};
    Ref<RecoverService> worker{new RecoverService()};
    Ref<Core::Map> results{new Core::TreeMap()};

    void SetUp() override {
        metaspace->getResourceIdFactory()->setLocalMemberId(Core::MemberId(1, 0x7f000001, 9, 1));
        ASSERT_FALSE(manager->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
        ASSERT_FALSE(manager->createSystemSpaces());
        ASSERT_FALSE(worker->initialize(metaspace.get(), "ms.recovery.worker-0"));
        worker->setSpaceManager(manager.get());
        results->insert(Core::Value("orders"), Core::Value());
        put(SpaceState::initial, "");
    }
    void TearDown() override { (void)manager->resetSpaces(); }

    void put(int32_t state, const char* exception) {
        SpaceState record("orders");
        record.m_state = state;
        record.m_exception = exception;
        manager->getSpaceStateSpace()->putImage("orders", SpaceStateSpace::toTuple(record).get());
    }
    Ref<Core::Map> request(bool async) {
        Ref<Core::Map> map(new Core::TreeMap());
        map->insert(Core::Value("name"), Core::Value("recover_space"));
        map->insert(Core::Value("space_name"), Core::Value("orders"));
        map->insert(Core::Value("recovery_policy"), Core::Value(2));
        map->insert(Core::Value("keep_files"), Core::Value(true));
        map->insert(Core::Value("quorum_size"), Core::Value(1));
        map->insert(Core::Value("wait_for_ready"), Core::Value(true));
        map->insert(Core::Value("recovery_async"), Core::Value(async));
        map->insert(Core::Value("result_list"), Core::Value(static_cast<Core::Object*>(results.get())));
        return map;
    }
    bool recovering() {
        Ref<SpaceState> record;
        EXPECT_FALSE(manager->getSpaceStateSpace()->getSpaceState(record, "orders"));
        return record && record->m_state == SpaceState::recover;
    }
    Core::Exception* outcome() {
        const Core::Value* v = results->getValue(Core::Value("orders"));
        return v ? dynamic_cast<Core::Exception*>(v->getObject()) : nullptr;
    }
};

TEST_F(RecoverServiceTest, AFailedWaitIsRecordedAndLoggedUnlessAsynchronous) {
    TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
    for (bool async : {false, true}) {
        SCOPED_TRACE(async);
        put(SpaceState::initial, "");
        results->insert(Core::Value("orders"), Core::Value());
        const size_t logged = log.count("disk gone");
        Ref<Core::Map> map = request(async);
        std::thread run([&] { worker->processObject(map.get()); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!recovering() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(recovering());
        put(SpaceState::recover, "disk gone");
        run.join();
        ASSERT_TRUE(outcome());
        EXPECT_EQ("disk gone", outcome()->getRootMsg().str());
        EXPECT_EQ(logged + (async ? 0 : 1), log.count("disk gone"));
    }
}

TEST_F(RecoverServiceTest, ARefusedRecoveryAndABadObjectLeaveTheResultsAlone) {
    put(SpaceState::recover, "");  // a recovery is under way
    worker->processObject(request(false).get());
    EXPECT_FALSE(outcome());

    Ref<Core::Map> other = request(false);
    other->insert(Core::Value("name"), Core::Value("recover"));
    worker->processObject(other.get());
    worker->processObject(nullptr);
    EXPECT_FALSE(outcome());
}

}  // namespace
