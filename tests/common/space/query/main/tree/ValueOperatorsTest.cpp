#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "common/space/query/main/tree/BinaryOps.h"
#include "common/space/query/main/tree/UnaryOps.h"
#include "core/lang/Blob.h"
#include "core/lang/DateTime.h"
#include "core/lang/String.h"
#include "core/lang/Value.h"

using Core::Value;

namespace {

using BinaryOp = Value (*)(const Value&, const Value&);
using UnaryOp = Value (*)(const Value&);

constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

Value anyValue() {
    Value v;
    v.cast(Core::TYPE_ANY);
    return v;
}

// A value whose tag is outside every class. Nothing in the system builds one,
// but a damaged stream could; the tag word sits after the 8-byte payload.
Value invalidValue() {
    Value v(7);
    const int32_t tag = 42;
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &tag, sizeof(tag));
    return v;
}

Value dateTime(int year, int month, int day) {
    Core::Ref<Core::DateTime> d(new Core::DateTime());
    EXPECT_FALSE(d->initialize(year, month, day, 10, 0, 0, 0));
    return Value(d);
}

Value blob(const char* bytes) {
    return Value(Core::Ref<Core::Blob>(new Core::Blob(bytes, std::strlen(bytes))));
}

std::string describe(const Value& v) {
    std::string s = v.getTypeAsString();
    if (const Core::String* str = v.getString()) return s + " '" + str->c_str() + "'";
    if (v.getType() == Core::TYPE_FLOAT32 || v.getType() == Core::TYPE_FLOAT64)
        return s + " " + std::to_string(v.getFloat64());
    if (v.getType() >= Core::TYPE_BOOL && v.getType() <= Core::TYPE_INT64)
        return s + " " + std::to_string(v.getInt64());
    if (v.getType() >= Core::TYPE_UINT8 && v.getType() <= Core::TYPE_UINT64)
        return s + " " + std::to_string(v.getUint64());
    return s;
}

