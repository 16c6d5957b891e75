#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/StringValue.h"

namespace {

using Core::Ref;
using Core::String;
using Core::StringValue;

TEST(StringValueTest, EmptyValuesShareOneString) {
    String* empty = String::getEmptyString();
    int64_t count = empty->getRefCount();
    for (int i = 0; i < 1000; ++i) {
        StringValue a(static_cast<const char*>(nullptr)), b(""), c{std::string()};
        EXPECT_EQ(a.getString(), empty);
        EXPECT_EQ(b.getString(), empty);
        EXPECT_EQ(c.getString(), empty);
        EXPECT_TRUE(a.isEmpty());
        StringValue d = a;
        d = b;
    }
    EXPECT_EQ(empty->getRefCount(), count);
}

TEST(StringValueTest, CopiesShareAndJoinBuildsNew) {
    StringValue a("abc");
    String* s = a.getString();
    EXPECT_EQ(s->getRefCount(), 1);
    {
        StringValue b = a;
        EXPECT_EQ(b.getString(), s);
        EXPECT_EQ(s->getRefCount(), 2);
    }
    EXPECT_EQ(s->getRefCount(), 1);

    StringValue empty;
    empty += a;
    EXPECT_EQ(empty.getString(), s);

    StringValue right("de");
    StringValue left("abc");
    left += right;
    EXPECT_EQ(left, "abcde");
    EXPECT_EQ(right.getString()->getRefCount(), 1);
    EXPECT_EQ((StringValue("x") + StringValue("y")), "xy");
    EXPECT_EQ(StringValue(0.5), "0.5");
    EXPECT_EQ(StringValue(1234567.0), "1.23457e+06");
    EXPECT_EQ(StringValue(-42), "-42");
}

TEST(StringValueTest, OrderAndHash) {
    EXPECT_LT(StringValue("ab").compare(StringValue("abc")), 0);
    EXPECT_LT(StringValue("abc").compare(StringValue("abd")), 0);
    EXPECT_GT(StringValue("\xff").compare(StringValue("\x7f")), 0);
    Core::Blob blob("abc", 3);
    String str("abc");
    EXPECT_EQ(blob.hash(7), str.hash(7));
    Core::Blob none;
    EXPECT_EQ(none.hash(99), 99u);
}

// A comparison with a literal agrees with one between two values.
TEST(StringValueTest, ComparesWithLiteralsAsWithValues) {
    const StringValue values[] = {StringValue(), StringValue("$members"), StringValue("$member"),
                                  StringValue("$members2"), StringValue("a\0b", 4), StringValue("a")};
    const char* texts[] = {nullptr, "", "$members", "$member", "$members2", "a", "b"};
    for (const StringValue& v : values) {
        for (const char* t : texts) {
            const bool same = v == StringValue(t);
            EXPECT_EQ(same, v == t) << v.c_str() << " vs " << (t ? t : "null");
            EXPECT_EQ(!same, v != t);
        }
    }
    EXPECT_TRUE(StringValue("$members") == "$members");
    EXPECT_FALSE(StringValue("a\0b", 4) == "a");
}

TEST(StringValueTest, EncodingRoundTrip) {
    Core::Encoder e;
    e.initialize(16);
    StringValue("ab").serialize(e);
    StringValue().serialize(e);
    Core::Decoder d(e.getBuffer(), e.getLength());
    StringValue a, b("placeholder");
    ASSERT_EQ(a.deserialize(d), 0);
    ASSERT_EQ(b.deserialize(d), 0);
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(b.getString(), String::getEmptyString());
}

TEST(StringValueTest, UnterminatedOrShortItemsStayText) {
    const unsigned char noNul[] = {0x0E, 0, 0, 0, 2, 'a', 'b'};
    const unsigned char zeroLength[] = {0x0E, 0, 0, 0, 0};
    const unsigned char innerNul[] = {0x0E, 0, 0, 0, 4, 'a', 0, 'b', 0};
    struct Case {
        const unsigned char* bytes;
        uint32_t size;
        const char* text;
    } cases[] = {{noNul, sizeof noNul, "a"}, {zeroLength, sizeof zeroLength, ""}, {innerNul, sizeof innerNul, "a"}};
    for (const Case& c : cases) {
        Core::Decoder d(reinterpret_cast<const char*>(c.bytes), c.size);
        StringValue v("x");
        ASSERT_EQ(v.deserialize(d), 0);
        EXPECT_EQ(v, c.text);
        EXPECT_EQ(std::strlen(v.c_str()), v.length());
    }
}

TEST(StringTest, Parsers) {
    struct BoolCase {
        const char* text;
        int32_t result;
        bool value;
    } bools[] = {{"true", 0, true}, {"True", 0, true}, {"1", 0, true}, {"false", 0, false},
                 {"0", 0, false},   {"", 0, false},    {" 1", -1, false}, {"yes", -1, false}};
    for (auto& c : bools) {
        bool v = !c.value;
        EXPECT_EQ(String(c.text).toBool(v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    int32_t i32 = 0;
    EXPECT_EQ(String(" 42").toInt32(i32), 0);
    EXPECT_EQ(i32, 42);
    EXPECT_EQ(String("42 ").toInt32(i32), -1);
    EXPECT_EQ(String("0x10").toInt32(i32), -1);
    uint16_t u16 = 0;
    EXPECT_EQ(String("70000").toUint16(u16), -1);
    EXPECT_EQ(String("-1").toUint16(u16), -1);
    EXPECT_EQ(String("+65535").toUint16(u16), 0);
    EXPECT_EQ(u16, 65535);
    int16_t i16 = 0;
    EXPECT_EQ(String("-32769").toInt16(i16), -1);
    uint8_t u8 = 0;
    EXPECT_EQ(String("7").toUint8(u8), 0);
    EXPECT_EQ(u8, 55);
    EXPECT_EQ(String("12").toUint8(u8), -1);
    double d = 0;
    EXPECT_EQ(String("-1.5e3").toFloat64(d), 0);
    EXPECT_EQ(d, -1500.0);
}

TEST(StringTest, Editing) {
    Ref<String> s(new String("  a b  "));
    EXPECT_STREQ(s->trim()->c_str(), "a b");
    EXPECT_EQ(s->getLength(), 4u);
    Ref<String> blanks(new String("   "));
    EXPECT_STREQ(blanks->trim()->c_str(), "");
    String abc("abc");
    EXPECT_STREQ(abc.subString(2, 5)->c_str(), "");
    EXPECT_STREQ(abc.subString(1, 3)->c_str(), "bc");
    EXPECT_STREQ(abc.upper()->c_str(), "ABC");
    EXPECT_STREQ(String("MiX").lower()->c_str(), "mix");
    EXPECT_STREQ(String::stringfy("say \"hi\"")->c_str(), "say \\\"hi\\\"");
    String x("x");
    String yz("yz");
    EXPECT_STREQ(x.append(&yz)->c_str(), "xyz");
}

TEST(BlobTest, DumpsAndClone) {
    Core::Blob b("\x01\xab", 2);
    std::ostringstream out;
    b.streamOut(out, Core::FORMAT_COMPACT, 1);
    EXPECT_EQ(out.str(), "\t01\tab");
    Ref<Core::Object> c = b.clone();
    EXPECT_EQ(c->compare(&b), 0);
    EXPECT_NE(static_cast<Core::Blob*>(c.get())->getData(), b.getData());
}

}  // namespace
