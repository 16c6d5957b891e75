#include <gtest/gtest.h>

#include <sys/mman.h>
#include <pthread.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/filter/StatementCache.h"
#include "common/space/query/filter/UpdateStmt.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"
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
                      {"d", Core::FieldDef::FIELD_DOUBLE}, {"b", Core::FieldDef::FIELD_BOOL}};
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
            values->insert(Value("b"), Value(k % 3 == 0));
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

TEST_F(SpaceFilterTest, AFilterWhoseInitializeFailedReportsThatFailure) {
    Ref<SpaceFilter> filter(new SpaceFilter("a = 'x' OR"));
    ASSERT_TRUE(filter->initialize("orders"));
    Ref<Core::Exception> err = filter->validate(m_def.get(), m_key.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
    EXPECT_EQ(0u, err->getRootMsg().str().find("Error at position: "));
    bool result = true;
    err = filter->evaluate(Core::TupleAdapter(m_tuples[0].get(), nullptr), result);
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
    EXPECT_FALSE(result);
    EXPECT_EQ(nullptr, filter->getOrderFields());
    EXPECT_TRUE(filter->isAscending());

    // Never initialized at all.
    Ref<SpaceFilter> fresh(new SpaceFilter("a > 1"));
    err = fresh->evaluate(Core::TupleAdapter(m_tuples[0].get(), nullptr), result);
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::CoreErrors::NULL_OBJECT, err->getRootCause());
}

TEST_F(SpaceFilterTest, BooleanFieldsUnderNotAndComparedWithTrueAndFalse) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"b", "100100100100"},
        {"NOT b", "011011011011"},
        {"b = true", "100100100100"},
        {"b = false", "011011011011"},
        {"b != true AND a > 4", "010011011001" /* masked below */},
        {"NOT b AND NOT (b = true)", "011011011011"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<SpaceFilter> filter = compile(c.text);
        Ref<Core::Exception> err = filter->validate(m_def.get(), m_key.get());
        ASSERT_FALSE(err) << err->toString();
        std::string expected = c.expected;
        if (std::string(c.text) == "b != true AND a > 4") {
            // a > 4 (as in FailedInitializeKeepsTheFormerStatement) and not b.
            for (size_t k = 0; k < expected.size(); ++k)
                if (k % 3 == 0) expected[k] = '0';
        }
        EXPECT_EQ(expected, matches(*filter));
    }
}

// The parser object offers the three entry points under their own names.
TEST_F(SpaceFilterTest, ParserEntryPoints) {
    QueryParser parser("orders");
    Ref<QueryStmt> stmt;
    ASSERT_FALSE(parser.parse(stmt, "SELECT a WHERE a > 4 ORDER BY d"));
    EXPECT_EQ(StringValue("orders"), stmt->getModuleName());
    EXPECT_EQ(1u, stmt->getSelectList()->size());
    EXPECT_EQ(StringValue("SELECT a WHERE a > 4 ORDER BY d"), parser.getQueryText());
    Ref<QueryNode> where;
    ASSERT_FALSE(parser.parse(where, "a > 4"));
    EXPECT_EQ(StringValue("orders"), where->getModuleName());
    Ref<UpdateStmt> update;
    ASSERT_FALSE(parser.parse(update, "SET a = 1 WHERE k = 2"));
    EXPECT_EQ(1u, update->getUpdateList()->size());
    Ref<Core::Exception> err = parser.parse(update, "a > 4");
    ASSERT_TRUE(err);
    EXPECT_EQ(StringValue("Invalid update statement: a > 4"), err->getRootMsg());
}

namespace {

// Runs fn on a thread whose stack is a mapping of the given size painted
// with a pattern; answers how many bytes of it fn touched.
size_t stackUsed(size_t size, const std::function<void()>& fn) {
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(MAP_FAILED, stack);
    std::memset(stack, 0xA5, size);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    EXPECT_EQ(0, pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&fn)));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    const unsigned char* bytes = static_cast<const unsigned char*>(stack);
    size_t untouched = 0;
    while (untouched < size && bytes[untouched] == 0xA5) ++untouched;
    munmap(stack, size);
    return size - untouched;
}

