#include "core/collection/Tuple.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TreeMap.h"
#include "core/collection/TupleReader.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/DateTime.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"
#include "core/security/controller/SecurityProvider.h"
#include "core/system/Logger.h"
#include "support/Wire.h"

using Core::Blob;
using Core::DateTime;
using Core::Decoder;
using Core::Encoder;
using Core::Exception;
using Core::FieldDef;
using Core::IndexDef;
using Core::Ref;
using Core::String;
using Core::StringValue;
using Core::TreeMap;
using Core::Tuple;
using Core::TupleDef;
using Core::Value;

namespace {

using TestWire::bytes;

using TestWire::encode;

using TestWire::decode;

// The serialised form of a tuple whose image is img.
std::string wireOf(const std::string& img) {
    const uint32_t n = static_cast<uint32_t>(img.size());
    std::string out = bytes("10 00000006 5475706C6500 0D");
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(n >> shift));
    return out + img + bytes("11");
}

std::string image(const Tuple& t) { return std::string(t.getImage(), t.getImageSize()); }

struct Field {
    const char* name;
    FieldDef::Type type;
    bool nullable;
    bool encrypted;
    bool key;
};

// A built definition of the fields, keyed by the named fields.
Ref<TupleDef> makeDef(const std::vector<Field>& fields, const std::vector<const char*>& keys,
                      bool builds = true) {
    Ref<TupleDef> def(new TupleDef());
    for (const Field& f : fields)
        def->putFieldDef(Ref<FieldDef>(new FieldDef(f.name, f.type, f.nullable, f.encrypted, f.key)).get());
    Ref<IndexDef> keyDef(new IndexDef());
    for (const char* k : keys) keyDef->addFieldName(k);
    EXPECT_EQ(builds, !def->build(keyDef.get()));
    return def;
}

// id long, name string, flag bool nullable; key id.
Ref<TupleDef> exampleDef() {
    return makeDef({{"id", FieldDef::FIELD_LONG, false, false, false},
                    {"name", FieldDef::FIELD_STRING, false, false, false},
                    {"flag", FieldDef::FIELD_BOOL, true, false, false}},
                   {"id"});
}

Ref<TreeMap> mapOf(std::initializer_list<std::pair<const char*, Value>> entries) {
    Ref<TreeMap> map(new TreeMap());
    for (const auto& e : entries) map->insert(Value(e.first), e.second);
    return map;
}

const char* kExampleImage = "00000000 00000003 03 0000000000000005 00000019 00000003 616200";

// Encrypts by writing the value in the tagged encoding and flipping every
// byte; can be told to fail either way or to hand back no bytes at all.
class XorProvider : public Core::SecurityProvider {
public:
    bool m_failEncrypt = false;
    bool m_failDecrypt = false;
    bool m_noOutput = false;
    int m_encryptions = 0;

    Ref<Exception> encryptValue(const Value& in, Value& out, bool) override {
        if (m_failEncrypt) return XQ_ERROR("encrypt_failed", "no data key");
        if (m_noOutput) return nullptr;
        ++m_encryptions;
        Encoder encoder;
        encoder.initialize(32);
        in.serialize(encoder);
        std::string data(encoder.getBuffer(), encoder.getLength());
        for (char& c : data) c = static_cast<char>(c ^ 0x5A);
        // A counter byte: two encryptions of one value differ, as real ones do.
        data.push_back(static_cast<char>(m_encryptions));
        out = Value(Ref<Blob>(new Blob(data.data(), data.size())));
        return nullptr;
    }

    Ref<Exception> decryptValue(const Value& in, Value& out, bool) override {
        if (m_failDecrypt) return XQ_ERROR("decrypt_failed", "wrong key");
        const Blob* blob = dynamic_cast<const Blob*>(in.getObject());
        if (!blob || blob->getLength() == 0) return XQ_ERROR("decrypt_failed", "no bytes");
        std::string data(blob->getData(), blob->getLength() - 1);
        for (char& c : data) c = static_cast<char>(c ^ 0x5A);
        Decoder decoder(data.data(), static_cast<uint32_t>(data.size()));
        if (out.deserialize(decoder, true) != 0) return XQ_ERROR("decrypt_failed", "damaged");
        return nullptr;
    }
};

}  // namespace

