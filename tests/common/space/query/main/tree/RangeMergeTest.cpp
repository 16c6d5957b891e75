#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/main/cost/BetweenCost.h"
#include "common/space/query/main/tree/AndNode.h"
#include "common/space/query/main/tree/BetweenNode.h"
#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "core/collection/HashMap.h"
#include "core/lang/Blob.h"
#include "core/lang/DateTime.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"

using Core::Ref;
using Core::Value;

namespace {

const Core::StringValue MODULE("filter");

using NodeRef = Ref<QueryNode>;
using R = RangeNode;

NodeRef lit(const Value& v) { return NodeRef(new LiteralNode(MODULE, v)); }
NodeRef fld(const char* name) { return NodeRef(new IdentifierNode(MODULE, name)); }
NodeRef cmp(const char* name, int32_t op, const Value& v) {
    return NodeRef(new RangeNode(MODULE, op, fld(name).get(), lit(v).get()));
}
NodeRef cmpNodes(int32_t op, const NodeRef& left, const NodeRef& right) {
    return NodeRef(new RangeNode(MODULE, op, left.get(), right.get()));
}

std::string dump(const Core::Object& object) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, 0);
    return out.str();
}

std::string literalText(const QueryNode* node) {
    const LiteralNode* literal = dynamic_cast<const LiteralNode*>(node);
    if (!literal) return "?";
    std::ostringstream out;
    if (literal->getValue().isNone())
        out << "null";
    else
        out << literal->getValue();
    out << "/" << literal->getValue().getBound();
    return out.str();
}

// One merged node in a compact form: «=i» for input node i itself, «x GT 5/3»
// for a comparison with a literal (value/bound kind), «x (1/3 5/4)» for a
// BetweenNode with its inclusive ([ ]) or exclusive (( )) ends.
std::string describe(const QueryNode* node, const std::vector<NodeRef>& inputs) {
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].get() == node) return "=" + std::to_string(i);
    if (const RangeNode* range = dynamic_cast<const RangeNode*>(node)) {
        const IdentifierNode* id = dynamic_cast<const IdentifierNode*>(range->getLeft());
        return (id ? id->getFieldName().str() : "?") + " " + RangeNode::getOpTypeAsStr(range->getOpType()) +
               " " + literalText(range->getRight());
    }
    if (const BetweenNode* between = dynamic_cast<const BetweenNode*>(node)) {
        const IdentifierNode* id = dynamic_cast<const IdentifierNode*>(between->getTested());
        return (id ? id->getFieldName().str() : "?") + " " + (between->isLowerInclusive() ? "[" : "(") +
               literalText(between->getLower()) + " " + literalText(between->getUpper()) +
               (between->isUpperInclusive() ? "]" : ")");
    }
    return "?";
}

std::string merge(const std::vector<NodeRef>& inputs) {
    Ref<QueryNodeList> list(new QueryNodeList());
    for (const NodeRef& n : inputs) list->append(n.get());
    std::vector<std::string> before;
    for (const NodeRef& n : inputs) before.push_back(dump(*n));

    Ref<AndNode> owner(new AndNode());
    owner->setModuleName(MODULE);
    Ref<QueryNodeList> merged = owner->simplifyRangeNodes(list);

    // Neither the list nor its nodes change.
    EXPECT_EQ(inputs.size(), list->size());
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(before[i], dump(*inputs[i]));
    if (!merged) return "contradiction";
    std::string out;
    for (const NodeRef& n : *merged) out += (out.empty() ? "" : "; ") + describe(n.get(), inputs);
    return out;
}

struct MergeCase {
    std::vector<NodeRef> inputs;
    const char* expected;
};

