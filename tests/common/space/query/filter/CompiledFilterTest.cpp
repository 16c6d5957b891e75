#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "common/space/query/filter/CompiledFilter.h"
#include "common/space/query/filter/ProbeTuple.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Blob.h"
#include "core/lang/DateTime.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

using Core::Ref;
using Core::StringValue;
using Core::Value;

namespace {

struct Quiet : Core::Logger {
    bool isLogEnabled(const StringValue&, Core::LogDefs::Level) const override { return false; }
    void log(const StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string&) override {}
};

// A field of every type, keyed by k, and rows that cover negative, zero,
// large and absent values; the last row holds only its key.
class CompiledFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = Core::Log::m_logger.exchange(&m_quiet);
        const struct {
            const char* name;
            Core::FieldDef::Type type;
        } fields[] = {
            {"k", Core::FieldDef::FIELD_LONG},     {"bo", Core::FieldDef::FIELD_BOOL},
            {"c", Core::FieldDef::FIELD_CHAR},     {"sh", Core::FieldDef::FIELD_SHORT},
            {"i", Core::FieldDef::FIELD_INTEGER},  {"l", Core::FieldDef::FIELD_LONG},
            {"u8", Core::FieldDef::FIELD_UINT8},   {"u16", Core::FieldDef::FIELD_UINT16},
            {"u32", Core::FieldDef::FIELD_UINT32}, {"u64", Core::FieldDef::FIELD_UINT64},
            {"f", Core::FieldDef::FIELD_FLOAT},    {"d", Core::FieldDef::FIELD_DOUBLE},
            {"s", Core::FieldDef::FIELD_STRING},   {"dt", Core::FieldDef::FIELD_DATETIME},
            {"bl", Core::FieldDef::FIELD_BLOB},
        };
        for (const auto& f : fields)
            m_def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, true, false)).get());
        m_key->addFieldName("k");
        ASSERT_FALSE(m_def->build(m_key.get()));

        const char* texts[] = {"abc", "", "ab", "10", "9", "-1", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "xabx"};
        for (long k = 0; k < 8; ++k) {
            Ref<Core::HashMap> values(new Core::HashMap());
            values->insert(Value("k"), Value(k));
            const long v = (k * 37 % 11) - 5;  // -5 .. 5
            // Every other row leaves some fields out.
            const bool all = k % 2 == 0;
            values->insert(Value("bo"), Value(k % 3 == 0));
            values->insert(Value("c"), Value(static_cast<signed char>(v)));
            if (all) values->insert(Value("sh"), Value(static_cast<short>(v * 100)));
            values->insert(Value("i"), Value(static_cast<int>(v)));
            values->insert(Value("l"), Value(v * 1000000000L));
            values->insert(Value("u8"), Value(static_cast<unsigned char>(k * 40)));
            if (all) values->insert(Value("u16"), Value(static_cast<unsigned short>(k * 9000)));
            values->insert(Value("u32"), Value(static_cast<unsigned int>(k * 700000000u)));
            values->insert(Value("u64"), Value(k == 5 ? ~0UL : static_cast<unsigned long>(k * 3)));
            values->insert(Value("f"), Value(static_cast<float>(v) / 2));
            if (k != 3) values->insert(Value("d"), Value(k == 6 ? 1e300 : v * 2.5));
            if (k != 1) values->insert(Value("s"), Value(texts[k]));
            Ref<Core::DateTime> dt(new Core::DateTime());
            ASSERT_FALSE(dt->fromString(k % 2 ? "2021-03-04" : "2019-12-31", ""));
            values->insert(Value("dt"), Value(dt));
            if (all) values->insert(Value("bl"), Value(Ref<Core::Blob>(new Core::Blob("xy", 2))));
            Ref<Core::Tuple> tuple(new Core::Tuple(m_def.get()));
            ASSERT_FALSE(tuple->fromMap(values.get(), false));
            m_tuples.push_back(tuple);
        }
        Ref<Core::HashMap> keyOnly(new Core::HashMap());
        keyOnly->insert(Value("k"), Value(99L));
        Ref<Core::Tuple> bare(new Core::Tuple(m_def.get()));
        ASSERT_FALSE(bare->fromMap(keyOnly.get(), false));
        m_tuples.push_back(bare);
    }
    void TearDown() override { Core::Log::m_logger.store(m_previous); }

    // The normalised condition of a filter text.
    Ref<QueryNode> condition(const std::string& text) {
        QueryParser parser("orders");
        Ref<QueryStmt> stmt;
        Ref<Core::Exception> err = parser.parse(stmt, text);
        EXPECT_FALSE(err) << text << ": " << (err ? err->toString() : "");
        if (err) return Ref<QueryNode>();
        EXPECT_FALSE(stmt->initialize());
        return Ref<QueryNode>::share(stmt->getWhereNode());
    }

    static std::string outcome(const Ref<Core::Exception>& err, const Value& value) {
        if (err) return "error " + err->toString();
        std::ostringstream out;
        out << value.getTypeAsString() << " " << value;
        return out.str();
    }

    Quiet m_quiet;
    Core::Logger* m_previous = nullptr;
    Ref<Core::TupleDef> m_def{new Core::TupleDef()};
    Ref<Core::IndexDef> m_key{new Core::IndexDef()};
    std::vector<Ref<Core::Tuple>> m_tuples;
};