TEST(TupleTest, ExampleImageAndSerialisedFormAreExact) {
    Ref<TupleDef> def = exampleDef();
    Ref<Tuple> t(new Tuple(def.get()));
    ASSERT_FALSE(t->fromMap(mapOf({{"id", Value(5L)}, {"name", Value("ab")}}).get(), false));

    EXPECT_EQ(bytes(kExampleImage), image(*t));
    const std::string wire = bytes("10 00000006 5475706C6500 0D 0000001C") + bytes(kExampleImage) + bytes("11");
    EXPECT_EQ(45u, wire.size());
    EXPECT_EQ(wire, encode(*t));
    Ref<Blob> blob = t->createTupleBlob();
    EXPECT_EQ(wire, std::string(blob->getData(), blob->getLength()));

    // A peer's tuple arrives without a definition; the space attaches its own.
    Ref<Tuple> back(new Tuple());
    ASSERT_EQ(0, decode(*back, wire));
    ASSERT_FALSE(back->setTupleDef(def.get()));
    EXPECT_EQ(Value(5L), back->getValueByName("id"));
    EXPECT_STREQ("ab", back->getValueByName("name").getString()->c_str());
    EXPECT_TRUE(back->getValueByName("flag").isNone());
    EXPECT_EQ(2u, back->size());
    EXPECT_EQ(0u, back->getVersion());
    EXPECT_EQ(3u, back->getFieldCount());
    EXPECT_TRUE(back->isClone(t.get()));
}

TEST(TupleTest, TupleWithoutImageSerialisesToTwelveBytes) {
    Tuple t;
    const std::string wire = bytes("10 00000006 5475706C6500 11");
    EXPECT_EQ(wire, encode(t));
    Tuple back;
    EXPECT_EQ(0, decode(back, wire));
    EXPECT_EQ(nullptr, back.getImage());
    EXPECT_EQ(0u, back.getImageSize());
}

TEST(TupleTest, DeserializeRefusesWhatIsNotATuple) {
    const char* cases[] = {
        "10 00000005 426C6F6200 11",                 // another object
        "10 00000006 5475706C6500 0E 00000002 6100 11",  // a string where the image goes
        "10 00000006 5475706C6500 0D 00000008 0000000000000000",  // no end
        "0D 00000000",                                // no header at all
    };
    for (const char* hex : cases) {
        Tuple t;
        EXPECT_EQ(-1, decode(t, bytes(hex))) << hex;
    }
}

TEST(TupleTest, BitmapTakesOneBytePerEightFields) {
    struct Case {
        int fields;
        uint32_t imageSize;
    } cases[] = {{0, 8}, {1, 9}, {8, 9}, {9, 10}, {16, 10}, {17, 11}};
    for (const Case& c : cases) {
        Ref<TupleDef> def(new TupleDef());
        def->setVersionNum(7);
        for (int i = 0; i < c.fields; ++i)
            def->putFieldDef(Ref<FieldDef>(new FieldDef(("f" + std::to_string(i)).c_str(), FieldDef::FIELD_INTEGER)).get());
        Ref<IndexDef> keyDef(new IndexDef());
        keyDef->addFieldName("nothing");
        def->build(keyDef.get());  // fails on the key, after numbering the fields
        Tuple t(def.get());
        ASSERT_FALSE(t.fromMap(mapOf({}).get(), false));
        EXPECT_EQ(c.imageSize, t.getImageSize()) << c.fields;
        EXPECT_EQ(7u, t.getVersion());
        EXPECT_EQ(static_cast<uint32_t>(c.fields), t.getFieldCount());
        EXPECT_EQ(0u, t.size());
    }
}

