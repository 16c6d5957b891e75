#include "core/collection/TupleBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleReader.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/DateTime.h"

using Core::Blob;
using Core::DateTime;
using Core::Exception;
using Core::FieldDef;
using Core::IndexDef;
using Core::Ref;
using Core::TreeMap;
using Core::Tuple;
using Core::TupleBuilder;
using Core::TupleDef;
using Core::TupleReader;
using Core::Value;

namespace {

// One field of every type, in this order; key "l".
const struct {
    const char* name;
    FieldDef::Type type;
} kFields[] = {
    {"b", FieldDef::FIELD_BOOL},     {"c", FieldDef::FIELD_CHAR},     {"s", FieldDef::FIELD_SHORT},
    {"i", FieldDef::FIELD_INTEGER},  {"l", FieldDef::FIELD_LONG},     {"u8", FieldDef::FIELD_UINT8},
    {"u16", FieldDef::FIELD_UINT16}, {"u32", FieldDef::FIELD_UINT32}, {"u64", FieldDef::FIELD_UINT64},
    {"f", FieldDef::FIELD_FLOAT},    {"d", FieldDef::FIELD_DOUBLE},   {"bl", FieldDef::FIELD_BLOB},
    {"st", FieldDef::FIELD_STRING},  {"dt", FieldDef::FIELD_DATETIME},
};
enum { B, C, S, I, L, U8, U16, U32, U64, F, D, BL, ST, DT, COUNT };

Ref<TupleDef> allTypesDef() {
    Ref<TupleDef> def(new TupleDef());
    for (const auto& f : kFields) def->putFieldDef(Ref<FieldDef>(new FieldDef(f.name, f.type, true)).get());
    Ref<IndexDef> key(new IndexDef());
    key->addFieldName("l");
    EXPECT_FALSE(def->build(key.get()));
    return def;
}

std::string image(const Tuple& t) { return std::string(t.getImage(), t.getImageSize()); }

Ref<DateTime> date(int y, int mo, int d, int h, int mi, int s, int ms) {
    Ref<DateTime> dt(new DateTime());
    EXPECT_FALSE(dt->initialize(y, mo, d, h, mi, s, ms));
    return dt;
}

}  // namespace

// The typed setters and fromMap over the same values give the same image,
// byte for byte, both for fields of the setter's own type and for fields
// that take the value through a cast.
TEST(TupleBuilderTest, TypedSettersBuildTheImageFromMapBuilds) {
    Ref<TupleDef> def = allTypesDef();
    Ref<TreeMap> values(new TreeMap());
    const Value in[COUNT] = {Value(true), Value(static_cast<signed char>(-3)),
                             Value(static_cast<short>(-300)), Value(-7), Value(1L << 40),
                             Value(static_cast<unsigned char>(200)),
                             Value(static_cast<unsigned short>(60000)), Value(4000000000u),
                             Value(~0ul), Value(1.5f), Value(-2.25),
                             Value(Ref<Blob>(new Blob("\0\1\2", 3))), Value("hello"),
                             Value(date(2016, 2, 7, 14, 5, 9, 45))};
    for (int i = 0; i < COUNT; ++i) values->insert(Value(kFields[i].name), in[i]);
    Tuple fromMap(def.get());
    ASSERT_FALSE(fromMap.fromMap(values.get(), false));

    TupleBuilder builder(def.get());
    ASSERT_FALSE(builder.setBool(B, true));
    ASSERT_FALSE(builder.setInt8(C, -3));
    ASSERT_FALSE(builder.setInt16(S, -300));
    ASSERT_FALSE(builder.setInt32(I, -7));
    ASSERT_FALSE(builder.setInt64(L, 1L << 40));
    ASSERT_FALSE(builder.setUint8(U8, 200));
    ASSERT_FALSE(builder.setUint16(U16, 60000));
    ASSERT_FALSE(builder.setUint32(U32, 4000000000u));
    ASSERT_FALSE(builder.setUint64(U64, ~0ul));
    ASSERT_FALSE(builder.setFloat(F, 1.5f));
    ASSERT_FALSE(builder.setDouble(D, -2.25));
    ASSERT_FALSE(builder.setBlob(BL, "\0\1\2", 3));
    ASSERT_FALSE(builder.setString(ST, "hello", 5));
    ASSERT_FALSE(builder.setDateTime(DT, 2016, 2, 7, 14, 5, 9, 45));
    Tuple built(def.get());
    ASSERT_FALSE(builder.build(&built));
    EXPECT_EQ(image(fromMap), image(built));

    // Casts: an int into the long, short and double fields, a text into the
    // blob field, as fromMap casts them.
    Ref<TreeMap> cast(new TreeMap());
    cast->insert(Value("l"), Value(5));
    cast->insert(Value("s"), Value(6));
    cast->insert(Value("d"), Value(7));
    cast->insert(Value("bl"), Value("xy"));
    Tuple castMap(def.get());
    ASSERT_FALSE(castMap.fromMap(cast.get(), false));
    builder.reset();
    ASSERT_FALSE(builder.setInt32(L, 5));
    ASSERT_FALSE(builder.setInt32(S, 6));
    ASSERT_FALSE(builder.setInt32(D, 7));
    ASSERT_FALSE(builder.setString(BL, "xy", 2));
    Tuple castBuilt(def.get());
    ASSERT_FALSE(builder.build(&castBuilt));
    EXPECT_EQ(image(castMap), image(castBuilt));
}

