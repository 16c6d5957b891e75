#include "core/collection/TupleDef.h"

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "core/collection/IndexDef.h"
#include "core/collection/StringList.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"
#include "core/security/controller/SecurityProvider.h"
#include "support/Wire.h"

using Core::Decoder;
using Core::Encoder;
using Core::FieldDef;
using Core::FieldDefList;
using Core::IndexDef;
using Core::Ref;
using Core::SecurityProvider;
using Core::StringList;
using Core::StringValue;
using Core::TupleDef;
using Core::Value;

namespace {

using TestWire::bytes;

using TestWire::encode;

using TestWire::decode;

std::string message(const Ref<Core::Exception>& e) { return e ? e->getRootMsg().str() : "null"; }

Ref<FieldDef> field(const char* name, FieldDef::Type type, bool nullable = false,
                    bool encrypted = false) {
    return Ref<FieldDef>(new FieldDef(name, type, nullable, encrypted));
}

// Fields named by the letters of names, all of type long.
Ref<TupleDef> tupleDef(const char* names) {
    Ref<TupleDef> def(new TupleDef());
    for (const char* p = names; *p; ++p)
        def->putFieldDef(field(std::string(1, *p).c_str(), FieldDef::FIELD_LONG).get());
    return def;
}

Ref<IndexDef> keyDef(std::initializer_list<const char*> names) {
    Ref<IndexDef> def(new IndexDef());
    def->setName("key");
    for (const char* n : names) def->addFieldName(n);
    return def;
}

Ref<StringList> nameList(std::initializer_list<const char*> names) {
    Ref<StringList> list(new StringList());
    for (const char* n : names) list->push_back(n);
    return list;
}

std::string joined(const FieldDefList* list) {
    std::string out;
    for (uint64_t i = 0; i < list->size(); ++i) out += (*list)[i]->getName().str();
    return out;
}

// Encrypts a value's tagged encoding by xor with a key byte, as a controller
// would encrypt it with a data key; a wrong key gives bytes that do not decode.
class XorProvider : public SecurityProvider {
public:
    explicit XorProvider(uint8_t key) : m_key(key) {}

    Ref<Core::Exception> encryptValue(const Value& in, Value& out, bool) override {
        ++m_encrypted;
        Encoder encoder;
        encoder.initialize(32);
        in.serialize(encoder);
        std::string data(encoder.getBuffer(), encoder.getLength());
        for (char& c : data) c = static_cast<char>(c ^ m_key);
        out = Value(Ref<Core::Blob>(new Core::Blob(data.data(), data.size())));
        return Ref<Core::Exception>();
    }

    Ref<Core::Exception> decryptValue(const Value& in, Value& out, bool) override {
        Core::Blob* blob = dynamic_cast<Core::Blob*>(in.getObject());
        if (!blob) return XQ_ERROR(Core::CoreErrors::INVALID_ARG, "not an encrypted value");
        std::string data(blob->getData(), blob->getLength());
        for (char& c : data) c = static_cast<char>(c ^ m_key);
        Decoder decoder(data.data(), static_cast<uint32_t>(data.size()));
        Value plain;
        if (plain.deserialize(decoder, true) != 0 || decoder.remaining() != 0)
            return XQ_ERROR(Core::CoreErrors::DESERIALIZE_FAILURE, "cannot decrypt");
        out = plain;
        return Ref<Core::Exception>();
    }

