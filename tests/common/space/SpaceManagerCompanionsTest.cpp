#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompanionFixtures.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceHost.h"
#include "common/space/main/SpaceMemberDef.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/RouterSpace.h"

namespace {

using namespace CompanionFix;

std::vector<std::string> fieldNames(FullSpaceDef* def) {
    std::vector<std::string> names;
    Core::TupleDef* tuple = def->getTupleDef();
    for (uint64_t i = 0; i < tuple->getFieldCount(); ++i) names.push_back(tuple->getFieldDef(static_cast<uint32_t>(i))->getName().str());
    return names;
}

using CompanionsTest = ManagerFixture;

TEST_F(CompanionsTest, PersisterCompanionDerivesItsDefinitionFromTheSpace) {
    const struct {
        SpaceDef::PersistenceType persistence;
        int32_t minSeeders;  // expected of the companion
    } cases[] = {{SpaceDef::SHARED_NOTHING, 3}, {SpaceDef::SHARED_ALL, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.persistence);
        Ref<WatchedManager> fresh(new WatchedManager());
        manager = fresh;
        ASSERT_FALSE(manager->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
        SpaceShape shape;
        shape.persistence = c.persistence;
        shape.minSeeders = 3;
        shape.replicationCount = 2;
        shape.persistencePolicy = SpaceDef::NON_DISTRIBUTED;
        shape.indexes = {"by_note", "by_note_too"};
        Ref<Space> orders = addSpace(shape);

        Ref<Core::Exception> err = manager->createPersisterSpace(orders.get());
        ASSERT_FALSE(err) << err->toString();

        Ref<Space> found = manager->getSpace("$p.orders");
        auto* companion = dynamic_cast<PersisterSpace*>(found.get());
        ASSERT_TRUE(companion);
        EXPECT_EQ(orders.get(), companion->getAccompaniedSpace());
        EXPECT_FALSE(companion->isSystemSpace());
        EXPECT_EQ(1, companion->getUseCount());
        EXPECT_EQ(std::vector<std::string>{"$p.orders"}, manager->joined);
        EXPECT_EQ(SpaceComponents::PERSISTER_SPACE, companion->getComponents()->m_kind);

        Ref<FullSpaceDef> def = companion->getFullSpaceDef();
        SpaceDef* settings = def->getSpaceDef();
        EXPECT_EQ("$p.orders", settings->getSpaceName().str());
        EXPECT_EQ(c.minSeeders, settings->getMinSeeders());
        EXPECT_EQ(0, settings->getReplicationCount());
        EXPECT_EQ(SpaceDef::NON_DISTRIBUTED, settings->getDistributionPolicy());
        EXPECT_EQ(SpaceDef::NO_PERSISTENCE, settings->getPersistenceType());
        EXPECT_FALSE(settings->isRouted());
        EXPECT_EQ(1234, settings->getWriteTimeout());
        EXPECT_EQ(2345, settings->getReadTimeout());
        EXPECT_EQ(3456, settings->getSpaceWait());
        EXPECT_EQ(fieldNames(orders->getFullSpaceDef().get()), fieldNames(def.get()));
        EXPECT_NE(orders->getFullSpaceDef()->getTupleDef(), def->getTupleDef());
        EXPECT_EQ(1u, def->getKeyDef()->getFieldNames()->size());
        EXPECT_EQ(0u, def->getIndexDefList()->size());

        // The hand-over reaches the space's actor.
        ASSERT_FALSE(orders->start());
        sync(orders.get());
        EXPECT_EQ(companion, orders->getComponents()->m_persisterSpace.get());
        ASSERT_FALSE(orders->stop());
        ASSERT_FALSE(companion->stop());
    }
}

TEST_F(CompanionsTest, RouterCompanionTakesTheCallersPolicyAndOneSeeder) {
    SpaceShape shape;
    shape.routed = true;
    shape.minSeeders = 4;
    shape.persistence = SpaceDef::SHARED_NOTHING;
    shape.persistencePolicy = SpaceDef::NON_DISTRIBUTED;
    Ref<Space> orders = addSpace(shape);
    ASSERT_FALSE(manager->createRouterSpace(orders.get(), SpaceDef::DISTRIBUTED));
    Ref<Space> found = manager->getSpace("$r.orders");
    auto* companion = dynamic_cast<RouterSpace*>(found.get());
    ASSERT_TRUE(companion);
    EXPECT_EQ(orders.get(), companion->getAccompaniedSpace());
    SpaceDef* settings = companion->getFullSpaceDef()->getSpaceDef();
    EXPECT_EQ(1, settings->getMinSeeders());
    EXPECT_EQ(SpaceDef::DISTRIBUTED, settings->getDistributionPolicy());
    EXPECT_EQ(SpaceComponents::ROUTER_SPACE, companion->getComponents()->m_kind);
    EXPECT_EQ(1, companion->getUseCount());
    ASSERT_FALSE(companion->stop());
}

TEST_F(CompanionsTest, AFailedJoinLeavesTheCompanionRegisteredForTheSpacesDestruction) {
    SpaceShape shape;
    shape.persistence = SpaceDef::SHARED_ALL;
    Ref<Space> orders = addSpace(shape);
    manager->failJoin = "$p.orders";
    Ref<Core::Exception> err = manager->createPersisterSpace(orders.get());
    ASSERT_TRUE(err);
    EXPECT_EQ("join refused", err->getLastMsg().str());
    Ref<Space> companion = manager->getSpace("$p.orders");
    ASSERT_TRUE(companion);
    EXPECT_EQ(1, companion->getUseCount());
    ASSERT_FALSE(orders->start());
    sync(orders.get());
    EXPECT_FALSE(orders->getComponents()->m_persisterSpace);
    ASSERT_FALSE(orders->stop());
    ASSERT_FALSE(companion->stop());
}

// Through the join of a defined space: the persister companion first, then
// the router companion; both go with the space's last use.
TEST_F(CompanionsTest, AJoinMakesTheCompanionsAndTheLastUseTearsThemDown) {
    ASSERT_FALSE(manager->createSystemSpaces());
    SpaceShape shape;
    shape.persistence = SpaceDef::SHARED_ALL;
    shape.routed = true;
    ASSERT_FALSE(manager->defineSpace(makeDef(shape).get()));
    Ref<SpaceMemberDef> leech(new SpaceMemberDef());
    leech->setDistributionRole(SpaceMemberDef::LEECH);
    Ref<Space> orders;
    Ref<Core::Exception> err = manager->joinSpace(orders, "orders", leech.get());
    ASSERT_FALSE(err) << err->toString();
    EXPECT_EQ((std::vector<std::string>{"$p.orders", "$r.orders"}), manager->joined);
    Ref<Space> persister = manager->getSpace("$p.orders");
    Ref<Space> router = manager->getSpace("$r.orders");
    ASSERT_TRUE(persister && router);
    sync(orders.get());
    EXPECT_EQ(persister.get(), orders->getComponents()->m_persisterSpace.get());
    EXPECT_EQ(router.get(), orders->getComponents()->m_routerSpace.get());

    ASSERT_FALSE(manager->destroySpace(orders.get(), SpaceMemberDef::LEECH, false));
    EXPECT_FALSE(manager->getSpace("orders"));
    EXPECT_FALSE(manager->getSpace("$p.orders"));
    EXPECT_FALSE(manager->getSpace("$r.orders"));
    (void)manager->resetSpaces();
}

TEST_F(CompanionsTest, ACompanionThatCannotJoinFailsTheSpacesJoin) {
    ASSERT_FALSE(manager->createSystemSpaces());
    SpaceShape shape;
    shape.persistence = SpaceDef::SHARED_ALL;
    shape.routed = true;
    ASSERT_FALSE(manager->defineSpace(makeDef(shape).get()));
    manager->failJoin = "$r.orders";
    Ref<SpaceMemberDef> leech(new SpaceMemberDef());
    leech->setDistributionRole(SpaceMemberDef::LEECH);
    Ref<Space> orders;
    EXPECT_TRUE(manager->joinSpace(orders, "orders", leech.get()));
    EXPECT_FALSE(manager->getSpace("orders"));
    EXPECT_FALSE(manager->getSpace("$p.orders"));
    EXPECT_FALSE(manager->getSpace("$r.orders"));
    (void)manager->resetSpaces();
}

TEST_F(CompanionsTest, ASpaceWithoutDefinitionGetsNoCompanion) {
    Ref<Space> bare(new Space("bare"));
    manager->addSpace(bare.get());
    EXPECT_TRUE(manager->createPersisterSpace(bare.get()));
    EXPECT_TRUE(manager->createRouterSpace(bare.get(), SpaceDef::DISTRIBUTED));
    EXPECT_EQ(1u, manager->getSpaceCount());
    EXPECT_TRUE(manager->joined.empty());
}

// The replication log's router companion, made at the join of the system
// spaces, is handed to "$transaction_logs", whose routed log records then
// reach it (and, once a site router is attached there, the router).
TEST_F(CompanionsTest, TheReplicationLogsRouterCompanionIsHandedToTheLog) {
    ASSERT_FALSE(manager->createSystemSpaces());
    TransactionLogSpace* logs = manager->getTransactionLogSpace();
    ASSERT_TRUE(logs);
    ASSERT_FALSE(manager->createRouterSpace(logs, SpaceDef::DISTRIBUTED));
    EXPECT_EQ((std::vector<std::string>{"$r.$transaction_logs"}), manager->joined);
    Ref<Space> companion = manager->getSpace("$r.$transaction_logs");
    ASSERT_TRUE(companion);
    sync(logs);
    EXPECT_EQ(companion.get(), logs->getComponents()->m_routerSpace.get());
    auto* host = dynamic_cast<SpaceHost*>(logs->getComponents()->m_actorHost);
    ASSERT_TRUE(host);
    EXPECT_EQ(companion.get(), host->getRouterSpace());
    (void)manager->resetSpaces();
}

}  // namespace
