#include "core/collection/Tuple.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/algorithms/Lookup3.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/collection/TupleAdapter.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/security/controller/SecurityProvider.h"

using Core::Blob;
using Core::Exception;
using Core::FieldDef;
using Core::IndexDef;
using Core::Ref;
using Core::StringList;
using Core::StringValue;
using Core::TreeMap;
using Core::Tuple;
using Core::TupleAdapter;
using Core::TupleDef;
using Core::Value;

namespace {

struct Field {
    const char* name;
    FieldDef::Type type;
    bool nullable;
    bool encrypted;
};

// Built with the key fields and, when given, the distribution fields. An
// empty key list leaves the definition numbered but without key fields.
Ref<TupleDef> makeDef(const std::vector<Field>& fields, const std::vector<const char*>& keys,
                      const std::vector<const char*>& distribution = {}) {
    Ref<TupleDef> def(new TupleDef());
    for (const Field& f : fields)
        def->putFieldDef(Ref<FieldDef>(new FieldDef(f.name, f.type, f.nullable, f.encrypted)).get());
    Ref<IndexDef> keyDef(new IndexDef());
    for (const char* k : keys) keyDef->addFieldName(k);
    Ref<StringList> dist(new StringList());
    for (const char* d : distribution) dist->push_back(d);
    Ref<Exception> err = def->build(keyDef.get(), dist.get());
    EXPECT_EQ(keys.empty(), static_cast<bool>(err));
    return def;
}

Ref<TreeMap> mapOf(std::initializer_list<std::pair<const char*, Value>> entries) {
    Ref<TreeMap> map(new TreeMap());
    for (const auto& e : entries) map->insert(Value(e.first), e.second);
    return map;
}

Ref<Tuple> tupleOf(TupleDef* def, std::initializer_list<std::pair<const char*, Value>> entries) {
    Ref<Tuple> t(new Tuple(def));
    EXPECT_FALSE(t->fromMap(mapOf(entries).get(), false));
    return t;
}

std::string image(const Tuple& t) { return std::string(t.getImage(), t.getImageSize()); }

std::string text(const Tuple& t, Core::Format format, int indent) {
    std::ostringstream out;
    t.streamOut(out, format, indent);
    return out.str();
}

// Flips the bytes of the value's tagged encoding and adds a counter byte, so
// that two encryptions of one value give different bytes.
class FlipProvider : public Core::SecurityProvider {
public:
    Ref<Exception> encryptValue(const Value& in, Value& out, bool) override {
        Core::Encoder encoder;
        encoder.initialize(32);
        in.serialize(encoder);
        std::string data(encoder.getBuffer(), encoder.getLength());
        for (char& c : data) c = static_cast<char>(~c);
        data.push_back(static_cast<char>(++m_count));
        out = Value(Ref<Blob>(new Blob(data.data(), data.size())));
        return nullptr;
    }
    Ref<Exception> decryptValue(const Value& in, Value& out, bool) override {
        const Blob* blob = dynamic_cast<const Blob*>(in.getObject());
        std::string data(blob->getData(), blob->getLength() - 1);
        for (char& c : data) c = static_cast<char>(~c);
        Core::Decoder decoder(data.data(), static_cast<uint32_t>(data.size()));
        return out.deserialize(decoder, true) == 0 ? nullptr : XQ_ERROR("decrypt_failed", "damaged");
    }

private:
    int m_count = 0;
};

// region string, id long, name string, active bool; key region, id, active.
std::vector<Field> accountFields() {
    return {{"region", FieldDef::FIELD_STRING, false, false},
            {"id", FieldDef::FIELD_LONG, false, false},
            {"name", FieldDef::FIELD_STRING, true, false},
            {"active", FieldDef::FIELD_BOOL, true, false}};
}

}  // namespace