// The prepared condition and a plain walk of the same tree give the same
// value, or the same error, for every filter and every row.
TEST_F(CompiledFilterTest, AnswersExactlyAsTheTreeWalk) {
    std::vector<std::string> texts;
    const char* numeric[] = {"c", "sh", "i", "l", "u8", "u16", "u32", "u64", "f", "d", "bo"};
    const char* literals[] = {"0", "-1", "3", "2.5", "0x0000000003", "'3'", "true", "null"};
    const char* ops[] = {"=", "!=", "<", "<=", ">", ">="};
    for (const char* field : numeric)
        for (const char* literal : literals)
            for (const char* op : ops) texts.push_back(std::string(field) + " " + op + " " + literal);
    for (const char* op : ops)
        for (const char* literal : {"'ab'", "''", "'9'", "10", "-1.5", "false", "null"})
            texts.push_back(std::string("s ") + op + " " + literal);
    const char* more[] = {
        // Null tests and ranges (merged and not).
        "s IS NULL", "d IS NOT NULL", "u16 IS NULL", "bl IS NULL", "dt IS NOT NULL",
        "i BETWEEN -2 AND 3", "i NOT BETWEEN -2 AND 3", "d BETWEEN 0 AND 10.5",
        "u64 > 2 AND u64 < 10", "u64 > -1 AND u64 < 5", "s > 1 AND s < 5", "i > 1 AND i >= 3",
        "l >= 0 AND l <= 3000000000 AND i != 2", "f > -1 AND f < 1.5",
        // IN, LIKE in all its forms, NOT LIKE.
        "i IN (1, 2, -3)", "s NOT IN ('ab', '10')", "s LIKE '^ab'", "s LIKE 'ab'", "s LIKE ''",
        "s LIKE '^'", "s NOT LIKE '^ab'", "s LIKE 'a.c'", "s LIKE '^[0-9]+$'",
        "s NOT LIKE 'x$'", "s LIKE '(a+)+$'", "s LIKE 'a|'",
        // Boolean fields and combinations, NOT pushed down.
        "bo", "NOT bo", "bo = true", "bo AND i > 0", "NOT (i > 0 OR s = 'ab')",
        "i > 0 OR s = 'ab' OR d IS NULL", "(i > 0 AND s LIKE '^a') OR (u8 < 100 AND bo)",
        "i > 0 NAND d < 3", "i > 0 NOR d < 3", "NOT (s LIKE '^ab') AND i < 4",
        // Arithmetic, functions, dates, blobs.
        "i + 1 > 2", "d * 2 < 5", "i % 3 = 1", "upper(s) = 'AB'", "dt > '2020-01-01'",
        "dt = dt", "bl = bl", "l / 1000000000 = i",
        // Failing operands: division by zero, bad casts, bad patterns,
        // behind and before comparisons that settle the answer.
        "10 / i > 1", "i > 100 AND 10 / i > 1", "10 / i > 1 OR i > -100", "i / 0 = 1",
        "i LIKE 'x'", "s LIKE '('", "i > 100 AND s LIKE '('", "NOT s", "c LIKE '^a' OR true",
        "dt LIKE 'x'", "s + 1 > 2", "i > 0 AND upper(i) = 'X'",
        // Non-boolean conditions.
        "i + 1", "s", "d", "null", "true", "false",
    };
    for (const char* text : more) texts.push_back(text);

    uint32_t prepared = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Ref<QueryNode> where = condition(text);
        ASSERT_TRUE(where);
        Ref<CompiledFilter> compiled = CompiledFilter::compile(where.get(), m_def.get());
        prepared += compiled->getPreparedCount();
        for (const Ref<Core::Tuple>& tuple : m_tuples) {
            const Core::TupleAdapter adapter(tuple.get(), nullptr);
            Value expected;
            Ref<Core::Exception> expectedErr = where->visit(adapter, expected);
            Value actual;
            Ref<Core::Exception> actualErr = compiled->eval(adapter, actual);
            ASSERT_EQ(outcome(expectedErr, expected), outcome(actualErr, actual))
                << "row " << tuple->getValueByName("k");
        }
    }
    // Most of the table runs prepared, not through the tree.
    EXPECT_GT(prepared, texts.size() * 3 / 4);
}

