#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "common/space/CompanionFixtures.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/persister/Persister.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/Router.h"
#include "common/space/router/RouterSpace.h"

namespace {

using namespace CompanionFix;

// Companions whose role changes are counted and can be refused: the
// membership layer is not part of these tests.
template <class Base>
class Watched : public Base {
public:
    explicit Watched(Space* served) : Base(served) {}
    std::atomic<int> seeds{0}, leeches{0};
    std::atomic<bool> refuseSeed{false}, refuseLeech{false};
    Ref<Core::Exception> toSeeder() override {
        ++seeds;
        if (refuseSeed) return XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, "cannot seed");
        return nullptr;
    }
    Ref<Core::Exception> toLeech() override {
        ++leeches;
        if (refuseLeech) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "cannot leech");
        return nullptr;
    }
};
using WatchedRouterSpace = Watched<RouterSpace>;
using WatchedPersisterSpace = Watched<PersisterSpace>;

std::string codeOf(const Ref<Core::Exception>& err) { return err ? err->getRootCause().str() : ""; }

struct SpaceAttachTest : public ::testing::Test {
    Ref<Metaspace> metaspace{new Metaspace()};
    Ref<Core::Dispatcher> dispatcher{new Core::Dispatcher()};
    Ref<Space> space;
    Ref<WatchedRouterSpace> routerSpace;
    Ref<WatchedPersisterSpace> persisterSpace;

    SpaceAttachTest() { metaspace->getResourceIdFactory()->setLocalMemberId(Core::MemberId(1, 0x7f000001, 9, 1)); }
    ~SpaceAttachTest() override {
        for (Space* s : {static_cast<Space*>(routerSpace.get()), static_cast<Space*>(persisterSpace.get()),
                         space.get()})
            if (s) {
                Ref<Core::Exception> ignored = s->stop();
            }
    }
    SpaceManager* registry() const { return metaspace->getSpaceManager(); }

    template <class C>
    Ref<C> companion(const char* name) {
        Ref<C> made(new C(space.get()));
        SpaceShape shape;
        shape.name = name;
        Ref<FullSpaceDef> def = makeDef(shape);
        EXPECT_FALSE(made->initialize(name, metaspace.get(), def.get(), nullptr, dispatcher.get(), nullptr));
        EXPECT_FALSE(made->start());
        registry()->addSpace(made.get());
        return made;
    }

    // "orders", started and registered, with the companions asked for.
    void build(bool routed, bool persisted) {
        SpaceShape shape;
        shape.routed = routed;
        space = new Space();
        Ref<FullSpaceDef> def = makeDef(shape);
        ASSERT_FALSE(space->initialize("orders", metaspace.get(), def.get(), nullptr, dispatcher.get(), nullptr));
        ASSERT_FALSE(space->start());
        registry()->addSpace(space.get());
        if (routed) {
            routerSpace = companion<WatchedRouterSpace>("$r.orders");
            ASSERT_FALSE(space->setRouterSpace(routerSpace.get()));
        }
        if (persisted) {
            persisterSpace = companion<WatchedPersisterSpace>("$p.orders");
            ASSERT_FALSE(space->setPersisterSpace(persisterSpace.get()));
        }
        sync(space.get());
    }
    NodeManager* nodes() const { return space->getComponents()->m_nodeManager; }
};

