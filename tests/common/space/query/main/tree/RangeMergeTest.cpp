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

}  // namespace
