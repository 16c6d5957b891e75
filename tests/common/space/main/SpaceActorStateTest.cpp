#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceActorHost.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/system/SpaceState.h"
#include "common/space/system/SystemSpace.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"

namespace {

using Core::Ref;
using Calls = std::vector<std::string>;

// The space as the state and recovery handling sees it: every move is
// noted in order, the readings are set by the test.
class StateHost : public SpaceActorHost {
public:
    using R = Ref<Core::Exception>;
    R processSpaceRequest(SpaceRequest*) override { return nullptr; }
    R processSpaceReq(SpaceReq*) override { return nullptr; }
    void sendNack(SpaceReq*, SpaceNack*) override {}
    R processRetryMsg(StoreRetryMsg*) override { return nullptr; }
    R processSpaceRsp(SpaceRsp*) override { return nullptr; }
    R processSpaceUpdate(SpaceUpdate*) override { return nullptr; }
    R createRequestId(Ref<Core::ResourceId>&) override { return nullptr; }
    uint32_t getCurrentViewNum() const override { return view; }
    uint32_t getAcceptedViewNum() const override { return view; }
    FullSpaceDef* getFullSpaceDef() const override { return def.get(); }
    bool hasPersisterSpace() const override { return persister; }

    void setCurrentSpaceState(SpaceState* s) override { current = Ref<SpaceState>::share(s); }
    SpaceState* getCurrentSpaceState() const override { return current.get(); }
    bool isLocalManager() const override { return manager; }
    R sendRecoverToManager(Core::Map*) override { return note("forward"); }
    bool isViewAccepted() const override { return accepted; }
    bool isSynched() const override { return synched; }
    uint64_t getSeederCount() const override { return seeders; }
    void acceptView() override { note("acceptView"); }
    R afterLoad() override { return note("afterLoad"); }
    R updatePersisterView() override { return note("updatePersisterView"); }
    uint64_t getOutstandingCount() const override { return outstanding; }
    void setLoading(bool on) override { note(on ? "loading on" : "loading off"); }
    void setResetPending(bool on) override {
        resetPending = on;
        note(on ? "resetPending on" : "resetPending off");
    }
    bool isResetPending() const override { return resetPending; }
    void doReset() override { note("doReset"); }
    void clearLoadWarning() override { note("clearWarning"); }
    void completeStateRequests() override { note("ackStateRequests"); }
    void retryWaitingRequests() override { note("retryWaiting"); }
    void removeTimeouts(int32_t group) override { note("remove " + std::to_string(group)); }
    void migrateTimeouts(int32_t from, int32_t to) override {
        note("migrate " + std::to_string(from) + "->" + std::to_string(to));
    }
    void markPersisterInUse() override {
        persisterInUse = true;
        note("inUse");
    }
    bool isPersisterInUse() const override { return persisterInUse; }
    R reInitPersister() override {
        note("reInit");
        return reInitFails ? XQ_ERROR(Core::CoreErrors::BAD_STATE, "reInit") : nullptr;
    }
    R setNumSeeders(uint32_t n) override { return note("setNumSeeders " + std::to_string(n)); }
    R tryInitial() override { return note("tryInitial"); }
    R recoverNow(const Core::StringValue& space, int32_t policy, bool keep, int32_t quorum, uint32_t viewNum) override {
        note("recoverNow " + space.str() + " " + std::to_string(policy) + " " + (keep ? "keep" : "drop") + " " +
             std::to_string(quorum) + " view " + std::to_string(viewNum));
        return recoverFails ? XQ_ERROR(SpaceErrors::INVALID_SPACE_STATE, "busy") : nullptr;
    }
    bool armRecoveryTimer(Core::Map* request, int32_t delayMs) override {
        note("timer " + std::to_string(delayMs));
        armed = Ref<Core::Map>::share(request);
        return true;
    }

    R note(const std::string& call) {
        calls.push_back(call);
        return nullptr;
    }
    Calls take() {
        Calls out;
        out.swap(calls);
        return out;
    }

