#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "common/site/GlobalSpace.h"
#include "common/site/SiteDef.h"
#include "common/site/SiteDefSpace.h"
#include "common/site/SiteManager.h"
#include "common/site/SiteStateSpace.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/advisory/AdvisoryManager.h"
#include "common/space/advisory/AdvisorySpace.h"
#include "common/space/listener/ListenerDef.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/Transaction.h"
#include "common/space/system/SpaceState.h"
#include "common/space/system/ListenerSpace.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SpaceStateSpace.h"
#include "common/space/system/SystemSpace.h"
#include "common/space/system/TransactionSpace.h"
#include "core/collection/Map.h"
#include "core/collection/Pair.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/base/Dispatcher.h"

namespace {

using Core::Ref;
using Names = std::vector<std::string>;

const Names CREATION = {"$space_members", "$client_stats", "$space_stats", "$query_stats", "$space_stats_log",
                        "$sys_stats", "$space_state", "$spacedef_space", "$members", "$transactions",
                        "$space_remote_client", "$remote_client", "$listeners", "$advisory", "$site_def_space",
                        "$site_state", "$backup_globals", "$globals", "$transaction_logs"};

// A manager that notes the steps it takes on each space and can be told to
// fail one of them.
class WatchedManager : public SpaceManager {
public:
    struct Join {
        std::string name;
        bool initialize;
        bool seeder;
        bool operator==(const Join& o) const {
            return name == o.name && initialize == o.initialize && seeder == o.seeder;
        }
    };
    Names inits, starts, resets;
    std::vector<Join> joins;
    // What the system spaces' listeners asked, and on which threads.
    std::mutex asked;
    Names autoJoins, alters;
    std::vector<std::thread::id> askingThreads;
    int routerCompanions = 0;
    std::string failInit, failStart, failReset, failJoin;

    static Ref<Core::Exception> refused() { return XQ_ERROR(Core::CoreErrors::BAD_STATE, "refused"); }

    Ref<Core::Exception> initializeSystemSpace(SystemSpace* space) override {
        inits.push_back(space->getSettings().name);
        if (failInit == space->getSettings().name) return refused();
        return SpaceManager::initializeSystemSpace(space);
    }
    Ref<Core::Exception> startSystemSpace(Space* space) override {
        starts.push_back(space->getSpaceName().str());
        if (failStart == space->getSpaceName().str()) return refused();
        return SpaceManager::startSystemSpace(space);
    }
    Ref<Core::Exception> resetOne(Space* space) override {
        resets.push_back(space->getSpaceName().str());
        Ref<Core::Exception> err = SpaceManager::resetOne(space);
        if (failReset == space->getSpaceName().str()) return refused();
        return err;
    }
    Ref<Core::Exception> joinSystemSpace(Space* space, bool initialize, bool seeder) override {
        joins.push_back({space->getSpaceName().str(), initialize, seeder});
        if (failJoin == space->getSpaceName().str()) return refused();
        return nullptr;
    }
    Ref<Core::Exception> createSystemRouterSpace(Space*) override {
        ++routerCompanions;
        return nullptr;
    }
    Ref<Core::Exception> autoJoinDefinedSpace(const Core::StringValue& name) override {
        std::lock_guard<std::mutex> guard(asked);
        autoJoins.push_back(name.str());
        askingThreads.push_back(std::this_thread::get_id());
        return nullptr;
    }
    Ref<Core::Exception> alterJoinedSpace(FullSpaceDef* def) override {
        std::lock_guard<std::mutex> guard(asked);
        alters.push_back(def->getSpaceDef()->getSpaceName().str());
        askingThreads.push_back(std::this_thread::get_id());
        return nullptr;
    }
};

// An actor that notes what it is handed, and refuses while told to.
class RecordingActor : public SpaceActor {
public:
    bool refuse = false;
    std::mutex lock;
    std::vector<Ref<Core::Object>> handed;
    Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override {
        if (refuse) return XQ_ERROR(SpaceErrors::PEER_INVALID, "space not connected");
        std::lock_guard<std::mutex> guard(lock);
        handed.push_back(Ref<Core::Object>::share(object));
        (void)priority;
        return nullptr;
    }
};

class RecordingSpace : public Space {
public:
    Ref<SpaceActor> createSpaceActor() override { return Ref<SpaceActor>(new RecordingActor()); }
    RecordingActor* actor() const { return static_cast<RecordingActor*>(getSpaceActor()); }
};

Ref<Core::Map> configOf(std::initializer_list<std::pair<const char*, Core::Value>> entries) {
    Ref<Core::Map> config(new Core::TreeMap());
    for (const auto& e : entries) config->insert(Core::Value(e.first), e.second);
    return config;
}

struct SystemSpacesTest : public ::testing::Test {
    Ref<Metaspace> metaspace{new Metaspace()};
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    std::vector<Ref<WatchedManager>> managers;

