#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/ConfigKeys.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceMemberDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace {

using Core::Ref;

const std::string HEADER = std::string("\x10\0\0\0\x0f", 5) + "SpaceMemberDef" + '\0';
const std::string END("\x11", 1);

std::string role(uint32_t r) { return std::string("\x08\0\0\0", 4) + static_cast<char>(r); }
std::string text(const std::string& s) {
    return std::string("\x0e\0\0\0", 4) + static_cast<char>(s.size() + 1) + s + '\0';
}

std::string encode(const SpaceMemberDef& def) {
    Core::Encoder e;
    e.initialize(32);
    def.serialize(e);
    EXPECT_FALSE(e.hasFailed());
    return std::string(e.getBuffer(), e.getLength());
}

TEST(SpaceMemberDefTest, EncodesRoleAndDataStoreAndReadsThemBack) {
    SpaceMemberDef fresh;
    EXPECT_EQ(HEADER + role(0) + text("") + END, encode(fresh));

    SpaceMemberDef def;
    def.setDistributionRole(SpaceMemberDef::SEEDER);
    def.setDataStore("/var/xq");
    const std::string bytes = encode(def);
    EXPECT_EQ(HEADER + role(3) + text("/var/xq") + END, bytes);

    Ref<SpaceMemberDef> read =
        Core::ref_cast<SpaceMemberDef>(Core::Factory::create("SpaceMemberDef"));
    ASSERT_TRUE(read);
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(0, read->deserialize(d));
    EXPECT_EQ(bytes.size(), d.getPosition());
    EXPECT_EQ(SpaceMemberDef::SEEDER, read->getDistributionRole());
    EXPECT_EQ("/var/xq", read->getDataStore().str());
}

TEST(SpaceMemberDefTest, ShorterAndLongerFormsReadAndBadOnesFail) {
    struct Case {
        const char* what;
        std::string bytes;
        int32_t result;
        SpaceMemberDef::DistributionRole role;
        const char* dataStore;
    };
    // The reader starts from role 1 and data store "old".
    const Case cases[] = {
        {"ends after the name", HEADER + END, 0, SpaceMemberDef::LEECH, ""},
        {"ends after the role", HEADER + role(3) + END, 0, SpaceMemberDef::SEEDER, ""},
        {"further items, one an object",
         HEADER + role(3) + text("d") + text("later") + HEADER + role(1) + END + END, 0,
         SpaceMemberDef::SEEDER, "d"},
        {"int32 for the role", HEADER + std::string("\x04\0\0\0\x03", 5) + text("d") + END, -1,
         SpaceMemberDef::LEECH, "old"},
        {"role where the data store is due", HEADER + role(3) + role(3) + END, -1,
         SpaceMemberDef::SEEDER, "old"},
        {"another object", std::string("\x10\0\0\0\x05", 5) + "Spac" + '\0' + END, -1,
         SpaceMemberDef::LEECH, "old"},
        {"an end in place of the object", END, -1, SpaceMemberDef::LEECH, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpaceMemberDef def;
        def.setDistributionRole(SpaceMemberDef::LEECH);
        def.setDataStore("old");
        const std::string bytes = c.bytes + text("next");
        Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_EQ(c.result, def.deserialize(d));
        EXPECT_EQ(c.role, def.getDistributionRole());
        EXPECT_EQ(c.dataStore, def.getDataStore().str());
        // A good read stands on the item after the object.
        if (c.result == 0) {
            EXPECT_EQ(c.bytes.size(), d.getPosition());
        }
    }
}

TEST(SpaceMemberDefTest, MapHoldsOnlyAGivenDataStore) {
    SpaceMemberDef def;
    def.setDistributionRole(SpaceMemberDef::SEEDER);
    EXPECT_EQ(0u, def.getAsMap()->size());

    def.setDataStore("/data/a");
    Ref<Core::Map> map = def.getAsMap();
    ASSERT_EQ(1u, map->size());
    const Core::Value* v = map->getValue(Core::Value(ConfigKeys::XQ_DATA_STORE));
    ASSERT_EQ(Core::TYPE_STRING, v->getType());
    EXPECT_STREQ("/data/a", v->getString()->c_str());
}

TEST(SpaceMemberDefTest, CloneTestComparesOnlyTheDataStores) {
    SpaceMemberDef held;
    held.setDistributionRole(SpaceMemberDef::LEECH);
    held.setDataStore("a");
    SpaceMemberDef same;
    same.setDistributionRole(SpaceMemberDef::SEEDER);
    same.setDataStore("a");
    EXPECT_FALSE(held.isClone(&same));

    SpaceMemberDef longer;
    longer.setDataStore("ab");
    Ref<Core::Exception> e = held.isClone(&longer);
    ASSERT_TRUE(e);
    EXPECT_EQ(SpaceErrors::SPACE_MEMBER_DEF_MISMATCH, e->getRootCause());
    EXPECT_EQ("dataStore=a, defined dataStore=ab", e->getRootMsg().str());
    EXPECT_EQ("isClone", e->getTrace()[0]->getFunction().str());
    EXPECT_FALSE(e->isNoTrace());
}

TEST(SpaceMemberDefTest, DumpShowsRoleAndBracketedDataStore) {
    SpaceMemberDef def;
    def.setDistributionRole(SpaceMemberDef::SEEDER);
    def.setDataStore("/d");
    std::ostringstream out;
    def.streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ(
        "\t<SpaceMemberDef>\n"
        "\t\t<distribution_role> 3 </distribution_role>\n"
        "\t\t<data_store> [/d] </data_store>\n"
        "\t</SpaceMemberDef>",
        out.str());
}

}  // namespace