TEST(TupleBuilderTest, RefusalsMatchFromMapAndKeepTheTuple) {
    Ref<TupleDef> def = allTypesDef();
    Ref<TreeMap> bad(new TreeMap());
    bad->insert(Value("i"), Value(Ref<Blob>(new Blob("x", 1))));
    Tuple t(def.get());
    Ref<Exception> viaMap = t.fromMap(bad.get(), false);
    ASSERT_TRUE(viaMap);

    TupleBuilder builder(def.get());
    Ref<Exception> viaBuilder = builder.setBlob(I, "x", 1);
    ASSERT_TRUE(viaBuilder);
    EXPECT_EQ(viaMap->getLastCause(), viaBuilder->getLastCause());
    EXPECT_EQ(viaMap->getLastMsg(), viaBuilder->getLastMsg());

    // Date parts a DateTime refuses are refused the same way.
    Ref<Exception> badDate = builder.setDateTime(DT, 2016, 1, 30, 0, 0, 0, 0);
    ASSERT_TRUE(badDate);
    EXPECT_EQ(Core::CoreErrors::BAD_OBJECT, badDate->getLastCause());
    EXPECT_EQ(nullptr, t.getImage());
    // Positions past the definition are ignored; so a build of nothing set
    // gives an image with every field absent.
    EXPECT_FALSE(builder.setInt32(COUNT + 3, 1));
    ASSERT_FALSE(builder.build(&t));
    EXPECT_EQ(0u, t.size());
}

