#include <gtest/gtest.h>

#include <string>

#include "common/Common.h"
#include "common/metaspace/MetaspaceManager.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/operation/GetOptions.h"
#include "common/space/main/operation/PutOptions.h"
#include "core/collection/HashMap.h"
#include "core/collection/Tuple.h"
#include "tests/common/space/UserSpaceFixture.h"
#include "tests/support/SpaceMember.h"

namespace {

using namespace UserSpaceTest;

// One member joined alone on 127.0.0.1: a user space goes its whole road
// through the metaspace's requests, from its definition to its drop.
class UserSpaceMemberTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint16_t port = SpaceTest::SpaceMember::freePort();
        const std::string args = "-metaspace us -name a -listen tcp://127.0.0.1:" + std::to_string(port) +
                                 " -discovery tcp://127.0.0.1:" + std::to_string(port) + " -worker_thread_count 2";
        ASSERT_FALSE(Common::parseArgs(config, args.c_str()));
        ASSERT_FALSE(registry->createMetaspace(metaspace, config.get(), nullptr));
        Err err = metaspace->join();
        ASSERT_FALSE(err) << err->toString();
    }
    void TearDown() override {
        if (!metaspace) return;
        (void)metaspace->leave();
        registry->removeMetaspace(metaspace->getName());
    }

    Ref<Core::Tuple> tuple(FullSpaceDef* def, int64_t k, int64_t v) {
        Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value("k"), Core::Value(k));
        if (v >= 0) values->insert(Core::Value("v"), Core::Value(v));
        Ref<Core::Tuple> t(new Core::Tuple(def->getTupleDef()));
        EXPECT_FALSE(t->fromMap(values.get(), false));
        return t;
    }

    Ref<Core::Map> config;
    Ref<MetaspaceManager> registry{new MetaspaceManager()};
    Ref<Metaspace> metaspace;
};

TEST_F(UserSpaceMemberTest, DefineJoinTwiceUseReleaseDropAndDefineAgain) {
    DefOptions o;
    o.minSeeders = 0;
    o.spaceWait = 10000;
    Ref<FullSpaceDef> def = makeDef("trades", o);
    Err err = metaspace->defineSpace(def.get(), nullptr);
    ASSERT_FALSE(err) << err->toString();

    Ref<Space> first, second;
    err = metaspace->createSpace(first, "trades", memberDef(SpaceMemberDef::SEEDER).get(), true);
    ASSERT_FALSE(err) << err->toString();
    err = metaspace->createSpace(second, "trades", memberDef(SpaceMemberDef::LEECH).get(), true);
    ASSERT_FALSE(err) << err->toString();
    ASSERT_EQ(first.get(), second.get());
    EXPECT_EQ(2, first->getUseCount());
    EXPECT_EQ(1, metaspace->getUseCount());
    EXPECT_EQ(1, first->getFullSpaceDef()->getSpaceDef()->getMinSeeders()) << "the stored definition";

    // The space works: a put on one handle is read on the other.
    PutOptions put;
    Ref<Core::Tuple> old;
    err = first->put(old, tuple(def.get(), 7, 70).get(), nullptr, put);
    ASSERT_FALSE(err) << err->toString();
    GetOptions get;
    Ref<Core::Tuple> got;
    err = second->get(got, tuple(def.get(), 7, -1).get(), nullptr, get);
    ASSERT_FALSE(err) << err->toString();
    ASSERT_TRUE(got);
    EXPECT_EQ(70, got->getValueByName("v").getInt64());

    // Giving up one use keeps the space joined for the other.
    ASSERT_FALSE(metaspace->destroySpace(first.get(), SpaceMemberDef::SEEDER, false));
    EXPECT_EQ(1, second->getUseCount());
    EXPECT_EQ(second.get(), metaspace->getSpaceManager()->getSpace("trades").get());
    EXPECT_TRUE(second->getComponents()->m_actor) << "still running";

    ASSERT_FALSE(metaspace->destroySpace(second.get(), SpaceMemberDef::LEECH, false));
    EXPECT_FALSE(metaspace->getSpaceManager()->getSpace("trades"));
    EXPECT_EQ(0, metaspace->getUseCount());

    err = metaspace->dropSpace("trades", false);
    ASSERT_FALSE(err) << err->toString();
    err = metaspace->createSpace(first, "trades", memberDef(SpaceMemberDef::SEEDER).get(), true);
    ASSERT_TRUE(err) << "dropped";
    EXPECT_EQ(SpaceErrors::SPACE_DEF_NOT_FOUND, err->getRootCause());
    DefOptions changed;
    changed.replicationCount = 1;
    err = metaspace->defineSpace(makeDef("trades", changed).get(), nullptr);
    EXPECT_FALSE(err) << err->toString();

    // Leaving the metaspace leaves a space still in use too.
    ASSERT_FALSE(metaspace->createSpace(first, "trades", memberDef(SpaceMemberDef::SEEDER).get(), true));
    err = metaspace->leave();
    ASSERT_FALSE(err) << err->toString();
    EXPECT_EQ(0u, metaspace->getSpaceManager()->getSpaceCount());
    registry->removeMetaspace(metaspace->getName());
    metaspace = nullptr;
}

}  // namespace