TEST(TupleTest, EveryFieldTypeReadsBackAsItsValueType) {
    Ref<DateTime> when(new DateTime());
    ASSERT_FALSE(when->initialize(2016, 2, 7, 14, 5, 9, 45));
    struct Case {
        const char* name;
        FieldDef::Type type;
        Value in;
        Core::BasicType readType;
        Value expected;
    } cases[] = {
        {"b", FieldDef::FIELD_BOOL, Value(true), Core::TYPE_BOOL, Value(true)},
        {"c", FieldDef::FIELD_CHAR, Value(static_cast<signed char>(-3)), Core::TYPE_INT8, Value(static_cast<signed char>(-3))},
        {"s", FieldDef::FIELD_SHORT, Value(static_cast<short>(-300)), Core::TYPE_INT16, Value(static_cast<short>(-300))},
        // An int16 for an integer field is stored in 4 bytes and reads as int32.
        {"i", FieldDef::FIELD_INTEGER, Value(static_cast<short>(-2)), Core::TYPE_INT32, Value(-2)},
        {"l", FieldDef::FIELD_LONG, Value(static_cast<unsigned long>(1) << 40), Core::TYPE_INT64, Value(1L << 40)},
        {"u8", FieldDef::FIELD_UINT8, Value(static_cast<unsigned char>(200)), Core::TYPE_UINT8, Value(static_cast<unsigned char>(200))},
        {"u16", FieldDef::FIELD_UINT16, Value(static_cast<unsigned short>(60000)), Core::TYPE_UINT16, Value(static_cast<unsigned short>(60000))},
        {"u32", FieldDef::FIELD_UINT32, Value(4000000000u), Core::TYPE_UINT32, Value(4000000000u)},
        {"u64", FieldDef::FIELD_UINT64, Value(~0ul), Core::TYPE_UINT64, Value(~0ul)},
        {"f", FieldDef::FIELD_FLOAT, Value(1.5f), Core::TYPE_FLOAT32, Value(1.5f)},
        {"d", FieldDef::FIELD_DOUBLE, Value(-2.25), Core::TYPE_FLOAT64, Value(-2.25)},
        {"bl", FieldDef::FIELD_BLOB, Value(Ref<Blob>(new Blob("\0\1\2", 3))), Core::TYPE_BLOB, Value(Ref<Blob>(new Blob("\0\1\2", 3)))},
        // A string stored in a blob field keeps its terminator.
        {"bs", FieldDef::FIELD_BLOB, Value("xy"), Core::TYPE_BLOB, Value(Ref<Blob>(new Blob("xy", 3)))},
        {"st", FieldDef::FIELD_STRING, Value("hello"), Core::TYPE_STRING, Value("hello")},
        {"es", FieldDef::FIELD_STRING, Value(""), Core::TYPE_STRING, Value("")},
        {"dt", FieldDef::FIELD_DATETIME, Value(when), Core::TYPE_DATE_TIME, Value(when)},
    };
    std::vector<Field> fields;
    Ref<TreeMap> values(new TreeMap());
    for (const Case& c : cases) {
        fields.push_back({c.name, c.type, false, false, false});
        values->insert(Value(c.name), c.in);
    }
    Ref<TupleDef> def = makeDef(fields, {"l"});
    Tuple t(def.get());
    ASSERT_FALSE(t.fromMap(values.get(), false));
    for (const Case& c : cases) {
        Value v = t.getValueByName(c.name);
        EXPECT_EQ(c.readType, v.getType()) << c.name;
        EXPECT_EQ(0, v.compare(c.expected)) << c.name << " read " << v;
    }
    // The empty string has a slot length of 1: its terminator.
    const char* slot = t.getDataByName("es");
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(bytes("00000001"), std::string(slot + 4, 4));
    EXPECT_EQ(0, t.getImage()[static_cast<unsigned char>(slot[3])]);
    EXPECT_STREQ("hello", t.getStringByName("st")->c_str());
}

TEST(TupleTest, FromMapSkipsNonesNonStringKeysAndUnknownNames) {
    Ref<TupleDef> def = exampleDef();
    Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Value("id"), Value(5L));
    values->insert(Value("name"), Value("ab"));
    values->insert(Value("flag"), Value());
    values->insert(Value(1), Value(true));
    values->insert(Value("nosuch"), Value(3));
    Tuple t(def.get());
    ASSERT_FALSE(t.fromMap(values.get(), false));
    EXPECT_EQ(bytes(kExampleImage), image(t));
}