    SystemSpacesTest() {
        metaspace->getResourceIdFactory()->setLocalMemberId(Core::MemberId(1, 0x7f000001, 9, 1));
    }
    ~SystemSpacesTest() override {
        for (auto& m : managers) (void)m->resetSpaces();
    }

    WatchedManager* newManager(Core::Map* config = nullptr) {
        managers.emplace_back(new WatchedManager());
        Ref<Core::Exception> err = managers.back()->initialize(metaspace.get(), nullptr, dispatcher.get(), config);
        EXPECT_FALSE(err);
        return managers.back().get();
    }

    Ref<RecordingSpace> addRecording(SpaceManager* manager, const char* name) {
        Ref<RecordingSpace> space(new RecordingSpace());
        SystemSpace::Settings settings;
        settings.name = name;
        Ref<FullSpaceDef> def = SystemSpace::buildDefinition(settings, {"key"});
        EXPECT_FALSE(space->initialize(name, metaspace.get(), def.get(), nullptr, dispatcher.get(), nullptr));
        manager->addSpace(space.get());
        return space;
    }

    static std::string messageOf(const Ref<Core::Exception>& err) { return err ? err->getLastMsg().str() : ""; }
};

TEST_F(SystemSpacesTest, CreatesTheNineteenInTableOrderStartsAdvisoryLastAndNamesThemOnce) {
    WatchedManager* manager = newManager();
    Ref<Core::Exception> err = manager->createSystemSpaces();
    ASSERT_FALSE(err) << err->toString();

    EXPECT_EQ(CREATION, manager->inits);
    Names started = CREATION;
    started.erase(std::find(started.begin(), started.end(), "$advisory"));
    std::swap(*std::find(started.begin(), started.end(), "$space_remote_client"),
              *std::find(started.begin(), started.end(), "$remote_client"));
    started.push_back("$advisory");
    EXPECT_EQ(started, manager->starts);

    Names listed;
    for (const Core::StringValue& name : *manager->getSystemSpaceNames()) listed.push_back(name.str());
    EXPECT_EQ(CREATION, listed);
    EXPECT_EQ(19u, manager->getSpaceCount());
    EXPECT_FALSE(manager->checkSystemSpaces());

    EXPECT_EQ(manager->getAdvisorySpace(), metaspace->getAdvisoryManager()->getAdvisorySpace());
    EXPECT_EQ(nullptr, manager->getBackupGlobalSpace()->getBackup());
    EXPECT_EQ(manager->getBackupGlobalSpace(), manager->getGlobalSpace()->getBackup());
    EXPECT_EQ(manager->getTransactionLogSpace(), manager->getLogCleaner()->getTransactionLogSpace());
    EXPECT_TRUE(manager->getLogPlayer()->isStarted());
    EXPECT_TRUE(manager->getLogCleaner()->isStarted());
    EXPECT_TRUE(metaspace->getRemoteClientManager()->isInitialized());
    for (const std::string& name : CREATION) {
        Ref<Space> space = manager->getSpace(name.c_str());
        ASSERT_TRUE(space) << name;
        EXPECT_TRUE(space->isSystemSpace()) << name;
        EXPECT_EQ(space.get(), manager->getSystemSpace(name.c_str()).get()) << name;
    }

    // A second run replaces every space and keeps the names list as it was.
    Ref<Space> oldMembers = manager->getSpace("$members");
    ASSERT_FALSE(manager->createSystemSpaces());
    EXPECT_NE(oldMembers.get(), manager->getSpace("$members").get());
    EXPECT_EQ(19u, manager->getSystemSpaceNames()->size());
    EXPECT_EQ(19u, manager->getSpaceCount());
}

TEST_F(SystemSpacesTest, AFailedCreationLeavesNoSpaceReachable) {
    const struct {
        const char* what;
        std::string WatchedManager::*step;
        const char* space;
    } cases[] = {
        {"fifth initialization", &WatchedManager::failInit, "$space_stats_log"},
        {"a start", &WatchedManager::failStart, "$members"},
        {"the advisory start", &WatchedManager::failStart, "$advisory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedManager* manager = newManager();
        manager->*c.step = c.space;
        Ref<Core::Exception> err = manager->createSystemSpaces();
        ASSERT_TRUE(err);
        EXPECT_EQ("refused", messageOf(err));
        EXPECT_EQ(0u, manager->getSpaceCount());
        EXPECT_EQ(0u, manager->getSystemSpaceNames()->size());
        EXPECT_EQ("not connected to metaspace ($spacedef)", messageOf(manager->checkSystemSpaces()));
    }
}

TEST_F(SystemSpacesTest, CheckNamesTheFirstMissingSpaceAndSkipsClientStatistics) {
    WatchedManager* manager = newManager();
    Ref<Core::Exception> never = manager->checkSystemSpaces();
    ASSERT_TRUE(never);
    EXPECT_EQ(SpaceErrors::PEER_INVALID, never->getRootCause());
    EXPECT_EQ("not connected to metaspace ($spacedef)", messageOf(never));

    ASSERT_FALSE(manager->createSystemSpaces());
    ASSERT_TRUE(manager->releaseSystemSpace("$client_stats"));
    EXPECT_FALSE(manager->checkSystemSpaces());

    // Released from the last check to the first, each release names itself.
    const struct {
        const char* space;
        const char* message;
    } checks[] = {
        {"$spacedef_space", "not connected to metaspace ($spacedef)"},
        {"$members", "not connected to metaspace ($members)"},
        {"$space_members", "not connected to metaspace ($space_members)"},
        {"$transactions", "not connected to metaspace ($transactions)"},
        {"$listeners", "not connected to metaspace ($listeners)"},
        {"$space_stats", "not connected to metaspace ($space_stats)"},
        {"$query_stats", "not connected to metaspace ($query_stats)"},
        {"$space_stats_log", "not connected to metaspa ($space_stats_log)"},
        {"$sys_stats", "not connected to metaspace ($sys_stats)"},
        {"$space_state", "not connected to metaspace ($space_state)"},
        {"$space_remote_client", "not connected to metaspace ($space_remote_client)"},
        {"$remote_client", "not connected to metaspace ($remote_client)"},
        {"$advisory", "not connected to metaspace($advisory_space)"},
        {"$site_def_space", "not connected to metaspace ($site_def)"},
        {"$site_state", "not connected to metaspace ($site_state)"},
        {"$backup_globals", "not connected to metaspace ($backup_globals)"},
        {"$globals", "not connected to metaspace ($globals)"},
        {"$transaction_logs", "not connected to metaspace ($transaction_logs)"},
    };
    for (size_t i = sizeof(checks) / sizeof(checks[0]); i-- > 0;) {
        SCOPED_TRACE(checks[i].space);
        ASSERT_TRUE(manager->releaseSystemSpace(checks[i].space));
        Ref<Core::Exception> err = manager->checkSystemSpaces();
        ASSERT_TRUE(err);
        EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getRootCause());
        EXPECT_EQ(checks[i].message, messageOf(err));
    }
}

TEST_F(SystemSpacesTest, EachKindBuildsItsDefinitionFromTheTable) {
    WatchedManager* manager = newManager();
    ASSERT_FALSE(manager->createSystemSpaces());
    const int64_t D = -9;  // the definition's default
    const struct {
        const char* name;
        int32_t distribution, replicationCount, replication, virtualNodes, insertion;
        int64_t lockTtl, spaceWait, writeTimeout, ttl, capacity;
        bool routed;
    } rows[] = {
        {"$space_members", 2, 0, 0, 1, 1, D, D, D, D, D, false},
        {"$space_state", 1, -1, 0, 1, 1, 120000, 180000, 180000, D, D, false},
        {"$spacedef_space", 1, -1, 0, 1, 0, 120000, D, D, D, D, false},
        {"$advisory", 2, 0, 1, 1, 1, D, D, D, 86400000, 50000, false},
        {"$space_stats_log", 2, 0, 1, 1, 1, D, D, D, 900000, D, false},
        {"$backup_globals", 1, -1, 1, 1, 1, D, D, D, D, D, false},
        {"$globals", 1, 0, 1, 1, 1, D, D, D, D, D, false},
        {"$transaction_logs", 1, 1, 0, 1000, 1, D, 0, D, D, D, true},
    };
    Ref<SpaceDef> defaults(new SpaceDef());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<Space> space = manager->getSpace(row.name);
        ASSERT_TRUE(space);
        SpaceDef* def = space->getFullSpaceDef()->getSpaceDef();
        EXPECT_EQ(row.name, def->getSpaceName().str());
        EXPECT_EQ(row.distribution, def->getDistributionPolicy());
        EXPECT_EQ(row.replicationCount, def->getReplicationCount());
        EXPECT_EQ(row.replication, def->getReplicationPolicy());
        EXPECT_EQ(row.virtualNodes, def->getVirtualNodeCount());
        EXPECT_EQ(row.insertion, def->getInsertionPolicy());
        EXPECT_EQ(row.lockTtl == D ? defaults->getLockTtl() : row.lockTtl, def->getLockTtl());
        EXPECT_EQ(row.spaceWait == D ? defaults->getSpaceWait() : row.spaceWait, def->getSpaceWait());
        EXPECT_EQ(row.writeTimeout == D ? defaults->getWriteTimeout() : row.writeTimeout, def->getWriteTimeout());
        EXPECT_EQ(row.writeTimeout == D ? defaults->getReadTimeout() : row.writeTimeout, def->getReadTimeout());
        EXPECT_EQ(row.ttl == D ? defaults->getTtl() : row.ttl, def->getTtl());
        EXPECT_EQ(row.capacity == D ? defaults->getCapacity() : row.capacity, def->getCapacity());
        EXPECT_EQ(row.routed, def->isRouted());
    }
}

