#include "common/space/main/SpaceStateManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/space/SpaceManager.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceDef.h"
#include "core/collection/HashMap.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

namespace {

using Core::Ref;

// The transition tables as the space's documentation draws them: one row per
// quorum-ok/load-ok/data-lost triple, columns loaded/persist-and-route/seed-ok,
// "-" for no transition (stored as suspended).
const char* const TABLES[5] = {
    // initial
    "0 0 0 0 0 3 0 2 / 4 4 4 4 4 4 4 4 / 0 0 0 0 0 3 0 2 / 4 4 4 4 4 4 4 4 / "
    "0 0 0 0 0 3 0 2 / 4 4 4 4 4 4 4 4 / 0 0 0 1 0 3 0 2 / 4 4 4 1 4 4 4 4",
    // loading
    "- - - - - - - - / - - - 4 - - - - / 0 4 4 0 - - 4 2 / - - 4 4 - - 4 4 / "
    "- - - - - - - - / - - - 4 - - - - / 0 4 4 1 - - 4 2 / - - 4 1 - - 4 4",
    // ready
    "- - 0 - 4 3 4 2 / - - 4 4 4 4 4 4 / - - - - 0 3 0 2 / - - - - 4 4 4 4 / "
    "- - 0 - 4 3 4 2 / - - 4 4 4 4 4 4 / - - - - 0 3 0 2 / - - - - 4 4 4 4",
    // suspended
    "- - - - 4 3 4 2 / 4 4 4 4 4 4 4 4 / 0 0 0 3 0 3 4 2 / 4 4 4 4 4 4 4 4 / "
    "- - - - 4 3 4 2 / 4 4 4 4 4 4 4 4 / 0 0 0 1 0 3 4 2 / 4 4 4 4 4 4 4 4",
    // recover
    "4 0 0 0 - - 4 2 / 4 4 4 4 - - - - / 0 - 4 4 0 - 0 2 / 4 4 4 4 4 4 4 4 / "
    "4 0 0 0 - - 4 2 / 4 4 4 4 - - - - / 0 - 4 0 0 - 0 2 / 4 4 4 4 4 4 4 4",
};

std::vector<int32_t> parse(const char* table) {
    std::vector<int32_t> out;
    std::istringstream in(table);
    std::string cell;
    while (in >> cell)
        if (cell != "/") out.push_back(cell == "-" ? SpaceStateManager::NO_TRANSITION : std::stoi(cell));
    return out;
}

// A record whose conditions spell the mask; persist-ok and route-ok both
// follow bit 1.
Ref<SpaceState> recordOf(int32_t state, int mask) {
    Ref<SpaceState> r(new SpaceState("orders"));
    r->m_state = state;
    r->m_isSeedOk = mask & 1;
    r->m_isPersistOk = r->m_isRouteOk = mask & 2;
    r->m_isLoaded = mask & 4;
    r->m_isDataLost = mask & 8;
    r->m_isLoadOk = mask & 16;
    r->m_isQuorumOk = mask & 32;
    r->m_hasMemberIds = true;
    r->m_memberIds.insert("m1");
    r->m_exception = "cause";
    r->insertMemberViewInfo("m1", nullptr);
    r->m_quorum = 5;
    r->m_loadViewNum = 7;
    return r;
}

// Keeps the space's lines at every level while it lives.
class SpaceLog : public Core::Logger {
public:
    SpaceLog() : m_previous(Core::Log::m_logger.exchange(this)) {}
    ~SpaceLog() override { Core::Log::m_logger.store(m_previous); }
    bool isLogEnabled(const Core::StringValue& module, Core::LogDefs::Level) const override {
        return module == "ms.orders";
    }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string& text) override {
        m_lines.push_back(text);
    }
    bool contains(const std::string& part) const {
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    Core::Logger* m_previous;
    std::vector<std::string> m_lines;
};

struct Fixture {
    Ref<SpaceManager> spaces{new SpaceManager()};
    SpaceStateSpace* table = spaces->getSpaceStateSpace();
    Ref<SpaceComponents> components{new SpaceComponents()};
    Ref<SpaceStateManager> manager{new SpaceStateManager()};

