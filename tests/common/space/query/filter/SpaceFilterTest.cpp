#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

using Core::Ref;
using Core::StringValue;
using Core::Value;

namespace {

// A space keyed by (k, j) and a few tuples to filter, one without s.
class SpaceFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const struct {
            const char* name;
            Core::FieldDef::Type type;
        } fields[] = {{"k", Core::FieldDef::FIELD_LONG},   {"j", Core::FieldDef::FIELD_INTEGER},
                      {"a", Core::FieldDef::FIELD_INTEGER}, {"s", Core::FieldDef::FIELD_STRING},
                      {"d", Core::FieldDef::FIELD_DOUBLE}};
        for (const auto& f : fields)
            m_def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, true, false)).get());
        m_key->addFieldName("k");
        m_key->addFieldName("j");
        ASSERT_FALSE(m_def->build(m_key.get()));
        for (long k = 0; k < 12; ++k) {
            Ref<Core::HashMap> values(new Core::HashMap());
            values->insert(Value("k"), Value(k));
            values->insert(Value("j"), Value(static_cast<int>(k % 3)));
            values->insert(Value("a"), Value(static_cast<int>(k * 7 % 10)));
            if (k % 4 != 0) values->insert(Value("s"), Value(k % 2 ? "odd" : "even"));
            values->insert(Value("d"), Value(k / 4.0));
            Ref<Core::Tuple> tuple(new Core::Tuple(m_def.get()));
            ASSERT_FALSE(tuple->fromMap(values.get(), false));
            m_tuples.push_back(tuple);
        }
    }

    Ref<SpaceFilter> compile(const char* text) {
        Ref<SpaceFilter> filter(new SpaceFilter(text));
        Ref<Core::Exception> err = filter->initialize("orders");
        EXPECT_FALSE(err) << text << ": " << (err ? err->toString() : "");
        return filter;
    }

    // Which tuples match, as a string of 0 and 1.
    std::string matches(SpaceFilter& filter) {
        std::string out;
        for (const Ref<Core::Tuple>& tuple : m_tuples) {
            bool result = true;
            Ref<Core::Exception> err =
                filter.evaluate(Core::TupleAdapter(tuple.get(), nullptr), result);
            EXPECT_FALSE(err) << (err ? err->toString() : "");
            out += result ? '1' : '0';
        }
        return out;
    }

    static std::string encode(const Core::Object& object) {
        Core::Encoder encoder;
        encoder.initialize(64);
        object.serialize(encoder);
        EXPECT_FALSE(encoder.hasFailed());
        return std::string(encoder.getBuffer(), encoder.getLength());
    }

    static Ref<SpaceFilter> decode(const std::string& bytes) {
        Ref<SpaceFilter> filter(new SpaceFilter());
        Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(0, filter->deserialize(decoder));
        return filter;
    }

    static std::string dump(const Core::Object& object) {
        std::ostringstream out;
        object.streamOut(out, Core::FORMAT_COMPACT, 0);
        return out.str();
    }

    Ref<Core::TupleDef> m_def{new Core::TupleDef()};
    Ref<Core::IndexDef> m_key{new Core::IndexDef()};
    std::vector<Ref<Core::Tuple>> m_tuples;
};

// The fields of tuple k, as SetUp makes them.
struct Row {
    long k;
    int j, a;
    const char* s;  // null when absent
    double d;
    explicit Row(long key)
        : k(key),
          j(static_cast<int>(key % 3)),
          a(static_cast<int>(key * 7 % 10)),
          s(key % 4 == 0 ? nullptr : (key % 2 ? "odd" : "even")),
          d(key / 4.0) {}
};