TEST_F(SystemSpacesTest, JoinRowsFollowTheSeederAndAutojoinSettings) {
    const struct {
        const char* what;
        Core::Value systemSeeder, autojoin, role;
        bool seedsGlobals, seedsTransactions;
    } cases[] = {
        {"system seeder", Core::Value(true), Core::Value(false), Core::Value("seeder"), true, true},
        {"not a system seeder", Core::Value(false), Core::Value(false), Core::Value("seeder"), false, true},
        {"autojoin as leech", Core::Value(true), Core::Value(true), Core::Value("leech"), true, false},
        {"autojoin as seeder", Core::Value(true), Core::Value(true), Core::Value("seeder"), true, true},
        {"leech role without autojoin", Core::Value(false), Core::Value(false), Core::Value("leech"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedManager* manager = newManager(configOf({{"system_seeder", c.systemSeeder},
                                                       {"space.autojoin", c.autojoin},
                                                       {"space.autojoin.role", c.role}})
                                                 .get());
        ASSERT_FALSE(manager->createSystemSpaces());
        Ref<Core::Exception> err = manager->joinSystemSpaces();
        ASSERT_FALSE(err) << err->toString();
        const bool g = c.seedsGlobals, t = c.seedsTransactions;
        const std::vector<WatchedManager::Join> expected = {
            {"$listeners", false, true},     {"$remote_client", false, true},
            {"$space_remote_client", false, true}, {"$client_stats", false, true},
            {"$space_stats", false, true},   {"$query_stats", false, true},
            {"$space_stats_log", true, true}, {"$sys_stats", true, true},
            {"$space_state", true, true},    {"$advisory", true, true},
            {"$space_members", true, true},  {"$site_def_space", true, true},
            {"$site_state", true, true},     {"$spacedef_space", true, true},
            {"$members", true, true},        {"$backup_globals", true, g},
            {"$globals", true, g},           {"$transactions", true, t},
            {"$transaction_logs", true, g},
        };
        EXPECT_EQ(expected, manager->joins);
        EXPECT_EQ(1, manager->routerCompanions);
        for (const std::string& name : CREATION) EXPECT_EQ(1, manager->getSpace(name.c_str())->getUseCount()) << name;
        EXPECT_TRUE(manager->getSiteDefSpace()->getSiteDef("$local"));
        EXPECT_TRUE(manager->getSiteManager()->isStarted());
    }
}

TEST_F(SystemSpacesTest, AJoinedSpaceGetsNoStatisticsRecordBeforeTheMemberHasJoined) {
    WatchedManager* manager = newManager();
    ASSERT_FALSE(manager->createSystemSpaces());
    Ref<RecordingSpace> orders = addRecording(manager, "orders");
    Ref<Core::Exception> err = orders->initializeSystemSpaces();
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::NOT_SPACE_MEMBER, err->getRootCause());
    EXPECT_EQ(0u, manager->getSpaceStatsSpace()->size());
    EXPECT_FALSE(orders->getSpaceStats());
}

TEST_F(SystemSpacesTest, AFailedJoinStopsAtItsRowWithoutDefiningTheSite) {
    WatchedManager* manager = newManager();
    manager->failJoin = "$site_state";
    ASSERT_FALSE(manager->createSystemSpaces());
    Ref<Core::Exception> err = manager->joinSystemSpaces();
    ASSERT_TRUE(err);
    EXPECT_EQ(13u, manager->joins.size());
    EXPECT_EQ(1, manager->getSpace("$site_def_space")->getUseCount());
    EXPECT_EQ(0, manager->getSpace("$site_state")->getUseCount());
    EXPECT_FALSE(manager->getSiteDefSpace()->getSiteDef("$local"));
    EXPECT_EQ(0, manager->routerCompanions);
    EXPECT_FALSE(manager->getSiteManager()->isStarted());
}

Ref<SiteDef> siteNamed(const char* name, bool local) {
    Ref<SiteDef> site(new SiteDef());
    site->setSiteName(name);
    site->setLocal(local);
    return site;
}

TEST_F(SystemSpacesTest, TheBuiltInSiteAdoptsTheStoredOneAndAConfiguredOneMustMatchIt) {
    // The built-in default takes what the metaspace stored.
    WatchedManager* plain = newManager();
    ASSERT_FALSE(plain->createSystemSpaces());
    ASSERT_TRUE(plain->getLocalSiteDef()->isDefault());
    Ref<SiteDef> paris = siteNamed("paris", true);
    plain->getSiteDefSpace()->putSiteDef(paris.get());
    ASSERT_FALSE(plain->defineLocalSiteDef());
    EXPECT_EQ(paris.get(), plain->getLocalSiteDef().get());

    // A configured definition that differs fails and is kept.
    Ref<SiteDef> london = siteNamed("london", true);
    WatchedManager* configured = newManager(configOf({{"site_def", Core::Value(london.get())}}).get());
    ASSERT_FALSE(configured->createSystemSpaces());
    configured->getSiteDefSpace()->putSiteDef(paris.get());
    Ref<Core::Exception> err = configured->defineLocalSiteDef();
    ASSERT_TRUE(err);
    EXPECT_EQ(MetaspaceErrors::SITE_DEF_MISMATCH, err->getRootCause());
    EXPECT_EQ(london.get(), configured->getLocalSiteDef().get());

    // The same definition passes; an empty space stores the member's own.
    configured->getSiteDefSpace()->putSiteDef(siteNamed("london", true).get());
    EXPECT_FALSE(configured->defineLocalSiteDef());
    WatchedManager* first = newManager(configOf({{"site_def", Core::Value(london.get())}}).get());
    ASSERT_FALSE(first->createSystemSpaces());
    ASSERT_FALSE(first->defineLocalSiteDef());
    EXPECT_EQ(london.get(), first->getSiteDefSpace()->getSiteDef("$local").get());
}

TEST_F(SystemSpacesTest, OnlyAnExactLocalAliasReplacesTheLocalSite) {
    WatchedManager* manager = newManager();
    ASSERT_FALSE(manager->createSystemSpaces());
    const Ref<SiteDef> before = manager->getLocalSiteDef();
    Ref<SiteDef> remote = siteNamed("$local2", false);
    Ref<SiteDef> upper = siteNamed("$LOCAL", false);
    Ref<SiteDef> other = siteNamed("tokyo", false);
    for (SiteDef* def : {remote.get(), upper.get(), other.get()}) {
        SCOPED_TRACE(def->getSiteAlias().str());
        EXPECT_FALSE(manager->notifySiteDef(def));
        EXPECT_EQ(before.get(), manager->getLocalSiteDef().get());
    }
    Ref<SiteDef> local = siteNamed("tokyo", true);
    EXPECT_FALSE(manager->notifySiteDef(local.get()));
    EXPECT_EQ(local.get(), manager->getLocalSiteDef().get());
}

TEST_F(SystemSpacesTest, SiteStatesAreReadFromTheSiteStateSpace) {
    WatchedManager* manager = newManager();
    ASSERT_FALSE(manager->createSystemSpaces());
    SiteState::State state = SiteState::ONLINE;
    SiteState::RemoteState remote = SiteState::NORMAL;
    Ref<Core::Exception> err = manager->getSiteState(state, "B");
    ASSERT_TRUE(err);
    EXPECT_EQ(MetaspaceErrors::SITE_NOT_FOUND, err->getRootCause());
    EXPECT_EQ("Site state not available: remote site=[B] not found", messageOf(err));
    err = manager->getSiteRemoteState(remote, "B");
    ASSERT_TRUE(err);
    EXPECT_EQ("Site remote state not available: remote site=[B] not found", messageOf(err));

    Ref<SiteState> record(new SiteState("B"));
    record->setState(SiteState::RESYNCING);
    record->setRemoteState(SiteState::REPLAYING);
    manager->getSiteStateSpace()->putSiteState(record.get());
    ASSERT_FALSE(manager->getSiteState(state, "B"));
    ASSERT_FALSE(manager->getSiteRemoteState(remote, "B"));
    EXPECT_EQ(2, state);
    EXPECT_EQ(1, remote);
    EXPECT_FALSE(manager->updateSiteState(record.get()));
    EXPECT_FALSE(manager->removeSiteState("B"));
}

TEST_F(SystemSpacesTest, TransactionOutcomesReachEverySpacePastARefusingOne) {
    WatchedManager* manager = newManager();
    Ref<RecordingSpace> a = addRecording(manager, "a");
    Ref<RecordingSpace> b = addRecording(manager, "b");
    Ref<RecordingSpace> c = addRecording(manager, "c");
    Ref<RecordingSpace> system = addRecording(manager, "$p.c");
    b->actor()->refuse = true;
    Ref<Core::ResourceId> id(new Core::ResourceId());

    for (int32_t code : {1, 2}) {
        SCOPED_TRACE(code);
        Ref<Core::Exception> err = code == 1 ? manager->commitTransaction(id.get()) : manager->rollbackTransaction(id.get());
        ASSERT_TRUE(err);
        EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getRootCause());
        for (RecordingSpace* space : {a.get(), c.get(), system.get()}) {
            ASSERT_EQ(static_cast<size_t>(code), space->actor()->handed.size()) << space->getSpaceName();
            auto* pair = dynamic_cast<Core::Pair*>(space->actor()->handed.back().get());
            ASSERT_TRUE(pair);
            EXPECT_EQ(id.get(), pair->getFirst().getObject());
            EXPECT_EQ(code, pair->getSecond().getInt32());
        }
    }
    b->actor()->refuse = false;
    EXPECT_FALSE(manager->commitTransaction(id.get()));
}