    explicit Fixture(SpaceDef::PersistenceType persistence = SpaceDef::NO_PERSISTENCE,
                     bool hasState = true) {
        components->m_spaceName = "orders";
        components->m_moduleName = "ms.orders";
        components->m_spaceDef = Ref<SpaceDef>(new SpaceDef());
        components->m_spaceDef->setPersistenceType(persistence);
        components->m_spaceDef->setMinSeeders(1);
        components->m_hasSpaceState = hasState;
        components->m_spaceManager = spaces;
        manager->initialize(components.get());
    }
    // Stores a record as another member would have written it.
    void store(const SpaceState& r) { table->putImage("orders", SpaceStateSpace::toTuple(r).get()); }
    Ref<SpaceState> read() {
        Ref<SpaceState> r;
        EXPECT_FALSE(table->getSpaceState(r, "orders"));
        return r;
    }
    uint64_t writes() const { return table->getWriteCount("orders"); }
};

TEST(SpaceStateManagerTest, EveryTableAtEveryMaskWithItsEntryEffects) {
    for (SpaceDef::PersistenceType persistence : {SpaceDef::NO_PERSISTENCE, SpaceDef::SHARED_NOTHING}) {
        Fixture f(persistence);
        for (int32_t old = 0; old < 5; ++old) {
            const std::vector<int32_t> table = parse(TABLES[old]);
            ASSERT_EQ(64u, table.size());
            for (int mask = 0; mask < 64; ++mask) {
                SCOPED_TRACE("old " + std::to_string(old) + " mask " + std::to_string(mask));
                int32_t direct = -7;
                switch (old) {
                    case 0: SpaceStateManager::processInitialState(direct, mask); break;
                    case 1: SpaceStateManager::processLoadingState(direct, mask); break;
                    case 2: SpaceStateManager::processReadyState(direct, mask); break;
                    case 3: SpaceStateManager::processSuspendState(direct, mask); break;
                    case 4: SpaceStateManager::processRecoverState(direct, mask); break;
                }
                ASSERT_EQ(table[mask], direct);

                Ref<SpaceState> r = recordOf(old, mask);
                ASSERT_EQ(mask, SpaceStateManager::getAttributeMask(*r));
                f.manager->moveSpaceState(r.get());
                const int32_t want = table[mask] == SpaceStateManager::NO_TRANSITION ? 3 : table[mask];
                ASSERT_EQ(want, r->m_state);
                const bool entered = want != old;
                const bool cleared = entered && want <= 2;
                EXPECT_EQ(cleared, r->m_memberIds.empty());
                EXPECT_EQ(entered && want == 2, r->m_exception.isEmpty());
                const bool reset = entered && want == 4 && persistence != SpaceDef::NO_PERSISTENCE;
                EXPECT_EQ((entered && want == 2) || reset, !r->m_hasLoadViewInfo);
                EXPECT_EQ((entered && (want == 1 || want == 2)) || reset ? -1 : 5, r->m_quorum);
                EXPECT_EQ(reset ? 0u : 7u, r->m_loadViewNum);
                if (reset) EXPECT_TRUE(r->m_isLoadable);
            }
        }
        // Out of range: masks leave the state, states stay.
        int32_t state = 2;
        SpaceStateManager::processReadyState(state, 64);
        EXPECT_EQ(2, state);
        Ref<SpaceState> odd = recordOf(7, 63);
        f.manager->moveSpaceState(odd.get());
        EXPECT_EQ(7, odd->m_state);
    }
    // A shared-all space entering recover is not loadable afterwards.
    Fixture all(SpaceDef::SHARED_ALL);
    Ref<SpaceState> r = recordOf(2, 10);
    all.manager->moveSpaceState(r.get());
    EXPECT_EQ(4, r->m_state);
    EXPECT_FALSE(r->m_isLoadable);
}

TEST(SpaceStateManagerTest, StateCauses) {
    Fixture f;
    EXPECT_EQ("", f.manager->getStateCause().str());
    SpaceState r("orders");
    r.m_numSeeders = 2;
    struct Row {
        void (*set)(SpaceState&);
        std::string cause;
    };
    const Row rows[] = {
        {[](SpaceState&) {}, "not enough seeders, min_seeder_count=1, seeder_count=2"},
        {[](SpaceState& s) { s.m_isSeedOk = true; }, "no persisters"},
        {[](SpaceState& s) { s.m_isPersistOk = true; }, "no routers"},
        {[](SpaceState& s) { s.m_isRouteOk = true; s.m_isDataLost = true; }, "recovery needed due to data loss"},
        {[](SpaceState& s) { s.m_isDataLost = false; s.m_quorum = 3; }, "waiting for quorum size=3 current size=2"},
    };
    for (const Row& row : rows) {
        row.set(r);
        Ref<SpaceState> copy(new SpaceState(r));
        f.manager->setSpaceStateCopy(copy.get());
        EXPECT_EQ(row.cause, f.manager->getStateCause().str());
    }
    r.m_isQuorumOk = true;
    Ref<SpaceState> copy(new SpaceState(r));
    f.manager->setSpaceStateCopy(copy.get());
    EXPECT_EQ(r.toString(), f.manager->getStateCause().str());
    EXPECT_EQ(0u, f.manager->getStateCause().str().find("<SpaceState>\n\t<space_name> orders </space_name>\n"));
}

TEST(SpaceStateManagerTest, TryInitialCreatesTheRecordOrRevisitsRecover) {
    Fixture f;
    EXPECT_EQ(0, f.manager->getState());
    EXPECT_FALSE(f.manager->getSpaceState());
    ASSERT_FALSE(f.manager->tryInitial());
    Ref<SpaceState> r = f.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(54, SpaceStateManager::getAttributeMask(*r));
    EXPECT_EQ(0, r->m_state);
    EXPECT_EQ(-1, r->m_quorum);
    EXPECT_TRUE(r->m_isLoadable);
    // Not recover: left as it is.
    ASSERT_FALSE(f.manager->tryInitial());
    EXPECT_EQ(1u, f.writes());
    // Recover without lost data moves on.
    r->m_state = SpaceState::recover;
    r->m_isSeedOk = true;
    r->m_isPersistOk = r->m_isRouteOk = true;
    f.store(*r);
    ASSERT_FALSE(f.manager->tryInitial());
    EXPECT_EQ(SpaceState::ready, f.manager->getState());

    // A space without a state: inert.
    Fixture none(SpaceDef::NO_PERSISTENCE, false);
    EXPECT_FALSE(none.manager->tryInitial());
    EXPECT_FALSE(none.manager->setNumSeeders(3));
    EXPECT_EQ(0, none.manager->getState());
    EXPECT_FALSE(none.manager->getSpaceStateCopy());
    EXPECT_EQ("", none.manager->getStateCause().str());
    EXPECT_FALSE(none.read());
}

TEST(SpaceStateManagerTest, SettersWriteOnlyWhatChanges) {
    Fixture f(SpaceDef::SHARED_ALL);
    ASSERT_FALSE(f.manager->tryInitial());
    const uint64_t created = f.writes();
    // Unchanged: released, not written.
    ASSERT_FALSE(f.manager->setNumRouters(0));  // not routed: route-ok stays true
    ASSERT_FALSE(f.manager->setLoaded(false));
    EXPECT_EQ(created, f.writes());
    // The seeder count is always written, even when nothing changes.
    ASSERT_FALSE(f.manager->setNumSeeders(2));
    ASSERT_FALSE(f.manager->setNumSeeders(2));
    EXPECT_EQ(created + 2, f.writes());
    EXPECT_TRUE(f.read()->m_isSeedOk);
    ASSERT_FALSE(f.manager->setNumPersisters(1));
    ASSERT_FALSE(f.manager->setLoaded(true));
    ASSERT_FALSE(f.manager->setLoadOk(true, false));
    // Seeders, persisters, routers, loaded, load-ok, quorum-ok: ready.
    EXPECT_EQ(SpaceState::ready, f.manager->getState());
    // Losing every seeder of a shared-all space loses its data.
    ASSERT_FALSE(f.manager->setNumSeeders(0));
    Ref<SpaceState> r = f.read();
    EXPECT_TRUE(r->m_isDataLost);
    EXPECT_FALSE(r->m_isLoaded);
    EXPECT_EQ(SpaceState::recover, r->m_state);

    // Suspend and resume set the state directly, from any state.
    ASSERT_FALSE(f.manager->resumeSpace());
    r = f.read();
    EXPECT_EQ(SpaceState::ready, r->m_state);
    EXPECT_TRUE(r->m_isLoadOk);
    ASSERT_FALSE(f.manager->suspendSpace());
    r = f.read();
    EXPECT_EQ(SpaceState::suspended, r->m_state);
    EXPECT_FALSE(r->m_isLoadOk);

    // Members added once.
    r->m_state = SpaceState::recover;
    f.store(*r);
    const uint64_t before = f.writes();
    Core::MemberId id(1, 0x7F000001, 9000, 2);
    ASSERT_FALSE(f.manager->setReset(id));
    ASSERT_FALSE(f.manager->setReset(id));
    EXPECT_EQ(before + 1, f.writes());
    EXPECT_EQ(1u, f.read()->m_memberIds.count(id.toString().str()));
}

TEST(SpaceStateManagerTest, SharedNothingQuorumGateAndDataLoss) {
    Fixture f(SpaceDef::SHARED_NOTHING);
    SpaceState r("orders");
    r.m_quorum = 3;
    r.m_numSeeders = 2;
    r.m_isSeedOk = r.m_isPersistOk = r.m_isRouteOk = true;
    f.store(r);
    ASSERT_FALSE(f.manager->setLoadOk(true, false));
    EXPECT_FALSE(f.read()->m_isLoadOk);
    r.m_numSeeders = 3;
    f.store(r);
    ASSERT_FALSE(f.manager->setLoadOk(true, false));
    Ref<SpaceState> got = f.read();
    EXPECT_TRUE(got->m_isLoadOk);
    EXPECT_TRUE(got->m_isQuorumOk);
    EXPECT_EQ(SpaceState::loading, got->m_state);  // mask 51
    // Forced in the initial state: applied even when already load-ok.
    r.m_isLoadOk = true;
    f.store(r);
    ASSERT_FALSE(f.manager->setLoadOk(true, true));
    EXPECT_EQ(SpaceState::loading, f.manager->getState());

    // Lost data is not overwritten while a quorum load is agreed.
    SpaceState q("orders");
    q.m_isLoadable = false;
    q.m_quorum = 2;
    q.m_isQuorumOk = q.m_isLoadOk = true;
    f.store(q);
    const uint64_t before = f.writes();
    {
        SpaceLog log;
        ASSERT_FALSE(f.manager->setDataLost(true, false));
        EXPECT_TRUE(log.contains("NOT Overwriting data lost 1"));
    }
    EXPECT_EQ(before, f.writes());
    EXPECT_FALSE(f.read()->m_isDataLost);
    q.m_isDataLost = true;
    q.m_state = SpaceState::ready;
    f.store(q);
    ASSERT_FALSE(f.manager->setDataLost(false));
    EXPECT_FALSE(f.read()->m_isDataLost);
    ASSERT_FALSE(f.manager->setDataLost(Core::StringValue("disk gone")));
    got = f.read();
    EXPECT_TRUE(got->m_isDataLost);
    EXPECT_EQ("disk gone", got->m_exception.str());
}

TEST(SpaceStateManagerTest, LoadViewNumbersCompareInWrapAroundOrder) {
    const struct {
        uint32_t n, m;
        bool ahead;
    } rows[] = {{5, 4, true}, {4, 5, false}, {4, 4, false}, {2, 4294967295u, true},
                {4294967295u, 2, false}, {0x80000000u, 0, false}, {0x7FFFFFFFu, 0, true}};
    for (const auto& r : rows) EXPECT_EQ(r.ahead, SpaceStateManager::isViewNumAhead(r.n, r.m)) << r.n << " " << r.m;

    Fixture f(SpaceDef::SHARED_NOTHING);
    SpaceState s("orders");
    s.m_state = SpaceState::ready;
    s.m_loadViewNum = 4294967295u;
    f.store(s);
    ASSERT_FALSE(f.manager->setLoadViewNum(4294967295u));
    EXPECT_EQ(0u, f.writes());
    ASSERT_FALSE(f.manager->setLoadViewNum(2));
    EXPECT_EQ(2u, f.read()->m_loadViewNum);
    s.m_state = SpaceState::loading;
    f.store(s);
    ASSERT_FALSE(f.manager->setLoadViewNum(9));
    EXPECT_EQ(4294967295u, f.read()->m_loadViewNum);
}

Ref<Core::Map> viewInfo(const char* name, int view) {
    Ref<Core::Map> info(new Core::HashMap());
    info->insert(Core::Value("name"), Core::Value(name));
    info->insert(Core::Value("view"), Core::Value(view));
    return info;
}

TEST(SpaceStateManagerTest, FastLoadRecordsANewerLoadViewOnly) {
    Fixture f(SpaceDef::SHARED_NOTHING);
    SpaceState s("orders");
    s.m_state = SpaceState::recover;
    s.m_loadViewNum = 7;
    s.insertMemberViewInfo("old", viewInfo("old", 1).get());
    f.store(s);
    // Not ahead of the stored number: released unchanged.
    ASSERT_FALSE(f.manager->setFastLoad(true, 3, 7, viewInfo("m1", 2).get(), "cause"));
    EXPECT_EQ(0u, f.writes());
    ASSERT_FALSE(f.manager->setFastLoad(true, 3, 8, viewInfo("m1", 2).get(), "cause"));
    Ref<SpaceState> r = f.read();
    EXPECT_TRUE(r->m_isFastLoad);
    EXPECT_EQ(8u, r->m_loadViewNum);
    EXPECT_EQ(3u, r->m_viewNum);
    EXPECT_EQ("cause", r->m_exception.str());
    // The earlier reports are dropped; only the decider's stays.
    ASSERT_EQ(1u, r->m_loadViewInfo.size());
    EXPECT_EQ(1u, r->m_loadViewInfo.count("m1"));
    EXPECT_EQ(SpaceState::recover, r->m_state);  // no move

    s.m_state = SpaceState::loading;
    f.store(s);
    const uint64_t before = f.writes();
    {
        SpaceLog log;
        ASSERT_FALSE(f.manager->setFastLoad(false, 3, 9, viewInfo("m1", 2).get(), ""));
        EXPECT_TRUE(log.contains("Space already in LOADING state, ignoring view number 9"));
    }
    EXPECT_EQ(before, f.writes());
    // View information that names no member is refused before any lock.
    Ref<Core::Map> nameless(new Core::HashMap());
    EXPECT_TRUE(f.manager->setFastLoad(true, 1, 10, nameless.get(), ""));
    EXPECT_EQ(before, f.writes());
}

TEST(SpaceStateManagerTest, LoadViewInfoIsCollectedOncePerMemberWhileRecovering) {
    const struct {
        const char* why;
        int32_t state;
        bool dataLost;
        const char* exception;
        uint32_t loadViewNum, viewNum;
        const char* already;
        bool written;
        const char* warning;
    } rows[] = {
        {"recover collects", SpaceState::recover, false, "", 0, 0, nullptr, true, nullptr},
        {"only one view number set", SpaceState::recover, false, "", 5, 0, nullptr, true, nullptr},
        {"lost with a cause", SpaceState::recover, true, "gone", 0, 0, nullptr, false, nullptr},
        {"lost without a cause", SpaceState::recover, true, "", 0, 0, nullptr, true, nullptr},
        {"load view decided", SpaceState::recover, false, "", 5, 3, nullptr, false,
         "Space already in LOADING state, ignoring view number update"},
        {"member reported already", SpaceState::recover, false, "", 0, 0, "m1", false, nullptr},
        {"another member reported", SpaceState::recover, false, "", 0, 0, "m2", true, nullptr},
        {"ready", SpaceState::ready, false, "", 0, 0, nullptr, false, nullptr},
        {"initial", SpaceState::initial, false, "", 0, 0, nullptr, false, nullptr},
    };
    for (const auto& r : rows) {
        Fixture f(SpaceDef::SHARED_NOTHING);
        SpaceState s("orders");
        s.m_state = r.state;
        s.m_isDataLost = r.dataLost;
        s.m_exception = r.exception;
        s.m_loadViewNum = r.loadViewNum;
        s.m_viewNum = r.viewNum;
        if (r.already) s.insertMemberViewInfo(r.already, viewInfo(r.already, 1).get());
        f.store(s);
        SpaceLog log;
        ASSERT_FALSE(f.manager->setLoadViewInfo(viewInfo("m1", 4).get())) << r.why;
        EXPECT_EQ(r.written ? 1u : 0u, f.writes()) << r.why;
        if (r.warning) {
            EXPECT_TRUE(log.contains(r.warning)) << r.why;
        }
        if (r.written) {
            EXPECT_EQ(1u, f.read()->m_loadViewInfo.count("m1")) << r.why;
        }
    }
    Fixture f(SpaceDef::SHARED_NOTHING);
    EXPECT_TRUE(f.manager->setLoadViewInfo(nullptr));
}

TEST(SpaceStateManagerTest, UpdateSpaceStateAdoptsThePersisterFields) {
    Fixture f(SpaceDef::SHARED_NOTHING);
    SpaceState s("orders");
    s.m_state = SpaceState::recover;
    s.m_numSeeders = 4;
    s.m_loadViewNum = 9;
    f.store(s);
    Ref<SpaceState> given(new SpaceState("orders"));
    given->m_recoveryPolicy = 5;
    given->m_isDataLost = true;
    given->m_isLoadable = false;
    given->m_quorum = 2;
    given->m_isKeepFiles = true;
    given->m_exception = "disk";
    given->m_numSeeders = 1;      // not adopted
    given->m_state = SpaceState::ready;  // not adopted
    ASSERT_FALSE(f.manager->updateSpaceState(given.get()));
    Ref<SpaceState> r = f.read();
    EXPECT_EQ(5, r->m_recoveryPolicy);
    EXPECT_TRUE(r->m_isDataLost);
    EXPECT_FALSE(r->m_isLoadable);
    EXPECT_EQ(2, r->m_quorum);
    EXPECT_TRUE(r->m_isKeepFiles);
    EXPECT_EQ("disk", r->m_exception.str());
    EXPECT_EQ(4u, r->m_numSeeders);
    EXPECT_EQ(9u, r->m_loadViewNum);
    EXPECT_EQ(SpaceState::recover, r->m_state);

    s.m_state = SpaceState::loading;
    f.store(s);
    const uint64_t before = f.writes();
    {
        SpaceLog log;
        ASSERT_FALSE(f.manager->updateSpaceState(given.get()));
        EXPECT_TRUE(log.contains("Space already in LOADING state, ignoring update"));
    }
    EXPECT_EQ(before, f.writes());
    EXPECT_FALSE(f.read()->m_isDataLost);
    EXPECT_TRUE(f.manager->updateSpaceState(nullptr));

    // A manager without a state record ignores all three.
    Fixture none(SpaceDef::SHARED_NOTHING, false);
    EXPECT_FALSE(none.manager->updateSpaceState(given.get()));
    EXPECT_FALSE(none.manager->setLoadViewInfo(viewInfo("m1", 1).get()));
    EXPECT_FALSE(none.manager->setFastLoad(true, 1, 2, nullptr, ""));
}

TEST(SpaceStateManagerTest, UnreadableRecordIsReleasedBeforeTheError) {
    Fixture f;
    Ref<SpaceStateSpace::Image> bad(new SpaceStateSpace::Image());
    bad->m_fields["space_name"] = Core::Value::fromString("orders");
    bad->m_fields["state"] = Core::Value("ready");  // a text where a number belongs
    f.table->putImage("orders", bad.get());
    EXPECT_TRUE(f.manager->setNumSeeders(1));
    EXPECT_TRUE(f.manager->tryInitial());
    // The lock is free again: this thread can take it at once.
    Ref<SpaceStateSpace::Image> locked;
    ASSERT_FALSE(f.table->lockSpaceState(locked, "orders", "test"));
    EXPECT_FALSE(f.table->unlockSpaceState("orders"));
}

TEST(SpaceStateManagerTest, ConcurrentUpdatesOfOneRecordLoseNothing) {
    Fixture f(SpaceDef::SHARED_NOTHING);
    ASSERT_FALSE(f.manager->tryInitial());
    SpaceState s("orders");
    s.m_state = SpaceState::recover;
    f.store(s);
    // Two managers of the same space, as on two members.
    Ref<SpaceStateManager> other(new SpaceStateManager());
    other->initialize(f.components.get());
    const int perThread = 200;
    auto run = [&](SpaceStateManager* m, uint64_t base) {
        for (int i = 0; i < perThread; ++i)
            ASSERT_FALSE(m->setReset(Core::MemberId(base + i, 0x7F000001, 1, 0)));
    };
    std::thread a(run, f.manager.get(), 0);
    std::thread b(run, other.get(), 100000);
    a.join();
    b.join();
    EXPECT_EQ(2u * perThread, f.read()->m_memberIds.size());
}

TEST(SpaceStateManagerTest, AnotherMembersRecordArrivingUnderTheLockDoesNotFailTheChange) {
    Fixture f;
    ASSERT_FALSE(f.manager->tryInitial());
    Ref<SpaceState> peer = f.read();
    // Records heard from another member replace the held one at any moment,
    // also between this member's locked read and its write.
    std::atomic<bool> done{false};
    std::thread other([&] {
        // Paced as a peer's changes come, not back to back.
        for (int i = 0; i < 200 && !done.load(); ++i) {
            f.store(*peer);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        done = true;
    });
    std::string failure;
    for (int i = 0; !done.load() && failure.empty(); ++i)
        if (Ref<Core::Exception> err = f.manager->setNumSeeders(1 + i % 3)) failure = err->toString();
    done = true;
    other.join();
    EXPECT_EQ("", failure);
}

}  // namespace