TEST(TupleTest, FailedBuildReportsExactlyAndKeepsTheOldImage) {
    Ref<XorProvider> provider(new XorProvider());
    Ref<TupleDef> def = makeDef({{"id", FieldDef::FIELD_LONG, false, false, false},
                                 {"x", FieldDef::FIELD_DOUBLE, true, false, false},
                                 {"secret", FieldDef::FIELD_STRING, true, true, false}},
                                {"id"});
    def->setSecurityProvider(provider.get());
    Tuple t(def.get());
    ASSERT_FALSE(t.fromMap(mapOf({{"id", Value(5L)}}).get(), false));
    const std::string before = image(t);

    struct Case {
        const char* what;
        Ref<TreeMap> values;
        bool failEncrypt;
        bool noOutput;
        StringValue code;
        const char* message;
    } cases[] = {
        {"not castable", mapOf({{"id", Value(6L)}, {"x", Value("1.5")}}), false, false,
         Core::CoreErrors::BAD_FIELD_TYPE, "field name=x type=string is not castable to double"},
        {"provider fails", mapOf({{"id", Value(6L)}, {"secret", Value("v")}}), true, false,
         StringValue("encrypt_failed"), "no data key"},
        {"no encrypted bytes", mapOf({{"id", Value(6L)}, {"secret", Value("v")}}), false, true,
         StringValue("security_error"), "no encrypted form for encrypted field: secret"},
    };
    for (Case& c : cases) {
        provider->m_failEncrypt = c.failEncrypt;
        provider->m_noOutput = c.noOutput;
        Ref<Exception> err = t.fromMap(c.values.get(), false);
        ASSERT_TRUE(err) << c.what;
        EXPECT_EQ(c.code, err->getRootCause()) << c.what;
        EXPECT_EQ(StringValue(c.message), err->getRootMsg()) << c.what;
        EXPECT_EQ(before, image(t)) << c.what;
        EXPECT_EQ(Value(5L), t.getValueByName("id")) << c.what;
    }
    // The provider's failure carries the frames of the functions on the way.
    provider->m_failEncrypt = true;
    Ref<Exception> err = t.fromMap(mapOf({{"secret", Value("v")}}).get(), false);
    ASSERT_TRUE(err);
    std::vector<std::string> functions;
    for (uint64_t i = 0; i < err->getTrace().size(); ++i) functions.push_back(err->getTrace()[i]->getFunction().str());
    EXPECT_EQ((std::vector<std::string>{"encryptValue", "secureData", "fromMap"}), functions);

    // The same checks in key-only mode; a tuple without definition cannot build.
    err = t.fromMap(mapOf({{"id", Value("five")}}).get(), true);
    ASSERT_TRUE(err);
    EXPECT_EQ(StringValue("field name=id type=string is not castable to long"), err->getRootMsg());
    Tuple bare;
    EXPECT_TRUE(bare.fromMap(mapOf({}).get(), false));

    // A field marked as a key cannot be encrypted. Definitions refuse such a
    // field when they are built, but the fields are numbered by then.
    Ref<TupleDef> keyed = makeDef({{"id", FieldDef::FIELD_LONG, false, false, false},
                                   {"k", FieldDef::FIELD_STRING, true, true, true}},
                                  {"id"}, false);
    keyed->setSecurityProvider(provider.get());
    provider->m_failEncrypt = false;
    Tuple u(keyed.get());
    ASSERT_FALSE(u.fromMap(mapOf({{"id", Value(1L)}}).get(), false));
    err = u.fromMap(mapOf({{"id", Value(2L)}, {"k", Value("v")}}).get(), false);
    ASSERT_TRUE(err);
    EXPECT_EQ(StringValue("security_error"), err->getRootCause());
    EXPECT_EQ(StringValue("Key field cannot be encrypted: k"), err->getRootMsg());
    EXPECT_EQ(Value(1L), u.getValueByName("id"));
}

TEST(TupleTest, LengthsBeyondThirtyTwoBitOffsetsFailTheBuild) {
    Ref<TupleDef> def = makeDef({{"id", FieldDef::FIELD_LONG, false, false, false},
                                 {"a", FieldDef::FIELD_BLOB, true, false, false},
                                 {"b", FieldDef::FIELD_BLOB, true, false, false}},
                                {"id"});
    Tuple t(def.get());
    ASSERT_FALSE(t.fromMap(mapOf({{"id", Value(1L)}}).get(), false));
    const std::string before = image(t);

    // Blobs that claim lengths they do not have: the build must refuse them
    // from their lengths alone, before it touches a byte.
    auto fake = [](uint64_t length) {
        Ref<Blob> blob(new Blob());
        blob->giveData(std::malloc(1), length, Blob::DEALLOC_FREE);
        return Value(blob);
    };
    struct Case {
        const char* what;
        Ref<TreeMap> values;
    } cases[] = {
        {"one blob past 4 GiB", mapOf({{"a", fake((1ull << 32) + 1)}})},
        {"one blob filling the offsets", mapOf({{"a", fake(0xFFFFFFFFull - 8)}})},
        {"two blobs that add up", mapOf({{"a", fake(0x80000000ull)}, {"b", fake(0x80000000ull)}})},
    };
    for (const Case& c : cases) {
        Ref<Exception> err = t.fromMap(c.values.get(), false);
        ASSERT_TRUE(err) << c.what;
        EXPECT_EQ(Core::CoreErrors::OUT_OF_BOUNDS, err->getRootCause()) << c.what;
        EXPECT_EQ(before, image(t)) << c.what;
    }
}

