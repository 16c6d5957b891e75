#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../../support/CaptureLogger.h"
#include "common/space/SpaceManager.h"
#include "core/collection/TreeMap.h"

namespace {

using Core::Ref;
using Core::Value;

// A configuration map with the given entries; a none value leaves a key out.
Ref<Core::Map> configOf(std::initializer_list<std::pair<const char*, Value>> entries) {
    Ref<Core::Map> config(new Core::TreeMap());
    for (const auto& e : entries)
        if (!e.second.isNone()) config->insert(Value(e.first), e.second);
    return config;
}

TEST(SpaceManagerSettingsTest, AutojoinSettingsAsTheConfigurationGivesThem) {
    TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
    const int32_t SEEDER = SpaceMemberDef::SEEDER, LEECH = SpaceMemberDef::LEECH;
    const struct {
        const char* what;
        Value autojoin;
        Value role;
        bool on;
        int32_t expectedRole;
        const char* warning;
    } cases[] = {
        {"nothing set", Value(), Value(), false, SEEDER, nullptr},
        {"true text", Value("true"), Value("leech"), true, LEECH, nullptr},
        {"TRUE text", Value("TRUE"), Value("seeder"), true, SEEDER, nullptr},
        {"1 text", Value("1"), Value(), true, SEEDER, nullptr},
        {"yes text", Value("yes"), Value(), false, SEEDER, nullptr},
        {"bool", Value(true), Value(), true, SEEDER, nullptr},
        {"number", Value(2), Value(), true, SEEDER, nullptr},
        {"zero", Value(0), Value(), false, SEEDER, nullptr},
        {"role with a capital", Value(), Value("Seeder"), false, SEEDER,
         "bad autojoin.role Seeder using seeder"},
        {"unknown role", Value(), Value("observer"), false, SEEDER, "bad autojoin.role observer using seeder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<SpaceManager> manager(new SpaceManager());
        const size_t warningsBefore = log.count("bad autojoin.role");
        ASSERT_FALSE(manager->initialize(nullptr, nullptr, nullptr,
                                         configOf({{"space.autojoin", c.autojoin},
                                                   {"space.autojoin.role", c.role}})
                                             .get()));
        EXPECT_EQ(c.on, manager->isAutojoin());
        EXPECT_EQ(c.expectedRole, manager->getAutojoinRole());
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning));
        else
            EXPECT_EQ(warningsBefore, log.count("bad autojoin.role"));
    }

    // An empty role changes nothing and says nothing; a second initialise
    // starts from the role the first one left.
    Ref<SpaceManager> manager(new SpaceManager());
    ASSERT_FALSE(manager->initialize(nullptr, nullptr, nullptr,
                                     configOf({{"space.autojoin.role", Value("leech")}}).get()));
    const size_t warnings = log.count("bad autojoin.role");
    ASSERT_FALSE(manager->initialize(nullptr, nullptr, nullptr,
                                     configOf({{"space.autojoin.role", Value("")}}).get()));
    EXPECT_EQ(SpaceMemberDef::LEECH, manager->getAutojoinRole());
    EXPECT_EQ(warnings, log.count("bad autojoin.role"));
}

TEST(SpaceManagerSettingsTest, SystemSeederSiteAndDefaults) {
    Ref<SpaceManager> manager(new SpaceManager());
    EXPECT_TRUE(manager->isSystemSeeder());  // until initialise reads the setting
    EXPECT_EQ(60000, manager->getStatsLogInterval());
    EXPECT_FALSE(manager->isResetting());
    EXPECT_EQ(0u, manager->getSystemSpaceNames()->size());

    const struct {
        Value given;
        bool seeder;
    } seeders[] = {{Value(), false}, {Value(true), true}, {Value(false), false}, {Value(0), false},
                   {Value(7), true}};
    for (const auto& c : seeders) {
        ASSERT_FALSE(manager->initialize(nullptr, nullptr, nullptr,
                                         configOf({{"system_seeder", c.given}}).get()));
        EXPECT_EQ(c.seeder, manager->isSystemSeeder());
    }

    // No "site_def": no local site; a given one is held; a later initialise
    // without one clears it.
    EXPECT_FALSE(manager->getLocalSiteDef());
    Ref<SiteDef> site(new SiteDef());
    site->setRouted(true);
    ASSERT_FALSE(manager->initialize(nullptr, nullptr, nullptr,
                                     configOf({{"site_def", Value(site.get())}}).get()));
    EXPECT_EQ(site.get(), manager->getLocalSiteDef().get());
    ASSERT_FALSE(manager->initialize(nullptr, nullptr, nullptr, configOf({}).get()));
    EXPECT_FALSE(manager->getLocalSiteDef());

    // A manager that never ran initialise stops without a fault.
    Ref<SpaceManager>(new SpaceManager())->stop();
}

