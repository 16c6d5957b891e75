#include <gtest/gtest.h>

#include <string>

#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"

namespace {

using Core::Ref;
using Core::StringValue;

TEST(SpaceNameRulesTest, EachRuleOverTheSameNames) {
    const struct {
        const char* name;
        bool system, router, persister, valid;
    } cases[] = {
        {"", false, false, false, true},
        {"$", true, false, false, false},
        {"$r", true, true, false, false},
        {"$r.orders", true, true, false, false},
        {"$pX", true, false, true, false},
        {"r", false, false, false, true},
        {"_a", false, false, false, false},
        {"1-a", false, false, false, true},
        {"-a", false, false, false, true},
        {"a_B-9", false, false, false, true},
        {"a.b", false, false, false, false},
        {"a b", false, false, false, false},
        {"a$", false, false, false, false},
        {"\xc3\xa9t\xc3\xa9", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\"");
        const StringValue name(c.name);
        EXPECT_EQ(c.system, Space::isSystemSpaceName(name));
        EXPECT_EQ(c.router, Space::isRouterSpaceName(name));
        EXPECT_EQ(c.persister, Space::isPersisterSpaceName(name));
        EXPECT_EQ(c.valid, Space::isValidName(name));
        EXPECT_EQ(c.valid, Space::isValidFieldName(name));
    }
    // A NUL inside the stored name is not a name character.
    EXPECT_FALSE(Space::isValidName(StringValue("ab\0c", 4)));
}

TEST(SpaceLivesTest, MillisecondsBecomeLivesOfFiftyMilliseconds) {
    const struct {
        int64_t millis;
        int32_t lives;
    } cases[] = {{-1, -1}, {0, 0}, {1, 1}, {49, 1}, {50, 1}, {99, 1}, {100, 2}, {-5, 1},
                 {60000, 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.millis);
        EXPECT_EQ(c.lives, Space::toLives(c.millis));
    }
}

TEST(SpaceTest, AFreshSpaceIsEmptyAndItsRecordPointsBack) {
    Ref<Space> space(new Space());
    EXPECT_STREQ("", space->getName().c_str());
    EXPECT_STREQ("", space->getMetaspaceName().c_str());
    EXPECT_STREQ("", space->getModuleName().c_str());
    EXPECT_FALSE(space->getFullSpaceDef());
    EXPECT_EQ(0, space->getUseCount());
    EXPECT_FALSE(space->getSpaceLock());
    EXPECT_FALSE(space->getTimer(1));
    EXPECT_FALSE(space->isSystemSpace() || space->isAdvisorySpace() || space->hasSpaceState());
    ASSERT_TRUE(space->getComponents());
    EXPECT_EQ(space.get(), space->getComponents()->m_space);

    // The record outlives a released space without a pointer back to it.
    Ref<SpaceComponents> record = Ref<SpaceComponents>::share(space->getComponents());
    space = nullptr;
    EXPECT_EQ(nullptr, record->m_space);
}

TEST(SpaceTest, UseCountAndDefinitionReplacement) {
    Ref<Space> space(new Space());
    EXPECT_EQ(1, space->incrementUseCount());
    EXPECT_EQ(2, space->incrementUseCount());
    EXPECT_EQ(1, space->decrementUseCount());

    Ref<FullSpaceDef> first(new FullSpaceDef());
    Ref<FullSpaceDef> second(new FullSpaceDef());
    space->setFullSpaceDef(first.get());
    Ref<FullSpaceDef> held = space->getFullSpaceDef();
    space->setFullSpaceDef(second.get());
    EXPECT_EQ(second.get(), space->getFullSpaceDef().get());
    EXPECT_EQ(first.get(), held.get());  // a reader's reference stays live
    space->setFullSpaceDef(nullptr);
    EXPECT_FALSE(space->getFullSpaceDef());
}

TEST(SpaceTest, TheMemberDefinitionIsKeptOnceAndLaterOnesCompared) {
    Ref<Space> space(new Space());
    Ref<SpaceMemberDef> given(new SpaceMemberDef());
    given->setDistributionRole(SpaceMemberDef::SEEDER);
    given->setDataStore("/data/a");
    ASSERT_FALSE(space->setSpaceMemberDef(given.get()));
    EXPECT_NE(given.get(), space->getSpaceMemberDef());  // a copy is kept

    Ref<SpaceMemberDef> leech(new SpaceMemberDef());
    leech->setDistributionRole(SpaceMemberDef::LEECH);
    leech->setDataStore("/data/a");
    EXPECT_FALSE(space->setSpaceMemberDef(leech.get()));  // roles are not compared

    Ref<SpaceMemberDef> other(new SpaceMemberDef());
    other->setDataStore("/data/b");
    Ref<Core::Exception> err = space->setSpaceMemberDef(other.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::SPACE_MEMBER_DEF_MISMATCH, err->getRootCause());
    EXPECT_STREQ("/data/a", space->getSpaceMemberDef()->getDataStore().c_str());
    EXPECT_EQ(SpaceMemberDef::SEEDER, space->getSpaceMemberDef()->getDistributionRole());
}

}  // namespace