TEST(TupleTest, KeyOnlyTakesOnlyTheKeyFields) {
    Ref<TupleDef> def = makeDef({{"a", FieldDef::FIELD_INTEGER, false, false, false},
                                 {"b", FieldDef::FIELD_STRING, false, false, false},
                                 {"c", FieldDef::FIELD_LONG, false, false, false}},
                                {"c", "a"});
    Tuple t(def.get());
    ASSERT_FALSE(t.fromMap(mapOf({{"a", Value(1)}, {"b", Value("x")}, {"c", Value(3L)}}).get(), true));
    EXPECT_EQ(3u, t.getFieldCount());
    EXPECT_EQ(2u, t.size());
    EXPECT_EQ(Value(1), t.getValueByName("a"));
    EXPECT_TRUE(t.getValueByName("b").isNone());
    EXPECT_EQ(Value(3L), t.getValueByName("c"));
    EXPECT_EQ(bytes("00000000 00000003 05 00000001 0000000000000003"), image(t));
}

TEST(TupleTest, PositionsOutsideTheTupleReadAsAbsent) {
    Ref<TupleDef> def = exampleDef();
    Tuple t(def.get());
    ASSERT_FALSE(t.fromMap(mapOf({{"id", Value(5L)}, {"name", Value("ab")}}).get(), false));
    for (uint32_t pos : {0xFFFFFFFFu, 2u, 3u, 7u, 8u}) {
        EXPECT_TRUE(t.getValueByPos(pos).isNone()) << pos;
        EXPECT_EQ(nullptr, t.getDataByPos(pos)) << pos;
        EXPECT_FALSE(t.isExist(Value(pos))) << pos;
    }
    EXPECT_TRUE(t.isExist(Value(1u)));
    EXPECT_TRUE(t.isExist(Value("name")));
    EXPECT_FALSE(t.isExist(Value("flag")));
    EXPECT_FALSE(t.isExist(Value(1)));  // an int32 is neither position nor name
    EXPECT_EQ(9u, t.getBodyPos(0));
    EXPECT_EQ(17u, t.getBodyPos(1));
    EXPECT_EQ(25u, t.getBodyPos(2));
    EXPECT_EQ(1u, t.find(Value("name")).m_second);
    EXPECT_EQ(0xFFFFFFFFu, t.find(Value("nosuch")).m_second);
    EXPECT_EQ(Value("ab"), t.getValue(Value(1u)));
    EXPECT_EQ(Value(5L), t.getValue(Value("id")));
    EXPECT_TRUE(t.getValue(Value(1.0)).isNone());
    EXPECT_TRUE(t.getValueByName("nosuch").isNone());
}

TEST(TupleTest, SizeCountsPresentFields) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("f" + std::to_string(i));
    std::vector<Field> fields;
    Ref<TreeMap> values(new TreeMap());
    for (int i = 0; i < 40; ++i) {
        fields.push_back({names[i].c_str(), FieldDef::FIELD_UINT8, true, false, false});
        if (i % 6 != 5) values->insert(Value(names[i].c_str()), Value(static_cast<unsigned char>(i)));
    }
    Ref<TupleDef> def = makeDef(fields, {"f0"});
    Tuple t(def.get());
    ASSERT_FALSE(t.fromMap(values.get(), false));
    EXPECT_EQ(34u, t.size());
    EXPECT_EQ(Value(static_cast<unsigned char>(39)), t.getValueByPos(39));
    EXPECT_TRUE(t.getValueByPos(35).isNone());
}