TEST_F(SystemSpacesTest, StateNoticesGoToTheSpaceAndItsPersisterOnly) {
    WatchedManager* manager = newManager();
    Ref<RecordingSpace> orders = addRecording(manager, "orders");
    Ref<RecordingSpace> persister = addRecording(manager, "$p.orders");
    Ref<RecordingSpace> other = addRecording(manager, "trades");
    Ref<SpaceState> now(new SpaceState("orders"));
    Ref<SpaceState> before(new SpaceState("orders"));

    EXPECT_FALSE(manager->notifySpaceState(now.get(), nullptr));
    EXPECT_FALSE(manager->notifySpaceState(now.get(), before.get()));
    for (RecordingSpace* space : {orders.get(), persister.get()}) {
        ASSERT_EQ(2u, space->actor()->handed.size());
        auto* first = dynamic_cast<Core::Map*>(space->actor()->handed[0].get());
        auto* second = dynamic_cast<Core::Map*>(space->actor()->handed[1].get());
        ASSERT_TRUE(first && second);
        EXPECT_EQ(std::string("persisted_space_state"), first->getValue(Core::Value("name"))->getString()->c_str());
        EXPECT_EQ(now.get(), first->getValue(Core::Value("new_space_state"))->getObject());
        const Core::Value* old = first->getValue(Core::Value("old_space_state"));
        EXPECT_TRUE(!old || old->isNone());
        EXPECT_EQ(before.get(), second->getValue(Core::Value("old_space_state"))->getObject());
    }
    EXPECT_TRUE(other->actor()->handed.empty());

    // Nobody holds the space, or its actor refuses: still no failure.
    Ref<SpaceState> unknown(new SpaceState("nowhere"));
    EXPECT_FALSE(manager->notifySpaceState(unknown.get(), nullptr));
    orders->actor()->refuse = true;
    EXPECT_FALSE(manager->notifySpaceState(now.get(), nullptr));
}