TEST(SpaceManagerRegistryTest, SpacesByNameInNameOrder) {
    Ref<SpaceManager> manager(new SpaceManager());
    Ref<Space> orders(new Space("orders")), first(new Space("accounts")), replacement(new Space("orders"));
    Ref<FullSpaceDef> ordersDef(new FullSpaceDef()), accountsDef(new FullSpaceDef());
    orders->setFullSpaceDef(ordersDef.get());
    first->setFullSpaceDef(accountsDef.get());

    manager->addSpace(orders.get());
    manager->addSpace(first.get());
    EXPECT_EQ(orders.get(), manager->getSpace("orders").get());
    EXPECT_FALSE(manager->getSpace("missing"));

    Ref<Core::Vector> defs = manager->getSpaceDefs();
    ASSERT_EQ(2u, defs->size());
    EXPECT_EQ(accountsDef.get(), defs->getValueByPos(0)->getObject());
    EXPECT_EQ(ordersDef.get(), defs->getValueByPos(1)->getObject());

    // Same name: the later space takes the entry, the earlier loses its
    // registry reference.
    manager->addSpace(replacement.get());
    EXPECT_EQ(replacement.get(), manager->getSpace("orders").get());
    EXPECT_EQ(2u, manager->getSpaceCount());

    manager->removeSpace("missing");
    EXPECT_EQ(2u, manager->getSpaceCount());
    manager->removeSpace("orders");
    EXPECT_FALSE(manager->getSpace("orders"));
    EXPECT_EQ(1u, manager->getSpaceCount());

    // The registry's references go with the manager.
    Space* kept = first.get();
    manager = nullptr;
    first = nullptr;
    (void)kept;  // the sanitizer reports a leak if the registry still held it
}

TEST(SpaceManagerRegistryTest, StateWithoutARecordIsInitial) {
    Ref<SpaceManager> manager(new SpaceManager());
    int32_t state = -1;
    ASSERT_FALSE(manager->getState(state, "orders"));
    EXPECT_EQ(0, state);
}

TEST(SpaceManagerRegistryTest, DumpOfAnEmptyRegistry) {
    Ref<SpaceManager> manager(new SpaceManager());
    std::ostringstream dump, map;
    manager->streamOut(dump, Core::Format(), 1);
    Ref<Core::TreeMap>(new Core::TreeMap())->streamOut(map, Core::Format(), 3);
    EXPECT_EQ("\t<SpaceManager>\n\t\t<spaces>\n" + map.str() + "\t\n\t\t</spaces>\n\t</SpaceManager>",
              dump.str());
}

}  // namespace

namespace {

TEST(SpaceManagerRegistryTest, FullDefinitionsOfSystemSpacesComeFromTheRegisteredSpace) {
    Ref<SpaceManager> manager(new SpaceManager());
    Ref<Space> states(new Space("$space_state")), orders(new Space("orders"));
    Ref<FullSpaceDef> statesDef(new FullSpaceDef()), ordersDef(new FullSpaceDef());
    states->setFullSpaceDef(statesDef.get());
    orders->setFullSpaceDef(ordersDef.get());
    manager->addSpace(states.get());
    manager->addSpace(orders.get());

    Ref<FullSpaceDef> def;
    ASSERT_FALSE(manager->getFullSpaceDef(def, "$space_state"));
    EXPECT_EQ(statesDef.get(), def.get());
    // A user space's definition lives in "$spacedef_space", not held here.
    for (const char* name : {"orders", "$p.orders"}) {
        SCOPED_TRACE(name);
        Ref<Core::Exception> err = manager->getFullSpaceDef(def, name);
        ASSERT_TRUE(err);
        EXPECT_EQ("peer_invalid", err->getRootCause().str());
        EXPECT_EQ(0u, err->getRootMsg().str().find("not connected to metaspace"));
    }
}

}  // namespace