// Every typed read agrees with getValueByPos, strings and blobs are views
// into the image, and a read of the wrong type or of an absent field is
// refused without touching the output.
TEST(TupleBuilderTest, ReaderReadsInPlaceWhatGetValueByPosGives) {
    Ref<TupleDef> def = allTypesDef();
    TupleBuilder builder(def.get());
    ASSERT_FALSE(builder.setBool(B, true));
    ASSERT_FALSE(builder.setInt16(S, -300));
    ASSERT_FALSE(builder.setInt64(L, -(1L << 40)));
    ASSERT_FALSE(builder.setUint32(U32, 4000000000u));
    ASSERT_FALSE(builder.setDouble(D, -2.25));
    ASSERT_FALSE(builder.setBlob(BL, "\0\1", 2));
    ASSERT_FALSE(builder.setString(ST, "hello", 5));
    ASSERT_FALSE(builder.setDateTime(DT, 2016, 2, 7, -1, -1, -1, -1));
    Tuple t(def.get());
    ASSERT_FALSE(builder.build(&t));

    TupleReader reader(&t);
    bool b = false;
    int16_t s = 0;
    int64_t l = 0;
    uint32_t u32 = 0;
    double d = 0;
    EXPECT_TRUE(reader.getBool(B, b) && b);
    EXPECT_TRUE(reader.getInt16(S, s) && s == -300);
    EXPECT_TRUE(reader.getInt64(L, l) && l == -(1L << 40));
    EXPECT_TRUE(reader.getUint32(U32, u32) && u32 == 4000000000u);
    EXPECT_TRUE(reader.getDouble(D, d) && d == -2.25);
    const char* text = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(reader.getString(ST, text, length));
    EXPECT_EQ("hello", std::string(text, length));
    EXPECT_TRUE(text >= t.getImage() && text < t.getImage() + t.getImageSize());
    ASSERT_TRUE(reader.getBlob(BL, text, length));
    EXPECT_EQ(std::string("\0\1", 2), std::string(text, length));
    TupleReader::Date when{};
    ASSERT_TRUE(reader.getDateTime(DT, when));
    EXPECT_EQ(2016, when.year);
    EXPECT_EQ(7, when.day);
    EXPECT_EQ(-1, when.hour);

    int32_t untouched = 99;
    EXPECT_FALSE(reader.getInt32(L, untouched));  // a long is not read as an int
    EXPECT_FALSE(reader.getInt32(I, untouched));  // absent
    EXPECT_FALSE(reader.getInt32(COUNT + 1, untouched));
    EXPECT_EQ(99, untouched);
    for (uint32_t pos = 0; pos < COUNT + 2; ++pos) {
        EXPECT_EQ(t.isExist(Value(pos)), reader.isPresent(pos)) << pos;
        EXPECT_EQ(0, reader.getValue(pos).compare(t.getValueByPos(pos))) << pos;
    }

    // Parts a DateTime would refuse (day 0, written in place by an old
    // writer) read as absent both ways.
    char* slot = t.getDataByPos(DT);
    slot[3] = 0;
    TupleReader again(&t);
    EXPECT_FALSE(again.getDateTime(DT, when));
    EXPECT_TRUE(t.getValueByPos(DT).isNone());

    // The image read where it lies gives the same, and one that fails the
    // check reads as all absent with the check's error.
    TupleReader inPlace(t.getImage(), t.getImageSize(), def.get());
    EXPECT_FALSE(inPlace.getError());
    for (uint32_t pos = 0; pos < COUNT; ++pos)
        EXPECT_EQ(0, inPlace.getValue(pos).compare(t.getValueByPos(pos))) << pos;
    for (uint32_t cut : {4u, 12u, t.getImageSize() - 1}) {
        TupleReader broken(t.getImage(), cut, def.get());
        Ref<Exception> expected = Tuple::checkImage(t.getImage(), cut, def.get());
        ASSERT_TRUE(expected) << cut;
        ASSERT_TRUE(broken.getError()) << cut;
        EXPECT_EQ(expected->getLastMsg(), broken.getError()->getLastMsg()) << cut;
        EXPECT_FALSE(broken.isPresent(L)) << cut;
    }

    // A tuple without an image reads as all absent.
    Tuple empty(def.get());
    TupleReader none(&empty);
    EXPECT_FALSE(none.isPresent(0));
    EXPECT_TRUE(none.getValue(0).isNone());
}

// Definitions wider than the reader's inline table read the same.
TEST(TupleBuilderTest, WideDefinitionsReadEveryField) {
    Ref<TupleDef> def(new TupleDef());
    for (int i = 0; i < 70; ++i)
        def->putFieldDef(
            Ref<FieldDef>(new FieldDef(("f" + std::to_string(i)).c_str(), FieldDef::FIELD_INTEGER, true)).get());
    Ref<IndexDef> key(new IndexDef());
    key->addFieldName("f0");
    ASSERT_FALSE(def->build(key.get()));
    TupleBuilder builder(def.get());
    for (uint32_t i = 0; i < 70; i += 3) ASSERT_FALSE(builder.setInt32(i, static_cast<int32_t>(i * 11)));
    Tuple t(def.get());
    ASSERT_FALSE(builder.build(&t));
    TupleReader reader(&t);
    for (uint32_t i = 0; i < 70; ++i) {
        int32_t v = -1;
        EXPECT_EQ(i % 3 == 0, reader.getInt32(i, v)) << i;
        if (i % 3 == 0) EXPECT_EQ(static_cast<int32_t>(i * 11), v);
        EXPECT_EQ(0, reader.getValue(i).compare(t.getValueByPos(i))) << i;
    }
}
