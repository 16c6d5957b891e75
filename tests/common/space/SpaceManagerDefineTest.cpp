#include <gtest/gtest.h>

#include <string>

#include "common/clients/common/ApiErrors.h"
#include "common/metaspace/MetaspaceManager.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SpaceMemberSpace.h"
#include "common/space/system/SpaceState.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/security/controller/SecurityProvider.h"
#include "core/security/utils/SecurityErrors.h"
#include "tests/common/metaspace/MetaspaceTestSupport.h"
#include "tests/common/space/UserSpaceFixture.h"
#include "tests/support/ModuleLines.h"

namespace {

using namespace UserSpaceTest;

class SpaceManagerDefineTest : public UserSpaceFixture {
protected:
    Ref<FullSpaceDef> stored(const char* name) {
        Ref<FullSpaceDef> def;
        Err err = manager->getSpaceDefSpace()->getSpaceDef(def, name);
        EXPECT_FALSE(err);
        return def;
    }
    bool hasState(const char* name) {
        Ref<SpaceState> state;
        EXPECT_FALSE(manager->getSpaceStateSpace()->getSpaceState(state, name));
        return static_cast<bool>(state);
    }
    static bool hasFrame(const Err& err, const std::string& code) {
        for (const auto& frame : err->getTrace())
            if (frame->getCause().str() == code) return true;
        return false;
    }
    // A record of member id in "$space_members" for the space.
    void peer(const char* space, uint32_t id) {
        Ref<MemberDescriptor> member(new MemberDescriptor("m" + std::to_string(id), 0x7f000001, 9000, id, 0, 1));
        Ref<SpaceMemberDescriptor> record(
            new SpaceMemberDescriptor(space, member.get(), SpaceMemberDescriptor::seeder_state));
        manager->getSpaceMemberSpace()->putSpaceMember(record.get());
    }
};

TEST_F(SpaceManagerDefineTest, StoresTheDefinitionWithItsDefaultsAndAnInitialState) {
    const struct {
        const char* name;
        int32_t minSeeders;
        int64_t fileSync;
        int32_t storedMinSeeders;
        int64_t storedFileSync;
        bool logged;
    } cases[] = {
        {"zero", 0, 0, 1, 10000, true},
        {"negative", -3, -5, 1, 10000, true},
        {"given", 2, 300, 2, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLog::ModuleLines lines("");
        DefOptions o;
        o.minSeeders = c.minSeeders;
        o.fileSync = c.fileSync;
        Err err = define(c.name, o);
        ASSERT_FALSE(err) << err->toString();
        Ref<FullSpaceDef> def = stored(c.name);
        ASSERT_TRUE(def);
        EXPECT_EQ(c.storedMinSeeders, def->getSpaceDef()->getMinSeeders());
        EXPECT_EQ(c.storedFileSync, def->getSpaceDef()->getFileSyncInterval());
        const std::string line = "Setting Min seeders to 1 for space [" + std::string(c.name) +
                                 "] value = " + std::to_string(c.minSeeders);
        EXPECT_EQ(c.logged, lines.has(Core::LogDefs::INFO, line));
        Ref<SpaceState> state;
        ASSERT_FALSE(manager->getSpaceStateSpace()->getSpaceState(state, c.name));
        ASSERT_TRUE(state);
        EXPECT_EQ(SpaceState::initial, state->m_state);
    }
}

TEST_F(SpaceManagerDefineTest, TheSameDefinitionAgainSucceedsADifferentOneIsAMismatch) {
    ASSERT_FALSE(define("trades"));
    ASSERT_FALSE(define("trades")) << "an identical definition is no change";
    DefOptions other;
    other.replicationCount = 2;
    Err err = define("trades", other);
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::SPACE_DEF_MISMATCH, err->getRootCause());
    EXPECT_EQ("SpaceDef mismatch space=trades", messageOf(err));
    EXPECT_EQ(0, stored("trades")->getSpaceDef()->getReplicationCount()) << "the first definition stays";
}

TEST_F(SpaceManagerDefineTest, NothingIsStoredBeforeTheSystemSpacesExist) {
    Ref<SpaceManager> bare(new SpaceManager());
    ASSERT_FALSE(bare->initialize(metaspace.get(), nullptr, dispatcher.get(), nullptr));
    Ref<FullSpaceDef> def = makeDef("early");
    for (Err err : {bare->defineSpace(def.get()), bare->alterSpace(def.get()), bare->dropSpace("early", false)}) {
        ASSERT_TRUE(err);
        EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getRootCause());
    }
}

// Provides data encryption under the data context "vault".
class EncryptingProvider : public Core::SecurityProvider {
public:
    EncryptingProvider() { m_dataCtx = "vault"; }
    bool isMemoryProtected() const override { return true; }
};