TEST_F(SystemSpacesTest, ListenerDefinitionsGoToTheirSpaceAndAreIgnoredElsewhere) {
    WatchedManager* manager = newManager();
    Ref<RecordingSpace> orders = addRecording(manager, "orders");
    Ref<Core::ResourceId> id(new Core::ResourceId());
    Ref<ListenerDef> def(new ListenerDef(id.get(), "a > 1"));
    def->setSpaceName("trades");
    EXPECT_FALSE(manager->addListenerDef(def.get()));
    EXPECT_FALSE(manager->removeListenerDef(def.get()));
    EXPECT_TRUE(orders->actor()->handed.empty());

    def->setSpaceName("orders");
    EXPECT_FALSE(manager->addListenerDef(def.get()));
    EXPECT_FALSE(manager->removeListenerDef(def.get()));
    ASSERT_EQ(2u, orders->actor()->handed.size());
    auto* added = dynamic_cast<Core::Map*>(orders->actor()->handed[0].get());
    auto* removed = dynamic_cast<Core::Map*>(orders->actor()->handed[1].get());
    EXPECT_EQ(def.get(), added->getValue(Core::Value("listener_def"))->getObject());
    EXPECT_EQ(id.get(), removed->getValue(Core::Value("listener_id"))->getObject());
}