    Ref<FullSpaceDef> def;
    Ref<SpaceState> current;
    Ref<Core::Map> armed;
    uint32_t view = 4;
    uint32_t seeders = 0;
    uint64_t outstanding = 0;
    bool manager = false, accepted = true, synched = true, persister = false, persisterInUse = false;
    bool resetPending = false, reInitFails = false, recoverFails = false;
    Calls calls;
};

Ref<SpaceState> record(int32_t state) {
    Ref<SpaceState> r(new SpaceState("orders"));
    r->m_state = state;
    return r;
}

class SpaceActorStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        components = new SpaceComponents();
        components->m_moduleName = "ms.orders";
        components->m_spaceName = "orders";
        components->m_actorHost = &host;
        actor = new SpaceActor();
        ASSERT_FALSE(actor->initialize(components.get()));
    }
    void TearDown() override { actor->stop(); }
    void sharedNothing() {
        SystemSpace::Settings settings;
        settings.name = "orders";
        host.def = SystemSpace::buildDefinition(settings, {"key"});
        host.def->getSpaceDef()->setPersistenceType(SpaceDef::SHARED_NOTHING);
        host.persister = true;
    }
    Calls change(SpaceState* next, SpaceState* previous) {
        Ref<Core::Exception> err = actor->processSpaceState(next, previous);
        EXPECT_FALSE(err);
        return host.take();
    }
    Ref<Core::Map> recoverRequest(int32_t quorum) {
        Ref<Core::Map> map(new Core::TreeMap());
        map->insert(Core::Value("name"), Core::Value("space.recover_space"));
        map->insert(Core::Value("space_name"), Core::Value("orders"));
        map->insert(Core::Value("recovery_policy"), Core::Value(2));
        map->insert(Core::Value("keep_files"), Core::Value(true));
        map->insert(Core::Value("quorum_size"), Core::Value(quorum));
        return map;
    }
    void seeders(uint32_t count, bool seedOk) {
        Ref<SpaceState> r = record(SpaceState::recover);
        r->m_numSeeders = count;
        r->m_isSeedOk = seedOk;
        host.current = r;
    }

    StateHost host;
    Ref<SpaceComponents> components;
    Ref<SpaceActor> actor;
};

