#include <gtest/gtest.h>

#include <string>

#include "CompanionFixtures.h"
#include "common/remote/client/RemoteMetaspace.h"
#include "common/remote/client/RemoteSpaceActor.h"
#include "common/space/system/SpaceDefSpace.h"
#include "support/ScriptedConnection.h"

namespace {

using namespace CompanionFix;
using TestSupport::ScriptedConnection;

struct RemoteSpacesTest : public ::testing::Test {
    Ref<RemoteMetaspace> metaspace{new RemoteMetaspace()};
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    Ref<SpaceManager> manager{new SpaceManager()};

    RemoteSpacesTest() {
        metaspace->getResourceIdFactory()->setLocalMemberId(Core::MemberId(1, 0x7f000001, 9, 1));
        EXPECT_FALSE(manager->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
        Ref<Core::Exception> err = manager->createRemoteSystemSpaces(dispatcher.get(), nullptr);
        EXPECT_FALSE(err) << (err ? err->toString() : "");
        SpaceShape shape;
        EXPECT_FALSE(manager->getSpaceDefSpace()->putSpaceDef(makeDef(shape).get()));
    }
    ~RemoteSpacesTest() override { (void)manager->resetSpaces(); }

    Ref<Space> open(const char* name = "orders") {
        Ref<Space> space;
        Ref<Core::Exception> err = manager->createRemoteSpace(space, name, dispatcher.get(), nullptr);
        EXPECT_FALSE(err) << (err ? err->toString() : "");
        return space;
    }
};

TEST_F(RemoteSpacesTest, TheSystemSpacesEachGetAnActorOfTheirOwnAndOneUse) {
    ASSERT_EQ(19u, manager->getSpaceCount());
    ASSERT_EQ(19u, manager->getSystemSpaceNames()->size());
    EXPECT_EQ("$space_remote_client", (*manager->getSystemSpaceNames())[10].str());
    EXPECT_EQ("$remote_client", (*manager->getSystemSpaceNames())[11].str());
    EXPECT_FALSE(manager->checkSystemSpaces());
    SpaceActor* previous = nullptr;
    for (const Core::StringValue& name : *manager->getSystemSpaceNames()) {
        SCOPED_TRACE(name.str());
        Ref<Space> space = manager->getSpace(name);
        ASSERT_TRUE(space);
        EXPECT_TRUE(dynamic_cast<RemoteSpaceActor*>(space->getSpaceActor()));
        EXPECT_NE(previous, space->getSpaceActor());
        previous = space->getSpaceActor();
        EXPECT_TRUE(space->getComponents()->m_isRemote);
        EXPECT_EQ(1, space->getUseCount());
    }
    EXPECT_TRUE(manager->getLogPlayer()->isStarted());
    EXPECT_TRUE(manager->getLogCleaner()->isStarted());
}

TEST_F(RemoteSpacesTest, OpensAreCountedAndTheLastCloseStopsTheSpace) {
    Ref<Space> first = open();
    ASSERT_TRUE(first);
    EXPECT_TRUE(dynamic_cast<RemoteSpaceActor*>(first->getSpaceActor()));
    EXPECT_TRUE(first->getComponents()->m_isRemote);
    Ref<Space> second = open();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(2, first->getUseCount());
    EXPECT_EQ(1, metaspace->getUseCount());

    ASSERT_FALSE(manager->destroyRemoteSpace(first.get(), false));
    EXPECT_EQ(first.get(), manager->getSpace("orders").get());
    EXPECT_EQ(1, first->getUseCount());
    EXPECT_EQ(1, metaspace->getUseCount());

    ASSERT_FALSE(manager->destroyRemoteSpace(first.get(), false));
    EXPECT_FALSE(manager->getSpace("orders"));
    EXPECT_FALSE(first->getComponents()->m_actor);  // stopped
    EXPECT_EQ(0, metaspace->getUseCount());
}

TEST_F(RemoteSpacesTest, AForcedCloseStopsAtOnce) {
    Ref<Space> space = open();
    open();
    open();
    ASSERT_FALSE(manager->destroyRemoteSpace(space.get(), true));
    EXPECT_FALSE(manager->getSpace("orders"));
    EXPECT_EQ(2, space->getUseCount());
    EXPECT_EQ(0, metaspace->getUseCount());
}

TEST_F(RemoteSpacesTest, AnUndefinedSpaceIsNamedInTheError) {
    Ref<Space> space;
    Ref<Core::Exception> err = manager->createRemoteSpace(space, "nope", dispatcher.get(), nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ("space_def_not_found name=nope", err->getLastCause().str());
    EXPECT_FALSE(space);
    EXPECT_FALSE(manager->getSpace("nope"));
    EXPECT_EQ(0, metaspace->getUseCount());
}

TEST_F(RemoteSpacesTest, AfterLeavingNothingOpens) {
    Ref<Space> space = open();
    ASSERT_FALSE(manager->leaveRemoteSpaces());
    EXPECT_EQ(0u, manager->getSpaceCount());
    EXPECT_FALSE(space->getComponents()->m_actor);
    Ref<Space> again;
    Ref<Core::Exception> err = manager->createRemoteSpace(again, "orders", dispatcher.get(), nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ("not connected to metaspace ($spacedef)", err->getRootMsg().str());
}

TEST_F(RemoteSpacesTest, ProxyNewsReachEverySpacesActor) {
    Ref<Space> orders = open();
    auto* actor = dynamic_cast<RemoteSpaceActor*>(orders->getSpaceActor());
    ASSERT_TRUE(actor);
    Ref<ScriptedConnection> dropped(new ScriptedConnection());
    Ref<ScriptedConnection> lost(new ScriptedConnection());
    Ref<ScriptedConnection> foreign(new ScriptedConnection());
    actor->addConnection(dropped.get());
    actor->addConnection(lost.get());

    ASSERT_FALSE(manager->removeProxyConnection(foreign.get(), true));  // not one of its own
    sync(orders.get());
    EXPECT_EQ(2u, actor->getConnectionCount());
    EXPECT_EQ(-1, actor->getLastRetryDelay());

    ASSERT_FALSE(manager->removeProxyConnection(dropped.get(), true));
    sync(orders.get());
    EXPECT_EQ(1u, actor->getConnectionCount());
    EXPECT_EQ(0, actor->getLastRetryDelay());
    ASSERT_FALSE(manager->removeProxyConnection(lost.get(), false));
    sync(orders.get());
    EXPECT_EQ(0u, actor->getConnectionCount());
    EXPECT_EQ(SpaceManager::PROXY_RETRY_DELAY, actor->getLastRetryDelay());

    EXPECT_FALSE(actor->isClientTimedOut());
    ASSERT_FALSE(manager->setRemoteClientTimedOut());
    sync(orders.get());
    EXPECT_TRUE(actor->isClientTimedOut());
}

TEST(RemoteSpacesMemberTest, AMemberOpensNoRemoteSpace) {
    Ref<Metaspace> metaspace(new Metaspace());
    Ref<Core::Dispatcher> dispatcher(new Core::Dispatcher());
    Ref<SpaceManager> manager(new SpaceManager());
    ASSERT_FALSE(manager->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
    ASSERT_FALSE(manager->createSystemSpaces());
    SpaceShape shape;
    ASSERT_FALSE(manager->getSpaceDefSpace()->putSpaceDef(makeDef(shape).get()));
    // Neither its system spaces nor its user spaces can be a remote client's.
    Ref<SpaceManager> other(new SpaceManager());
    ASSERT_FALSE(other->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
    EXPECT_EQ("null_object", other->createRemoteSystemSpaces(dispatcher.get(), nullptr)->getRootCause().str());
    EXPECT_EQ(0u, other->getSpaceCount());
    Ref<Space> space;
    Ref<Core::Exception> err = manager->createRemoteSpace(space, "orders", dispatcher.get(), nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ("null_object", err->getRootCause().str());
    EXPECT_FALSE(space);
    EXPECT_FALSE(manager->getSpace("orders"));
    (void)manager->resetSpaces();
}

}  // namespace