TEST(TupleKeyTest, OrderHashAndDigestUseOnlyTheirFields) {
    Ref<TupleDef> def = makeDef(accountFields(), {"region", "id", "active"}, {"region"});
    Ref<Tuple> a = tupleOf(def.get(), {{"region", Value("eu")}, {"id", Value(1L)}, {"name", Value("x")}});
    Ref<Tuple> sameKey = tupleOf(def.get(), {{"region", Value("eu")}, {"id", Value(1L)}, {"name", Value("y")}});
    Ref<Tuple> otherId = tupleOf(def.get(), {{"region", Value("eu")}, {"id", Value(2L)}});
    Ref<Tuple> otherRegion = tupleOf(def.get(), {{"region", Value("us")}, {"id", Value(1L)}});
    Ref<Tuple> active = tupleOf(def.get(), {{"region", Value("eu")}, {"id", Value(1L)}, {"active", Value(true)}});

    // The key hash is the sum of the key fields' own hashes: a string hashes
    // its characters without the terminator, a long its scalar, a bool 0.
    const uint64_t expected = Core::hashBytes("eu", 2, 0) + Value(1L).hashScalar(0);
    EXPECT_EQ(expected, a->hash(0));
    EXPECT_EQ(expected, a->hash(12345));
    EXPECT_EQ(Core::hashBytes("eu", 2, 0), a->getDigest());

    EXPECT_EQ(0, a->compare(sameKey.get()));
    EXPECT_EQ(a->hash(0), sameKey->hash(0));
    EXPECT_FALSE(a->isClone(sameKey.get()));

    EXPECT_LT(a->compare(otherId.get()), 0);
    EXPECT_GT(otherId->compare(a.get()), 0);
    EXPECT_NE(a->hash(0), otherId->hash(0));
    EXPECT_EQ(a->getDigest(), otherId->getDigest());
    EXPECT_NE(a->getDigest(), otherRegion->getDigest());

    // A key differing only in a bool orders apart but hashes alike.
    EXPECT_NE(0, a->compare(active.get()));
    EXPECT_EQ(a->hash(0), active->hash(0));

    // Without distribution fields the digest is the key hash.
    Ref<TupleDef> plain = makeDef(accountFields(), {"region", "id"});
    Ref<Tuple> p = tupleOf(plain.get(), {{"region", Value("eu")}, {"id", Value(1L)}, {"name", Value("x")}});
    EXPECT_EQ(expected, p->getDigest());
    EXPECT_EQ(expected, p->hash(0));

    // Anything but a tuple or a map orders by class name.
    Ref<Blob> blob(new Blob());
    EXPECT_EQ(a->Core::Object::compare(blob.get()), a->compare(blob.get()));
    EXPECT_NE(0, a->compare(nullptr));
}

TEST(TupleKeyTest, DefinitionWithoutKeyFields) {
    Ref<TupleDef> def = makeDef(accountFields(), {});
    Ref<Tuple> a = tupleOf(def.get(), {{"region", Value("eu")}, {"id", Value(1L)}});
    Ref<Tuple> b = tupleOf(def.get(), {{"region", Value("us")}, {"id", Value(2L)}});
    EXPECT_EQ(0u, a->hash(0));
    EXPECT_EQ(0u, a->getDigest());
    EXPECT_EQ(0, a->compare(b.get()));
    Ref<Tuple> key = a->toKeyTuple();
    EXPECT_EQ(4u, key->getFieldCount());
    EXPECT_EQ(0u, key->size());
    EXPECT_EQ(9u, key->getImageSize());
}

TEST(TupleKeyTest, ComparesAgainstMapsBothWays) {
    Ref<TupleDef> def = makeDef(accountFields(), {"region", "id"});
    Ref<Tuple> t = tupleOf(def.get(), {{"region", Value("eu")}, {"id", Value(5L)}, {"name", Value("x")}});
    struct Case {
        const char* what;
        Ref<TreeMap> map;
        int sign;
    } cases[] = {
        {"same key values", mapOf({{"region", Value("eu")}, {"id", Value(5L)}}), 0},
        {"other fields do not count", mapOf({{"region", Value("eu")}, {"id", Value(5L)}, {"name", Value("z")}}), 0},
        {"numbers compare across kinds", mapOf({{"region", Value("eu")}, {"id", Value(5)}}), 0},
        {"larger id in the map", mapOf({{"region", Value("eu")}, {"id", Value(6L)}}), -1},
        {"smaller region in the map", mapOf({{"region", Value("as")}, {"id", Value(9L)}}), 1},
        {"key missing from the map", mapOf({{"region", Value("eu")}}), 1},
    };
    for (const Case& c : cases) {
        const int64_t r = t->compare(c.map.get());
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.what;
        EXPECT_EQ(-r, c.map->compare(t.get())) << c.what;
    }
}