TEST_F(SpaceManagerDefineTest, EncryptedFieldsNeedDataEncryptionAndAPlainKey) {
    // Without data encryption (this metaspace has no provider at all) any
    // encrypted field is refused, by define and by alter.
    DefOptions secret;
    secret.encryptValue = true;
    for (bool alter : {false, true}) {
        Ref<FullSpaceDef> def = makeDef("secret", secret);
        Err err = alter ? manager->alterSpace(def.get()) : manager->defineSpace(def.get());
        ASSERT_TRUE(err);
        EXPECT_EQ(Core::SecurityErrors::SECURITY_ERROR, err->getRootCause());
        EXPECT_EQ("Space definition for [secret] has one or more encrypted fields but metaspace [] is not "
                  "configured for data encryption",
                  messageOf(err));
    }
    EXPECT_FALSE(stored("secret"));

    // With data encryption the key must stay plain; other fields may not.
    Ref<EncryptingProvider> provider(new EncryptingProvider());
    Ref<Core::Map> config = MetaspaceTest::memberConfig(MetaspaceTest::memberOptions("enc", "m", 0, {1}));
    config->insert(Core::Value("secure.transport.controller"), Core::Value(provider.get()));
    Ref<MetaspaceManager> registry(new MetaspaceManager());
    Ref<Metaspace> secured;
    ASSERT_FALSE(registry->createMetaspace(secured, config.get(), nullptr));
    Ref<SpaceManager> spaces(new SpaceManager());
    ASSERT_FALSE(spaces->initialize(secured.get(), nullptr, dispatcher.get(), nullptr));
    ASSERT_FALSE(spaces->createSystemSpaces());

    // A key field can only become encrypted after the definition was built.
    Ref<FullSpaceDef> locked = makeDef("locked", secret);
    locked->getTupleDef()->getKeyFieldDefList()->operator[](0)->setEncrypted(true);
    Err err = spaces->defineSpace(locked.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::SecurityErrors::SECURITY_ERROR, err->getRootCause());
    EXPECT_EQ("Key field [k] must not be encrypted in space definition [locked] for metaspace [vault]",
              messageOf(err));
    err = spaces->defineSpace(makeDef("secret", secret).get());
    EXPECT_FALSE(err) << err->toString();

    (void)spaces->resetSpaces();
    secured->stop();
    registry->removeMetaspace(secured->getName());
}

TEST_F(SpaceManagerDefineTest, AlterNeedsAStoredDefinitionAndStoresTheCompatibleOne) {
    Err err = manager->alterSpace(makeDef("nowhere").get());
    ASSERT_TRUE(err);
    EXPECT_EQ(ApiErrors::ARG_INVALID, err->getRootCause());
    EXPECT_EQ("space definition not previously defined, name=nowhere", messageOf(err));

    ASSERT_FALSE(define("orders"));
    DefOptions faster;
    faster.fileSync = 300;
    ASSERT_FALSE(manager->alterSpace(makeDef("orders", faster).get()));
    EXPECT_EQ(300, stored("orders")->getSpaceDef()->getFileSyncInterval());
    DefOptions replicated;
    replicated.replicationCount = 2;
    err = manager->alterSpace(makeDef("orders", replicated).get());
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::SPACE_DEF_MISMATCH, err->getRootCause());
    EXPECT_EQ(0, stored("orders")->getSpaceDef()->getReplicationCount());
    EXPECT_FALSE(hasState("nowhere")) << "alter never writes a state record";
}

TEST_F(SpaceManagerDefineTest, DropRefusesWhileMembersOrClientsUseTheSpace) {
    ASSERT_FALSE(define("busy"));
    peer("busy", 1);
    peer("busy", 2);
    peer("other", 3);
    Err err = manager->dropSpace("busy", false);
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::INVALID_SPACE_STATE, err->getRootCause());
    EXPECT_EQ("There are 2 peer members in space busy", messageOf(err));
    err = manager->dropSpace("busy", true);
    ASSERT_TRUE(err);
    EXPECT_EQ("There are 2 peer members and 0 remote clients in space busy", messageOf(err));
    EXPECT_TRUE(stored("busy")) << "a refused drop keeps the definition";
    EXPECT_TRUE(hasState("busy"));

    // Names are compared as values: none of these reads as "busy" or as a
    // literal that matches every record.
    for (const char* name : {"", "$busy", "busy' or '1'='1", "x y"}) {
        err = manager->dropSpace(name, false);
        ASSERT_TRUE(err) << name;
        EXPECT_EQ(ApiErrors::ARG_INVALID, err->getRootCause()) << name;
    }
    EXPECT_TRUE(stored("busy"));
}

TEST_F(SpaceManagerDefineTest, DropRemovesTheDefinitionAndTheStateRecord) {
    ASSERT_FALSE(define("done"));
    peer("done-not", 1);  // another space's member whose name begins the same
    ASSERT_FALSE(manager->dropSpace("done", false));
    EXPECT_FALSE(stored("done"));
    EXPECT_FALSE(hasState("done"));
    ASSERT_FALSE(define("done")) << "a dropped space can be defined again";

    // A state record without a definition is still removed.
    Ref<FullSpaceDef> taken;
    ASSERT_FALSE(manager->getSpaceDefSpace()->takeSpaceDef(taken, "done"));
    ASSERT_TRUE(taken);
    ASSERT_FALSE(manager->dropSpace("done", true));
    EXPECT_FALSE(hasState("done"));

    // Neither is there any more: the definition counts as removed, the
    // missing state record is the failure.
    Err err = manager->dropSpace("done", false);
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::ENTRY_NOT_FOUND, err->getRootCause());
    EXPECT_TRUE(hasFrame(err, "space state does not exist"));
}

}  // namespace
