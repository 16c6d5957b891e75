#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SystemSpaceListener.h"
#include "common/space/advisory/AdvisoryManager.h"
#include "core/collection/TreeMap.h"
#include "tests/common/space/UserSpaceFixture.h"
#include "tests/support/ModuleLines.h"

namespace {

using namespace UserSpaceTest;
using Steps = std::vector<std::string>;

class SpaceManagerJoinTest : public UserSpaceFixture {
protected:
    size_t userSpaces() {
        size_t n = 0;
        for (const std::string& name : registered())
            if (name[0] != '$') ++n;
        return n;
    }
    std::vector<std::string> registered() {
        std::vector<std::string> names;
        Ref<Core::Vector> defs = manager->getSpaceDefs();
        for (Core::CollectionIter it = defs->begin(); !it.isEnd(); ++it)
            names.push_back(static_cast<FullSpaceDef*>(it->getObject())->getSpaceDef()->getSpaceName().str());
        return names;
    }
    bool isRegistered(const std::string& name) { return static_cast<bool>(manager->getSpace(name.c_str())); }
};

TEST_F(SpaceManagerJoinTest, TwoJoinsShareOneSpaceAndCountTwoUsesButOneMetaspaceUse) {
    ASSERT_FALSE(define("trades"));
    TestLog::ModuleLines lines("");
    Ref<Space> first, second;
    Err err = join(first, "trades");
    ASSERT_FALSE(err) << err->toString();
    ASSERT_FALSE(join(second, "trades"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), manager->getSpace("trades").get());
    EXPECT_EQ(1u, userSpaces());
    EXPECT_EQ(2, first->getUseCount());
    EXPECT_EQ(1, metaspace->getUseCount());
    EXPECT_EQ((Steps{"createCompanions", "join", "toSeeder", "join", "toSeeder"}), manager->of("trades"));
    ASSERT_TRUE(first->getSpaceMemberDef());
    EXPECT_EQ(SpaceMemberDef::SEEDER, first->getSpaceMemberDef()->getDistributionRole());
    EXPECT_TRUE(lines.has(Core::LogDefs::FINEST, "space use_count=2"));
    EXPECT_TRUE(lines.has(Core::LogDefs::FINEST, "metaspace use_count=1"));
}

TEST_F(SpaceManagerJoinTest, ALeechJoinsWithoutSeeding) {
    ASSERT_FALSE(define("quotes"));
    Ref<Space> space;
    ASSERT_FALSE(join(space, "quotes", SpaceMemberDef::LEECH));
    EXPECT_EQ((Steps{"createCompanions", "join"}), manager->of("quotes"));
    EXPECT_FALSE(space->getSpaceMemberDef()) << "only a seeder hands the space its member definition";
    EXPECT_EQ(1, space->getUseCount());
}

TEST_F(SpaceManagerJoinTest, AnUndefinedSpaceIsNamedInTheErrorAndNothingIsRegistered) {
    const size_t before = registered().size();
    Ref<Space> space;
    Err err = join(space, "ghost");
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::SPACE_DEF_NOT_FOUND, err->getRootCause());
    bool named = false;
    for (const auto& frame : err->getTrace()) named |= frame->getCause().str() == "space_def_not_found name=ghost";
    EXPECT_TRUE(named) << err->toString();
    EXPECT_FALSE(space);
    EXPECT_EQ(before, registered().size());
    EXPECT_TRUE(manager->steps.empty());
    EXPECT_EQ(0, metaspace->getUseCount());
}