TEST(TupleKeyTest, SubTuplesCarryOnlyTheSelectedFields) {
    Ref<TupleDef> def = makeDef({{"a", FieldDef::FIELD_INTEGER, false, false},
                                 {"b", FieldDef::FIELD_STRING, false, false},
                                 {"c", FieldDef::FIELD_LONG, false, false}},
                                {"c", "a"});
    Ref<Tuple> t = tupleOf(def.get(), {{"a", Value(1)}, {"b", Value("bee")}, {"c", Value(3L)}});

    EXPECT_EQ(t.get(), t->toSubTuple(static_cast<StringList*>(nullptr)).get());
    Ref<StringList> empty(new StringList());
    EXPECT_EQ(t.get(), t->toSubTuple(empty.get()).get());

    Ref<StringList> names(new StringList());
    names->push_back("b");
    names->push_back("zz");
    Ref<Tuple> sub = t->toSubTuple(names.get());
    EXPECT_NE(t.get(), sub.get());
    EXPECT_EQ(def.get(), sub->getTupleDef());
    // Full field count, only bit 1 set, and the string carried with its bytes.
    EXPECT_EQ(std::string("\0\0\0\0\0\0\0\3\2\0\0\0\21\0\0\0\4bee\0", 21), image(*sub));

    Ref<StringList> twice(new StringList());
    twice->push_back("b");
    twice->push_back("b");
    EXPECT_EQ(image(*sub), image(*t->toSubTuple(twice.get())));

    // The key tuple matches a key-only build of the same values and the
    // sub-tuple of the key field list.
    Ref<Tuple> key = t->toKeyTuple();
    Tuple built(def.get());
    ASSERT_FALSE(built.fromMap(mapOf({{"a", Value(1)}, {"b", Value("bee")}, {"c", Value(3L)}}).get(), true));
    EXPECT_EQ(image(built), image(*key));
    EXPECT_EQ(image(*key), image(*t->toSubTuple(def->getKeyFieldDefList())));
    EXPECT_EQ(0, key->compare(t.get()));
    EXPECT_EQ(t->hash(0), key->hash(0));

    // A field absent from the tuple stays absent in the sub-tuple.
    Ref<Tuple> partial = tupleOf(def.get(), {{"c", Value(3L)}});
    Ref<Tuple> partialKey = partial->toKeyTuple();
    EXPECT_EQ(1u, partialKey->size());
    EXPECT_TRUE(partialKey->getValueByName("a").isNone());
}

TEST(TupleKeyTest, EncryptedFieldsSurviveSubTuplesMapsAndClones) {
    Ref<FlipProvider> provider(new FlipProvider());
    Ref<TupleDef> def = makeDef({{"id", FieldDef::FIELD_LONG, false, false},
                                 {"pin", FieldDef::FIELD_INTEGER, true, true},
                                 {"note", FieldDef::FIELD_STRING, true, true}},
                                {"id"});
    def->setSecurityProvider(provider.get());
    const std::initializer_list<std::pair<const char*, Value>> values = {
        {"id", Value(1L)}, {"pin", Value(1234)}, {"note", Value("n")}};
    Ref<Tuple> t = tupleOf(def.get(), values);
    Ref<Tuple> again = tupleOf(def.get(), values);

    Ref<StringList> names(new StringList());
    names->push_back("note");
    Ref<Tuple> sub = t->toSubTuple(names.get());
    EXPECT_EQ(Value("n"), sub->getValueByName("note"));
    EXPECT_TRUE(sub->getValueByName("pin").isNone());

    Ref<Core::HashMap> map(new Core::HashMap());
    t->toMap(map.get());
    EXPECT_EQ(3u, map->size());
    EXPECT_EQ(Value(1234), *map->getValue(Value("pin")));

    // Two encryptions of the same values differ in their bytes, yet the
    // tuples hold the same values.
    EXPECT_NE(image(*t), image(*again));
    EXPECT_TRUE(t->isClone(again.get()));
    Ref<Tuple> other = tupleOf(def.get(), {{"id", Value(1L)}, {"pin", Value(1235)}, {"note", Value("n")}});
    EXPECT_FALSE(t->isClone(other.get()));
}