// Same tag and the same value: strings by text, doubles bit for bit (so that
// -0.0, infinities and NaN are told apart), other scalars by payload.
::testing::AssertionResult same(const Value& expected, const Value& actual) {
    if (expected.getType() != actual.getType())
        return ::testing::AssertionFailure()
               << "expected " << describe(expected) << ", got " << describe(actual);
    bool equal;
    switch (expected.getType()) {
        case Core::TYPE_NONE:
        case Core::TYPE_ANY:
            equal = true;
            break;
        case Core::TYPE_FLOAT64: {
            double a = expected.getFloat64();
            double b = actual.getFloat64();
            equal = (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
            break;
        }
        case Core::TYPE_STRING:
            equal = std::strcmp(expected.getString()->c_str(), actual.getString()->c_str()) == 0;
            break;
        default:
            equal = expected.getUint64() == actual.getUint64();
            break;
    }
    if (equal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << describe(expected) << ", got " << describe(actual);
}

struct BinaryCase {
    const char* what;
    BinaryOp op;
    Value left;
    Value right;
    Value expected;
};

std::ostream& operator<<(std::ostream& out, const BinaryCase& c) { return out << c.what; }

const BinaryCase kBinaryCases[] = {
    // Promotion and wrap-around.
    {"true + true is int32 2", opPlus, Value(true), Value(true), Value(2)},
    {"false - true is int32 -1", opMinus, Value(false), Value(true), Value(-1)},
    {"int8 -7 + uint8 3 wraps in uint64", opPlus, Value(static_cast<signed char>(-7)),
     Value(static_cast<unsigned char>(3)), Value(static_cast<unsigned long>(kMaxU64 - 3))},
    {"int64 max + 1 wraps to min", opPlus, Value(static_cast<long>(kMax64)), Value(1),
     Value(static_cast<long>(kMin64))},
    {"int64 min - 1 wraps to max", opMinus, Value(static_cast<long>(kMin64)), Value(1),
     Value(static_cast<long>(kMax64))},
    {"int64 max * 2 wraps", opStar, Value(static_cast<long>(kMax64)), Value(2), Value(-2L)},
    {"int16 * int8 is int64", opStar, Value(static_cast<short>(300)),
     Value(static_cast<signed char>(-2)), Value(-600L)},
    {"int32 -7 / 2 truncates toward zero", opSlash, Value(-7), Value(2), Value(-3L)},
    {"int32 -7 % 2 has the dividend's sign", opMod, Value(-7), Value(2), Value(-1L)},
    {"int32 7 % -2 has the dividend's sign", opMod, Value(7), Value(-2), Value(1L)},
    {"int32 -7 / uint32 2 divides the pattern", opSlash, Value(-7), Value(2u),
     Value(static_cast<unsigned long>((uint64_t(1) << 63) - 4))},
    {"uint64 10 % int32 -3 takes -3 as a huge divisor", opMod, Value(10UL), Value(-3), Value(10UL)},
    {"bool / bool is int32", opSlash, Value(true), Value(true), Value(1)},
    // The smallest int64 against -1 must not trap.
    {"int64 min / -1 is none", opSlash, Value(static_cast<long>(kMin64)), Value(-1), Value()},
    {"int64 min % -1 is none", opMod, Value(static_cast<long>(kMin64)), Value(-1L), Value()},
    {"int64 min / int8 -1 is none", opSlash, Value(static_cast<long>(kMin64)),
     Value(static_cast<signed char>(-1)), Value()},
    {"integer / 0 is none", opSlash, Value(5), Value(0), Value()},
    {"uint64 % 0 is none", opMod, Value(5UL), Value(0u), Value()},
    {"int64 min / uint64 -1 pattern is unsigned", opSlash, Value(static_cast<long>(kMin64)),
     Value(static_cast<unsigned long>(kMaxU64)), Value(0UL)},
    // Floating point.
    {"0.5 / int32 0 is +inf", opSlash, Value(0.5), Value(0),
     Value(std::numeric_limits<double>::infinity())},
    {"float64 7.5 % 2.0 is none", opMod, Value(7.5), Value(2.0), Value()},
    {"float32 0.1 + 0.2 widens exactly", opPlus, Value(0.1f), Value(0.2f),
     Value(0.30000000447034836)},
    {"float32 0.1 > float64 0.1", opGt, Value(0.1f), Value(0.1), Value(true)},
    {"uint64 2^63 + 0.0 rounds", opPlus, Value(static_cast<unsigned long>(uint64_t(1) << 63)),
     Value(0.0), Value(9223372036854775808.0)},
    {"-0.0 = 0.0", opEq, Value(-0.0), Value(0.0), Value(true)},
    // Signed and unsigned mixing.
    {"uint64 max = int64 -1", opEq, Value(static_cast<unsigned long>(kMaxU64)), Value(-1L),
     Value(true)},
    {"int32 -1 = uint32 max is false", opEq, Value(-1), Value(4294967295u), Value(false)},
    {"int64 -1 < uint64 0 is false", opLt, Value(-1L), Value(0UL), Value(false)},
    {"int8 -1 > uint8 200 unsigned", opGt, Value(static_cast<signed char>(-1)),
     Value(static_cast<unsigned char>(200)), Value(true)},
    {"true < 2 signed", opLt, Value(true), Value(2), Value(true)},
    // NaN.
    {"NaN = NaN is false", opEq, Value(kNaN), Value(kNaN), Value(false)},
    {"NaN != NaN is true", opNe, Value(kNaN), Value(kNaN), Value(true)},
    {"NaN < 1 is false", opLt, Value(kNaN), Value(1), Value(false)},
    {"NaN >= 1 is false", opGe, Value(kNaN), Value(1), Value(false)},
    {"NaN AND true is true", opAnd, Value(kNaN), Value(true), Value(true)},
    // Logic, never bitwise.
    {"2 AND 1 is true", opAnd, Value(2), Value(1), Value(true)},
    {"0.5 AND 0.0 is false", opAnd, Value(0.5), Value(0.0), Value(false)},
    {"-0.0 OR 0 is false", opOr, Value(-0.0), Value(0), Value(false)},
    {"false AND none is none", opAnd, Value(false), Value(), Value()},
    {"none OR true is none", opOr, Value(), Value(true), Value()},
    // none and any order.
    {"any + none is any", opPlus, anyValue(), Value(), anyValue()},
    {"none + any is none", opPlus, Value(), anyValue(), Value()},
    {"1 = any is any", opEq, Value(1), anyValue(), anyValue()},
    {"any < invalid is any", opLt, anyValue(), invalidValue(), anyValue()},
    {"invalid = 1 is none", opEq, invalidValue(), Value(1), Value()},
    {"1 + invalid is none", opPlus, Value(1), invalidValue(), Value()},
    {"'a' = none is none", opEq, Value("a"), Value(), Value()},
    // Strings against strings; concatenation.
    {"'ab' < 'abc'", opLt, Value("ab"), Value("abc"), Value(true)},
    {"'' < 'x'", opLt, Value(""), Value("x"), Value(true)},
    {"'abd' > 'abc'", opGt, Value("abd"), Value("abc"), Value(true)},
    {"'\\xe9' > 'z' as unsigned bytes", opGt, Value("\xe9"), Value("z"), Value(true)},
    {"'abc' + 'abd'", opPlus, Value("abc"), Value("abd"), Value("abcabd")},
    {"'' + 'x'", opPlus, Value(""), Value("x"), Value("x")},
    {"'abc' + true", opPlus, Value("abc"), Value(true), Value("abctrue")},
    {"'abc' + 5 is none", opPlus, Value("abc"), Value(5), Value()},
    {"5 + 'abc' is none", opPlus, Value(5), Value("abc"), Value()},
    {"true + 'abc' is none", opPlus, Value(true), Value("abc"), Value()},
    {"'abc' - 'a' is none", opMinus, Value("abc"), Value("a"), Value()},
    // Strings against numbers, through the number's text.
    {"'5' = 5", opEq, Value("5"), Value(5), Value(true)},
    {"5 = '5'", opEq, Value(5), Value("5"), Value(true)},
    {"'2.5' = 2.5", opEq, Value("2.5"), Value(2.5), Value(true)},
    {"'true' = true", opEq, Value("true"), Value(true), Value(true)},
    {"'TRUE' = true is false", opEq, Value("TRUE"), Value(true), Value(false)},
    {"5 < '10' is false", opLt, Value(5), Value("10"), Value(false)},
    {"'10' < 5", opLt, Value("10"), Value(5), Value(true)},
    {"-5 < '5'", opLt, Value(-5), Value("5"), Value(true)},
    {"true > 'abc'", opGt, Value(true), Value("abc"), Value(true)},
    {"1000000.0 = '1e+06'", opEq, Value(1000000.0), Value("1e+06"), Value(true)},
    {"uint64 max = its digits", opEq, Value(static_cast<unsigned long>(kMaxU64)),
     Value("18446744073709551615"), Value(true)},
    {"1.0/3 <= '0.333333'", opLe, Value(1.0 / 3), Value("0.333333"), Value(true)},
    // Date-times and other objects.
    {"'x' = date-time is none", opEq, Value("x"), dateTime(2020, 0, 1), Value()},
    {"date-time < 5 is none", opLt, dateTime(2020, 0, 1), Value(5), Value()},
    {"5 = date-time is none", opEq, Value(5), dateTime(2020, 0, 1), Value()},
    {"two blobs are none", opEq, blob("ab"), blob("ab"), Value()},
    {"earlier date-time <", opLt, dateTime(2019, 5, 1), dateTime(2020, 0, 1), Value(true)},
    {"equal date-times =", opEq, dateTime(2020, 0, 1), dateTime(2020, 0, 1), Value(true)},
    {"equal date-times <=", opLe, dateTime(2020, 0, 1), dateTime(2020, 0, 1), Value(true)},
    {"equal date-times >=", opGe, dateTime(2020, 0, 1), dateTime(2020, 0, 1), Value(true)},
    {"later date-time > earlier", opGt, dateTime(2021, 0, 1), dateTime(2020, 0, 1), Value(true)},
    {"date-time + date-time is none", opPlus, dateTime(2021, 0, 1), dateTime(2020, 0, 1), Value()},
};

class BinaryOperatorTable : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryOperatorTable, GivesTheListedValue) {
    const BinaryCase& c = GetParam();
    EXPECT_TRUE(same(c.expected, c.op(c.left, c.right)));
}

INSTANTIATE_TEST_SUITE_P(ValueOperators, BinaryOperatorTable, ::testing::ValuesIn(kBinaryCases));

struct UnaryCase {
    const char* what;
    UnaryOp op;
    Value operand;
    Value expected;
};

std::ostream& operator<<(std::ostream& out, const UnaryCase& c) { return out << c.what; }

const UnaryCase kUnaryCases[] = {
    {"- uint64 1 is int64 -1", opMinus, Value(1UL), Value(-1L)},
    {"- int32 min widens", opMinus, Value(std::numeric_limits<int32_t>::min()), Value(2147483648L)},
    {"- int64 min stays itself", opMinus, Value(static_cast<long>(kMin64)),
     Value(static_cast<long>(kMin64))},
    {"- uint32 4e9", opMinus, Value(4000000000u), Value(-4000000000L)},
    {"- uint64 2^64-5 is 5", opMinus, Value(static_cast<unsigned long>(kMaxU64 - 4)), Value(5L)},
    {"- float64 -0.0 is 0.0", opMinus, Value(-0.0), Value(0.0)},
    {"- float32 widens", opMinus, Value(1.5f), Value(-1.5)},
    {"- bool is none", opMinus, Value(true), Value()},
    {"- string is none", opMinus, Value("abc"), Value()},
    {"- any is any", opMinus, anyValue(), anyValue()},
    {"abs int8 -128 is int32 128", opAbs, Value(static_cast<signed char>(-128)), Value(128)},
    {"abs int32 min stays itself", opAbs, Value(std::numeric_limits<int32_t>::min()),
     Value(std::numeric_limits<int32_t>::min())},
    {"abs int64 min stays itself", opAbs, Value(static_cast<long>(kMin64)),
     Value(static_cast<long>(kMin64))},
    {"abs uint8 200 is uint64", opAbs, Value(static_cast<unsigned char>(200)), Value(200UL)},
    {"abs -0.0 clears the sign", opAbs, Value(-0.0), Value(0.0)},
    {"abs string is none", opAbs, Value("abc"), Value()},
    {"abs none is none", opAbs, Value(), Value()},
    {"abs invalid is none", opAbs, invalidValue(), Value()},
};

class UnaryOperatorTable : public ::testing::TestWithParam<UnaryCase> {};

TEST_P(UnaryOperatorTable, GivesTheListedValue) {
    const UnaryCase& c = GetParam();
    EXPECT_TRUE(same(c.expected, c.op(c.operand)));
}

INSTANTIATE_TEST_SUITE_P(ValueOperators, UnaryOperatorTable, ::testing::ValuesIn(kUnaryCases));

}  // namespace