TEST_F(SpaceFilterTest, DecodedFiltersEvaluateLikeTheirOriginals) {
    const struct {
        const char* text;
        bool (*expected)(const Row&);
    } cases[] = {
        {"", [](const Row&) { return true; }},
        {"a > 4", [](const Row& r) { return r.a > 4; }},
        {"NOT (a > 4) AND j = 1", [](const Row& r) { return !(r.a > 4) && r.j == 1; }},
        {"s = 'odd' OR d >= 2.5",
         [](const Row& r) { return (r.s && std::string(r.s) == "odd") || r.d >= 2.5; }},
        {"s IS NULL", [](const Row& r) { return r.s == nullptr; }},
        {"a IN (1, 4, 7) OR k BETWEEN 10 AND 11",
         [](const Row& r) { return r.a == 1 || r.a == 4 || r.a == 7 || (r.k >= 10 && r.k <= 11); }},
        {"s LIKE 'o.*'", [](const Row& r) { return r.s && r.s[0] == 'o'; }},
        {"k % 5 = 0 NOR a = 3", [](const Row& r) { return !(r.k % 5 == 0 || r.a == 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string expected;
        for (long k = 0; k < static_cast<long>(m_tuples.size()); ++k)
            expected += c.expected(Row(k)) ? '1' : '0';
        Ref<SpaceFilter> filter = compile(c.text);
        ASSERT_FALSE(filter->validate(m_def.get(), m_key.get()));
        EXPECT_EQ(expected, matches(*filter));

        const std::string bytes = encode(*filter);
        Ref<SpaceFilter> decoded = decode(bytes);
        EXPECT_EQ(StringValue("orders"), decoded->getSpaceName());
        EXPECT_TRUE(decoded->getFilter().isEmpty());
        EXPECT_EQ(expected, matches(*decoded));
        // The name and the statement travel again, never the text.
        EXPECT_EQ(bytes, encode(*decoded));
        // A decoded filter dumps an empty filter element until its carrier
        // puts the text back.
        const std::string original = dump(*filter);
        const std::string shown = dump(*decoded);
        EXPECT_NE(std::string::npos, shown.find("\t<Filter></Filter>\n"));
        decoded->setFilter(c.text);
        EXPECT_EQ(original, dump(*decoded));
        EXPECT_EQ(StringValue(c.text), decoded->getQueryStmt()->getQueryText());
    }
}

TEST_F(SpaceFilterTest, ValidateAddsMissingKeyFields) {
    Ref<SpaceFilter> filter = compile("SELECT a, j WHERE a > 1");
    ASSERT_FALSE(filter->validate(m_def.get(), m_key.get()));
    std::string names;
    for (const StringValue& name : *filter->getQueryStmt()->getSelectList())
        names += name.str() + ",";
    EXPECT_EQ("a,j,k,", names);

    Ref<Core::Exception> err = compile("a + 1")->validate(m_def.get(), m_key.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
    EXPECT_NE(std::string::npos, err->toString().find("validate"));
}

TEST_F(SpaceFilterTest, OrderAndNoneResults) {
    Ref<SpaceFilter> plain = compile("a > 1");
    EXPECT_TRUE(plain->isAscending());
    EXPECT_EQ(nullptr, plain->getOrderFields());

    Ref<SpaceFilter> ordered = compile("a > 1 ORDER BY d, a DESC");
    EXPECT_FALSE(ordered->isAscending());
    ASSERT_NE(nullptr, ordered->getOrderFields());
    EXPECT_EQ(ordered->getQueryStmt()->getOrderBy()->getOrderFields(), ordered->getOrderFields());
    EXPECT_EQ(2u, ordered->getOrderFields()->size());

    // A condition whose value is none does not match, without an error.
    Ref<SpaceFilter> none = compile("a + s");
    EXPECT_EQ("000000000000", matches(*none));
}

TEST_F(SpaceFilterTest, FailedInitializeKeepsTheFormerStatement) {
    Ref<SpaceFilter> filter(new SpaceFilter("a = 'x' OR"));
    Ref<Core::Exception> err = filter->initialize("orders");
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
    EXPECT_NE(std::string::npos, err->toString().find("initialize"));
    EXPECT_EQ(nullptr, filter->getQueryStmt());
    EXPECT_EQ(StringValue("orders"), filter->getSpaceName());

    // A compiled filter whose new text fails keeps the statement it had and
    // still evaluates with it.
    Ref<SpaceFilter> good = compile("a > 4");
    QueryStmt* before = good->getQueryStmt();
    good->setFilter("a >");
    ASSERT_TRUE(good->initialize("other"));
    EXPECT_EQ(before, good->getQueryStmt());
    EXPECT_EQ(StringValue("other"), good->getSpaceName());
    EXPECT_EQ("010011011001", matches(*good));
}

TEST_F(SpaceFilterTest, DumpAndDecodeRefusals) {
    Ref<SpaceFilter> filter = compile("");
    EXPECT_EQ(
        "<SpaceFilter>\t<Filter></Filter>\n\t<QueryStmt>\n\t\t<LiteralNode>\n"
        "\t\t\t<Value type='bool'>1</Value>\n\t\t</LiteralNode>\n\t</QueryStmt>\n</SpaceFilter>",
        dump(*filter));

    // A wrong header, a missing name or a statement without a condition.
    std::vector<std::string> blocks;
    for (int variant = 0; variant < 3; ++variant) {
        Core::Encoder e;
        e.initialize(64);
        e.writeObjectHeader(variant == 0 ? "QueryStmt" : "SpaceFilter");
        if (variant != 1) e.writeString("orders");
        e.writeObjectHeader("QueryStmt");
        e.writeNone();
        if (variant != 2) QueryNode::writeChild(e, filter->getQueryStmt()->getWhereNode());
        else e.writeNone();
        e.writeNone();
        e.writeEnd();
        e.writeEnd();
        blocks.emplace_back(e.getBuffer(), e.getLength());
    }
    for (const std::string& bytes : blocks) {
        SpaceFilter decoded;
        Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(-1, decoded.deserialize(decoder));
    }
}

}  // namespace
