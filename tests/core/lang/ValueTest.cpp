#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/algorithms/Lookup3.h"
#include "core/lang/Blob.h"
#include "core/lang/DateTime.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

namespace {

using Core::BasicType;
using Core::Value;

// A registered object of two values, so that objects nest inside values.
class ValueTestPair : public Core::Object {
public:
    ValueTestPair() = default;
    ValueTestPair(const Value& a, const Value& b) : m_first(a), m_second(b) {}

    const Core::Type& getCommonType() const override { return TYPE; }
    int64_t compare(const Core::Object* other) const override {
        auto* o = dynamic_cast<const ValueTestPair*>(other);
        if (!o) return Core::Object::compare(other);
        int64_t c = m_first.compare(o->m_first);
        return c ? c : m_second.compare(o->m_second);
    }
    void serialize(Core::Encoder& e) const override {
        e.writeObjectHeader(TYPE.getName());
        m_first.serialize(e);
        m_second.serialize(e);
        e.writeEnd();
    }
    int32_t deserialize(Core::Decoder& d) override {
        const char* name = nullptr;
        if (d.readObjectHeader(name) != 0) return -1;
        if (name && std::strcmp(name, TYPE.getName()) != 0) return -1;
        if (m_first.deserialize(d, false) != 0 || m_second.deserialize(d, false) != 0) return -1;
        return d.decodeSequenceEnd();
    }

    Value m_first;
    Value m_second;

    static const Core::Type TYPE;
    static const Core::TClass<ValueTestPair> CLASS;
};

const Core::Type ValueTestPair::TYPE("ValueTestPair");
const Core::TClass<ValueTestPair> ValueTestPair::CLASS(ValueTestPair::TYPE);

Value withBound(Value v, int32_t bound) {
    v.setBound(bound);
    return v;
}

Value blobOf(const char* data, size_t n) {
    Core::Ref<Core::Blob> b(new Core::Blob(data, n));
    return Value(b);
}

Value dateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
    Core::Ref<Core::DateTime> dt(new Core::DateTime());
    EXPECT_FALSE(dt->initialize(y, mo, d, h, mi, s, ms));
    return Value(dt);
}

Value nullObject() { return Value(static_cast<Core::Object*>(nullptr)); }

Value anyValue() {
    Value v;
    v.cast(Core::TYPE_ANY);
    return v;
}

std::string hex(const char* data, size_t n) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", static_cast<unsigned char>(data[i]));
        out += buf;
    }
    return out;
}

std::vector<char> encode(const Value& v) {
    Core::Encoder e;
    e.initialize(128);
    v.serialize(e);
    EXPECT_FALSE(e.hasFailed());
    return std::vector<char>(e.getBuffer(), e.getBuffer() + e.getLength());
}