// Waits, at most ten seconds, until the listener has handled count changes.
bool handled(SystemSpaceListener* listener, uint64_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (listener->getHandledCount() < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

Ref<FullSpaceDef> userDef(const char* name, int32_t replicationCount) {
    SystemSpace::Settings settings;
    settings.name = name;
    settings.replicationCount = replicationCount;
    return SystemSpace::buildDefinition(settings, {"key"});
}

TEST_F(SystemSpacesTest, DefinitionListenerJoinsNewSpacesAndAltersChangedOnesOnItsOwnThread) {
    WatchedManager* manager = newManager();
    ASSERT_FALSE(manager->createSystemSpaces());
    SpaceDefSpace* defs = manager->getSpaceDefSpace();
    SystemSpaceListener* listener = defs->getListener();
    ASSERT_TRUE(listener);
    EXPECT_EQ("$spacedef_space.listener", listener->getModuleName().str());

    defs->putSpaceDef(userDef("orders", 1).get());
    defs->putSpaceDef(userDef("orders", 1).get());  // the same definition again: no change
    Ref<FullSpaceDef> altered = userDef("orders", 1);
    altered->getSpaceDef()->setFileSyncInterval(20000);
    EXPECT_FALSE(defs->updateSpaceDef(altered.get()));
    defs->putSpaceDef(userDef("trades", 0).get());
    // The listener hears the identical definition too, and changes nothing for it.
    ASSERT_TRUE(handled(listener, 4));
    std::lock_guard<std::mutex> guard(manager->asked);
    EXPECT_EQ((Names{"orders", "trades"}), manager->autoJoins);
    EXPECT_EQ((Names{"orders"}), manager->alters);
    for (std::thread::id id : manager->askingThreads) EXPECT_NE(std::this_thread::get_id(), id);
}

TEST_F(SystemSpacesTest, SystemSpaceListenersHandTheirRecordsToTheSpacesConcerned) {
    WatchedManager* manager = newManager();
    ASSERT_FALSE(manager->createSystemSpaces());
    Ref<RecordingSpace> orders = addRecording(manager, "orders");
    auto takeHanded = [&]() {
        std::lock_guard<std::mutex> guard(orders->actor()->lock);
        std::vector<Ref<Core::Object>> all;
        all.swap(orders->actor()->handed);
        return all;
    };
    auto nameOf = [](Core::Object* object) {
        auto* map = dynamic_cast<Core::Map*>(object);
        const Core::Value* name = map ? map->getValue(Core::Value("name")) : nullptr;
        return name && name->getString() ? std::string(name->getString()->c_str()) : std::string();
    };

    // A stored state record reaches the space with the record it replaced.
    SpaceStateSpace* states = manager->getSpaceStateSpace();
    Ref<SpaceState> first(new SpaceState("orders"));
    Ref<SpaceState> second(new SpaceState("orders"));
    second->m_state = SpaceState::ready;
    states->putImage("orders", SpaceStateSpace::toTuple(*first).get());
    states->putImage("orders", SpaceStateSpace::toTuple(*second).get());
    ASSERT_TRUE(handled(states->getListener(), 2));
    {
        std::vector<Ref<Core::Object>> notices = takeHanded();
        ASSERT_EQ(2u, notices.size());
        auto* map = dynamic_cast<Core::Map*>(notices[1].get());
        ASSERT_EQ("persisted_space_state", nameOf(map));
        auto* now = dynamic_cast<SpaceState*>(map->getValue(Core::Value("new_space_state"))->getObject());
        auto* before = dynamic_cast<SpaceState*>(map->getValue(Core::Value("old_space_state"))->getObject());
        ASSERT_TRUE(now && before);
        EXPECT_EQ(SpaceState::ready, now->m_state);
        EXPECT_EQ(SpaceState::initial, before->m_state);
        const Core::Value* none = dynamic_cast<Core::Map*>(notices[0].get())->getValue(Core::Value("old_space_state"));
        EXPECT_TRUE(!none || none->isNone());
    }

    // Settled transactions reach every space; an open one reaches none.
    TransactionSpace* transactions = manager->getTransactionSpace();
    Ref<Core::ResourceId> id(new Core::ResourceId());
    const struct {
        Transaction::State state;
        int32_t code;  // 0: nothing handed
    } outcomes[] = {{Transaction::UNCOMMITTED, 0}, {Transaction::COMMITTED, 1}, {Transaction::ROLLED_BACK, 2},
                    {Transaction::COMMITTING, 0}};
    uint64_t seen = transactions->getListener()->getHandledCount();
    for (const auto& o : outcomes) {
        SCOPED_TRACE(o.state);
        Ref<Transaction> record(new Transaction(id.get()));
        record->setState(o.state);
        transactions->putTransaction(record.get());
        record->setState(Transaction::UNCOMMITTED);  // the stored state counts
        ASSERT_TRUE(handled(transactions->getListener(), ++seen));
        std::vector<Ref<Core::Object>> handed = takeHanded();
        if (!o.code) {
            EXPECT_TRUE(handed.empty());
            continue;
        }
        ASSERT_EQ(1u, handed.size());
        auto* pair = dynamic_cast<Core::Pair*>(handed[0].get());
        ASSERT_TRUE(pair);
        EXPECT_EQ(o.code, pair->getSecond().getInt32());
    }

    // The member's listener records reach the space they name.
    Ref<SystemSpaceListener> listeners = Ref<SystemSpaceListener>::share(manager->getListenerSpace()->getListener());
    Ref<ListenerDef> def(new ListenerDef(id.get(), ""));
    def->setSpaceName("orders");
    ASSERT_FALSE(manager->getListenerRecords()->putListenerDef(def.get()));
    Ref<ListenerDef> taken;
    ASSERT_FALSE(manager->getListenerRecords()->takeListenerDef(taken, id.get()));
    ASSERT_TRUE(handled(listeners.get(), 2));
    std::vector<Ref<Core::Object>> handed = takeHanded();
    ASSERT_EQ(2u, handed.size());
    EXPECT_EQ("space.add_listener_def", nameOf(handed[0].get()));
    EXPECT_EQ("space.remove_listener_def", nameOf(handed[1].get()));

    // After a reset nothing reaches the manager any more.
    ASSERT_FALSE(manager->resetSpaces());
    EXPECT_EQ(SystemSpaceListener::STOPPED, listeners->getState());
    ASSERT_FALSE(manager->getListenerRecords()->putListenerDef(def.get()));
    EXPECT_EQ(2u, listeners->getHandledCount());
}

TEST_F(SystemSpacesTest, ResetGoesUserPersisterRouterSystemAndForgetsEverythingEvenAfterAFailure) {
    for (const char* failing : {"", "alpha"}) {
        SCOPED_TRACE(failing);
        WatchedManager* manager = newManager();
        ASSERT_FALSE(manager->createSystemSpaces());
        addRecording(manager, "zeta");
        addRecording(manager, "$r.alpha");
        addRecording(manager, "$p.alpha");
        addRecording(manager, "alpha");
        manager->failReset = failing;

        Ref<Core::Exception> err = manager->resetSpaces();
        EXPECT_EQ(*failing != 0, static_cast<bool>(err));

        Names expected = {"alpha", "zeta", "$p.alpha", "$r.alpha"};
        const Names last = {"$listeners", "$advisory", "$client_stats", "$space_stats", "$query_stats", "$sys_stats"};
        Names system = CREATION;
        std::sort(system.begin(), system.end());
        for (const std::string& name : system)
            if (std::find(last.begin(), last.end(), name) == last.end()) expected.push_back(name);
        expected.insert(expected.end(), last.begin(), last.end());
        EXPECT_EQ(expected, manager->resets);

        EXPECT_EQ(0u, manager->getSpaceCount());
        EXPECT_FALSE(manager->isResetting());
        EXPECT_EQ("not connected to metaspace ($spacedef)", messageOf(manager->checkSystemSpaces()));
        EXPECT_FALSE(manager->getSpaceStateSpace());
        EXPECT_EQ(19u, manager->getSystemSpaceNames()->size());

        // The rejoin builds everything anew.
        ASSERT_FALSE(manager->createSystemSpaces());
        EXPECT_FALSE(manager->checkSystemSpaces());
    }
}

TEST_F(SystemSpacesTest, ResettingWithNothingHeldSucceeds) {
    WatchedManager* manager = newManager();
    EXPECT_FALSE(manager->resetSpaces());
    EXPECT_TRUE(manager->resets.empty());
    Ref<Core::Exception> err = manager->reset(nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::SPACE_NOT_FOUND, err->getRootCause());
    EXPECT_EQ("reset failed", messageOf(err));
}

}  // namespace