// A failed join puts back exactly what it did: a new space is stopped and
// forgotten, a space already in use keeps its place and its counts.
TEST_F(SpaceManagerJoinTest, AFailedJoinUndoesOnlyWhatItDid) {
    ASSERT_FALSE(define("kept"));
    Ref<Space> inUse;
    ASSERT_FALSE(join(inUse, "kept"));
    manager->steps.clear();
    manager->failStep = "kept:toSeeder";
    Ref<Space> again;
    Err err = join(again, "kept");
    ASSERT_TRUE(err);
    EXPECT_EQ(inUse.get(), manager->getSpace("kept").get());
    EXPECT_EQ(1, inUse->getUseCount());
    EXPECT_EQ(1, metaspace->getUseCount());
    EXPECT_EQ((Steps{"join", "toSeeder"}), manager->of("kept")) << "no leave, no stop";

    const struct {
        const char* what;
        const char* failStep;
        bool unstartable;
        Steps steps;
    } fresh[] = {
        {"join refused", "fresh:join", false, {"createCompanions", "join", "forceToLeech", "forceLeave", "stop"}},
        {"seeding refused", "fresh:toSeeder", false,
         {"createCompanions", "join", "toSeeder", "forceToLeech", "forceLeave", "stop"}},
        {"start failed", "", true, {"stop"}},
    };
    ASSERT_FALSE(define("fresh"));
    for (const auto& c : fresh) {
        SCOPED_TRACE(c.what);
        manager->steps.clear();
        manager->failStep = c.failStep;
        manager->unstartable = c.unstartable;
        Ref<Space> space;
        ASSERT_TRUE(join(space, "fresh"));
        EXPECT_FALSE(space);
        EXPECT_FALSE(isRegistered("fresh"));
        EXPECT_EQ(c.steps, manager->of("fresh"));
        EXPECT_EQ(1, metaspace->getUseCount()) << "only \"kept\" counts";
    }
}

// A persisted or routed space never runs without its companions.
TEST_F(SpaceManagerJoinTest, ACompanionThatCannotBeMadeFailsTheJoin) {
    DefOptions persisted;
    persisted.persistence = SpaceDef::SHARED_ALL;
    DefOptions routed;
    routed.routed = true;
    ASSERT_FALSE(define("saved", persisted));
    ASSERT_FALSE(define("sent", routed));
    for (const char* name : {"saved", "sent"}) {
        SCOPED_TRACE(name);
        Ref<Space> space;
        Err err = join(space, name);
        ASSERT_TRUE(err);
        EXPECT_FALSE(isRegistered(name));
        Steps expected{"createCompanions", "forceToLeech", "forceLeave",
                       name == std::string("saved") ? "clearPersister" : "clearRouter", "stop"};
        EXPECT_EQ(expected, manager->of(name));
    }
    EXPECT_EQ(0, metaspace->getUseCount());

    // Made, they come and go with their space.
    manager->makeCompanions = true;
    Ref<Space> space;
    ASSERT_FALSE(join(space, "saved"));
    EXPECT_TRUE(isRegistered("$p.saved"));
    EXPECT_EQ(1, metaspace->getUseCount());
    manager->steps.clear();
    ASSERT_FALSE(manager->destroySpace(space.get(), SpaceMemberDef::SEEDER, true));
    EXPECT_FALSE(isRegistered("saved"));
    EXPECT_FALSE(isRegistered("$p.saved"));
    EXPECT_EQ((Steps{"forceToLeech", "forceLeave", "stop"}), manager->of("$p.saved"));
    EXPECT_EQ(0, metaspace->getUseCount());
}