// A statement checked against a definition prepares its condition; tuples of
// another definition, a derived tuple and maps still get the tree's answer.
TEST_F(CompiledFilterTest, StatementsPrepareWhenVerifiedAndFallBackOtherwise) {
    QueryParser parser("orders");
    Ref<QueryStmt> stmt;
    ASSERT_FALSE(parser.parse(stmt, "i > 0 AND s LIKE '^a'"));
    ASSERT_FALSE(stmt->initialize());
    EXPECT_EQ(nullptr, stmt->getCompiled());
    ASSERT_FALSE(stmt->verify(m_def.get(), m_key.get()));
    ASSERT_NE(nullptr, stmt->getCompiled());
    EXPECT_EQ(m_def.get(), stmt->getCompiled()->getTupleDef());

    std::string matches;
    std::string expected;
    for (const Ref<Core::Tuple>& tuple : m_tuples) {
        Value v;
        ASSERT_FALSE(stmt->eval(v, Core::TupleAdapter(tuple.get(), nullptr)));
        matches += v.getBool() ? '1' : '0';
        const Value i = tuple->getValueByName("i");
        const Value s = tuple->getValueByName("s");
        expected += !i.isNone() && i.getInt64() > 0 && !s.isNone() &&
                            std::string(s.getString()->c_str()).rfind("a", 0) == 0
                        ? '1'
                        : '0';
    }
    EXPECT_EQ(expected, matches);
    EXPECT_NE(std::string::npos, matches.find('1'));

    Ref<Core::HashMap> map(new Core::HashMap());
    map->insert(Value("i"), Value(4));
    map->insert(Value("s"), Value("abc"));
    Value v;
    ASSERT_FALSE(stmt->eval(v, Core::TupleAdapter(nullptr, map.get())));
    EXPECT_TRUE(v.getBool());
    Ref<Core::Tuple> probe(new ProbeTuple(m_def.get()));
    ASSERT_FALSE(stmt->eval(v, Core::TupleAdapter(probe.get(), nullptr)));
    EXPECT_FALSE(v.getBool());  // the probe's empty string does not start with a
}

// Threads that compile the same texts at once share cached statements and
// prepared conditions, and all get the tree's answers.
TEST_F(CompiledFilterTest, ThreadsShareCachedFiltersSafely) {
    const char* texts[] = {"i > 0 AND s LIKE '^a'", "d BETWEEN 0 AND 10.5 OR bo",
                           "s LIKE 'a.c' OR u64 >= 3"};
    std::vector<std::string> expected;
    for (const char* text : texts) {
        Ref<QueryNode> where = condition(text);
        std::string answers;
        for (const Ref<Core::Tuple>& tuple : m_tuples) {
            Value v;
            ASSERT_FALSE(where->visit(Core::TupleAdapter(tuple.get(), nullptr), v));
            answers += v.getBool() ? '1' : '0';
        }
        expected.push_back(answers);
    }
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < 3; ++i) {
                    Ref<SpaceFilter> filter(new SpaceFilter(texts[i]));
                    if (filter->initialize("orders") || filter->validate(m_def.get(), m_key.get())) {
                        failures[t] = "compile";
                        return;
                    }
                    std::string answers;
                    for (const Ref<Core::Tuple>& tuple : m_tuples) {
                        bool matches = false;
                        filter->evaluate(Core::TupleAdapter(tuple.get(), nullptr), matches);
                        answers += matches ? '1' : '0';
                    }
                    if (answers != expected[i]) failures[t] = texts[i];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures) EXPECT_EQ("", failure);
}

}  // namespace