std::vector<char> bytes(std::initializer_list<int> list) {
    std::vector<char> out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

std::string text(const Value& v, int indent, int32_t* result = nullptr) {
    std::ostringstream out;
    int32_t r = v.streamOut(out, Core::FORMAT_COMPACT, indent);
    if (result) *result = r;
    return out.str();
}

TEST(ValueBasics, LayoutNamesAndConstructorKinds) {
    EXPECT_EQ(sizeof(Value), 16u);
    struct Case {
        Value v;
        BasicType type;
        const char* name;
    };
    const Case cases[] = {
        {Value(), Core::TYPE_NONE, "none"},
        {Value(true), Core::TYPE_BOOL, "bool"},
        {Value(int8_t(1)), Core::TYPE_INT8, "int8"},
        {Value('A'), Core::TYPE_INT8, "int8"},
        {Value(int16_t(1)), Core::TYPE_INT16, "int16"},
        {Value(1), Core::TYPE_INT32, "int32"},
        {Value(1L), Core::TYPE_INT64, "int64"},
        {Value(1LL), Core::TYPE_INT64, "int64"},
        {Value(int64_t(1)), Core::TYPE_INT64, "int64"},
        {Value(uint8_t(1)), Core::TYPE_UINT8, "uint8"},
        {Value(uint16_t(1)), Core::TYPE_UINT16, "uint16"},
        {Value(1u), Core::TYPE_UINT32, "uint32"},
        {Value(1UL), Core::TYPE_UINT64, "uint64"},
        {Value(1ULL), Core::TYPE_UINT64, "uint64"},
        {Value(1.0f), Core::TYPE_FLOAT32, "float32"},
        {Value(1.0), Core::TYPE_FLOAT64, "float64"},
        {nullObject(), Core::TYPE_OBJECT, "object"},
        {Value(Core::Ref<ValueTestPair>(new ValueTestPair())), Core::TYPE_OBJECT, "object"},
        {blobOf("x", 1), Core::TYPE_BLOB, "blob"},
        {Value("text"), Core::TYPE_STRING, "string"},
        {dateTime(2016, 2, 7, 14, 5, 9, 45), Core::TYPE_DATE_TIME, "date_time"},
        {anyValue(), Core::TYPE_ANY, "any"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.getType(), c.type) << c.name;
        EXPECT_STREQ(c.v.getTypeAsString(), c.name);
        EXPECT_EQ(c.v.getBound(), Value::BOUND_NONE);
    }
    EXPECT_STREQ(Value::getTypeAsString(16), "");
    EXPECT_STREQ(Value::getTypeAsString(-2), "");
}

TEST(ValueBasics, ScalarPayloadIsZeroAroundTheValue) {
    // getBool of a non-bool kind tests the whole payload, so stray high bytes
    // would turn a zero into true.
    Value v(int64_t(-1));
    v = Value(int8_t(0));
    EXPECT_FALSE(v.getBool());
    EXPECT_EQ(v.getUint64(), 0u);
    Value u(uint8_t(0x80));
    EXPECT_EQ(u.getUint64(), 0x80u);
}

// ---- ownership -------------------------------------------------------------

TEST(ValueOwnership, CopiesCountReferencesAndReleaseThem) {
    Core::Ref<Core::Blob> blob(new Core::Blob("abc", 3));
    ASSERT_EQ(blob->getRefCount(), 1);
    {
        Value a(blob);
        EXPECT_EQ(a.getObject(), blob.get());
        EXPECT_EQ(blob->getRefCount(), 2);
        Value b(a);
        EXPECT_EQ(blob->getRefCount(), 3);
        Value c;
        c = a;
        EXPECT_EQ(blob->getRefCount(), 4);
        Value d(std::move(b));
        EXPECT_EQ(blob->getRefCount(), 4);
        EXPECT_TRUE(b.isNone());
        c = Value(7);  // a scalar over an object releases it
        EXPECT_EQ(blob->getRefCount(), 3);
        d = std::move(a);
        EXPECT_EQ(blob->getRefCount(), 2);
    }
    EXPECT_EQ(blob->getRefCount(), 1);
}

TEST(ValueOwnership, SelfAssignmentOfTheOnlyHolder) {
    Value solo = blobOf("z", 1);
    const Value& alias = solo;
    solo = alias;  // must take the new reference before dropping the old
    ASSERT_EQ(solo.getType(), Core::TYPE_BLOB);
    EXPECT_EQ(solo.getObject()->getRefCount(), 1);
}

TEST(ValueOwnership, BoundMarkerFollowsCopyConstructionOnly) {
    Value a = withBound(Value(5), Value::BOUND_EXCLUSIVE_LOWER);
    Value copied(a);
    EXPECT_EQ(copied.getBound(), Value::BOUND_EXCLUSIVE_LOWER);
    Value assigned = withBound(Value(1), Value::BOUND_EXCLUSIVE_UPPER);
    assigned = a;
    EXPECT_EQ(assigned.getBound(), Value::BOUND_EXCLUSIVE_UPPER);
    EXPECT_EQ(assigned.getInt32(), 5);
}

TEST(ValueOwnership, TextConstructorCopiesOrBorrows) {
    char local[] = "hello";
    Value copied(local, true, false);
    Value borrowed(local, false, false);
    local[0] = 'j';
    EXPECT_STREQ(copied.getString()->c_str(), "hello");
    EXPECT_STREQ(borrowed.getString()->c_str(), "jello");
    EXPECT_EQ(borrowed.getString()->getLength(), 6u);

    // An owned text is freed with the value (the leak checker would see it).
    char* owned = new char[4];
    std::memcpy(owned, "own", 4);
    {
        Value v(owned, false, true);
        EXPECT_EQ(v.getString()->getData(), owned);
    }

    Value fromSv = Value::fromString(Core::StringValue("sv"));
    EXPECT_EQ(fromSv.getType(), Core::TYPE_STRING);
    EXPECT_STREQ(fromSv.getString()->c_str(), "sv");
}

TEST(ValueOwnership, ObjectConstructorTakesItsOwnReference) {
    auto* pair = new ValueTestPair(Value(1), Value("x"));
    {
        Value v(pair);
        EXPECT_EQ(pair->getRefCount(), 2);
    }
    EXPECT_EQ(pair->getRefCount(), 1);
    pair->destroy();
}

// ---- conversions -----------------------------------------------------------

// Runs the conversion into `target` and wraps its out-parameter in a value of
// that kind.
int32_t convert(const Value& v, BasicType target, bool lossy, bool parse, Value& out) {
    int32_t r = -1;
    switch (target) {
#define XQ_CASE(KIND, CTYPE, CALL)          \
    case Core::KIND: {                      \
        CTYPE x{};                          \
        r = v.CALL(x, lossy, parse);        \
        out = Value(x);                     \
        break;                              \
    }
        XQ_CASE(TYPE_BOOL, bool, asBool)
        XQ_CASE(TYPE_INT8, int8_t, asInt8)
        XQ_CASE(TYPE_INT16, int16_t, asInt16)
        XQ_CASE(TYPE_INT32, int32_t, asInt32)
        XQ_CASE(TYPE_INT64, int64_t, asInt64)
        XQ_CASE(TYPE_UINT8, uint8_t, asUint8)
        XQ_CASE(TYPE_UINT16, uint16_t, asUint16)
        XQ_CASE(TYPE_UINT32, uint32_t, asUint32)
        XQ_CASE(TYPE_UINT64, uint64_t, asUint64)
        XQ_CASE(TYPE_FLOAT32, float, asFloat32)
        XQ_CASE(TYPE_FLOAT64, double, asFloat64)
#undef XQ_CASE
        default: break;
    }
    return r;
}

TEST(ValueConversion, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Value unchecked;  // the out-parameter is not meaningful
    struct Case {
        const char* name;
        Value v;
        BasicType target;
        bool lossy;
        bool parse;
        int32_t result;
        Value expected;
    };
    const Case cases[] = {
        {"narrowing is lossy", Value(int16_t(300)), Core::TYPE_INT8, false, false, -1, Value(int8_t(44))},
        {"narrowing allowed", Value(int16_t(300)), Core::TYPE_INT8, true, false, 0, Value(int8_t(44))},
        {"sign extends into uint64", Value(int8_t(-1)), Core::TYPE_UINT64, false, false, 0,
         Value(uint64_t(0xFFFFFFFFFFFFFFFFull))},
        {"same width wraps exactly", Value(uint32_t(0xFFFFFFFF)), Core::TYPE_INT32, false, false, 0, Value(-1)},
        {"wider unsigned", Value(uint64_t(5)), Core::TYPE_UINT32, false, false, -1, Value(5u)},
        {"bool into int64", Value(true), Core::TYPE_INT64, false, false, 0, Value(int64_t(1))},
        {"2^24+1 into float32", Value(16777217), Core::TYPE_FLOAT32, false, false, -1, Value(16777216.0f)},
        {"2^24+1 into float32 lossy", Value(16777217), Core::TYPE_FLOAT32, true, false, 0, Value(16777216.0f)},
        {"int32 into float64", Value(-7), Core::TYPE_FLOAT64, false, false, 0, Value(-7.0)},
        {"int64 into float64", Value(int64_t(3)), Core::TYPE_FLOAT64, false, false, -1, Value(3.0)},
        {"uint64 max into float64", Value(uint64_t(~0ull)), Core::TYPE_FLOAT64, true, false, 0,
         Value(18446744073709551615.0)},
        {"float32 into float64", Value(1.5f), Core::TYPE_FLOAT64, false, false, 0, Value(1.5)},
        {"float64 into float32", Value(0.5), Core::TYPE_FLOAT32, false, false, -1, Value(0.5f)},
        {"float truncates toward zero", Value(-3.9), Core::TYPE_INT32, true, false, 0, Value(-3)},
        {"float is always lossy", Value(3.0), Core::TYPE_INT32, false, false, -1, Value(3)},
        {"float into uint8 via int32", Value(300.7), Core::TYPE_UINT8, true, false, 0, Value(uint8_t(44))},
        {"float into uint32 via int64", Value(-1.0), Core::TYPE_UINT32, true, false, 0,
         Value(uint32_t(0xFFFFFFFF))},
        {"float above 2^63 into uint64", Value(1e19), Core::TYPE_UINT64, true, false, 0,
         Value(uint64_t(10000000000000000000ull))},
        {"NaN into int32 is defined", Value(nan), Core::TYPE_INT32, true, false, 0,
         Value(std::numeric_limits<int32_t>::min())},
        {"none", Value(), Core::TYPE_INT32, true, true, -1, Value(0)},
        {"none into bool lossy", Value(), Core::TYPE_BOOL, true, false, 0, Value(false)},
        {"none into bool", Value(), Core::TYPE_BOOL, false, false, -1, Value(false)},
        {"int into bool", Value(2), Core::TYPE_BOOL, false, false, -1, Value(true)},
        {"int into bool lossy", Value(0), Core::TYPE_BOOL, true, false, 0, Value(false)},
        {"text parses", Value("42"), Core::TYPE_INT32, false, true, 0, Value(42)},
        {"text without parse", Value("42"), Core::TYPE_INT32, true, false, -1, unchecked},
        {"text out of range", Value("70000"), Core::TYPE_INT16, true, true, -1, unchecked},
        {"text with trailing blank", Value("7 "), Core::TYPE_UINT64, true, true, -1, unchecked},
        {"text float", Value("1.5"), Core::TYPE_FLOAT64, false, true, 0, Value(1.5)},
        {"text true", Value("true"), Core::TYPE_BOOL, false, true, 0, Value(true)},
        {"text not a bool", Value("x"), Core::TYPE_BOOL, true, true, -1, unchecked},
        {"text into bool by payload", Value("abc"), Core::TYPE_BOOL, true, false, 0, Value(true)},
        {"blob", blobOf("ab", 2), Core::TYPE_INT32, true, true, -1, unchecked},
        {"date_time", dateTime(2016, 2, 7, 0, 0, 0, 0), Core::TYPE_FLOAT64, true, true, -1, unchecked},
        {"any", anyValue(), Core::TYPE_INT64, true, true, -1, unchecked},
        {"any into bool lossy", anyValue(), Core::TYPE_BOOL, true, false, 0, Value(false)},
    };
    for (const Case& c : cases) {
        Value out;
        EXPECT_EQ(convert(c.v, c.target, c.lossy, c.parse, out), c.result) << c.name;
        if (c.expected.isNone()) continue;
        EXPECT_EQ(out.getType(), c.expected.getType()) << c.name;
        EXPECT_EQ(out.compare(c.expected), 0) << c.name << ": got " << out;
    }
}

TEST(ValueConversion, PlainReaders) {
    EXPECT_EQ(Value(-3.9).getInt32(), -3);
    EXPECT_EQ(Value(int8_t(-1)).getUint64(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(Value(int16_t(300)).getInt8(), 44);
    EXPECT_EQ(Value(uint64_t(~0ull)).getInt64(), -1);
    EXPECT_EQ(Value(true).getFloat64(), 1.0);
    EXPECT_EQ(Value().getInt32(), 0);
    EXPECT_FALSE(Value().getBool());
    // Text is not parsed and objects give 0; getBool tells whether anything is held.
    EXPECT_EQ(Value("12").getInt32(), 0);
    EXPECT_EQ(blobOf("ab", 2).getInt64(), 0);
    EXPECT_TRUE(Value("").getBool());
    EXPECT_FALSE(nullObject().getBool());
}

TEST(ValueConversion, IsCastable) {
    std::vector<Value> samples = {Value(),      Value(false),     Value(int8_t(-1)), Value(7u),
                                  Value(2.5),   Value("txt"),     blobOf("b", 1),    nullObject(),
                                  anyValue(),   dateTime(2000, 0, 1, 0, 0, 0, 0),
                                  Value(Core::Ref<ValueTestPair>(new ValueTestPair()))};
    for (const Value& v : samples) {
        SCOPED_TRACE(v.getTypeAsString());
        EXPECT_TRUE(v.isCastable(Core::TYPE_BOOL));
        EXPECT_TRUE(v.isCastable(Core::TYPE_ANY));
        EXPECT_FALSE(v.isCastable(Core::TYPE_NONE));
        EXPECT_FALSE(v.isCastable(16));
        bool numeric = v.getType() >= Core::TYPE_BOOL && v.getType() <= Core::TYPE_FLOAT64;
        EXPECT_EQ(v.isCastable(Core::TYPE_INT32), numeric);
        EXPECT_EQ(v.isCastable(Core::TYPE_FLOAT32), numeric);
        EXPECT_EQ(v.isCastable(Core::TYPE_OBJECT), v.isObjectKind());
    }
    EXPECT_FALSE(Value(1).isCastable(Core::TYPE_STRING));
    EXPECT_TRUE(Value("s").isCastable(Core::TYPE_STRING));
    EXPECT_TRUE(Value("s").isCastable(Core::TYPE_BLOB));
    EXPECT_FALSE(blobOf("b", 1).isCastable(Core::TYPE_STRING));
    EXPECT_FALSE(nullObject().isCastable(Core::TYPE_BLOB));
    EXPECT_TRUE(dateTime(2000, 0, 1, 0, 0, 0, 0).isCastable(Core::TYPE_DATE_TIME));
    EXPECT_FALSE(Value("s").isCastable(Core::TYPE_DATE_TIME));
}

TEST(ValueConversion, CastInPlace) {
    Value v(int16_t(300));
    ASSERT_EQ(v.cast(Core::TYPE_INT8), 0);
    EXPECT_EQ(v.getType(), Core::TYPE_INT8);
    EXPECT_EQ(v.getInt8(), 44);

    // Text: fails without parse and keeps its object; with parse it converts
    // and releases the string.
    Core::Ref<Core::String> s(new Core::String("42"));
    Value t(s);
    EXPECT_EQ(t.cast(Core::TYPE_INT32, false), -1);
    EXPECT_EQ(t.getType(), Core::TYPE_STRING);
    EXPECT_EQ(s->getRefCount(), 2);
    ASSERT_EQ(t.cast(Core::TYPE_INT32, true), 0);
    EXPECT_EQ(t.getInt32(), 42);
    EXPECT_EQ(s->getRefCount(), 1);

    // Object kinds only relabel.
    Value asBlob(s);
    ASSERT_EQ(asBlob.cast(Core::TYPE_BLOB), 0);
    EXPECT_EQ(asBlob.getType(), Core::TYPE_BLOB);
    EXPECT_EQ(asBlob.getObject(), s.get());
    EXPECT_EQ(asBlob.cast(Core::TYPE_DATE_TIME), -1);
    EXPECT_EQ(asBlob.cast(Core::TYPE_OBJECT), 0);
    EXPECT_EQ(asBlob.getType(), Core::TYPE_OBJECT);
    EXPECT_EQ(Value(1).cast(Core::TYPE_OBJECT), -1);
    Value null = nullObject();
    EXPECT_EQ(null.cast(Core::TYPE_DATE_TIME), 0);  // a null object fits any object kind

    // cast(0) never succeeds; cast(-1) always does and drops the object.
    for (Value x : {Value(), Value(3), Value("a"), asBlob}) {
        EXPECT_EQ(x.cast(Core::TYPE_NONE), -1);
        EXPECT_EQ(x.cast(99), -1);
    }
    ASSERT_EQ(s->getRefCount(), 2);
    ASSERT_EQ(asBlob.cast(Core::TYPE_ANY), 0);
    EXPECT_EQ(asBlob.getType(), Core::TYPE_ANY);
    EXPECT_EQ(asBlob.getObject(), nullptr);
    EXPECT_EQ(s->getRefCount(), 1);
}

// ---- order and hash --------------------------------------------------------

TEST(ValueCompare, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Value a;
        Value b;
        int64_t expected;
    };
    const Case cases[] = {
        {"int32 = float64", Value(5), Value(5.0), 0},
        {"int32 < float64", Value(5), Value(5.5), -1},
        {"uint64 = int8", Value(uint64_t(5)), Value(int8_t(5)), 0},
        {"bool = int8", Value(true), Value(int8_t(1)), 0},
        {"float32 = float64", Value(1.5f), Value(1.5), 0},
        {"mixed signedness is signed", Value(int64_t(-1)), Value(uint64_t(~0ull)), 0},
        {"2^63 as signed is negative", Value(uint64_t(1) << 63), Value(int64_t(0)), -1},
        {"2^63 as double is positive", Value(uint64_t(1) << 63), Value(0.0), 1},
        {"unsigned order", Value(uint64_t(1)), Value(uint64_t(~0ull)), -1},
        {"signed order", Value(int8_t(-2)), Value(int16_t(-3)), 1},
        {"NaN is never equal", Value(nan), Value(nan), -1},
        {"none = none", Value(), Value(), 0},
        {"none < int8", Value(), Value(int8_t(0)), -1},
        {"int8 > none", Value(int8_t(0)), Value(), 1},
        {"none < text", Value(), Value("a"), -1},
        {"markers 0 vs 3", Value(5), withBound(Value(5), 3), 1},
        {"markers 4 vs 0", withBound(Value(5), 4), Value(5), 1},
        {"markers 1 vs 4", withBound(Value(5), 1), withBound(Value(5), 4), 1},
        {"markers 3 vs 0", withBound(Value(5), 3), Value(5), -1},
        {"markers 1 vs 2", withBound(Value(5), 1), withBound(Value(5), 2), 0},
        {"markers out of range", withBound(Value(5), 7), withBound(Value(5), 3), 0},
        {"markers only on a tie", withBound(Value(4), 4), Value(5), -1},
        {"markers on a tie across kinds", Value(5.0), withBound(Value(5), 3), 1},
        {"none markers", Value(), withBound(Value(), 3), 1},
        {"text vs int32", Value("a"), Value(1), -1},
        {"int32 vs text", Value(1), Value("a"), -1},
        {"text order", Value("a"), Value("b"), -1},
        {"equal texts", Value("ab"), Value("ab"), 0},
        {"equal texts, markers", Value("ab"), withBound(Value("ab"), 4), -1},
        {"any = int32", anyValue(), Value(7), 0},
        {"int32 = any", Value(7), anyValue(), 0},
        {"any = text", anyValue(), Value("x"), 0},
        {"any vs none", anyValue(), Value(), 0},
        {"none < any", Value(), anyValue(), -1},
        {"any with marker", withBound(anyValue(), 3), Value(7), -1},
        {"null object < object", nullObject(), Value("a"), -1},
        {"object > null object", Value("a"), nullObject(), 1},
        {"null objects", nullObject(), nullObject(), 0},
        {"null object vs scalar", nullObject(), Value(1), -1},
        {"date-times", dateTime(2016, 2, 7, 0, 0, 0, 0), dateTime(2016, 2, 8, 0, 0, 0, 0), -1},
    };
    for (const Case& c : cases) {
        int64_t r = c.a.compare(c.b);
        EXPECT_EQ(r < 0 ? -1 : (r > 0 ? 1 : 0), c.expected) << c.name;
    }
    EXPECT_TRUE(Value(3) == Value(3.0));
    EXPECT_TRUE(Value(3) != Value(4u));
}

uint64_t referenceHash(std::vector<uint8_t> bigEndian, uint64_t seed) {
    uint32_t c = static_cast<uint32_t>(seed >> 32);
    uint32_t b = static_cast<uint32_t>(seed);
    hashlittle2(bigEndian.data(), bigEndian.size(), &c, &b);
    return (static_cast<uint64_t>(c) << 32) | b;
}

TEST(ValueHash, ScalarHashIsLookup3OverBigEndianBytes) {
    const uint64_t seed = 0x1111111122222222ull;
    EXPECT_EQ(Value(uint16_t(0x0102)).hashScalar(0), referenceHash({0x01, 0x02}, 0));
    EXPECT_EQ(Value(true).hashScalar(seed), referenceHash({0x01}, seed));
    EXPECT_EQ(Value(int8_t(-2)).hashScalar(seed), referenceHash({0xFE}, seed));
    EXPECT_EQ(Value(0x01020304).hashScalar(seed), referenceHash({1, 2, 3, 4}, seed));
    EXPECT_EQ(Value(1.0f).hashScalar(seed), referenceHash({0x3F, 0x80, 0, 0}, seed));
    EXPECT_EQ(Value(int64_t(0x0102030405060708)).hashScalar(seed),
              referenceHash({1, 2, 3, 4, 5, 6, 7, 8}, seed));
    EXPECT_EQ(Value(-0.0).hashScalar(0), referenceHash({0x80, 0, 0, 0, 0, 0, 0, 0}, 0));
    // Equal across kinds, yet hashed by their own width.
    EXPECT_NE(Value(1).hashScalar(0), Value(int64_t(1)).hashScalar(0));
    // Non-scalars give the seed back.
    EXPECT_EQ(Value().hashScalar(seed), seed);
    EXPECT_EQ(Value("a").hashScalar(seed), seed);
    EXPECT_EQ(anyValue().hashScalar(seed), seed);
}

TEST(ValueHash, ComparatorHashAsKey) {
    using C = Core::TComparator<Value>;
    EXPECT_EQ(C::hash(Value()), 0u);
    EXPECT_EQ(C::hash(Value(true)), 0u);
    EXPECT_EQ(C::hash(Value(false)), 0u);
    EXPECT_EQ(C::hash(anyValue()), 0u);
    EXPECT_EQ(C::hash(nullObject()), 0u);
    EXPECT_EQ(C::hash(Value(5)), Value(5).hashScalar(0));
    Value s("key");
    EXPECT_EQ(C::hash(s), s.getObject()->hash(0));
    EXPECT_EQ(C::compare(Value(5), Value(int64_t(5))), 0);
    EXPECT_LT(C::compare(Value(4), Value(5.0)), 0);
}

// ---- encoding --------------------------------------------------------------

struct EncodingCase {
    const char* name;
    Value v;
    std::vector<char> expected;
};

std::vector<EncodingCase> encodingCases() {
    return {
        {"none", Value(), bytes({0x00})},
        {"bool", Value(true), bytes({0x01, 0x01})},
        {"int8", Value(int8_t(-3)), bytes({0x02, 0xFD})},
        {"int16", Value(int16_t(0x0102)), bytes({0x03, 0x01, 0x02})},
        {"int32 -2", Value(-2), bytes({0x04, 0xFF, 0xFF, 0xFF, 0xFE})},
        {"int64", Value(int64_t(-1)), bytes({0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"uint8", Value(uint8_t(200)), bytes({0x06, 0xC8})},
        {"uint16", Value(uint16_t(0x0102)), bytes({0x07, 0x01, 0x02})},
        {"uint32", Value(0xDEADBEEFu), bytes({0x08, 0xDE, 0xAD, 0xBE, 0xEF})},
        {"uint64", Value(uint64_t(0x0102030405060708ull)), bytes({0x09, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"float32", Value(1.0f), bytes({0x0A, 0x3F, 0x80, 0x00, 0x00})},
        {"float64", Value(-2.0), bytes({0x0B, 0xC0, 0, 0, 0, 0, 0, 0, 0})},
        {"blob", blobOf("\x01\x00\x03", 3), bytes({0x0D, 0, 0, 0, 3, 0x01, 0x00, 0x03})},
        {"empty blob", blobOf("", 0), bytes({0x0D, 0, 0, 0, 0})},
        {"string ab", Value("ab"), bytes({0x0E, 0, 0, 0, 3, 'a', 'b', 0})},
        {"empty string", Value(""), bytes({0x0E, 0, 0, 0, 1, 0})},
        {"date_time", dateTime(2016, 2, 7, 14, 5, 9, 45),
         bytes({0x0F, 0x07, 0xE0, 0x02, 0x07, 0x0E, 0x05, 0x09, 0x00, 0x2D})},
        {"object", Value(Core::Ref<ValueTestPair>(new ValueTestPair(Value(1), Value("a")))),
         bytes({0x10, 0, 0, 0, 14, 'V', 'a', 'l', 'u', 'e', 'T', 'e', 's', 't', 'P', 'a', 'i', 'r', 0,
                0x04, 0, 0, 0, 1, 0x0E, 0, 0, 0, 2, 'a', 0, 0x11})},
    };
}

TEST(ValueEncoding, RoundTripsWithExactBytes) {
    for (const EncodingCase& c : encodingCases()) {
        SCOPED_TRACE(c.name);
        std::vector<char> got = encode(c.v);
        EXPECT_EQ(hex(got.data(), got.size()), hex(c.expected.data(), c.expected.size()));

        Core::Decoder d(got.data(), static_cast<uint32_t>(got.size()));
        Value back(12345);
        ASSERT_EQ(back.deserialize(d, true), 0);
        EXPECT_EQ(d.getPosition(), got.size());
        EXPECT_EQ(back.getType(), c.v.getType() == Core::TYPE_OBJECT ? Core::TYPE_OBJECT : c.v.getType());
        EXPECT_EQ(back.compare(c.v), 0) << "read back " << back;
    }
}

TEST(ValueEncoding, NullObjectsAndAnyWriteNone) {
    EXPECT_EQ(encode(nullObject()), bytes({0x00}));
    EXPECT_EQ(encode(anyValue()), bytes({0x00}));
    // A string relabelled as blob still writes its own item.
    Value s("ab");
    s.cast(Core::TYPE_BLOB);
    EXPECT_EQ(encode(s)[0], 0x0E);
}

TEST(ValueEncoding, EveryPrefixFailsCleanly) {
    // Each prefix is copied into a block of its exact size, so the address
    // checker sees any read past it.
    for (const EncodingCase& c : encodingCases()) {
        SCOPED_TRACE(c.name);
        for (size_t n = 0; n < c.expected.size(); ++n) {
            std::vector<char> prefix(c.expected.begin(), c.expected.begin() + n);
            Core::Decoder d(prefix.empty() ? nullptr : prefix.data(), static_cast<uint32_t>(n));
            Value v("old");
            EXPECT_EQ(v.deserialize(d, true), -1) << "prefix " << n;
            EXPECT_TRUE(v.isNone());
        }
    }
}

TEST(ValueEncoding, EndItem) {
    std::vector<char> buf = bytes({0x11});
    for (bool endIsError : {false, true}) {
        Core::Decoder d(buf.data(), 1);
        Value v(3);
        EXPECT_EQ(v.deserialize(d, endIsError), endIsError ? -1 : 0);
        EXPECT_TRUE(v.isNone());
        EXPECT_EQ(d.getPosition(), 0u);
        EXPECT_EQ(d.getState(), Core::Decoder::STATE_NORMAL);
    }
}

TEST(ValueEncoding, RejectedItems) {
    struct Case {
        const char* name;
        std::vector<char> data;
    };
    const Case cases[] = {
        {"object kind tag", bytes({0x0C})},
        {"unknown tag", bytes({0x12})},
        {"unregistered class", bytes({0x10, 0, 0, 0, 8, 'N', 'o', 'S', 'u', 'c', 'h', 'X', 0, 0x11})},
        {"header name without NUL", bytes({0x10, 0, 0, 0, 2, 'V', 'a', 0x11})},
        {"header length past the end", bytes({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 'V', 0})},
        {"string length past the end", bytes({0x0E, 0x7F, 0xFF, 0xFF, 0xFF, 'a', 0})},
        {"invalid date", bytes({0x0F, 0x07, 0xE0, 12, 1, 0, 0, 0, 0, 0})},
        {"object member garbage",
         bytes({0x10, 0, 0, 0, 14, 'V', 'a', 'l', 'u', 'e', 'T', 'e', 's', 't', 'P', 'a', 'i', 'r', 0,
                0x0C, 0x11})},
    };
    for (const Case& c : cases) {
        Core::Decoder d(c.data.data(), static_cast<uint32_t>(c.data.size()));
        Core::Ref<Core::Blob> held(new Core::Blob("x", 1));
        Value v(held);
        EXPECT_EQ(v.deserialize(d, false), -1) << c.name;
        EXPECT_TRUE(v.isNone()) << c.name;
        EXPECT_EQ(held->getRefCount(), 1) << c.name;  // the old object was released
    }
}

TEST(ValueEncoding, StringItemsAlwaysEndInNul) {
    struct Case {
        const char* name;
        std::vector<char> data;
        const char* text;
        uint64_t length;
    };
    const Case cases[] = {
        {"last byte forced", bytes({0x0E, 0, 0, 0, 2, 'a', 'b'}), "a", 2},
        {"zero length", bytes({0x0E, 0, 0, 0, 0}), "", 1},
        {"embedded NUL", bytes({0x0E, 0, 0, 0, 4, 'a', 0, 'b', 0}), "a", 4},
    };
    for (const Case& c : cases) {
        Core::Decoder d(c.data.data(), static_cast<uint32_t>(c.data.size()));
        Value v;
        ASSERT_EQ(v.deserialize(d, true), 0) << c.name;
        ASSERT_EQ(v.getType(), Core::TYPE_STRING);
        EXPECT_STREQ(v.getString()->c_str(), c.text) << c.name;
        EXPECT_EQ(v.getString()->getLength(), c.length) << c.name;
    }
}

TEST(ValueEncoding, NestingIsBounded) {
    // Deeper than the decoder allows: the read fails instead of recursing on.
    Value v(1);
    for (int i = 0; i < Core::Decoder::MAX_DEPTH + 10; ++i)
        v = Value(Core::Ref<ValueTestPair>(new ValueTestPair(v, Value())));
    std::vector<char> buf = encode(v);
    Core::Decoder d(buf.data(), static_cast<uint32_t>(buf.size()));
    Value back;
    EXPECT_EQ(back.deserialize(d, true), -1);
    EXPECT_TRUE(back.isNone());

    // Nested within the bound reads back whole.
    Value shallow(2);
    for (int i = 0; i < 20; ++i)
        shallow = Value(Core::Ref<ValueTestPair>(new ValueTestPair(Value(i), shallow)));
    buf = encode(shallow);
    Core::Decoder d2(buf.data(), static_cast<uint32_t>(buf.size()));
    ASSERT_EQ(back.deserialize(d2, true), 0);
    EXPECT_EQ(back.compare(shallow), 0);
    EXPECT_EQ(d2.getPosition(), buf.size());
}

TEST(ValueEncoding, SequenceOfValuesStopsAtEnd) {
    // A reader of members meets the object's end as none and leaves it.
    Core::Encoder e;
    e.initialize(16);
    Value(1).serialize(e);
    Value("s").serialize(e);
    e.writeEnd();
    Core::Decoder d(e.getBuffer(), e.getLength());
    Value a, b, c;
    ASSERT_EQ(a.deserialize(d, false), 0);
    ASSERT_EQ(b.deserialize(d, false), 0);
    ASSERT_EQ(c.deserialize(d, false), 0);
    EXPECT_EQ(a.getInt32(), 1);
    EXPECT_STREQ(b.getString()->c_str(), "s");
    EXPECT_TRUE(c.isNone());
    EXPECT_EQ(d.peekTag(), Core::TAG_END);
}

// ---- text ------------------------------------------------------------------

TEST(ValueText, Forms) {
    struct Case {
        Value v;
        int indent;
        const char* expected;
        int32_t result;
    };
    const Case cases[] = {
        {Value(), 2, "\t\t", -1},
        {Value(true), 2, "1", 0},
        {Value(false), 0, "0", 0},
        {Value(int8_t(65)), 1, "\tA", 0},
        {Value(int16_t(-7)), 0, "-7", 0},
        {Value(std::numeric_limits<int64_t>::min()), 0, "-9223372036854775808", 0},
        {Value(uint8_t(200)), 0, "200", 0},
        {Value(uint64_t(~0ull)), 1, "\t18446744073709551615", 0},
        {Value(1.0 / 3), 0, "0.333333", 0},
        {Value(1e20), 0, "1e+20", 0},
        {Value(2.5f), 0, "2.5", 0},
        {Value("abc"), 3, "abc", 0},
        {dateTime(2016, 2, 7, 14, 5, 9, 45), 1, "2016-03-07T14:05:09.045GMT", 0},
        {nullObject(), 1, "", -1},
        {anyValue(), 1, "", -1},
    };
    for (const Case& c : cases) {
        int32_t r = 0;
        EXPECT_EQ(text(c.v, c.indent, &r), c.expected) << c.v.getTypeAsString();
        EXPECT_EQ(r, c.result) << c.v.getTypeAsString();
    }
}

TEST(ValueText, StreamSettingsDoNotLeak) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << std::hex << Value(1.0 / 3) << ' ' << Value(255) << ' ' << 255 << ' ' << 0.5;
    EXPECT_EQ(out.str(), "0.333333 255 ff 0.50");
}

TEST(ValueText, AsString) {
    Core::StringValue out("stale");
    EXPECT_EQ(Value("abc").asString(out, false), 0);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(Value(42).asString(out, false), -1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(Value(42).asString(out, true), 0);
    EXPECT_EQ(out, "42");
    EXPECT_EQ(Value().asString(out, true), -1);
    EXPECT_TRUE(out.isEmpty());
}

}  // namespace
