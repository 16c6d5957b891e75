#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/space/query/main/cost/LikeCost.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LikeNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/NotNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/UnaryNode.h"
#include "core/collection/HashMap.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

using Core::Ref;
using Core::Value;

namespace {

const Core::StringValue MODULE("filter");

Ref<QueryNode> lit(const Value& v) { return Ref<QueryNode>(new LiteralNode(MODULE, v)); }
Ref<QueryNode> field(const char* name) { return Ref<QueryNode>(new IdentifierNode(MODULE, name)); }
Ref<LikeNode> like(const Ref<QueryNode>& tested, const Ref<QueryNode>& pattern,
                   int32_t op = LikeNode::LIKE) {
    return Ref<LikeNode>(new LikeNode(MODULE, op, tested.get(), pattern.get()));
}

using TestWire::encode;

// Field values of one entry; "absent" is known but holds nothing.
Ref<Core::HashMap> entry(const Value& name) {
    Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Value("name"), name);
    values->insert(Value("age"), Value(5));
    values->insert(Value("pat"), Value("^x.z$"));
    values->insert(Value("absent"), Value());
    return values;
}

// "true" / "false" for a match, "code: message" for an error.
std::string evaluate(const Ref<QueryNode>& node, const Value& name) {
    Ref<Core::HashMap> values = entry(name);
    Value result;
    Ref<Core::Exception> err = node->visit(Core::TupleAdapter(nullptr, values.get()), result);
    if (err) return err->getRootCause().str() + ": " + err->getRootMsg().str();
    if (result.getType() != Core::TYPE_BOOL) return result.getTypeAsString();
    return result.getBool() ? "true" : "false";
}

