#include <gtest/gtest.h>

#include <string>

#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/operation/GetOptions.h"
#include "common/space/main/operation/GetOptionsList.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/PutOptionsList.h"
#include "common/space/main/operation/TakeOptions.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/TupleDef.h"
#include "support/CaptureLogger.h"
#include "support/Wire.h"

namespace {

using Core::Ref;

// Space "s": id long (the key), price double; ttl 60000, lock wait 0.
class OptionsTest : public ::testing::Test {
protected:
    Ref<FullSpaceDef> def{new FullSpaceDef()};

    void SetUp() override {
        TestLog::CaptureLogger::install();
        Ref<SpaceDef> space(new SpaceDef());
        space->setSpaceName("s");
        space->setTtl(60000);
        space->setLockWait(0);
        Ref<Core::TupleDef> tuple(new Core::TupleDef());
        tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
        tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("price", Core::FieldDef::FIELD_DOUBLE, true)).get());
        Ref<Core::IndexDef> key(new Core::IndexDef());
        key->setName("key");
        key->addFieldName("id");
        Ref<Core::StringList> distribution(new Core::StringList());
        Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
        ASSERT_FALSE(def->initialize(space.get(), tuple.get(), key.get(), distribution.get(), indexes.get()));
    }

    static std::string joined(const Core::StringList* list) {
        std::string out;
        for (uint64_t i = 0; i < list->size(); ++i) out += (i ? "," : "") + (*list)[i].str();
        return out;
    }
};

TEST_F(OptionsTest, UnsetTimesTakeTheSpacesDefaultsAndOnlyThose) {
    const struct {
        int64_t ttl, lockWait, expectedTtl, expectedLockWait;
    } cases[] = {
        {-2, 5000, 60000, 5000},
        {-1, -2, -1, 0},  // -1: never expires, kept
        {7, 8, 7, 8},
    };
    for (const auto& c : cases) {
        PutOptions put;
        put.m_ttl = c.ttl;
        put.m_lockWait = c.lockWait;
        EXPECT_FALSE(put.updateDefaults("s", def.get()));
        EXPECT_EQ(c.expectedTtl, put.m_ttl);
        EXPECT_EQ(c.expectedLockWait, put.m_lockWait);
    }
    TakeOptions take;
    EXPECT_FALSE(take.updateDefaults("s", def.get()));
    EXPECT_EQ(0, take.m_lockWait);
}

TEST_F(OptionsTest, FiltersCompileForTheSpaceAndAnEmptyTextParsesNothing) {
    PutOptions none;
    EXPECT_FALSE(none.updateDefaults("s", def.get()));
    EXPECT_FALSE(none.m_filterTree);
    PutOptions put;
    put.m_filter = "price > 2";
    EXPECT_FALSE(put.updateDefaults("s", def.get()));
    EXPECT_TRUE(put.m_filterTree);
    // A bad filter fails; the times stay applied.
    PutOptions bad;
    bad.m_filter = "nosuch > 2";
    Ref<Core::Exception> error = bad.updateDefaults("s", def.get());
    ASSERT_TRUE(error);
    EXPECT_EQ(60000, bad.m_ttl);
    EXPECT_EQ("updateDefaults", error->getTrace().back()->getFunction().str());
}

TEST_F(OptionsTest, FieldListsGainTheKeyFieldsAndRefuseUnknownNames) {
    const struct {
        std::vector<const char*> names;
        const char* expected;
        bool fails;
    } cases[] = {
        {{"price"}, "price,id", false},
        {{"id", "price"}, "id,price", false},
        {{}, "", false},
        {{"price", "nosuch"}, "price,nosuch,id", true},
    };
    for (const auto& c : cases) {
        Ref<Core::StringList> fields(new Core::StringList());
        for (const char* n : c.names) fields->push_back(n);
        GetOptions get("", fields.get());
        Ref<Core::Exception> error = get.updateDefaults("s", def.get());
        EXPECT_EQ(c.fails, static_cast<bool>(error));
        EXPECT_EQ(c.expected, joined(fields.get()));
        if (error) {
            EXPECT_EQ("unknown_field", error->getRootCause().str());
            EXPECT_EQ("field_name=nosuch", error->getRootMsg().str());
        }
    }
}

TEST_F(OptionsTest, SerialisedOptionsAndTheirLists) {
    PutOptions put;
    put.m_ttl = 5;
    put.m_lockWait = 6;
    put.m_doLock = true;
    put.m_filter = "price > 2";
    const std::string bytes = TestWire::encode(PutOptionsList());
    EXPECT_EQ(TestWire::bytes("10 0000000f") + std::string("PutOptionsList", 15) + TestWire::bytes("11"), bytes);

    // Cut after the lock wait: the flags keep their values.
    Core::Encoder e;
    e.initialize(64);
    put.serialize(e);
    std::string form(e.getBuffer(), e.getLength());
    const std::string cut = form.substr(0, 5 + 11 + 9 + 9) + TestWire::bytes("11");
    PutOptions read;
    read.m_doUnlock = true;
    Core::Decoder d(cut.data(), static_cast<uint32_t>(cut.size()));
    ASSERT_EQ(0, read.deserialize(d));
    EXPECT_EQ(5, read.m_ttl);
    EXPECT_EQ(6, read.m_lockWait);
    EXPECT_TRUE(read.m_doUnlock);

    PutOptionsList list;
    list.push_back(put);
    list.push_back(put);
    std::string twice = TestWire::encode(list);
    PutOptionsList back;
    ASSERT_EQ(0, TestWire::decode(back, twice));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ("price > 2", back[1].m_filter.str());
    EXPECT_TRUE(back[1].m_doLock);
    // A malformed second element fails the list and keeps the first.
    twice[5 + 15 + form.size() + 5 + 11] = 0x04;
    PutOptionsList broken;
    EXPECT_EQ(-1, TestWire::decode(broken, twice));
    EXPECT_EQ(1u, broken.size());

    GetOptionsList gets;
    Ref<Core::StringList> fields(new Core::StringList());
    fields->push_back("price");
    gets.push_back(GetOptions("price > 2", fields.get()));
    GetOptionsList gotBack;
    ASSERT_EQ(0, TestWire::decode(gotBack, TestWire::encode(gets)));
    ASSERT_EQ(1u, gotBack.size());
    EXPECT_EQ("price", joined(gotBack[0].m_fields.get()));
}

}  // namespace