TEST_F(SpaceAttachTest, RefusalsComeBackToTheCallerAndChangeNothing) {
    const struct {
        const char* what;
        bool companions;
        bool giveObject;
        std::function<Ref<Core::Exception>(Space*, Router*, Persister*)> call;
        const char* code;
    } cases[] = {
        {"set router, not routed", false, true, [](Space* s, Router* r, Persister*) { return s->setRouter(r); },
         "space_not_routed"},
        {"set persister, not persisted", false, true,
         [](Space* s, Router*, Persister* p) { return s->setPersister(p); }, "space_not_persisted"},
        {"clear router, none attached", true, true, [](Space* s, Router* r, Persister*) { return s->clearRouter(r); },
         "router_not_attached"},
        {"clear persister, none attached", true, true,
         [](Space* s, Router*, Persister* p) { return s->clearPersister(p); }, "persister_not_attached"},
        {"set router without one", true, false, [](Space* s, Router* r, Persister*) { return s->setRouter(r); },
         "null_object"},
        {"set persister without one", true, false,
         [](Space* s, Router*, Persister* p) { return s->setPersister(p); }, "null_object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.companions, c.companions);
        Ref<Router> router(new Router());
        Ref<Persister> persister(new Persister());
        Ref<Core::Exception> err =
            c.call(space.get(), c.giveObject ? router.get() : nullptr, c.giveObject ? persister.get() : nullptr);
        EXPECT_EQ(c.code, codeOf(err));
        EXPECT_FALSE(nodes()->getRouter());
        EXPECT_FALSE(nodes()->getPersister());
        if (c.companions) {
            EXPECT_EQ(0, routerSpace->leeches + persisterSpace->leeches);
            EXPECT_EQ(0, routerSpace->seeds + persisterSpace->seeds);
            EXPECT_FALSE(routerSpace->getRouter());
            EXPECT_FALSE(persisterSpace->getPersister());
        }
        EXPECT_FALSE(router->getSpace());
        for (Space* s : {static_cast<Space*>(routerSpace.get()), static_cast<Space*>(persisterSpace.get()),
                         space.get()})
            if (s) {
                ASSERT_FALSE(s->stop());
            }
        routerSpace = nullptr;
        persisterSpace = nullptr;
        space = nullptr;
    }
}

TEST_F(SpaceAttachTest, RouterIsSetOnceRecordedWithTheMemberSeedingAndClearedAgain) {
    build(true, false);
    Ref<Router> router(new Router());
    ASSERT_FALSE(space->setRouter(router.get()));
    EXPECT_EQ(router.get(), nodes()->getRouter());
    EXPECT_EQ(router.get(), routerSpace->getRouter().get());
    EXPECT_TRUE(router->isOpen());
    EXPECT_EQ(space.get(), router->getSpace());
    EXPECT_EQ(1, routerSpace->seeds);

    Ref<Router> second(new Router());
    EXPECT_EQ("router_already_attached", codeOf(space->setRouter(second.get())));
    EXPECT_FALSE(second->isOpen());

    ASSERT_FALSE(space->clearRouter(router.get()));
    EXPECT_FALSE(nodes()->getRouter());
    EXPECT_FALSE(routerSpace->getRouter());
    EXPECT_FALSE(router->isOpen());
    EXPECT_EQ(1, routerSpace->leeches);
    EXPECT_EQ("router_not_attached", codeOf(space->clearRouter(router.get())));
}

TEST_F(SpaceAttachTest, PersisterIsSetOnceRecordedWithTheMemberSeedingAndClearedAgain) {
    build(false, true);
    Ref<Persister> persister(new Persister());
    ASSERT_FALSE(space->setPersister(persister.get()));
    EXPECT_EQ(persister.get(), nodes()->getPersister());
    EXPECT_TRUE(persister->isOpen());
    EXPECT_EQ(1, persisterSpace->seeds);
    Ref<Persister> second(new Persister());
    EXPECT_EQ("persister_already_attached", codeOf(space->setPersister(second.get())));
    ASSERT_FALSE(space->clearPersister(persister.get()));
    EXPECT_FALSE(nodes()->getPersister());
    EXPECT_FALSE(persisterSpace->getPersister());
    EXPECT_FALSE(persister->isOpen());
    EXPECT_EQ(1, persisterSpace->leeches);
}

// The roads that end without a plain acknowledgement still answer the
// caller, who would otherwise wait for good.
TEST_F(SpaceAttachTest, FailuresAfterTheChecksAreAnsweredToo) {
    build(true, true);
    Ref<Router> router(new Router());

    routerSpace->refuseSeed = true;
    EXPECT_EQ(Core::CoreErrors::ACTOR_STOPPED.str(), codeOf(space->setRouter(router.get())));
    EXPECT_FALSE(nodes()->getRouter());
    routerSpace->refuseSeed = false;
    EXPECT_EQ("router_not_attached", codeOf(space->clearRouter(router.get())));

    // The companion kept the router it opened; a fresh one cannot be set
    // there, and the refusal comes back.
    Ref<Router> other(new Router());
    EXPECT_EQ("router_already_attached", codeOf(space->setRouter(other.get())));

    Ref<Persister> persister(new Persister());
    ASSERT_FALSE(space->setPersister(persister.get()));
    persisterSpace->refuseLeech = true;
    EXPECT_EQ("bad_state", codeOf(space->clearPersister(persister.get())));
    EXPECT_EQ(persister.get(), nodes()->getPersister());  // a member that still seeds keeps it
    persisterSpace->refuseLeech = false;

    // A clear naming no persister: the record is dropped, the companion
    // refuses, and the refusal is answered.
    EXPECT_EQ("null_object", codeOf(space->clearPersister(nullptr)));
    EXPECT_FALSE(nodes()->getPersister());
    EXPECT_EQ(persister.get(), persisterSpace->getPersister().get());
}

TEST_F(SpaceAttachTest, ASpaceItsManagerNoLongerHoldsSendsNothing) {
    build(true, false);
    registry()->removeSpace("orders");
    Ref<Router> router(new Router());
    EXPECT_EQ("peer_invalid", codeOf(space->setRouter(router.get())));
    EXPECT_EQ("peer_invalid", codeOf(space->clearRouter(router.get())));
    EXPECT_FALSE(router->getSpace());
    EXPECT_FALSE(routerSpace->getRouter());
}

}  // namespace