TEST(LikeNodeTest, MatchesPerlPatternsAnywhereAndCaseSensitively) {
    struct Case {
        const char* tested;
        const char* pattern;
        const char* name;
        const char* like;     // LIKE's answer
        const char* notLike;  // NOT LIKE's answer
    } cases[] = {
        {"name", "ab", "xaby", "true", "false"},
        {"name", "^ab", "xab", "false", "true"},
        {"name", "^ab", "abc", "true", "false"},
        {"name", "a%", "abc", "false", "true"},
        {"name", "a%", "xa%y", "true", "false"},
        {"name", "a_c", "abc", "false", "true"},
        {"name", "AB", "ab", "false", "true"},
        {"name", "b.d$", "abcd", "true", "false"},
        {"name", "", "", "true", "false"},
        // An absent field matches nothing, not even a pattern that would fail.
        {"absent", "ab", "ab", "false", "true"},
        {"absent", "(ab", "ab", "false", "true"},
        {"name", "(ab", "ab", "bad_query: wrong regular expression: missing )",
         "bad_query: wrong regular expression: missing )"},
        {"age", "xy", "ab", "bad_operand: tokenType=like, lhs=5", "bad_operand: tokenType=like, lhs=5"},
        {"nosuch", "xy", "ab", "unknown_field: field name=nosuch", "unknown_field: field name=nosuch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tested << " LIKE '" << c.pattern << "' on " << c.name);
        EXPECT_EQ(c.like, evaluate(like(field(c.tested), lit(c.pattern)), c.name));
        EXPECT_EQ(c.notLike, evaluate(like(field(c.tested), lit(c.pattern), LikeNode::NOT_LIKE), c.name));
    }
    // A pattern that is not a string, and one read from a field (compiled
    // for every tuple).
    EXPECT_EQ("bad_operand: tokenType=like, rhs=5", evaluate(like(field("name"), lit(5)), "ab"));
    EXPECT_EQ("bad_operand: tokenType=like, rhs=", evaluate(like(field("name"), lit(Value())), "ab"));
    Ref<QueryNode> fromField = like(field("name"), field("pat"));
    EXPECT_EQ("true", evaluate(fromField, "xyz"));
    EXPECT_EQ("false", evaluate(fromField, "xyzz"));
}

TEST(LikeNodeTest, RunawayMatchingFailsQuickly) {
    struct Case {
        const char* what;
        const char* pattern;
        std::string subject;
    } cases[] = {
        // Exponential backtracking: stopped by the match limit.
        {"nested quantifiers", "(a+)+$", std::string(40, 'a') + "b"},
        {"alternatives", "^(a|aa)*b", std::string(60, 'a') + "cb"},
        // Deep recursion on a long subject: stopped by the recursion limit
        // long before the thread's stack runs out.
        {"repeated group", "^(ab)*c", [] {
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "ab";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<QueryNode> node = like(field("name"), lit(c.pattern));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ("bad_query: pcre_exec failure", evaluate(node, Value(c.subject.c_str())));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

// One node evaluated by several threads from its first evaluation on: they
// agree on one compiled pattern and every answer is right (the sanitizers
// see a lost or doubly freed pattern).
TEST(LikeNodeTest, SharedNodeEvaluatesOnSeveralThreads) {
    for (int round = 0; round < 8; ++round) {
        Ref<LikeNode> node = like(field("name"), lit("^a.c"));
        Ref<Core::HashMap> hit = entry(Value("abcd"));
        Ref<Core::HashMap> miss = entry(Value("xabc"));
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        const int threadCount = 6;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < threadCount) std::this_thread::yield();
                for (int i = 0; i < 50; ++i) {
                    const bool expectMatch = (i + t) % 2 == 0;
                    Value result;
                    Ref<Core::Exception> err = node->visit(
                        Core::TupleAdapter(nullptr, expectMatch ? hit.get() : miss.get()), result);
                    if (err || result.getBool() != expectMatch) wrong.fetch_add(1);
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        ASSERT_EQ(0, wrong.load()) << "round " << round;
    }
}

TEST(LikeNodeTest, NotPushedOntoLikeInvertsIt) {
    Ref<QueryNode> root(new NotNode(MODULE, like(field("name"), lit("ab")).get()));
    ASSERT_FALSE(root->reduceNode(root));
    LikeNode* node = dynamic_cast<LikeNode*>(root.get());
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(LikeNode::NOT_LIKE, node->getOpType());
    EXPECT_EQ("false", evaluate(root, "xab"));
    Ref<QueryNode> again;
    ASSERT_FALSE(node->applyNot(again));
    EXPECT_EQ(LikeNode::LIKE, node->getOpType());
}

// The prefix an index scan starts from must begin every string the pattern
// matches; when the pattern fixes none, no prefix is offered.
TEST(LikeNodeTest, IndexPrefixHoldsOnlyTheFixedLiteralStart) {
    struct Case {
        const char* pattern;
        const char* prefix;
    } cases[] = {
        {"^abc", "abc"},  {"abc", ""},       {"^ab.c", "ab"},   {"^abc*", "ab"},
        {"^abc?", "ab"},  {"^abc+", "ab"},   {"^abc{0,2}", "ab"}, {"^a*", ""},
        {"^.abc", ""},    {"^", ""},         {"^ab|cd", ""},    {"^ab(c|d)", ""},
        {"^ab\\.c", "ab"}, {"^ab[cd]", "ab"}, {"^ab$", "ab"},    {"^a(?i)b", "a"},
        {"x^ab", ""},
    };
    const char* subjects[] = {"abc", "ab", "a", "abcc", "abd", "cd", "xcd", "Abc", "aB",
                              "xabc", "ab.c", "", "a.c", "aabc"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Core::StringValue prefix = LikeNode::getIndexPrefix(c.pattern);
        EXPECT_EQ(Core::StringValue(c.prefix), prefix);
        Ref<QueryNode> node = like(field("name"), lit(c.pattern));
        for (const char* subject : subjects) {
            if (evaluate(node, subject) == "true") {
                EXPECT_EQ(0u, std::string(subject).rfind(prefix.str(), 0)) << subject;
            }
        }
        Ref<LikeCost> cost = Core::ref_cast<LikeCost>(node->getCost());
        ASSERT_TRUE(cost);
        EXPECT_EQ(MODULE, cost->getModuleName());
        EXPECT_EQ(Core::StringValue(c.prefix), cost->getPrefix());
        EXPECT_EQ(Core::StringValue(*c.prefix ? "name" : ""), cost->getField());
        EXPECT_EQ(*c.prefix != 0, cost->hasPrefixScan());
    }
    // Only a field against a literal pattern can use an index.
    Ref<QueryNode> computed(new UnaryNode(MODULE, UnaryNode::PLUS, field("name").get()));
    for (const Ref<LikeNode>& node :
         {like(computed, lit("^A")), like(field("name"), lit(5)), like(field("name"), field("pat"))}) {
        Ref<LikeCost> cost = Core::ref_cast<LikeCost>(node->getCost());
        ASSERT_TRUE(cost);
        EXPECT_FALSE(cost->isIndexable());
        EXPECT_TRUE(cost->getField().isEmpty());
    }
    EXPECT_TRUE(like(field("name"), lit("^A"))->isStartsWith());
    EXPECT_FALSE(like(field("name"), lit("A^"))->isStartsWith());
    EXPECT_FALSE(like(field("name"), field("pat"))->isStartsWith());
}

TEST(LikeNodeTest, RoundTripsThroughTheEncoding) {
    Ref<LikeNode> node = like(field("name"), lit("^a.c"), LikeNode::NOT_LIKE);
    EXPECT_EQ("false", evaluate(node, "abc"));  // compiled and kept before writing
    const std::string bytes = encode(*node);
    Ref<LikeNode> copy(new LikeNode());
    Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(0, copy->deserialize(decoder));
    EXPECT_EQ(bytes, encode(*copy));
    EXPECT_EQ(LikeNode::NOT_LIKE, copy->getOpType());
    EXPECT_EQ(node->getHeight(), copy->getHeight());
    EXPECT_EQ("false", evaluate(copy, "abc"));
    EXPECT_EQ("true", evaluate(copy, "xbc"));
    std::ostringstream text;
    copy->streamOut(text, Core::FORMAT_COMPACT, 0);
    EXPECT_EQ(
        "<LikeNode OpType='NOT LIKE'>\n"
        "\t<IdentifierNode Identifier='name'/>\n"
        "\t<LiteralNode>\n\t\t<Value type='string'>^a.c</Value>\n\t</LiteralNode>\n"
        "</LikeNode>",
        text.str());

    auto read = [](LikeNode& target, const Core::Encoder& e) {
        Core::Decoder d(e.getBuffer(), e.getLength());
        return target.deserialize(d);
    };
    // Cut before the operator: it keeps its value (LIKE for a new node).
    Core::Encoder cut;
    cut.initialize(64);
    cut.writeObjectHeader("LikeNode");
    cut.writeString(MODULE.c_str());
    cut.writeInt32(1);
    field("name")->serialize(cut);
    lit("b")->serialize(cut);
    cut.writeEnd();
    Ref<LikeNode> shortNode(new LikeNode());
    ASSERT_EQ(0, read(*shortNode, cut));
    EXPECT_EQ(LikeNode::LIKE, shortNode->getOpType());
    EXPECT_EQ("true", evaluate(shortNode, "abc"));

    // A pattern operand that is not a query node, or another class's
    // header, fails the read.
    Core::Encoder bad;
    bad.initialize(64);
    bad.writeObjectHeader("LikeNode");
    bad.writeString(MODULE.c_str());
    bad.writeInt32(1);
    field("name")->serialize(bad);
    Ref<Core::HashMap>(new Core::HashMap())->serialize(bad);
    bad.writeEnd();
    LikeNode rejected;
    EXPECT_EQ(-1, read(rejected, bad));
    Core::Encoder foreign;
    foreign.initialize(64);
    lit("x")->serialize(foreign);
    EXPECT_EQ(-1, read(rejected, foreign));
}

}  // namespace