// An empty side of a concatenation hands back the other string object itself;
// otherwise a new string is made and neither operand changes.
TEST(ValueOperators, ConcatenationSharesAnEmptySideAndCopiesOtherwise) {
    Value x("x");
    Value empty("");
    EXPECT_EQ(x.getObject(), opPlus(empty, x).getObject());
    EXPECT_EQ(x.getObject(), opPlus(x, empty).getObject());

    Value joined = opPlus(x, Value("y"));
    EXPECT_NE(x.getObject(), joined.getObject());
    EXPECT_STREQ("xy", joined.getString()->c_str());
    EXPECT_STREQ("x", x.getString()->c_str());
}

// A blob or object value that holds a Core::String behaves as a string: the
// held object decides, not the tag.
TEST(ValueOperators, HeldObjectDecidesNotTheTag) {
    Value tagged(Core::Ref<Core::String>(new Core::String("5")));
    ASSERT_EQ(0, tagged.cast(Core::TYPE_OBJECT));
    ASSERT_EQ(Core::TYPE_OBJECT, tagged.getType());
    EXPECT_TRUE(same(Value(true), opEq(tagged, Value(5))));
    EXPECT_TRUE(same(Value("5x"), opPlus(tagged, Value("x"))));
}

// The exported object overloads follow the same rules as the value operators.
TEST(ValueOperators, ObjectOverloads) {
    Core::Ref<Core::String> abc(new Core::String("abc"));
    Core::Ref<Core::String> abd(new Core::String("abd"));
    EXPECT_TRUE(same(Value(true), opLt(abc.get(), abd.get())));
    EXPECT_TRUE(same(Value("abctrue"), opPlus(abc.get(), true)));
    EXPECT_TRUE(same(Value(), opPlus(abc.get(), 5L)));
    EXPECT_TRUE(same(Value(true), opEq(Core::Ref<Core::String>(new Core::String("7")).get(), 7UL)));
    EXPECT_TRUE(
        same(Value(true), opGe(Core::Ref<Core::String>(new Core::String("2.5")).get(), 2.5)));
    EXPECT_TRUE(same(Value(), opStar(abc.get(), abd.get())));
    EXPECT_TRUE(same(Value(), opEq(static_cast<const Core::Object*>(nullptr), abc.get())));
}

TEST(ValueOperators, DivideOverflowIsDetectedOnlyForTheSignedCommonType) {
    const Value min(static_cast<long>(kMin64));
    EXPECT_TRUE(isDivideOverflow(min, Value(-1)));
    EXPECT_TRUE(isDivideOverflow(min, Value(static_cast<short>(-1))));
    EXPECT_FALSE(isDivideOverflow(min, Value(-2)));
    EXPECT_FALSE(isDivideOverflow(min, Value(static_cast<unsigned long>(kMaxU64))));
    EXPECT_FALSE(isDivideOverflow(min, Value(-1.0)));
    EXPECT_FALSE(isDivideOverflow(Value(std::numeric_limits<int32_t>::min()), Value(-1)));
}
