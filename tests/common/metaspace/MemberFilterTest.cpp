#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/metaspace/MemberFilter.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"

using Core::Ref;
using Core::Value;

namespace {

// Names chosen to break out of a naively quoted literal.
const char* const HOSTILE[] = {
    "plain",
    "x\" or member_name != \"",
    "x' or member_name != '",
    "\"",
    "'",
    "a\"b'c",
    "$a\"'",
    "or",
    "",
    "2020-01-01",
    "it's \"quoted\" $x",
};

// "$members"-like rows, one per hostile name, ids "id-0", "id-1", ...; the
// filters built for a text must match exactly the rows holding that text.
class MemberFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* field : {"member_id", "member_name"})
            m_def->putFieldDef(
                Ref<Core::FieldDef>(new Core::FieldDef(field, Core::FieldDef::FIELD_STRING, true, false)).get());
        m_key->addFieldName("member_id");
        ASSERT_FALSE(m_def->build(m_key.get()));
        int i = 0;
        for (const char* name : HOSTILE) {
            Ref<Core::HashMap> values(new Core::HashMap());
            values->insert(Value("member_id"), Value(("id-" + std::to_string(i++)).c_str()));
            values->insert(Value("member_name"), Value(name));
            Ref<Core::Tuple> tuple(new Core::Tuple(m_def.get()));
            ASSERT_FALSE(tuple->fromMap(values.get(), false));
            m_rows.push_back(tuple);
        }
    }

    std::string matches(const Core::StringValue& filterText) {
        Ref<SpaceFilter> filter(new SpaceFilter(filterText));
        Ref<Core::Exception> err = filter->initialize("$members");
        EXPECT_FALSE(err) << filterText << ": " << (err ? err->toString() : "");
        if (err) return "?";
        std::string out;
        for (const Ref<Core::Tuple>& row : m_rows) {
            bool result = false;
            err = filter->evaluate(Core::TupleAdapter(row.get(), nullptr), result);
            EXPECT_FALSE(err) << filterText;
            out += result ? '1' : '0';
        }
        return out;
    }

    Ref<Core::TupleDef> m_def{new Core::TupleDef()};
    Ref<Core::IndexDef> m_key{new Core::IndexDef()};
    std::vector<Ref<Core::Tuple>> m_rows;
};

TEST_F(MemberFilterTest, ATextMatchesOnlyItselfWhateverItHolds) {
    const size_t count = sizeof(HOSTILE) / sizeof(HOSTILE[0]);
    for (size_t i = 0; i < count; ++i) {
        Core::StringValue filter;
        ASSERT_FALSE(MemberFilter::memberFilter(HOSTILE[i], filter)) << HOSTILE[i];
        std::string expected(count, '0');
        expected[i] = '1';
        EXPECT_EQ(matches(filter), expected) << "name " << HOSTILE[i] << " -> " << filter;
    }
    // By id text as well.
    Core::StringValue byId;
    ASSERT_FALSE(MemberFilter::memberFilter("id-2", byId));
    EXPECT_EQ(matches(byId), "00100000000");
}

TEST(MemberFilterQuoteTest, TextsNoLiteralCanHoldAreRefused) {
    for (const char* text : {"a\"b'c$$d", "\"'$"}) {
        Core::StringValue literal("unchanged");
        Ref<Core::Exception> err = MemberFilter::quote(Core::StringValue(text), literal);
        ASSERT_TRUE(err) << text;
        EXPECT_EQ(err->getLastCause(), Core::CoreErrors::INVALID_ARG);
        EXPECT_EQ(literal, "unchanged");
    }
    // A zero byte would cut the filter text short.
    Core::StringValue literal;
    EXPECT_TRUE(MemberFilter::quote(Core::StringValue(std::string("a\0b", 3)), literal));
}

TEST(MemberFilterQuoteTest, SpaceNamePatterns) {
    struct Case {
        const char* pattern;
        const char* filter;  // null: refused
    } cases[] = {
        {"", ""},
        {"'orders%'", "space_name like 'orders%'"},
        {"\"orders%\"", "space_name like \"orders%\""},
        {"$$or'd\"ers$$", "space_name like $$or'd\"ers$$"},
        {"orders%", "space_name like \"orders%\""},
        // A quoted pattern followed by more filter is quoted whole.
        {"'a' or 1 = 1", "space_name like \"'a' or 1 = 1\""},
        {"'a' or space_name like \"b\"", "space_name like $$'a' or space_name like \"b\"$$"},
        {"'x'", "space_name like \"'x'\""},  // one character in single quotes is no string
    };
    for (const Case& c : cases) {
        Core::StringValue filter("before");
        Ref<Core::Exception> err = MemberFilter::spaceNameFilter(c.pattern, filter);
        ASSERT_FALSE(err) << c.pattern;
        EXPECT_EQ(filter, c.filter) << c.pattern;
    }
}

}  // namespace