TEST_F(SpaceManagerJoinTest, AutomaticJoins) {
    ASSERT_FALSE(define("auto"));
    DefOptions persisted;
    persisted.persistence = SpaceDef::SHARED_NOTHING;
    ASSERT_FALSE(define("unjoinable", persisted));
    // The definitions' listener has heard both (with automatic joins off)
    // before the settings change under it.
    SystemSpaceListener* listener = manager->getSpaceDefSpace()->getListener();
    ASSERT_TRUE(listener);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (listener->getHandledCount() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_GE(listener->getHandledCount(), 2u);
    const struct {
        const char* what;
        const char* autojoin;
        const char* role;
        const char* space;
        bool fails;
        Steps steps;  // of the space
    } cases[] = {
        {"off", "false", "seeder", "auto", false, {}},
        {"a system name", "true", "seeder", "$auto", false, {}},
        {"undefined", "true", "seeder", "nothing", false, {}},
        {"as seeder", "true", "seeder", "auto", false, {"createCompanions", "join", "toSeeder"}},
        {"already held", "true", "seeder", "auto", false, {}},
        {"as leech", "true", "leech", "auto", false, {"createCompanions", "join"}},
        {"failing", "true", "leech", "unjoinable", true,
         {"createCompanions", "forceToLeech", "forceLeave", "clearPersister", "stop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "as leech") {
            ASSERT_FALSE(manager->destroySpace("auto", SpaceMemberDef::SEEDER, true));
        }
        Ref<Core::Map> config(new Core::TreeMap());
        config->insert(Core::Value("space.autojoin"), Core::Value(c.autojoin));
        config->insert(Core::Value("space.autojoin.role"), Core::Value(c.role));
        ASSERT_FALSE(manager->initialize(metaspace.get(), nullptr, dispatcher.get(), config.get()));
        manager->steps.clear();
        TestLog::ModuleLines lines("");
        Err err = manager->autoJoinSpace(c.space);
        EXPECT_EQ(c.fails, static_cast<bool>(err));
        EXPECT_EQ(c.steps, manager->of(c.space));
        EXPECT_EQ(c.fails ? 1u : 0u,
                  lines.count(Core::LogDefs::ERROR, "xq-agent cannot join user space as seeder due to exception \n"));
    }
}

TEST_F(SpaceManagerJoinTest, OnlyTheLastUseLeavesAndTearsDown) {
    ASSERT_FALSE(define("shared"));
    Ref<Space> space, other;
    ASSERT_FALSE(join(space, "shared"));
    ASSERT_FALSE(join(other, "shared", SpaceMemberDef::LEECH));
    manager->steps.clear();

    TestLog::ModuleLines lines("");
    ASSERT_FALSE(manager->destroySpace(space.get(), SpaceMemberDef::LEECH, false));
    EXPECT_EQ(1, space->getUseCount());
    EXPECT_TRUE(lines.has(Core::LogDefs::FINEST, "use_count=1"));
    EXPECT_TRUE(manager->of("shared").empty()) << "the other use keeps its role and group";
    EXPECT_TRUE(isRegistered("shared"));
    EXPECT_TRUE(space->getComponents()->m_actor) << "still running";
    EXPECT_EQ(1, metaspace->getUseCount());

    ASSERT_FALSE(manager->destroySpace(space.get(), SpaceMemberDef::SEEDER, false));
    EXPECT_EQ(0, space->getUseCount());
    EXPECT_EQ((Steps{"forceToLeech", "forceLeave", "stop"}), manager->of("shared"));
    EXPECT_FALSE(isRegistered("shared"));
    EXPECT_EQ(0, metaspace->getUseCount());
    EXPECT_TRUE(lines.has(Core::LogDefs::FINEST, "stopping space use_count=0"));

    EXPECT_FALSE(manager->destroySpace("shared", SpaceMemberDef::SEEDER, false)) << "no longer registered";
}

TEST_F(SpaceManagerJoinTest, AForcedDestroyTearsDownWhateverTheUses) {
    DefOptions both;
    both.persistence = SpaceDef::SHARED_ALL;
    both.routed = true;
    ASSERT_FALSE(define("both", both));
    manager->makeCompanions = true;
    Ref<Space> space, again;
    ASSERT_FALSE(join(space, "both"));
    ASSERT_FALSE(join(again, "both"));
    manager->steps.clear();
    ASSERT_FALSE(manager->destroySpace(space.get(), SpaceMemberDef::LEECH, true));
    EXPECT_EQ(1, space->getUseCount());
    EXPECT_EQ((Steps{"both:forceToLeech", "both:forceLeave", "both:clearPersister", "both:clearRouter",
                     "both:stop", "$p.both:forceToLeech", "$p.both:forceLeave", "$p.both:stop",
                     "$r.both:forceToLeech", "$r.both:forceLeave", "$r.both:stop"}),
              manager->steps);
    for (const char* name : {"both", "$p.both", "$r.both"}) EXPECT_FALSE(isRegistered(name)) << name;
    EXPECT_EQ(0, metaspace->getUseCount());
}

TEST_F(SpaceManagerJoinTest, DetachFailuresOtherThanNothingAttachedStopTheTearDown) {
    DefOptions persisted;
    persisted.persistence = SpaceDef::SHARED_ALL;
    ASSERT_FALSE(define("p", persisted));
    manager->makeCompanions = true;
    const struct {
        const char* root;
        bool fails;
    } cases[] = {{"persister_not_attached", false}, {"peer_invalid", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        Ref<Space> space;
        ASSERT_FALSE(join(space, "p"));
        manager->failStep = "p:clearPersister";
        manager->failRoot = c.root;
        TestLog::ModuleLines lines("");
        Err err = manager->destroySpace(space.get(), SpaceMemberDef::SEEDER, false);
        EXPECT_EQ(c.fails, static_cast<bool>(err));
        EXPECT_TRUE(lines.has(Core::LogDefs::FINEST, std::string("Error in clearPersister") + c.root));
        EXPECT_EQ(c.fails, isRegistered("p"));
        manager->failStep.clear();
        if (c.fails) {
            ASSERT_FALSE(manager->destroySpace(space.get(), SpaceMemberDef::SEEDER, true));
        }
        EXPECT_FALSE(isRegistered("p"));
        EXPECT_FALSE(isRegistered("$p.p"));
        EXPECT_EQ(0, metaspace->getUseCount()) << "counted once however often it is torn down";
    }
}

// Leaving every space goes by kinds in a fixed order, listeners first.
TEST_F(SpaceManagerJoinTest, LeaveSpacesLeavesByKindInOrderAndForgetsEverything) {
    DefOptions routed;
    routed.routed = true;
    DefOptions persisted;
    persisted.persistence = SpaceDef::SHARED_ALL;
    ASSERT_FALSE(define("A", routed));
    ASSERT_FALSE(define("B", persisted));
    manager->makeCompanions = true;
    Ref<Space> a, b;
    ASSERT_FALSE(join(a, "A"));
    ASSERT_FALSE(join(b, "B"));
    manager->addStandIn("$r.$transaction_logs");
    const std::vector<std::string> before = registered();
    manager->steps.clear();

    TestLog::ModuleLines lines("");
    Err err = manager->leaveSpaces();
    ASSERT_FALSE(err) << err->toString();

    // Every listener is detached before anything is left.
    Steps detaches;
    for (const std::string& name : before) detaches.push_back(name + ":detachAllListeners");
    ASSERT_GE(manager->steps.size(), detaches.size());
    EXPECT_EQ(detaches, Steps(manager->steps.begin(), manager->steps.begin() + detaches.size()));

    // Then the spaces, each once, in this order.
    Steps order;
    for (const std::string& step : manager->steps)
        if (step.size() > 13 && step.compare(step.size() - 13, 13, ":forceToLeech") == 0)
            order.push_back(step.substr(0, step.size() - 13));
    Steps expected{"A", "B", "$p.B", "$transaction_logs", "$r.$transaction_logs", "$r.A"};
    for (const std::string& name : before)
        if (name[0] == '$' && name.compare(0, 3, "$p.") != 0 && name.compare(0, 3, "$r.") != 0 &&
            name != "$transaction_logs" && name != "$listeners" && name != "$advisory" && name != "$sys_stats" &&
            name != "$space_stats" && name != "$query_stats" && name != "$client_stats")
            expected.push_back(name);
    for (const char* last : {"$listeners", "$advisory", "$sys_stats", "$space_stats", "$query_stats", "$client_stats"})
        expected.push_back(last);
    EXPECT_EQ(expected, order);
    EXPECT_EQ(before.size(), order.size());

    EXPECT_EQ((Steps{"detachAllListeners", "forceToLeech", "forceLeave", "clearRouter", "stop"}), manager->of("A"));
    EXPECT_EQ((Steps{"detachAllListeners", "forceToLeech", "forceLeave", "clearPersister", "stop"}),
              manager->of("B"));
    EXPECT_EQ((Steps{"detachAllListeners", "forceToLeech", "forceLeave", "stop"}), manager->of("$members"));
    EXPECT_TRUE(lines.has(Core::LogDefs::FINEST, "left all spaces"));
    EXPECT_EQ(0u, manager->getSpaceCount());
    EXPECT_TRUE(manager->checkSystemSpaces()) << "the system spaces are gone";
    EXPECT_FALSE(metaspace->getAdvisoryManager()->getAdvisorySpace());
}

TEST_F(SpaceManagerJoinTest, LeaveSpacesStopsAtTheFirstFailure) {
    ASSERT_FALSE(define("U"));
    Ref<Space> space;
    ASSERT_FALSE(join(space, "U"));
    manager->failStep = "U:stop";
    manager->steps.clear();
    Err err = manager->leaveSpaces();
    ASSERT_TRUE(err);
    EXPECT_EQ("refused U:stop", messageOf(err));
    EXPECT_TRUE(isRegistered("U"));
    EXPECT_TRUE(isRegistered("$members"));
    EXPECT_TRUE(manager->of("$members") == Steps{"detachAllListeners"}) << "no system space was left";
    EXPECT_FALSE(manager->checkSystemSpaces());
    manager->failStep.clear();
    ASSERT_FALSE(manager->destroySpace(space.get(), SpaceMemberDef::SEEDER, true));
}

}  // namespace