TEST(TupleKeyTest, ToMapAndValidate) {
    struct Case {
        bool thirdNullable;
        bool valid;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        Ref<TupleDef> def = makeDef({{"a", FieldDef::FIELD_INTEGER, false, false},
                                     {"b", FieldDef::FIELD_STRING, false, false},
                                     {"c", FieldDef::FIELD_DOUBLE, c.thirdNullable, false}},
                                    {"a"});
        Ref<Tuple> t = tupleOf(def.get(), {{"a", Value(1)}, {"b", Value("x")}});
        Ref<TreeMap> map(new TreeMap());
        t->toMap(map.get());
        EXPECT_EQ(2u, map->size());
        EXPECT_EQ(Value(1), *map->getValue(Value("a")));
        EXPECT_EQ(Value("x"), *map->getValue(Value("b")));

        Ref<Exception> err = t->validate();
        EXPECT_EQ(c.valid, !err);
        if (err) {
            EXPECT_EQ(Core::CoreErrors::TUPLE_FIELD_NOT_FOUND, err->getRootCause());
            EXPECT_EQ(StringValue("field_name=c"), err->getRootMsg());
            EXPECT_EQ(StringValue("validate"), err->getTrace()[0]->getFunction());
        }
    }
}

TEST(TupleKeyTest, TextForms) {
    Ref<TupleDef> def = makeDef({{"id", FieldDef::FIELD_LONG, false, false},
                                 {"name", FieldDef::FIELD_STRING, false, false},
                                 {"flag", FieldDef::FIELD_BOOL, true, false},
                                 {"f", FieldDef::FIELD_DOUBLE, true, false}},
                                {"id"});
    Ref<Tuple> t = tupleOf(def.get(), {{"id", Value(5L)}, {"name", Value("ab")}, {"flag", Value(true)}});
    std::ostringstream none;
    none << Value();
    const std::string N = none.str();

    EXPECT_EQ("\"5\", \"ab\", \"1\", \"" + N + "\"", text(*t, Core::FORMAT_TUPLE_NAMES, 3));
    const std::string tagged =
        "\t<Tuple>\n"
        "\t\t<value type=\"int64\" pos=\"0\" name=\"id\"> 5 </value>\n"
        "\t\t<value type=\"string\" pos=\"1\" name=\"name\"> ab </value>\n"
        "\t\t<value type=\"bool\" pos=\"2\" name=\"flag\"> 1 </value>\n"
        "\t\t<value type=\"none\" pos=\"3\" name=\"f\"> " + N + " </value>\n"
        "\t</Tuple>";
    EXPECT_EQ(tagged, text(*t, Core::FORMAT_EXPANDED, 1));
    EXPECT_EQ(tagged, text(*t, Core::FORMAT_TUPLE_TYPES, 1));
    EXPECT_EQ("{\n"
              "\t\"id\" : 5, \n"
              "\t\"name\" : \"ab\" , \n"
              "\t\"flag\" : 1, \n"
              "\t\"f\" : " + N + "\n"
              "}\n",
              text(*t, Core::FORMAT_JSON, 0));
    EXPECT_EQ("", text(*t, Core::FORMAT_COMPACT, 0));
}

TEST(TupleKeyTest, AdapterReadsTupleOrMap) {
    Ref<TupleDef> def = makeDef(accountFields(), {"id"});
    Ref<Tuple> t = tupleOf(def.get(), {{"region", Value("eu")}, {"id", Value(1L)}});
    Ref<TreeMap> map = mapOf({{"x", Value(1)}});

    TupleAdapter onTuple(t.get(), nullptr);
    EXPECT_TRUE(onTuple.isFieldExist(Value(3u)));
    EXPECT_FALSE(onTuple.isFieldExist(Value(4u)));
    EXPECT_TRUE(onTuple.isFieldExist(Value("name")));  // known, though absent
    EXPECT_FALSE(onTuple.isFieldExist(Value("x")));
    EXPECT_FALSE(onTuple.isFieldExist(Value(1)));
    TupleAdapter anyField(t.get(), nullptr, true);
    EXPECT_TRUE(anyField.isFieldExist(Value("x")));
    Ref<Core::Map> fields = onTuple.getMap();
    ASSERT_TRUE(fields);
    EXPECT_STREQ("HashMap", fields->getCommonType().getName());
    EXPECT_EQ(2u, fields->size());

    TupleAdapter onMap(nullptr, map.get());
    EXPECT_TRUE(onMap.isFieldExist(Value("x")));
    EXPECT_FALSE(onMap.isFieldExist(Value("y")));
    EXPECT_EQ(map.get(), onMap.getMap().get());
    EXPECT_FALSE(TupleAdapter().getMap());
    EXPECT_FALSE(TupleAdapter().isFieldExist(Value("x")));
}
