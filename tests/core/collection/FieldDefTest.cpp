#include "core/collection/FieldDef.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"
#include "support/Wire.h"

using Core::Decoder;
using Core::Encoder;
using Core::FieldDef;
using Core::Ref;
using Core::StringValue;
using Core::Value;

namespace {

using TestWire::bytes;

using TestWire::encode;

using TestWire::decode;

const char* const FIELD_DEF_HEADER = "10 00 00 00 09 46 69 65 6C 64 44 65 66 00";
const char* const ID_LONG =
    "10 00 00 00 09 46 69 65 6C 64 44 65 66 00 | 0E 00 00 00 03 69 64 00 | 04 00 00 00 05 |"
    " 01 00 | 01 00 | 01 00 | 11";

std::string message(const Ref<Core::Exception>& e) { return e ? e->getRootMsg().str() : "null"; }

TEST(FieldDef, SerialisedFormIsExactAndReadsBack) {
    FieldDef id("id", FieldDef::FIELD_LONG);
    std::string wire = encode(id);
    EXPECT_EQ(34u, wire.size());
    EXPECT_EQ(bytes(ID_LONG), wire);

    FieldDef keyed("k", FieldDef::FIELD_STRING, true, true, true);
    FieldDef back;
    ASSERT_EQ(0, decode(back, encode(keyed)));
    EXPECT_TRUE(back.isClone(&keyed));
    EXPECT_TRUE(back.isKey());
    EXPECT_TRUE(back.isNullable());
    EXPECT_TRUE(back.isEncrypted());
    EXPECT_EQ("k", back.getName().str());

    // The default definition: an empty name is only the terminator.
    FieldDef empty;
    std::string expected = std::string(bytes(FIELD_DEF_HEADER)) +
                           bytes("0E 00 00 00 01 00 | 04 00 00 00 00 | 01 00 | 01 00 | 01 00 | 11");
    EXPECT_EQ(expected, encode(empty));
    FieldDef emptyBack("x", FieldDef::FIELD_BOOL);
    ASSERT_EQ(0, decode(emptyBack, expected));
    EXPECT_TRUE(emptyBack.isClone(&empty));
    EXPECT_EQ(Core::String::getEmptyString(), emptyBack.getName().getString());
}

// Reads from outside: what ends early keeps defaults, what is malformed or runs
// past the bytes given fails.
TEST(FieldDef, ReadingIsBoundedAndTolerantOfMissingTrailingMembers) {
    struct Case {
        const char* name;
        std::string data;
        int32_t result;
        bool key, nullable, encrypted;
    };
    std::string header = bytes(FIELD_DEF_HEADER);
    std::string name = bytes("0E 00 00 00 02 61 00");
    std::string type = bytes("04 00 00 00 0B");
    const Case cases[] = {
        {"ends after the type", header + name + type + bytes("11"), 0, false, false, false},
        {"ends after the key flag", header + name + type + bytes("01 01 11"), 0, true, false,
         false},
        {"extra member is skipped",
         header + name + type + bytes("01 00 01 01 01 01 | 04 00 00 00 07 | 11"), 0, false, true,
         true},
        {"bool where the type is", header + name + bytes("01 01 01 00 01 00 11"), -1, false, false,
         false},
        {"int where the name is", header + type + bytes("11"), -1, false, false, false},
        {"other type name", bytes("10 00 00 00 09 46 69 65 6C 64 44 65 67 00") + bytes("11"), -1,
         false, false, false},
        {"not an object", type, -1, false, false, false},
        {"end instead of the object", bytes("11"), -1, false, false, false},
        {"name length past the end", header + bytes("0E 00 00 01 00 61 00"), -1, false, false,
         false},
        {"header length past the end", bytes("10 FF FF FF F0 46 69"), -1, false, false, false},
        {"no end item", header + name + type + bytes("01 00 01 00 01 00"), -1, false, false,
         false},
    };
    for (const Case& c : cases) {
        FieldDef def;
        EXPECT_EQ(c.result, decode(def, c.data)) << c.name;
        if (c.result != 0) continue;
        EXPECT_EQ("a", def.getName().str()) << c.name;
        EXPECT_EQ(11, def.getType()) << c.name;
        EXPECT_EQ(c.key, def.isKey()) << c.name;
        EXPECT_EQ(c.nullable, def.isNullable()) << c.name;
        EXPECT_EQ(c.encrypted, def.isEncrypted()) << c.name;
    }

    // Every cut of a valid form fails rather than reading past it.
    std::string whole = bytes(ID_LONG);
    for (size_t n = 0; n < whole.size(); ++n) {
        FieldDef def;
        EXPECT_EQ(-1, decode(def, whole.substr(0, n))) << "cut at " << n;
    }

    // A type number without a name is kept as it comes.
    FieldDef odd;
    ASSERT_EQ(0, decode(odd, header + name + bytes("04 00 00 00 63 11")));
    EXPECT_EQ(99, odd.getType());
    EXPECT_EQ(nullptr, odd.getFieldTypeAsString());
}

TEST(FieldDef, CloneDropsThePosition) {
    FieldDef def("f", FieldDef::FIELD_DOUBLE, true, true);
    def.setPosition(7);
    Ref<FieldDef> copy = Core::ref_cast<FieldDef>(def.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(0u, copy->getPosition());
    EXPECT_EQ("f", copy->getName().str());
    EXPECT_EQ(FieldDef::FIELD_DOUBLE, copy->getType());
    EXPECT_TRUE(copy->isNullable());
    EXPECT_TRUE(copy->isEncrypted());
    EXPECT_FALSE(copy->isClone(&def));
    copy->setPosition(7);
    EXPECT_TRUE(copy->isClone(&def));
}

TEST(FieldDef, OrdersByNameOnly) {
    FieldDef a("a", FieldDef::FIELD_LONG);
    FieldDef ab("ab", FieldDef::FIELD_BOOL);
    FieldDef b("b", FieldDef::FIELD_LONG);
    FieldDef x1("x", FieldDef::FIELD_LONG);
    FieldDef x2("x", FieldDef::FIELD_STRING, true, true);
    x2.setPosition(4);
    EXPECT_LT(a.compare(&ab), 0);
    EXPECT_GT(ab.compare(&a), 0);
    EXPECT_GT(b.compare(&ab), 0);
    EXPECT_EQ(0, x1.compare(&x2));

    // Another class falls back to the order of class names.
    Core::Blob blob;
    EXPECT_EQ(a.Object::compare(&blob), a.compare(&blob));
    EXPECT_EQ(a.Object::compare(nullptr), a.compare(nullptr));
}

TEST(FieldDef, CompatibilityReportsTheFirstDifference) {
    struct Case {
        FieldDef other;
        uint32_t otherPos;
        const char* message;  // null: compatible
    };
    FieldDef mine("n", FieldDef::FIELD_INTEGER);
    mine.setPosition(2);
    Case cases[] = {
        {FieldDef("m", FieldDef::FIELD_STRING, true, true), 5, "field names do not match"},
        {FieldDef("n", FieldDef::FIELD_STRING), 3,
         "field positions do not match for field name=[n]"},
        {FieldDef("n", FieldDef::FIELD_STRING, true), 2,
         "field types do not match for field name=[n] current=integer other=string"},
        {FieldDef("n", FieldDef::FIELD_INTEGER, true, true), 2,
         "field isNullable values do not match for field name=[n]"},
        {FieldDef("n", FieldDef::FIELD_INTEGER, false, true), 2,
         "field isEncrypted values do not match for field name=[n]"},
        // The key flag takes no part.
        {FieldDef("n", FieldDef::FIELD_INTEGER, false, false, true), 2, nullptr},
    };
    for (Case& c : cases) {
        c.other.setPosition(c.otherPos);
        Ref<Core::Exception> e = mine.isCompatible(&c.other);
        if (!c.message) {
            EXPECT_FALSE(e);
            EXPECT_TRUE(mine.isClone(&c.other));
            continue;
        }
        ASSERT_TRUE(e) << c.message;
        EXPECT_EQ(Core::CoreErrors::INVALID_ARG, e->getRootCause());
        EXPECT_EQ(c.message, message(e));
        EXPECT_EQ("FieldDef", e->getTrace()[0]->getFile().str());
        EXPECT_EQ("isCompatible", e->getTrace()[0]->getFunction().str());
    }
}

TEST(FieldDef, AcceptsOnlyValuesThatFitItsType) {
    struct Case {
        FieldDef::Type type;
        Value value;
        bool valid;
    };
    Ref<Core::String> text(new Core::String("t"));
    Ref<Core::Blob> blob(new Core::Blob("b", 1));
    const Case cases[] = {
        {FieldDef::FIELD_DOUBLE, Value(int32_t(1)), true},
        {FieldDef::FIELD_DOUBLE, Value(int64_t(1)), false},
        {FieldDef::FIELD_FLOAT, Value(int16_t(1)), true},
        {FieldDef::FIELD_FLOAT, Value(int32_t(1)), false},
        {FieldDef::FIELD_LONG, Value(uint64_t(1)), true},
        {FieldDef::FIELD_UINT32, Value(int32_t(-1)), true},  // the kind, not the content
        {FieldDef::FIELD_UINT32, Value(uint64_t(1)), false},
        {FieldDef::FIELD_CHAR, Value(true), true},
        {FieldDef::FIELD_CHAR, Value(int16_t(1)), false},
        {FieldDef::FIELD_BOOL, Value(int8_t(1)), false},
        {FieldDef::FIELD_INTEGER, Value(1.0f), false},
        {FieldDef::FIELD_STRING, Value(text), true},
        {FieldDef::FIELD_STRING, Value(blob), false},
        {FieldDef::FIELD_BLOB, Value(blob), true},
        {FieldDef::FIELD_BLOB, Value(int32_t(1)), false},
        {FieldDef::FIELD_LONG, Value(), false},
        {FieldDef::FIELD_NONE, Value(), false},
        {static_cast<FieldDef::Type>(12), Value(blob), false},
        {static_cast<FieldDef::Type>(12), Value(), false},
        {static_cast<FieldDef::Type>(40), Value(int8_t(1)), false},
    };
    for (const Case& c : cases) {
        FieldDef def("f", c.type);
        EXPECT_EQ(c.valid, def.isValid(c.value))
            << "type " << c.type << " value kind " << c.value.getTypeAsString();
    }

    // Names and value kinds, including the numbers outside the table.
    EXPECT_STREQ("datetime", FieldDef::getFieldTypeAsString(15));
    EXPECT_STREQ("type_none", FieldDef::getFieldTypeAsString(0));
    EXPECT_EQ(nullptr, FieldDef::getFieldTypeAsString(12));
    EXPECT_EQ(nullptr, FieldDef::getFieldTypeAsString(16));
    EXPECT_EQ(nullptr, FieldDef::getFieldTypeAsString(-1));
    EXPECT_EQ(Core::TYPE_UINT16, FieldDef::getValueType(7));
    EXPECT_EQ(Core::TYPE_NONE, FieldDef::getValueType(12));
    EXPECT_EQ(Core::TYPE_NONE, FieldDef::getValueType(16));
}

TEST(FieldDef, TextForm) {
    FieldDef def("price", FieldDef::FIELD_DOUBLE, true, true);
    def.setPosition(3);
    std::ostringstream out;
    def.streamOut(out, Core::FORMAT_JSON, 1);
    EXPECT_EQ(
        "\t<FieldDef>\n"
        "\t\t<name> price </name>\n"
        "\t\t<pos> 3 </pos>\n"
        "\t\t<field_type> double </field_type>\n"
        "\t\t<is_nullable> true </is_nullable>\n"
        "\t\t<is_encrypted> 1 </is_encrypted>\n"
        "\t</FieldDef>",
        out.str());

    std::ostringstream odd;
    FieldDef unnamed(StringValue(), static_cast<FieldDef::Type>(12));
    unnamed.streamOut(odd, Core::FORMAT_COMPACT, 0);
    EXPECT_NE(std::string::npos, odd.str().find("<field_type> unknown(12) </field_type>"));
    EXPECT_NE(std::string::npos, odd.str().find("<is_nullable> false </is_nullable>"));
    EXPECT_NE(std::string::npos, odd.str().find("<is_encrypted> 0 </is_encrypted>"));
}

TEST(FieldDef, RegisteredUnderItsName) {
    Ref<Core::Object> made = Core::Factory::create("FieldDef");
    ASSERT_TRUE(made);
    EXPECT_EQ(FieldDef::TYPE, made->getCommonType());
    EXPECT_NE(nullptr, dynamic_cast<FieldDef*>(made.get()));
}

}  // namespace