TEST_F(SpaceActorStateTest, StateChangesMoveTheComponentsInOrder) {
    host.accepted = false;
    const struct {
        const char* what;
        int32_t previous;  // -1: no previous record
        int32_t next;
        Calls calls;
    } cases[] = {
        {"first ready record: step 6 only", -1, SpaceState::ready,
         {"inUse", "ackStateRequests", "updatePersisterView", "retryWaiting", "loading off", "clearWarning",
          "acceptView"}},
        {"loading to ready: afterLoad before the acknowledgements", SpaceState::loading, SpaceState::ready,
         {"remove 0", "inUse", "afterLoad", "inUse", "ackStateRequests", "updatePersisterView", "retryWaiting",
          "loading off", "clearWarning", "acceptView"}},
        {"initial to ready: no afterLoad", SpaceState::initial, SpaceState::ready,
         {"remove 0", "inUse", "inUse", "ackStateRequests", "updatePersisterView", "retryWaiting", "loading off",
          "clearWarning", "acceptView"}},
        {"ready to suspended: time-outs go to the space group", SpaceState::ready, SpaceState::suspended,
         {"migrate 1->0", "migrate 2->0", "inUse"}},
        {"repeated ready", SpaceState::ready, SpaceState::ready,
         {"inUse", "loading off", "clearWarning", "acceptView"}},
        {"repeated loading", SpaceState::loading, SpaceState::loading, {}},
        {"first initial record off the manager", -1, SpaceState::initial, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<SpaceState> next = record(c.next);
        Ref<SpaceState> previous = c.previous < 0 ? Ref<SpaceState>() : record(c.previous);
        EXPECT_EQ(c.calls, change(next.get(), previous.get()));
        EXPECT_EQ(next.get(), host.current.get());
    }
}

TEST_F(SpaceActorStateTest, ViewIsAcceptedOnlyWhenIdleAndNotYetAccepted) {
    Ref<SpaceState> ready = record(SpaceState::ready);
    host.accepted = true;
    Calls calls = change(ready.get(), nullptr);
    EXPECT_EQ(calls.end(), std::find(calls.begin(), calls.end(), "acceptView"));
    host.accepted = false;
    host.outstanding = 2;
    calls = change(ready.get(), nullptr);
    EXPECT_EQ(calls.end(), std::find(calls.begin(), calls.end(), "acceptView"));
}

TEST_F(SpaceActorStateTest, RecoverOfASharedNothingSpaceReInitialisesAPersisterInUse) {
    sharedNothing();
    host.manager = true;
    Ref<SpaceState> recover = record(SpaceState::recover);
    Ref<SpaceState> ready = record(SpaceState::ready);

    // Never in use since it was set: nothing to re-initialise.
    EXPECT_EQ((Calls{"migrate 1->0", "migrate 2->0", "tryInitial"}), change(recover.get(), ready.get()));

    host.persisterInUse = true;
    EXPECT_EQ((Calls{"migrate 1->0", "migrate 2->0", "reInit", "resetPending on", "loading off", "clearWarning",
                     "tryInitial"}),
              change(recover.get(), ready.get()));

    // The next initial record empties the store once.
    Ref<SpaceState> initial = record(SpaceState::initial);
    EXPECT_EQ((Calls{"doReset"}), change(initial.get(), nullptr));

    host.reInitFails = true;
    Ref<Core::Exception> err = actor->processSpaceState(recover.get(), ready.get());
    ASSERT_TRUE(err);
    EXPECT_EQ("reInit", err->getRootMsg().str());
}

TEST_F(SpaceActorStateTest, RepeatedRecordsStartARecoveryOnlyOnTheManager) {
    Ref<SpaceState> initial = record(SpaceState::initial);
    initial->m_isLoadable = false;
    initial->m_quorum = 2;
    initial->m_viewNum = 0;

    EXPECT_EQ(Calls{}, change(initial.get(), initial.get()));
    host.manager = true;
    EXPECT_EQ(Calls{"timer 3000"}, change(initial.get(), initial.get()));
    EXPECT_TRUE(actor->isRecovering());

    // A data-lost recover record with an error ends the load.
    Ref<SpaceState> lost = record(SpaceState::recover);
    lost->m_isDataLost = true;
    EXPECT_EQ(Calls{}, change(lost.get(), lost.get()));
    lost->m_exception = "load failed";
    EXPECT_EQ(Calls{"loading off"}, change(lost.get(), lost.get()));

    // The manager brings the seeder count of a first initial record up to date.
    host.seeders = 3;
    Ref<SpaceState> fresh = record(SpaceState::initial);
    EXPECT_EQ(Calls{"setNumSeeders 3"}, change(fresh.get(), nullptr));
}

TEST_F(SpaceActorStateTest, ANonManagerForwardsOnceAndRemembersNothing) {
    Ref<Core::Map> request = recoverRequest(1);
    ASSERT_FALSE(actor->processRecover(request.get()));
    EXPECT_EQ(Calls{"forward"}, host.take());
    EXPECT_FALSE(actor->isRecovering());
}

TEST_F(SpaceActorStateTest, TheManagerWaitsForASettledViewAndEnoughSeeders) {
    host.manager = true;
    seeders(2, true);
    Ref<Core::Map> request = recoverRequest(2);

    // A first request always waits one period, holding the current view.
    ASSERT_FALSE(actor->processRecover(request.get()));
    EXPECT_EQ(Calls{"timer 3000"}, host.take());
    EXPECT_TRUE(actor->isRecovering());
    EXPECT_EQ(std::string("space.recover_space_timer"), host.armed->getValue(Core::Value("name"))->getString()->c_str());
    EXPECT_EQ(4, host.armed->getValue(Core::Value("view_num"))->getInt64());

    // Another request meanwhile is dropped.
    Ref<Core::Map> second = recoverRequest(9);
    ASSERT_FALSE(actor->processRecover(second.get()));
    EXPECT_EQ(Calls{}, host.take());

    // Rows: what changed before the timer fired, and whether it re-arms.
    const struct {
        const char* what;
        uint32_t view;
        bool synched;
        uint32_t count;
        bool seedOk;
        bool rearms;
    } rows[] = {
        {"view changed", 5, true, 2, true, true},
        {"not synchronised", 5, false, 2, true, true},
        {"quorum short", 5, true, 1, true, true},
        {"seeding not allowed", 5, true, 2, false, true},
        {"settled", 5, true, 2, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        host.view = row.view;
        host.synched = row.synched;
        seeders(row.count, row.seedOk);
        Ref<Core::Map> fired = host.armed;
        ASSERT_FALSE(actor->doRecover(fired.get()));
        if (row.rearms) {
            EXPECT_EQ(Calls{"timer 3000"}, host.take());
            EXPECT_TRUE(actor->isRecovering());
        } else {
            EXPECT_EQ((Calls{"loading on", "recoverNow orders 2 keep 2 view 5"}), host.take());
            EXPECT_FALSE(actor->isRecovering());
        }
    }
}

TEST_F(SpaceActorStateTest, AFailedIssueEndsTheLoadAndANegativeQuorumNeverSeeds) {
    host.manager = true;
    seeders(3, true);
    host.recoverFails = true;
    Ref<Core::Map> request = recoverRequest(1);
    request->insert(Core::Value("view_num"), Core::Value(static_cast<int64_t>(4)));
    ASSERT_FALSE(actor->doRecover(request.get()));
    EXPECT_EQ((Calls{"loading on", "recoverNow orders 2 keep 1 view 4", "loading off"}), host.take());
    EXPECT_FALSE(actor->isRecovering());

    Ref<Core::Map> negative = recoverRequest(-1);
    negative->insert(Core::Value("view_num"), Core::Value(static_cast<int64_t>(4)));
    ASSERT_FALSE(actor->doRecover(negative.get()));
    EXPECT_EQ(Calls{"timer 3000"}, host.take());
}

}  // namespace