TEST(RangeMerge, MergeTable) {
    Ref<LiteralNode> boundOne(new LiteralNode(MODULE, Value(1)));
    Value exclusiveOne(1);
    exclusiveOne.setBound(Value::BOUND_EXCLUSIVE_LOWER);
    boundOne->setValue(exclusiveOne);

    const std::vector<MergeCase> cases = {
        // Two-sided limits.
        {{cmp("x", R::GTE, Value(1)), cmp("x", R::LTE, Value(5))}, "x [1/1 5/2]"},
        {{cmp("x", R::GT, Value(1)), cmp("x", R::LT, Value(5))}, "x (1/3 5/4)"},
        {{cmp("x", R::GTE, Value(1)), cmp("x", R::LT, Value(5))}, "x [1/1 5/4)"},
        // One-sided limits: the tighter one wins, exclusive over inclusive.
        {{cmp("x", R::GT, Value(3)), cmp("x", R::GT, Value(5))}, "x GT 5/3"},
        {{cmp("x", R::GT, Value(5)), cmp("x", R::GTE, Value(5))}, "x GT 5/3"},
        {{cmp("x", R::GTE, Value(5)), cmp("x", R::GT, Value(5))}, "x GT 5/3"},
        {{cmp("x", R::GTE, Value(3)), cmp("x", R::GTE, Value(5))}, "x GTE 5/1"},
        {{cmp("x", R::LT, Value(5)), cmp("x", R::LTE, Value(5))}, "x LT 5/4"},
        {{cmp("x", R::LTE, Value(5)), cmp("x", R::LTE, Value(9))}, "x LTE 5/2"},
        // Limits that admit nothing, or one value.
        {{cmp("x", R::GT, Value(5)), cmp("x", R::LT, Value(5))}, "contradiction"},
        {{cmp("x", R::GTE, Value(5)), cmp("x", R::LT, Value(5))}, "contradiction"},
        {{cmp("x", R::GT, Value(5)), cmp("x", R::LTE, Value(5))}, "contradiction"},
        {{cmp("x", R::GTE, Value(5)), cmp("x", R::LTE, Value(5))}, "x EQ 5/0"},
        // Equalities.
        {{cmp("x", R::EQ, Value(5)), cmp("x", R::EQ, Value(5))}, "x EQ 5/0"},
        {{cmp("x", R::EQ, Value(5)), cmp("x", R::EQ, Value(6))}, "contradiction"},
        {{cmp("x", R::GTE, Value(5)), cmp("x", R::EQ, Value(5))}, "x EQ 5/0"},
        {{cmp("x", R::GT, Value(5)), cmp("x", R::EQ, Value(5))}, "contradiction"},
        {{cmp("x", R::EQ, Value(5)), cmp("x", R::GT, Value(5))}, "contradiction"},
        {{cmp("x", R::EQ, Value(5)), cmp("x", R::LTE, Value(7))}, "x EQ 5/0"},
        // Inequalities meet only the interval collected before them.
        {{cmp("x", R::EQ, Value(5)), cmp("x", R::NEQ, Value(5))}, "contradiction"},
        {{cmp("x", R::NEQ, Value(5)), cmp("x", R::EQ, Value(5))}, "=0; x EQ 5/0"},
        {{cmp("x", R::NEQ, Value(5)), cmp("x", R::NEQ, Value(6))}, "=0; =1"},
        {{cmp("x", R::NEQ, Value(5))}, "=0"},
        {{cmp("x", R::GT, Value(1))}, "=0"},
        // Fields in name order; a single comparison passes through.
        {{cmp("y", R::GT, Value(1)), cmp("x", R::GT, Value(2)), cmp("y", R::LT, Value(5))},
         "=1; y (1/3 5/4)"},
        // Comparisons that are not of a field with a literal come first.
        {{cmp("a", R::GT, Value(2)), cmpNodes(R::GT, fld("x"), fld("y")), cmp("a", R::LT, Value(9)),
          cmpNodes(R::GT, fld("x"),
                   NodeRef(new BinaryNode(MODULE, BinaryNode::ADD, lit(Value(1)).get(), fld("b").get())))},
         "=1; =3; a (2/3 9/4)"},
        // A contradiction in one field drops every field.
        {{cmp("a", R::GT, Value(1)), cmp("a", R::LT, Value(5)), cmp("x", R::GT, Value(5)),
          cmp("x", R::LT, Value(5))},
         "contradiction"},
        {{}, ""},
        // Bound kinds already in the literals are left aside.
        {{cmpNodes(R::GT, fld("x"), boundOne), cmp("x", R::GTE, Value(1))}, "x GT 1/3"},
        // Null tests: two IS NULL stay a null test; an equality with null
        // (which matches nothing) stays one.
        {{cmp("x", R::IS, Value()), cmp("x", R::IS, Value())}, "x IS null/0"},
        {{cmp("x", R::IS, Value()), cmp("x", R::LTE, Value(5))}, "x EQ null/0"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(cases[i].expected, merge(cases[i].inputs));
    }
}

TEST(RangeMerge, ASinglePassedComparisonKeepsItsLiteral) {
    NodeRef alone = cmp("x", R::GT, Value(1));
    Ref<QueryNodeList> list(new QueryNodeList());
    list->append(alone.get());
    Ref<AndNode> owner(new AndNode());
    Ref<QueryNodeList> merged = owner->simplifyRangeNodes(list);
    ASSERT_EQ(1u, merged->size());
    EXPECT_EQ(alone.get(), (*merged)[0].get());
    EXPECT_EQ(Value::BOUND_NONE, static_cast<RangeNode*>(alone.get())->getValue().getBound());
}

TEST(RangeMerge, MergedNodesAreBuiltByTheAnd) {
    Ref<QueryNodeList> list(new QueryNodeList());
    list->append(cmp("x", R::GT, Value(1)).get());
    list->append(cmp("x", R::LTE, Value(5)).get());
    Ref<AndNode> owner(new AndNode());
    owner->setModuleName("merge");
    Ref<QueryNodeList> merged = owner->simplifyRangeNodes(list);
    ASSERT_EQ(1u, merged->size());
    BetweenNode* between = dynamic_cast<BetweenNode*>((*merged)[0].get());
    ASSERT_TRUE(between);
    EXPECT_EQ("merge", between->getModuleName().str());
    EXPECT_EQ(1, between->getHeight());
    EXPECT_FALSE(between->isNegated());
    EXPECT_EQ("merge", between->getTested()->getModuleName().str());
    EXPECT_EQ(0, between->getLower()->getHeight());
}

TEST(RangeMerge, LogsTheIntervalBeforeEachComparisonAndAtTheEnd) {
    Ref<QueryNodeList> list(new QueryNodeList());
    list->append(cmp("x", R::GTE, Value(1)).get());
    list->append(cmp("x", R::LT, Value(5)).get());
    Ref<AndNode> owner(new AndNode());
    testing::internal::CaptureStderr();
    owner->simplifyRangeNodes(list);
    EXPECT_EQ(
        "simplifyRangeNodes ? < value < ?\n"
        "simplifyRangeNodes 1<= value < ?\n"
        "simplifyRangeNodes 1<=  value <5\n",
        testing::internal::GetCapturedStderr());
}

// The merge writes bound markers into the literals it builds; evaluation
// and costs must still treat the bounds as the plain values they are.
TEST(RangeMerge, MergedRangesMatchExactlyTheValuesInside) {
    struct Case {
        int32_t lowerOp, upperOp;
        std::vector<std::pair<int, bool>> samples;
    } cases[] = {
        {R::GT, R::LT, {{0, false}, {1, false}, {3, true}, {5, false}, {6, false}}},
        {R::GTE, R::LTE, {{0, false}, {1, true}, {3, true}, {5, true}, {6, false}}},
        {R::GTE, R::LT, {{1, true}, {5, false}}},
    };
    for (const Case& c : cases) {
        NodeRef root(new AndNode(cmp("x", c.lowerOp, Value(1)).get(), cmp("x", c.upperOp, Value(5)).get(),
                                 MODULE));
        NodeRef holder = root;
        ASSERT_FALSE(holder->reduceNode(root));
        AndNode* conjunction = dynamic_cast<AndNode*>(root.get());
        ASSERT_TRUE(conjunction);
        ASSERT_EQ(1u, conjunction->getChildren()->size());
        ASSERT_TRUE(dynamic_cast<BetweenNode*>((*conjunction->getChildren())[0].get()));
        for (const auto& sample : c.samples) {
            SCOPED_TRACE(std::to_string(sample.first));
            Ref<Core::HashMap> tuple(new Core::HashMap());
            tuple->insert(Value("x"), Value(sample.first));
            bool matches = !sample.second;
            ASSERT_FALSE(root->eval(Core::TupleAdapter(nullptr, tuple.get()), matches));
            EXPECT_EQ(sample.second, matches);
        }
        Ref<BetweenCost> cost = Core::ref_cast<BetweenCost>(root->getCost());
        ASSERT_TRUE(cost);
        EXPECT_TRUE(cost->isIndexable());
        EXPECT_EQ(c.lowerOp == R::GT ? Value::BOUND_EXCLUSIVE_LOWER : Value::BOUND_INCLUSIVE_LOWER,
                  cost->getLeftValue().getBound());
        EXPECT_EQ(c.upperOp == R::LT ? Value::BOUND_EXCLUSIVE_UPPER : Value::BOUND_INCLUSIVE_UPPER,
                  cost->getRightValue().getBound());
    }
}

// Merged or not, a condition answers the same for every tuple: a field of
// each type against pairs of comparisons with literals of one kind. Each
// pair is evaluated once as written (no normalisation, so no merge) and
// once normalised (merged where the merge may).
TEST(RangeMerge, MergedAndUnmergedConditionsAgreeForEveryFieldType) {
    // Without a logger the merge traces every interval to stderr.
    struct Quiet : Core::Logger {
        bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level) const override { return false; }
        void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*,
                 int, const char*, const std::string&) override {}
    } quiet;
    Core::Logger* previous = Core::Log::m_logger.exchange(&quiet);
    Ref<Core::DateTime> early(new Core::DateTime());
    ASSERT_FALSE(early->fromString("2020-01-01", ""));
    Ref<Core::DateTime> late(new Core::DateTime());
    ASSERT_FALSE(late->fromString("2024-06-30", ""));
    // Per field type, the values the field takes over the rows; none is a
    // null field.
    const std::vector<std::vector<Value>> columns = {
        {Value(false), Value(true), Value()},
        {Value(static_cast<signed char>(-3)), Value(static_cast<signed char>(0)),
         Value(static_cast<signed char>(5)), Value(static_cast<signed char>(9)),
         Value(static_cast<signed char>(100))},
        {Value(static_cast<short>(-1)), Value(static_cast<short>(3)), Value(static_cast<short>(10))},
        {Value(-1), Value(0), Value(3), Value(5), Value(7), Value(9), Value(10), Value(100), Value()},
        {Value(-5L), Value(5L), Value(9L), Value(10L), Value(1000L)},
        {Value(static_cast<unsigned char>(0)), Value(static_cast<unsigned char>(5)),
         Value(static_cast<unsigned char>(200))},
        {Value(static_cast<unsigned short>(3)), Value(static_cast<unsigned short>(10))},
        {Value(0u), Value(3u), Value(9u), Value(4000000000u)},
        {Value(0UL), Value(3UL), Value(5UL), Value(10UL), Value(~0UL), Value(~0UL - 1)},
        {Value(-1.5f), Value(5.0f), Value(9.75f)},
        {Value(-2.5), Value(0.0), Value(3.0), Value(5.0), Value(5.5), Value(9.5), Value(10.0),
         Value(1e20), Value()},
        {Value(Ref<Core::Blob>(new Core::Blob("5", 1)))},
        {Value(""), Value("-1"), Value("1"), Value("10"), Value("3"), Value("5"), Value("9"),
         Value("95"), Value("a"), Value("true"), Value()},
        {Value(early), Value(late), Value()},
    };
    // Literals by kind: int, uint64, double and string.
    const std::vector<std::vector<Value>> kinds = {
        {Value(-1L), Value(10L), Value(9L)},
        {Value(0UL), Value(10UL), Value(~0UL)},
        {Value(-1.5), Value(10.0), Value(9.5)},
        {Value("1"), Value("10"), Value("9")},
    };
    const int32_t ops[] = {R::GT, R::GTE, R::LT, R::LTE, R::EQ, R::NEQ};
    int merged = 0;
    for (size_t column = 0; column < columns.size(); ++column) {
        for (const std::vector<Value>& literals : kinds) {
            std::vector<std::pair<int32_t, Value>> tests;
            for (int32_t op : ops)
                for (const Value& literal : literals) tests.emplace_back(op, literal);
            tests.emplace_back(R::IS, Value());
            tests.emplace_back(R::ISN, Value());
            for (const auto& first : tests) {
                for (const auto& second : tests) {
                    auto build = [&] {
                        return NodeRef(new AndNode(cmp("x", first.first, first.second).get(),
                                                   cmp("x", second.first, second.second).get(),
                                                   MODULE));
                    };
                    NodeRef plain = build();
                    NodeRef reduced = build();
                    NodeRef holder = reduced;
                    ASSERT_FALSE(holder->reduceNode(reduced));
                    if (dump(*reduced) != dump(*plain)) ++merged;
                    for (const Value& v : columns[column]) {
                        Ref<Core::HashMap> tuple(new Core::HashMap());
                        tuple->insert(Value("x"), v);
                        const Core::TupleAdapter adapter(nullptr, tuple.get());
                        bool expected = false;
                        bool actual = false;
                        ASSERT_FALSE(plain->eval(adapter, expected));
                        ASSERT_FALSE(reduced->eval(adapter, actual));
                        ASSERT_EQ(expected, actual)
                            << "field " << v << " (" << v.getTypeAsString() << "): x "
                            << R::getOpTypeAsStr(first.first) << " " << first.second << " AND x "
                            << R::getOpTypeAsStr(second.first) << " " << second.second << "\n"
                            << dump(*reduced);
                    }
                }
            }
        }
    }
    Core::Log::m_logger.store(previous);
    // The merge still does its work where it may.
    EXPECT_GT(merged, 1000);
}

}  // namespace
