#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/filter/FilterTranslator.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/lang/DateTime.h"
#include "core/lang/Value.h"

using Core::Ref;
using Core::Value;

namespace {

// A bare literal is a whole condition, so the statement's condition is the
// literal's node itself.
std::string dump(const QueryNode* node) {
    std::ostringstream out;
    node->streamOut(out, Core::FORMAT_COMPACT, 0);
    return out.str();
}

Ref<Core::Exception> translate(const char* text, Ref<QueryNode>& node) {
    FilterTranslator translator("literals");
    return translator.parse(node, text);
}

struct LiteralCase {
    const char* text;
    Core::BasicType type;
    Value value;        // compared when the literal is accepted
    const char* error;  // the message of the refusal, or null
};

TEST(LiteralTest, KindsValuesAndRefusals) {
    const std::vector<LiteralCase> cases = {
        // Every integer is 64-bit signed, whatever its size or suffix.
        {"5", Core::TYPE_INT64, Value(5L), nullptr},
        {"5L", Core::TYPE_INT64, Value(5L), nullptr},
        {"5l", Core::TYPE_INT64, Value(5L), nullptr},
        {"2147483648", Core::TYPE_INT64, Value(2147483648L), nullptr},
        {"-9223372036854775808", Core::TYPE_INT64, Value(INT64_MIN), nullptr},
        {"9223372036854775807L", Core::TYPE_INT64, Value(INT64_MAX), nullptr},
        {"9223372036854775808", Core::TYPE_NONE, Value(),
         "illegal long value 9223372036854775808"},
        {"9223372036854775808L", Core::TYPE_NONE, Value(),
         "illegal long value 9223372036854775808L"},
        // Every floating literal is a 64-bit float, whatever its suffix.
        {"1.5", Core::TYPE_FLOAT64, Value(1.5), nullptr},
        {"1.5F", Core::TYPE_FLOAT64, Value(1.5), nullptr},
        {"1.5d", Core::TYPE_FLOAT64, Value(1.5), nullptr},
        {"-2.5e3", Core::TYPE_FLOAT64, Value(-2500.0), nullptr},
        {"0x1p3", Core::TYPE_NONE, Value(), "illegal double value 0x1p3"},
        // Hexadecimal: up to three digits 32-bit, longer 64-bit, unsigned.
        {"0xFFF", Core::TYPE_UINT32, Value(4095u), nullptr},
        {"0Xa", Core::TYPE_UINT32, Value(10u), nullptr},
        {"0xFFFF", Core::TYPE_UINT64, Value(65535UL), nullptr},
        {"0xFFFFFFFFFFFFFFFF", Core::TYPE_UINT64, Value(UINT64_MAX), nullptr},
        {"0x00000000000000001", Core::TYPE_UINT64, Value(1UL), nullptr},
        {"0x10000000000000000", Core::TYPE_NONE, Value(),
         "illegal long value 0x10000000000000000"},
        // Characters are their signed byte code.
        {"'A'", Core::TYPE_INT32, Value(65), nullptr},
        {"'\xe9'", Core::TYPE_INT32, Value(-23), nullptr},
        // Booleans are exact and case-sensitive.
        {"true", Core::TYPE_BOOL, Value(true), nullptr},
        {"false", Core::TYPE_BOOL, Value(false), nullptr},
        {"TRUE", Core::TYPE_NONE, Value(), "illegal boolean value TRUE"},
        // Strings lose their delimiters and keep everything between them.
        {"\"\"", Core::TYPE_STRING, Value(""), nullptr},
        {"''", Core::TYPE_STRING, Value(""), nullptr},
        {"'it'", Core::TYPE_STRING, Value("it"), nullptr},
        {"\"a'b\"", Core::TYPE_STRING, Value("a'b"), nullptr},
        {"$$say \"hi\" it's$$", Core::TYPE_STRING, Value("say \"hi\" it's"), nullptr},
        {"null", Core::TYPE_NONE, Value(), nullptr},
    };
    for (const LiteralCase& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<QueryNode> node;
        Ref<Core::Exception> err = translate(c.text, node);
        if (c.error) {
            ASSERT_TRUE(err);
            EXPECT_EQ(QueryErrors::BAD_TOKEN_TYPE, err->getRootCause());
            EXPECT_EQ(Core::StringValue(c.error), err->getRootMsg());
            EXPECT_FALSE(node);
            continue;
        }
        ASSERT_FALSE(err) << err->toString();
        const LiteralNode* literal = dynamic_cast<const LiteralNode*>(node.get());
        ASSERT_NE(nullptr, literal);
        EXPECT_EQ(c.type, literal->getValue().getType());
        EXPECT_EQ(0, literal->getValue().compare(c.value));
        EXPECT_EQ(0, literal->getHeight());
        EXPECT_EQ(Core::StringValue("literals"), literal->getModuleName());
    }
}

TEST(LiteralTest, DatesAndTimes) {
    Ref<QueryNode> date;
    ASSERT_FALSE(translate("'2020-01-02'", date));
    Ref<QueryNode> time;
    ASSERT_FALSE(translate("'10:11:12'", time));
    for (const Ref<QueryNode>& node : {date, time}) {
        const LiteralNode* literal = dynamic_cast<const LiteralNode*>(node.get());
        ASSERT_NE(nullptr, literal);
        EXPECT_EQ(Core::TYPE_DATE_TIME, literal->getValue().getType());
    }

    // The zone suffixes are accepted and not interpreted.
    Ref<QueryNode> plain;
    ASSERT_FALSE(translate("'2020-01-02T10:11:12'", plain));
    for (const char* text : {"'2020-01-02T10:11:12GMT'", "'2020-01-02T10:11:12Z'"}) {
        SCOPED_TRACE(text);
        Ref<QueryNode> zoned;
        Ref<Core::Exception> err = translate(text, zoned);
        ASSERT_FALSE(err) << err->toString();
        EXPECT_EQ(dump(plain.get()), dump(zoned.get()));
    }
    EXPECT_NE(dump(plain.get()), dump(date.get()));

    // A date the date-time refuses fails with its own error.
    Ref<Core::Exception> own = Core::DateTime().fromString("2020-13-01", "");
    ASSERT_TRUE(own);
    Ref<QueryNode> bad;
    Ref<Core::Exception> err = translate("'2020-13-01'", bad);
    ASSERT_TRUE(err);
    EXPECT_EQ(own->getRootCause(), err->getRootCause());
    EXPECT_EQ(own->getRootMsg(), err->getRootMsg());
    EXPECT_NE(std::string::npos, err->toString().find("visitLiteralNode"));
    EXPECT_FALSE(bad);
}

TEST(LiteralTest, FieldNamesInTheLiteralPositionAreIdentifiers) {
    Ref<QueryNode> node;
    ASSERT_FALSE(translate("MixedCase_1", node));
    const IdentifierNode* id = dynamic_cast<const IdentifierNode*>(node.get());
    ASSERT_NE(nullptr, id);
    EXPECT_EQ(Core::StringValue("MixedCase_1"), id->getFieldName());
    EXPECT_EQ(0, id->getHeight());
}

TEST(LiteralTest, StripQuotes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"ab\"", "ab"}, {"'ab'", "ab"},   {"\"\"", ""},     {"''", ""},
        {"$$ab$$", "ab"}, {"$$$$", ""},     {"\"ab'", "\"ab'"}, {"'", "'"},
        {"$$a", "$$a"},   {"plain", "plain"}, {"$$\"$$", "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Core::StringValue(c.out), FilterTranslator::stripQuotes(c.in));
    }
}

}  // namespace