TEST(TupleTest, EncryptedFieldsReadBackThroughTheProvider) {
    Ref<XorProvider> provider(new XorProvider());
    Ref<TupleDef> def = makeDef({{"id", FieldDef::FIELD_LONG, false, false, false},
                                 {"pin", FieldDef::FIELD_INTEGER, true, true, false},
                                 {"note", FieldDef::FIELD_STRING, true, true, false}},
                                {"id"});
    def->setSecurityProvider(provider.get());
    Tuple t(def.get());
    ASSERT_FALSE(t.fromMap(mapOf({{"id", Value(1L)}, {"pin", Value(1234)}, {"note", Value("secret")}}).get(), false));
    EXPECT_EQ(Value(1234), t.getValueByName("pin"));
    EXPECT_EQ(Value("secret"), t.getValueByName("note"));
    // The clear text is nowhere in the image, and both fields take 8-byte slots.
    EXPECT_EQ(std::string::npos, image(t).find("secret"));
    EXPECT_EQ(bytes("00000000 00000003 07 0000000000000001"), image(t).substr(0, 17));
    EXPECT_EQ(17u + 8u, t.getBodyPos(2));

    // A decoded copy is checked against the definition and decrypts the same.
    Tuple back(def.get());
    ASSERT_EQ(0, decode(back, encode(t)));
    EXPECT_EQ(Value("secret"), back.getValueByName("note"));

    // A failing decryption reads as none and is reported, not returned.
    provider->m_failDecrypt = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(t.getValueByName("note").isNone());
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ("getValueByPos [decrypt_failed] wrong key [note]\n", report);

    // With a process logger the report goes to it at ERROR under the empty
    // module, and only when the logger takes that level.
    struct Recorder : Core::Logger {
        bool m_enabled = true;
        std::vector<std::string> m_records;
        bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level) const override {
            return m_enabled;
        }
        void log(const Core::StringValue& module, Core::LogDefs::Level level, Core::LogDefs::Format,
                 const char*, int, const char* function, const std::string& text) override {
            m_records.push_back("[" + module.str() + "] " + std::to_string(level) + " " + function +
                                " " + text);
        }
    } recorder;
    Core::Logger* saved = Core::Log::m_logger.load();
    Core::Log::m_logger.store(&recorder);
    for (bool enabled : {true, false}) {
        recorder.m_enabled = enabled;
        recorder.m_records.clear();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(t.getValueByName("note").isNone());
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(enabled ? std::vector<std::string>{"[] 1 getValueByPos [decrypt_failed] wrong key [note]"}
                          : std::vector<std::string>{},
                  recorder.m_records);
    }
    Core::Log::m_logger.store(saved);
}