    int m_encrypted = 0;

private:
    uint8_t m_key;
};

const char* const ONE_FIELD =
    "10 00 00 00 09 54 75 70 6C 65 44 65 66 00 | 04 00 00 00 00 |"
    " 10 00 00 00 09 46 69 65 6C 64 44 65 66 00 0E 00 00 00 03 69 64 00 04 00 00 00 05"
    " 01 00 01 00 01 00 11 | 11";

TEST(TupleDef, SerialisedFormIsExactAndRebuildsToAnEqualDefinition) {
    TupleDef def;
    def.putFieldDef(field("id", FieldDef::FIELD_LONG).get());
    ASSERT_FALSE(def.build(keyDef({"id"}).get()));
    std::string wire = encode(def);
    EXPECT_EQ(54u, wire.size());
    EXPECT_EQ(bytes(ONE_FIELD), wire);

    TupleDef back;
    ASSERT_EQ(0, decode(back, wire));
    ASSERT_FALSE(back.build(keyDef({"id"}).get()));
    EXPECT_TRUE(back.isClone(&def));
    EXPECT_EQ("id", joined(back.getKeyFieldDefList()));

    // The clone carries fields and version, but needs a build for the rest.
    Ref<FieldDef> b = field("b", FieldDef::FIELD_STRING, true, true);
    def.putFieldDef(b.get());
    def.setVersionNum(6);
    def.setSecurityProvider(Ref<XorProvider>(new XorProvider(1)).get());
    ASSERT_FALSE(def.build(keyDef({"id"}).get()));
    Ref<TupleDef> copy = Core::ref_cast<TupleDef>(def.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(6, copy->getVersionNum());
    EXPECT_EQ("idb", joined(copy->getFieldDefList()));
    EXPECT_EQ(0u, copy->getFieldDef(1)->getPosition());
    EXPECT_EQ(0u, copy->getKeyFieldDefList()->size());
    EXPECT_EQ(nullptr, copy->getSecurityProvider());
    EXPECT_FALSE(copy->isClone(&def));
    ASSERT_FALSE(copy->build(keyDef({"id"}).get()));
    EXPECT_TRUE(copy->isClone(&def));
    EXPECT_TRUE(copy->hasSecuredFields());
}

TEST(TupleDef, ReadingIsBoundedAndAddsToTheDefinition) {
    std::string header = bytes("10 00 00 00 09 54 75 70 6C 65 44 65 66 00");
    std::string idField = encode(*field("id", FieldDef::FIELD_LONG));
    std::string xField = encode(*field("x", FieldDef::FIELD_BOOL));
    struct Case {
        const char* name;
        std::string data;
        int32_t result;
        int32_t version;
        const char* fields;
    };
    const Case cases[] = {
        {"end after the header", header + bytes("11"), 0, 9, ""},
        {"version only", header + bytes("04 00 00 00 03 11"), 0, 3, ""},
        {"no version, a field first", header + xField + bytes("11"), 0, 9, "x"},
        {"two fields", header + bytes("04 00 00 00 01") + xField + idField + bytes("11"), 0, 1,
         "xid"},
        {"a field that fails keeps the ones before it",
         header + bytes("04 00 00 00 01") + xField + bytes("01 00 11"), -1, 1, "x"},
        {"an index definition among the fields",
         header + bytes("04 00 00 00 01") + encode(IndexDef()) + bytes("11"), -1, 1, ""},
        {"other type name",
         bytes("10 00 00 00 09 54 75 70 6C 65 44 65 67 00") + bytes("04 00 00 00 01 11"), -1, 9,
         ""},
        {"no end item", header + bytes("04 00 00 00 01") + xField, -1, 1, "x"},
        {"end of an enclosing object", bytes("11"), -1, 9, ""},
    };
    for (const Case& c : cases) {
        TupleDef def;
        def.setVersionNum(9);
        EXPECT_EQ(c.result, decode(def, c.data)) << c.name;
        EXPECT_EQ(c.version, def.getVersionNum()) << c.name;
        EXPECT_EQ(c.fields, joined(def.getFieldDefList())) << c.name;
    }

    std::string whole = bytes(ONE_FIELD);
    for (size_t n = 0; n < whole.size(); ++n) {
        TupleDef def;
        EXPECT_EQ(-1, decode(def, whole.substr(0, n))) << "cut at " << n;
    }
    // A field length that runs past the bytes given.
    std::string longName = header + bytes("04 00 00 00 00") +
                           bytes("10 00 00 00 09 46 69 65 6C 64 44 65 66 00 0E 7F FF FF FF 69 64");
    TupleDef def;
    EXPECT_EQ(-1, decode(def, longName));

    // Reading into a filled definition adds to it; a field of the same name
    // replaces the old one.
    Ref<TupleDef> filled = tupleDef("xa");
    ASSERT_EQ(0, decode(*filled, header + idField + xField + bytes("11")));
    EXPECT_EQ("aidx", joined(filled->getFieldDefList()));
    EXPECT_EQ(FieldDef::FIELD_BOOL, filled->getFieldDef("x")->getType());
}

TEST(TupleDef, BuildNumbersFieldsAndFollowsTheKeyOrder) {
    Ref<TupleDef> def = tupleDef("abc");
    for (uint64_t i = 0; i < 3; ++i) (*def->getFieldDefList())[i]->setPosition(9);
    ASSERT_FALSE(def->build(keyDef({"b", "a"}).get()));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(i, def->getFieldDef(i)->getPosition());
    EXPECT_EQ("ba", joined(def->getKeyFieldDefList()));
    EXPECT_EQ(2u, def->getKeyFieldDefMap().size());
    EXPECT_EQ(1u, def->getFieldPos("b"));
    EXPECT_EQ(FieldDef::INVALID_POS, def->getFieldPos("zz"));
    // The lists and maps hold the same objects.
    EXPECT_EQ(def->getFieldDef("b"), (*def->getKeyFieldDefList())[0].get());
    EXPECT_EQ(def->getFieldDef(1u), def->getFieldDef("b"));
    EXPECT_EQ(nullptr, def->getFieldDef(3u));

    ASSERT_FALSE(def->build(keyDef({"a"}).get(), nameList({"a"}).get()));
    EXPECT_EQ("a", joined(def->getDistributionFieldDefList()));
    // Without a list the previous distribution stays; an empty list clears it.
    ASSERT_FALSE(def->build(keyDef({"a", "b"}).get()));
    EXPECT_EQ("a", joined(def->getDistributionFieldDefList()));
    EXPECT_EQ("ab", joined(def->getKeyFieldDefList()));
    ASSERT_FALSE(def->build(keyDef({"a"}).get(), nameList({}).get()));
    EXPECT_EQ("", joined(def->getDistributionFieldDefList()));
}

TEST(TupleDef, BuildFailures) {
    struct Case {
        Ref<IndexDef> key;
        Ref<StringList> distribution;
        const char* message;
    };
    Ref<TupleDef> def = tupleDef("abc");
    const Case cases[] = {
        {keyDef({}), nullptr, "no key field provided"},
        {nullptr, nullptr, "no key field provided"},
        {keyDef({"a", ""}), nullptr, "for keydef, empty field name is provided"},
        {keyDef({"a", "q"}), nullptr, "for keydef, field name='q' is not found in spacedef"},
        {keyDef({"a"}), nameList({"b"}),
         "for distribution definition, field name='b' is not found in keydef"},
        {keyDef({"a"}), nameList({"a", "q"}),
         "for distribution definition, field name='q' is not found in spacedef"},
    };
    for (const Case& c : cases) {
        for (uint64_t i = 0; i < 3; ++i) (*def->getFieldDefList())[i]->setPosition(9);
        Ref<Core::Exception> e = def->build(c.key.get(), c.distribution.get());
        ASSERT_TRUE(e) << c.message;
        EXPECT_EQ(c.message, message(e));
        EXPECT_EQ(Core::CoreErrors::INVALID_ARG, e->getRootCause());
        // Positions are given before the key is looked at.
        EXPECT_EQ(2u, def->getFieldDef(2u)->getPosition()) << c.message;
    }

    // The one-argument build adds its frame to the failure.
    Ref<Core::Exception> e = def->build(keyDef({}).get());
    ASSERT_TRUE(e);
    ASSERT_EQ(2u, e->getTraceSize());
    EXPECT_EQ("build", e->getTrace()[1]->getFunction().str());
}

// A key field must stay searchable: its values are compared, hashed and used
// to place tuples, so an encrypted key field is refused when the definition is
// built, not when the first tuple is written.
TEST(TupleDef, EncryptedKeyFieldIsRefusedAtBuild) {
    Ref<TupleDef> def = tupleDef("a");
    def->putFieldDef(field("s", FieldDef::FIELD_STRING, false, true).get());
    ASSERT_FALSE(def->build(keyDef({"a"}).get()));
    EXPECT_TRUE(def->hasSecuredFields());

    Ref<Core::Exception> e = def->build(keyDef({"a", "s"}).get());
    ASSERT_TRUE(e);
    EXPECT_EQ(Core::CoreErrors::INVALID_ARG, e->getRootCause());
    EXPECT_EQ("for keydef, field name='s' is encrypted; a key field cannot be encrypted",
              message(e));
    // The key list stops where the refused field stands.
    EXPECT_EQ("a", joined(def->getKeyFieldDefList()));

    // So is a field that its creator marked as a key, wherever the key
    // definition points.
    Ref<TupleDef> marked = tupleDef("a");
    Ref<FieldDef> keyed(new FieldDef("m", FieldDef::FIELD_LONG, false, true, true));
    marked->putFieldDef(keyed.get());
    EXPECT_EQ("for keydef, field name='m' is encrypted; a key field cannot be encrypted",
              message(marked->build(keyDef({"a"}).get())));
    marked->getFieldDef("m")->setEncrypted(false);
    EXPECT_FALSE(marked->build(keyDef({"a"}).get()));
}

TEST(TupleDef, PutAndTakeFields) {
    Ref<TupleDef> def = tupleDef("ab");
    Ref<FieldDef> second = field("a", FieldDef::FIELD_STRING);
    def->putFieldDef(second.get());
    EXPECT_EQ("ba", joined(def->getFieldDefList()));
    EXPECT_EQ(second.get(), def->getFieldDef("a"));
    EXPECT_EQ(2u, def->getFieldDefMap().size());

    // Putting the definition's own field again keeps it alive.
    def->putFieldDef(def->getFieldDef("b"));
    EXPECT_EQ("ab", joined(def->getFieldDefList()));

    EXPECT_FALSE(def->takeFieldDef("zz"));
    EXPECT_EQ("ab", joined(def->getFieldDefList()));
    Ref<FieldDef> taken = def->takeFieldDef("a");
    EXPECT_EQ(second.get(), taken.get());
    EXPECT_EQ("b", joined(def->getFieldDefList()));
    EXPECT_EQ(nullptr, def->getFieldDef("a"));
    EXPECT_EQ(1u, def->getFieldDefMap().size());
}

TEST(TupleDef, MergeAddsNewFieldsAndChecksSharedOnes) {
    Ref<TupleDef> current = tupleDef("abc");
    Ref<TupleDef> next = tupleDef("abcd");
    ASSERT_FALSE(next->build(keyDef({"a"}).get()));
    ASSERT_FALSE(current->merge(next.get(), false));
    EXPECT_EQ("abcd", joined(current->getFieldDefList()));
    // A copy of its own, numbered by the next build.
    EXPECT_NE(next->getFieldDef("d"), current->getFieldDef("d"));
    EXPECT_EQ(0u, current->getFieldDef("d")->getPosition());

    Ref<TupleDef> withoutA = tupleDef("bc");
    Ref<Core::Exception> e = tupleDef("abc")->merge(withoutA.get(), false);
    EXPECT_EQ("missing field in new SpaceDef, name=a", message(e));
    Ref<TupleDef> kept = tupleDef("abc");
    ASSERT_FALSE(kept->merge(withoutA.get(), true));
    EXPECT_EQ("abc", joined(kept->getFieldDefList()));

    struct Case {
        Ref<FieldDef> mine, other;
        const char* message;  // "" for success
    };
    const Case cases[] = {
        {field("a", FieldDef::FIELD_LONG), field("a", FieldDef::FIELD_LONG, true), ""},
        {field("a", FieldDef::FIELD_LONG, true), field("a", FieldDef::FIELD_LONG),
         "isNullable attributes do not match for field [a] current=true other=false"},
        {field("a", FieldDef::FIELD_LONG), field("a", FieldDef::FIELD_DOUBLE),
         "field types do not match for field [a] current=long other=double"},
        {field("a", FieldDef::FIELD_LONG), field("a", FieldDef::FIELD_LONG, false, true),
         "isEncrypted attributes do not match for field [a] current=false other=true"},
    };
    for (const Case& c : cases) {
        TupleDef mine, other;
        mine.putFieldDef(c.mine.get());
        other.putFieldDef(c.other.get());
        other.putFieldDef(field("z", FieldDef::FIELD_LONG).get());
        e = mine.merge(&other, false);
        EXPECT_EQ(*c.message ? c.message : "null", message(e));
        if (e) {
            EXPECT_EQ(Core::CoreErrors::INVALID_ARG, e->getRootCause());
            EXPECT_EQ("merge", e->getTrace()[0]->getFunction().str());
            EXPECT_EQ("a", joined(mine.getFieldDefList()));
        } else {
            // The shared field keeps its own attributes.
            EXPECT_FALSE(mine.getFieldDef("a")->isNullable());
            EXPECT_EQ("az", joined(mine.getFieldDefList()));
        }
    }
}

TEST(TupleDef, CompatibilityOfAnOldDefinitionWithANewOne) {
    auto built = [](std::initializer_list<Ref<FieldDef>> fields) {
        Ref<TupleDef> def(new TupleDef());
        for (const Ref<FieldDef>& f : fields) def->putFieldDef(f.get());
        EXPECT_FALSE(def->build(keyDef({"a"}).get()));
        return def;
    };
    Ref<TupleDef> old =
        built({field("a", FieldDef::FIELD_LONG), field("b", FieldDef::FIELD_STRING)});
    struct Case {
        Ref<TupleDef> next;
        const char* message;  // "" for null
        uint64_t frames;
    };
    const Case cases[] = {
        {built({field("a", FieldDef::FIELD_LONG), field("b", FieldDef::FIELD_STRING),
                field("c", FieldDef::FIELD_LONG, true)}),
         "", 0},
        {built({field("a", FieldDef::FIELD_LONG), field("b", FieldDef::FIELD_STRING),
                field("c", FieldDef::FIELD_LONG)}),
         "only nullable fields are allowed, name=c", 1},
        {built({field("a", FieldDef::FIELD_LONG), field("c", FieldDef::FIELD_STRING)}),
         "field not found in new SpaceDef, name=b", 1},
        // Checked field by field with the field's own rules, plus a frame.
        {built({field("a", FieldDef::FIELD_LONG), field("x", FieldDef::FIELD_LONG, true),
                field("b", FieldDef::FIELD_STRING)}),
         "field positions do not match for field name=[b]", 2},
        {built({field("a", FieldDef::FIELD_LONG), field("b", FieldDef::FIELD_STRING, false, true)}),
         "field isEncrypted values do not match for field name=[b]", 2},
    };
    for (const Case& c : cases) {
        Ref<Core::Exception> e = old->isCompatible(c.next.get());
        EXPECT_EQ(*c.message ? c.message : "null", message(e));
        if (!e) continue;
        EXPECT_EQ(Core::CoreErrors::INVALID_ARG, e->getRootCause());
        ASSERT_EQ(c.frames, e->getTraceSize()) << c.message;
        EXPECT_EQ("isCompatible", e->getTrace()[c.frames - 1]->getFunction().str());
    }
}

TEST(TupleDef, TextForm) {
    Ref<TupleDef> def = tupleDef("a");
    def->setVersionNum(4);
    ASSERT_FALSE(def->build(keyDef({"a"}).get()));
    std::ostringstream out;
    def->streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ(
        "\t<TupleDef>\n"
        "\t\t<version_num> 4 </version_num>\n"
        "\t\t<bitmap_len> 1 </bitmap_len>\n"
        "\t\t<field_defs>\n"
        "\t\t\t<FieldDef>\n"
        "\t\t\t\t<name> a </name>\n"
        "\t\t\t\t<pos> 0 </pos>\n"
        "\t\t\t\t<field_type> long </field_type>\n"
        "\t\t\t\t<is_nullable> false </is_nullable>\n"
        "\t\t\t\t<is_encrypted> 0 </is_encrypted>\n"
        "\t\t\t</FieldDef>\n"
        "\t\t</field_defs>\n"
        "\t</TupleDef>",
        out.str());

    struct Case {
        const char* fields;
        const char* bitmap;
    };
    const Case cases[] = {{"", "\t<bitmap_len> 0 </bitmap_len>\n"},
                          {"abcdefgh", "\t<bitmap_len> 1 </bitmap_len>\n"},
                          {"abcdefghi", "\t<bitmap_len> 2 </bitmap_len>\n"}};
    for (const Case& c : cases) {
        std::ostringstream text;
        tupleDef(c.fields)->streamOut(text, Core::FORMAT_COMPACT, 0);
        EXPECT_NE(std::string::npos, text.str().find(c.bitmap)) << c.fields;
    }
}

TEST(TupleDef, HoldsTheSecurityProviderOfEncryptedFields) {
    // The base provider does nothing and succeeds.
    Ref<SecurityProvider> base(new SecurityProvider());
    Value out;
    EXPECT_FALSE(base->encryptValue(Value(5), out, false));
    EXPECT_TRUE(out.isNone());
    EXPECT_FALSE(base->decryptValue(Value(5), out, false));
    EXPECT_TRUE(out.isNone());

    Ref<TupleDef> def = tupleDef("a");
    def->putFieldDef(field("s", FieldDef::FIELD_STRING, true, true).get());
    ASSERT_FALSE(def->build(keyDef({"a"}).get()));
    EXPECT_EQ(nullptr, def->getSecurityProvider());

    Ref<XorProvider> provider(new XorProvider(0x5A));
    def->setSecurityProvider(provider.get());
    EXPECT_EQ(2, provider->getRefCount());
    EXPECT_EQ(provider.get(), def->getSecurityProvider());

    // What a tuple does for its encrypted field: encrypt through the
    // definition's provider, store the blob, decrypt on the way out.
    SecurityProvider* security = def->getSecurityProvider();
    Value plain = Value::fromString("secret text");
    ASSERT_TRUE(def->getFieldDef("s")->isValid(plain));
    Value sealed;
    ASSERT_FALSE(security->encryptValue(plain, sealed, false));
    EXPECT_EQ(Core::TYPE_BLOB, sealed.getType());
    Core::Blob* blob = dynamic_cast<Core::Blob*>(sealed.getObject());
    ASSERT_NE(nullptr, blob);
    EXPECT_EQ(std::string::npos,
              std::string(blob->getData(), blob->getLength()).find("secret"));
    Value opened;
    ASSERT_FALSE(security->decryptValue(sealed, opened, false));
    EXPECT_EQ(0, opened.compare(plain));

    // Another key cannot read it.
    XorProvider other(0x33);
    Value wrong;
    EXPECT_TRUE(other.decryptValue(sealed, wrong, false));
    EXPECT_TRUE(wrong.isNone());

    def->setSecurityProvider(nullptr);
    EXPECT_EQ(1, provider->getRefCount());
    def->setSecurityProvider(provider.get());
    def.reset();
    EXPECT_EQ(1, provider->getRefCount());
}

TEST(TupleDef, RegisteredUnderItsName) {
    Ref<Core::Object> made = Core::Factory::create("TupleDef");
    ASSERT_TRUE(made);
    EXPECT_EQ(TupleDef::TYPE, made->getCommonType());
    EXPECT_EQ(nullptr, Core::Factory::lookup("FieldDefList"));
}

}  // namespace