// The deepest nesting in a decoded block: object headers open a level,
// end items close one.
int encodedDepth(const std::string& bytes) {
    Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    int depth = 0;
    int deepest = 0;
    while (decoder.peekTag() >= 0) {
        const int32_t tag = decoder.peekTag();
        if (tag == Core::TAG_OBJECT_HEADER) deepest = std::max(deepest, ++depth);
        if (tag == Core::TAG_END) --depth;
        if (decoder.skip() != 0) break;
    }
    return deepest;
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
constexpr bool threadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool threadSanitizer = true;
#else
constexpr bool threadSanitizer = false;
#endif
#else
constexpr bool threadSanitizer = false;
#endif

// One depth limit holds from the text to the peer: for every shape, the
// deepest text that compiles is one level short of one that is refused as
// too deep; it compiles, checks, evaluates, dumps and encodes on a third of
// an actor's 1 MiB stack (measured here in whatever build runs the test, the
// sanitizer builds included), and its encoded form decodes with room for the
// messages that carry it.
TEST_F(SpaceFilterTest, TheDeepestFiltersFitAnActorStackAndDecode) {
    const int most = QueryParser::MAX_DEPTH;
    auto nest = [](int n, const std::string& open, const std::string& inner,
                   const std::string& close) {
        std::string text;
        for (int i = 0; i < n; ++i) text += open;
        text += inner;
        for (int i = 0; i < n; ++i) text += close;
        return text;
    };
    const std::vector<std::function<std::string(int)>> shapes = {
        [&](int n) { return nest(n, "(", "a > 1", ")"); },
        [&](int n) { return nest(n, "upper(", "s", ")") + " = 'ODD'"; },
        [&](int n) { return nest(n, "a = 1 OR (a = 2 AND (", "a > 1", "))"); },
        [&](int n) { return nest(n, "NOT (", "a > 1", ")"); },
        [&](int n) { return nest(n, "-", "a", "") + " > 1"; },
        [&](int n) {
            std::string sum = "a";
            for (int i = 0; i < n; ++i) sum += " + a";
            return sum + " > 1";
        },
        [&](int n) { return nest(n, "-(", "a", ")") + " > 1"; },
        [&](int n) { return nest(n, "(a = 1 AND ", "a > 1", ")"); },
    };
    for (const auto& shape : shapes) {
        int n = most;
        std::string text;
        Ref<Core::Exception> err;
        for (;; --n) {
            ASSERT_GT(n, 0) << shape(1);
            Ref<SpaceFilter> filter(new SpaceFilter(shape(n)));
            err = filter->initialize("orders");
            if (!err) break;
            ASSERT_EQ(StringValue("Filter too deep, use IN clause?"), err->getRootMsg())
                << err->toString();
        }
        text = shape(n);
        SCOPED_TRACE(text.substr(0, 40));
        std::string bytes;
        const size_t used = stackUsed(1024 * 1024, [&] {
            // Parsed here, not taken from the cache.
            StatementCache::instance().clear();
            Ref<SpaceFilter> filter(new SpaceFilter(text));
            Ref<Core::Exception> failed = filter->initialize("orders");
            ASSERT_FALSE(failed) << failed->toString();
            ASSERT_FALSE(filter->validate(m_def.get(), m_key.get()));
            bool result = false;
            ASSERT_FALSE(filter->evaluate(Core::TupleAdapter(m_tuples[1].get(), nullptr), result));
            dump(*filter);
            bytes = encode(*filter);
            Ref<SpaceFilter> decoded = decode(bytes);
            bool again = !result;
            ASSERT_FALSE(decoded->evaluate(Core::TupleAdapter(m_tuples[1].get(), nullptr), again));
            EXPECT_EQ(result, again);
        });
        std::cout << "[ stack    ] " << used / 1024 << " KiB, encoded depth "
                  << encodedDepth(bytes) << ", for " << text.substr(0, 24) << "...\n";
        // A third of the stack. The thread sanitizer writes over the whole
        // stack it is given, so there the run itself is the test.
        if (!threadSanitizer) EXPECT_LT(used, 384u * 1024);
        // Room for the request and frame objects around the filter.
        EXPECT_LE(encodedDepth(bytes) + 8, Core::Decoder::MAX_DEPTH);
    }
}

// A text used again is parsed once per space and prepared once per
// definition; the cache stays bounded.
TEST_F(SpaceFilterTest, RepeatedTextsComeFromTheStatementCache) {
    StatementCache::instance().clear();
    Ref<SpaceFilter> first = compile("SELECT a WHERE a > 4 AND s LIKE '^o'");
    Ref<SpaceFilter> second = compile("SELECT a WHERE a > 4 AND s LIKE '^o'");
    EXPECT_NE(first->getQueryStmt(), second->getQueryStmt());
    EXPECT_EQ(first->getQueryStmt()->getWhereNode(), second->getQueryStmt()->getWhereNode());
    ASSERT_FALSE(first->validate(m_def.get(), m_key.get()));
    ASSERT_FALSE(second->validate(m_def.get(), m_key.get()));
    ASSERT_NE(nullptr, first->getQueryStmt()->getCompiled());
    EXPECT_EQ(first->getQueryStmt()->getCompiled(), second->getQueryStmt()->getCompiled());
    // Each keeps its own select list, the key fields added once.
    EXPECT_EQ(3u, first->getQueryStmt()->getSelectList()->size());
    EXPECT_EQ(3u, second->getQueryStmt()->getSelectList()->size());
    EXPECT_EQ(matches(*first), matches(*second));

    // Another space or another definition is another entry.
    Ref<SpaceFilter> other(new SpaceFilter("SELECT a WHERE a > 4 AND s LIKE '^o'"));
    ASSERT_FALSE(other->initialize("other"));
    EXPECT_NE(first->getQueryStmt()->getWhereNode(), other->getQueryStmt()->getWhereNode());
    Ref<Core::TupleDef> def(new Core::TupleDef());
    for (const char* name : {"k", "j", "a", "s"})
        def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(
            name, *name == 's' ? Core::FieldDef::FIELD_STRING : Core::FieldDef::FIELD_LONG, true,
            false)).get());
    ASSERT_FALSE(def->build(m_key.get()));
    Ref<SpaceFilter> third = compile("SELECT a WHERE a > 4 AND s LIKE '^o'");
    ASSERT_FALSE(third->validate(def.get(), m_key.get()));
    EXPECT_NE(first->getQueryStmt()->getCompiled(), third->getQueryStmt()->getCompiled());

    for (size_t i = 0; i < StatementCache::MAX_ENTRIES + 10; ++i)
        compile(("a > " + std::to_string(i)).c_str());
    EXPECT_EQ(StatementCache::MAX_ENTRIES, StatementCache::instance().size());
    StatementCache::instance().clear();
}

}  // namespace