TEST(TupleTest, CloneSharesTheDefinitionAndCopyIsEmpty) {
    Ref<TupleDef> def = exampleDef();
    Ref<Tuple> t(new Tuple(def.get()));
    ASSERT_FALSE(t->fromMap(mapOf({{"id", Value(5L)}, {"name", Value("ab")}}).get(), false));
    Ref<Core::Object> c = t->clone();
    Tuple* copy = dynamic_cast<Tuple*>(c.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(def.get(), copy->getTupleDef());
    EXPECT_EQ(image(*t), image(*copy));
    EXPECT_NE(t->getImage(), copy->getImage());
    EXPECT_FALSE(t->copy());
    EXPECT_STREQ("Tuple", Core::Factory::create("Tuple")->getCommonType().getName());
}

// Images as a peer or a damaged file might send them, each against the
// example definition. Every one must be refused, whether it is decoded with
// the definition already attached or attached after decoding; under the
// sanitizers any over-read would abort the run.
TEST(TupleTest, MalformedImagesAreRefused) {
    Ref<TupleDef> def = exampleDef();
    struct Case {
        const char* what;
        const char* hex;
        bool headerOnly;  // refused even without a definition
    } cases[] = {
        {"shorter than the header", "00000000 000000", true},
        {"bitmap past the end", "00000000 00000011 03", true},
        {"bit set beyond the field count", "00000000 00000003 0B 0000000000000005 00000019 00000003 616200", true},
        {"more fields than the definition", "00000000 00000004 01 0000000000000005", false},
        {"slot past the end", "00000000 00000003 01 00000000000000", false},
        {"string slot past the end", "00000000 00000003 03 0000000000000005 000000", false},
        {"string bytes past the end", "00000000 00000003 03 0000000000000005 00000019 00000004 616200", false},
        {"string offset into the slots", "00000000 00000003 03 0000000000000005 00000009 00000003 616200", false},
        {"string offset far away", "00000000 00000003 03 0000000000000005 FFFFFFFF 00000002 616200", false},
        {"offset and length that wrap", "00000000 00000003 03 0000000000000005 00000019 FFFFFFF0 616200", false},
        {"string without terminator", "00000000 00000003 03 0000000000000005 00000019 00000003 616263", false},
        {"string of length 0", "00000000 00000003 03 0000000000000005 00000019 00000000", false},
    };
    for (const Case& c : cases) {
        const std::string img = bytes(c.hex);
        const std::string wire = wireOf(img);
        EXPECT_TRUE(Tuple::checkImage(img.data(), img.size(), def.get())) << c.what;

        Tuple withDef(def.get());
        EXPECT_EQ(-1, decode(withDef, wire)) << c.what;
        EXPECT_EQ(nullptr, withDef.getImage()) << c.what;

        Tuple later;
        if (c.headerOnly) {
            EXPECT_EQ(-1, decode(later, wire)) << c.what;
            continue;
        }
        ASSERT_EQ(0, decode(later, wire)) << c.what;
        EXPECT_TRUE(later.setTupleDef(def.get())) << c.what;
        EXPECT_EQ(nullptr, later.getTupleDef()) << c.what;
        EXPECT_TRUE(later.getValueByName("name").isNone()) << c.what;
    }
    // The well-formed image passes both ways.
    const std::string good = bytes(kExampleImage);
    EXPECT_FALSE(Tuple::checkImage(good.data(), good.size(), def.get()));
}

// Images holding every field of the definition take their slots from the
// definition's layout instead of a walk; they must be refused for the same
// faults and with the same words, by the check and by an in-place reader.
TEST(TupleTest, ImagesWithEveryFieldAreCheckedAsTheWalkChecksThem) {
    Ref<TupleDef> def = exampleDef();
    ASSERT_NE(nullptr, def->getFullLayout());
    struct Case {
        const char* hex;
        const char* error;  // null: accepted
    } cases[] = {
        {"00000000 00000003 07 0000000000000005 0000001A 00000003 01 616200", nullptr},
        {"00000000 00000003 07 0000000000000005 0000001A 00000003", "tuple image slots end at 26 beyond its 25 bytes"},
        {"00000000 00000003 07 0000000000000005 00000019 00000003 01 616200",
         "tuple image field 1 points at bytes 25 to 28 outside its variable area"},
        {"00000000 00000003 07 0000000000000005 0000001A 00000004 01 616200",
         "tuple image field 1 points at bytes 26 to 30 outside its variable area"},
        {"00000000 00000003 07 0000000000000005 0000001A 00000003 01 616263",
         "tuple image string field 1 is not terminated within its length"},
        {"00000000 00000003 07 0000000000000005 0000001A 00000000 01",
         "tuple image string field 1 is not terminated within its length"},
    };
    for (const Case& c : cases) {
        const std::string img = bytes(c.hex);
        Ref<Exception> err = Tuple::checkImage(img.data(), img.size(), def.get());
        Core::TupleReader reader(img.data(), static_cast<uint32_t>(img.size()), def.get());
        if (!c.error) {
            EXPECT_FALSE(err) << c.hex;
            EXPECT_FALSE(reader.getError()) << c.hex;
            const char* text = nullptr;
            uint32_t length = 0;
            bool flag = false;
            EXPECT_TRUE(reader.getString(1, text, length));
            EXPECT_EQ("ab", std::string(text, length));
            EXPECT_TRUE(reader.getBool(2, flag) && flag);
            Tuple t(def.get());
            ASSERT_EQ(0, decode(t, wireOf(img)));
            EXPECT_EQ(Value("ab"), t.getValueByName("name"));
            EXPECT_EQ(Value(true), t.getValueByName("flag"));
            continue;
        }
        ASSERT_TRUE(err) << c.hex;
        EXPECT_EQ(c.error, err->getRootMsg().str());
        ASSERT_TRUE(reader.getError()) << c.hex;
        EXPECT_EQ(c.error, reader.getError()->getRootMsg().str());
        EXPECT_FALSE(reader.isPresent(0));
    }
}

// A definition changed after its build has no layout until built again, so
// no image is read with the slots of fields it no longer has.
TEST(TupleTest, ChangedDefinitionDropsItsLayoutUntilRebuilt) {
    Ref<TupleDef> def = exampleDef();
    ASSERT_NE(nullptr, def->getFullLayout());
    def->takeFieldDef(StringValue("flag"));
    EXPECT_EQ(nullptr, def->getFullLayout());
    Ref<IndexDef> key(new IndexDef());
    key->addFieldName("id");
    ASSERT_FALSE(def->build(key.get()));
    ASSERT_NE(nullptr, def->getFullLayout());
    EXPECT_EQ(2u, def->getFullLayout()->fieldCount);
    def->putFieldDef(Ref<FieldDef>(new FieldDef("more", FieldDef::FIELD_INTEGER, true)).get());
    EXPECT_EQ(nullptr, def->getFullLayout());
    // A field no value fits leaves the definition without a layout; images
    // are then checked by the walk, which refuses them.
    ASSERT_FALSE(def->build(key.get()));
    ASSERT_NE(nullptr, def->getFullLayout());
    def->putFieldDef(Ref<FieldDef>(new FieldDef("odd", static_cast<FieldDef::Type>(12), true)).get());
    ASSERT_FALSE(def->build(key.get()));
    EXPECT_EQ(nullptr, def->getFullLayout());
}

// Integer keys of one definition are compared in place; the order must be
// the values' order, signs and widths included, and a missing field must
// still sort as a value does.
TEST(TupleTest, IntegerKeysCompareInPlaceAsTheirValues) {
    const struct {
        FieldDef::Type type;
        std::vector<Value> values;  // ascending
    } cases[] = {
        {FieldDef::FIELD_SHORT, {Value(short(-32768)), Value(short(-1)), Value(short(0)), Value(short(32767))}},
        {FieldDef::FIELD_INTEGER, {Value(int(-2147483647 - 1)), Value(-1), Value(0), Value(7), Value(2147483647)}},
        {FieldDef::FIELD_LONG, {Value(long(INT64_MIN)), Value(-1L), Value(0L), Value(1L << 40), Value(long(INT64_MAX))}},
        {FieldDef::FIELD_UINT16, {Value(static_cast<unsigned short>(0)), Value(static_cast<unsigned short>(65535))}},
        {FieldDef::FIELD_UINT32, {Value(0u), Value(2147483648u), Value(4294967295u)}},
        {FieldDef::FIELD_UINT64, {Value(0ul), Value(9223372036854775808ul), Value(18446744073709551615ul)}},
    };
    for (const auto& c : cases) {
        Ref<TupleDef> def = makeDef({{"k", c.type, true, false, false}, {"s", FieldDef::FIELD_STRING, true, false, false}},
                                    {"k", "s"});
        std::vector<Ref<Tuple>> tuples;
        Ref<Tuple> missing(new Tuple(def.get()));
        ASSERT_FALSE(missing->fromMap(mapOf({{"s", Value("x")}}).get(), false));
        tuples.push_back(missing);
        for (const Value& v : c.values) {
            Ref<Tuple> t(new Tuple(def.get()));
            ASSERT_FALSE(t->fromMap(mapOf({{"k", v}, {"s", Value("x")}}).get(), false)) << c.type;
            tuples.push_back(t);
        }
        for (size_t i = 0; i < tuples.size(); ++i)
            for (size_t j = 0; j < tuples.size(); ++j) {
                const int64_t c1 = tuples[i]->compare(tuples[j].get());
                EXPECT_EQ(i < j ? -1 : (i > j ? 1 : 0), c1 < 0 ? -1 : (c1 > 0 ? 1 : 0))
                    << "type " << c.type << " " << i << " vs " << j;
            }
        // Equal integers go on to the next key field.
        Ref<Tuple> y(new Tuple(def.get()));
        ASSERT_FALSE(y->fromMap(mapOf({{"k", c.values[0]}, {"s", Value("y")}}).get(), false));
        EXPECT_LT(tuples[1]->compare(y.get()), 0) << c.type;
    }
}

TEST(TupleTest, ImagesOfAnOlderDefinitionStayReadable) {
    // A definition that only added a nullable field at the end reads the
    // images built before it; the bitmap of the old image is shorter.
    Ref<TupleDef> old = exampleDef();
    Ref<TupleDef> wider = makeDef({{"id", FieldDef::FIELD_LONG, false, false, false},
                                   {"name", FieldDef::FIELD_STRING, false, false, false},
                                   {"flag", FieldDef::FIELD_BOOL, true, false, false},
                                   {"more", FieldDef::FIELD_INTEGER, true, false, false}},
                                  {"id"});
    Tuple t(old.get());
    ASSERT_FALSE(t.fromMap(mapOf({{"id", Value(5L)}, {"name", Value("ab")}}).get(), false));
    Tuple back;
    ASSERT_EQ(0, decode(back, encode(t)));
    ASSERT_FALSE(back.setTupleDef(wider.get()));
    EXPECT_EQ(Value("ab"), back.getValueByName("name"));
    EXPECT_TRUE(back.getValueByName("more").isNone());
    EXPECT_FALSE(back.validate());
}
