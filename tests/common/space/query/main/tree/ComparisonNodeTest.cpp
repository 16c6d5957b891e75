#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/query/main/cost/BetweenCost.h"
#include "common/space/query/main/cost/InCost.h"
#include "common/space/query/main/cost/RangeCost.h"
#include "common/space/query/main/tree/AndNode.h"
#include "common/space/query/main/tree/BetweenNode.h"
#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/InNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/NotNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Set.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

using Core::FieldDef;
using Core::Ref;
using Core::Value;

namespace {

const Core::StringValue MODULE("filter");

Ref<QueryNode> lit(const Value& v) { return Ref<QueryNode>(new LiteralNode(MODULE, v)); }
Ref<QueryNode> field(const char* name) { return Ref<QueryNode>(new IdentifierNode(MODULE, name)); }
Ref<QueryNode> range(int32_t op, const Ref<QueryNode>& l, const Ref<QueryNode>& r) {
    return Ref<QueryNode>(new RangeNode(MODULE, op, l.get(), r.get()));
}
Ref<QueryNodeList> nodes(std::initializer_list<Ref<QueryNode>> list) {
    Ref<QueryNodeList> out(new QueryNodeList());
    for (const auto& n : list) out->append(n.get());
    return out;
}
Ref<QueryNode> in(const Ref<QueryNode>& tested, const Ref<QueryNodeList>& values, bool negated) {
    return Ref<QueryNode>(new InNode(MODULE, tested.get(), values.get(), negated));
}
Ref<QueryNode> between(const Ref<QueryNode>& tested, const Value& lower, const Value& upper,
                       bool lowerInclusive, bool upperInclusive) {
    return Ref<QueryNode>(new BetweenNode(MODULE, tested.get(), lit(lower).get(),
                                          lit(upper).get(), lowerInclusive, upperInclusive));
}
Value withBound(Value v, Value::Bound bound) {
    v.setBound(bound);
    return v;
}

using TestWire::encode;

using TestWire::decode;

std::string dump(const Core::Object& object, int indent = 0) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

// A stored entry of a small definition: x holds 3, s holds "ab", n is
// defined but holds nothing.
class ComparisonNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_def = new Core::TupleDef();
        const struct {
            const char* name;
            FieldDef::Type type;
        } fields[] = {{"k", FieldDef::FIELD_LONG},
                      {"x", FieldDef::FIELD_INTEGER},
                      {"s", FieldDef::FIELD_STRING},
                      {"n", FieldDef::FIELD_INTEGER}};
        for (const auto& f : fields)
            m_def->putFieldDef(Ref<FieldDef>(new FieldDef(f.name, f.type, true)).get());
        Ref<Core::IndexDef> key(new Core::IndexDef());
        key->addFieldName("k");
        ASSERT_FALSE(m_def->build(key.get()));
        m_tuple = withX(3);
    }

    Ref<Core::Tuple> withX(int x) {
        Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Value("k"), Value(1L));
        values->insert(Value("x"), Value(x));
        values->insert(Value("s"), Value("ab"));
        Ref<Core::Tuple> tuple(new Core::Tuple(m_def.get()));
        EXPECT_FALSE(tuple->fromMap(values.get(), false));
        return tuple;
    }

    Ref<Core::Exception> eval(const Ref<QueryNode>& node, Value& out, Core::Tuple* tuple = nullptr) {
        Core::TupleAdapter adapter(tuple ? tuple : m_tuple.get(), nullptr);
        return node->visit(adapter, out);
    }

    bool matches(const Ref<QueryNode>& node, int x) {
        Ref<Core::Tuple> tuple = withX(x);
        bool result = false;
        EXPECT_FALSE(node->eval(Core::TupleAdapter(tuple.get(), nullptr), result));
        return result;
    }

    Ref<QueryNode> normalised(Ref<QueryNode> root) {
        EXPECT_FALSE(root->reduceNode(root));
        return root;
    }

    Ref<Core::TupleDef> m_def;
    Ref<Core::Tuple> m_tuple;
};

// Evaluation against the entry x = 3, s = "ab", n unset. Expected is a
// bool, "none", or the error code and message.
TEST_F(ComparisonNodeTest, EvaluatesAgainstOneTuple) {
    struct Case {
        const char* what;
        Ref<QueryNode> node;
        const char* expected;
    } cases[] = {
        {"x > 2", range(RangeNode::GT, field("x"), lit(2)), "true"},
        {"x >= 3", range(RangeNode::GTE, field("x"), lit(3L)), "true"},
        {"x < 3", range(RangeNode::LT, field("x"), lit(3.0)), "false"},
        {"x <= 2", range(RangeNode::LTE, field("x"), lit(2)), "false"},
        {"x = uint 3", range(RangeNode::EQ, field("x"), lit(3u)), "true"},
        {"x != 3", range(RangeNode::NEQ, field("x"), lit(3)), "false"},
        {"s = 'ab'", range(RangeNode::EQ, field("s"), lit("ab")), "true"},
        {"x = s", range(RangeNode::EQ, field("x"), field("s")), "false"},
        {"1 < 2", range(RangeNode::LT, lit(1), lit(2)), "true"},
        // An absent field compares to nothing, but is an answer to IS NULL
        // and to IN / NOT IN.
        {"n != 5", range(RangeNode::NEQ, field("n"), lit(5)), "none"},
        {"n = 5", range(RangeNode::EQ, field("n"), lit(5)), "none"},
        {"n IS NULL", range(RangeNode::IS, field("n"), lit(Value())), "true"},
        {"x IS NULL", range(RangeNode::IS, field("x"), lit(Value())), "false"},
        {"n IS NOT NULL", range(RangeNode::ISN, field("n"), lit(Value())), "false"},
        {"x IS NOT NULL", range(RangeNode::ISN, field("x"), lit(Value())), "true"},
        {"n IN (5)", in(field("n"), nodes({lit(5)}), false), "false"},
        {"n NOT IN (5)", in(field("n"), nodes({lit(5)}), true), "true"},
        {"x IN (1, 3)", in(field("x"), nodes({lit(1), lit(3L)}), false), "true"},
        {"x NOT IN (1, 3)", in(field("x"), nodes({lit(1), lit(3L)}), true), "false"},
        {"s IN ('x', 'ab')", in(field("s"), nodes({lit("x"), lit("ab")}), false), "true"},
        {"x IN ()", in(field("x"), nodes({}), false), "false"},
        {"x NOT IN ()", in(field("x"), nodes({}), true), "true"},
        {"n BETWEEN 1 AND 5", between(field("n"), 1, 5, true, true), "false"},
        {"$locked = true", range(RangeNode::EQ, field("$locked"), lit(true)), "true"},
        {"$locked IS false", range(RangeNode::IS, field("$locked"), lit(false)), "false"},
        {"x IS 5", range(RangeNode::IS, field("x"), lit(5)),
         "bad_operand: is operation can be used with 'null' right side child"},
        {"n IS NOT 5", range(RangeNode::ISN, field("n"), lit(5)),
         "bad_operand: is operation can be used with 'null' right side child"},
        {"$locked > true", range(RangeNode::GT, field("$locked"), lit(true)),
         "bad_query: $locked expects equality, found=GT"},
        {"$locked != true", range(RangeNode::NEQ, field("$locked"), lit(true)),
         "bad_query: $locked expects equality, found=NEQ"},
        {"$locked = 1", range(RangeNode::EQ, field("$locked"), lit(1)),
         "bad_query: $locked expects boolean, found=int32"},
        {"y = 1", range(RangeNode::EQ, field("y"), lit(1)), "unknown_field: field name=y"},
        {"x IN (y)", in(field("y"), nodes({lit(1)}), false), "unknown_field: field name=y"},
        {"x IN (field)", in(field("x"), nodes({field("x")}), false), "null_object: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value result;
        Ref<Core::Exception> err = eval(c.node, result);
        std::string got;
        if (err)
            got = err->getRootCause().str() + ": " + err->getRootMsg().str();
        else if (result.isNone())
            got = "none";
        else if (result.getType() == Core::TYPE_BOOL)
            got = result.getBool() ? "true" : "false";
        else
            got = std::string("type ") + result.getTypeAsString();
        EXPECT_EQ(c.expected, got);
        if (err) {
            EXPECT_GE(err->getTraceSize(), 1u);
        }
    }
}

TEST_F(ComparisonNodeTest, LockTestMarksTheNodeWithoutReadingTheTuple) {
    Ref<QueryNode> node = range(RangeNode::EQ, field("$locked"), lit(true));
    EXPECT_TRUE(node->allowNull());
    EXPECT_FALSE(node->checkLock());
    Value result;
    // A map adapter without a "$locked" entry: the field is never read.
    Ref<Core::HashMap> empty(new Core::HashMap());
    ASSERT_FALSE(node->visit(Core::TupleAdapter(nullptr, empty.get()), result));
    EXPECT_TRUE(result.getBool());
    EXPECT_TRUE(node->checkLock());
    EXPECT_EQ(Value(true), static_cast<RangeNode*>(node.get())->getValue());

    // A failed lock test does not mark the node; the flag travels.
    Ref<QueryNode> bad = range(RangeNode::EQ, field("$locked"), lit(1));
    EXPECT_TRUE(eval(bad, result));
    EXPECT_FALSE(bad->checkLock());
    RangeNode copy;
    ASSERT_EQ(0, decode(copy, encode(*node)));
    EXPECT_TRUE(copy.checkLock());
    EXPECT_FALSE(range(RangeNode::EQ, field("x"), lit(1))->allowNull());
}

// Bound kinds belong to index scans: a value equal to a bound passes exactly
// when the inclusive flag says so, whatever kind the literal carries.
TEST_F(ComparisonNodeTest, BetweenHonoursInclusiveFlagsNotBoundKinds) {
    const Value kinds[][2] = {
        {Value(1), Value(5)},
        {withBound(1, Value::BOUND_EXCLUSIVE_LOWER), withBound(5, Value::BOUND_EXCLUSIVE_UPPER)},
        {withBound(1, Value::BOUND_INCLUSIVE_LOWER), withBound(5, Value::BOUND_INCLUSIVE_UPPER)},
    };
    for (const auto& bounds : kinds) {
        for (bool lowerInclusive : {false, true}) {
            for (bool upperInclusive : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "kinds " << bounds[0].getBound() << "/"
                                                  << bounds[1].getBound() << " inclusive "
                                                  << lowerInclusive << "/" << upperInclusive);
                Ref<QueryNode> node =
                    between(field("x"), bounds[0], bounds[1], lowerInclusive, upperInclusive);
                EXPECT_FALSE(matches(node, 0));
                EXPECT_EQ(lowerInclusive, matches(node, 1));
                EXPECT_TRUE(matches(node, 3));
                EXPECT_EQ(upperInclusive, matches(node, 5));
                EXPECT_FALSE(matches(node, 6));
                Ref<QueryNode> out;
                ASSERT_FALSE(node->applyNot(out));
                EXPECT_EQ(!lowerInclusive, matches(node, 1));
                EXPECT_FALSE(matches(node, 3));
            }
        }
    }
}

// «x > 1 AND x < 5» merges into a range with exclusive bound kinds; neither
// bound value matches. «x >= 1 AND x <= 5» keeps both.
TEST_F(ComparisonNodeTest, MergedRangeUnderAndExcludesItsBounds) {
    Ref<QueryNode> exclusive = normalised(Ref<QueryNode>(new AndNode(
        range(RangeNode::GT, field("x"), lit(1)).get(), range(RangeNode::LT, field("x"), lit(5)).get(),
        MODULE)));
    Ref<QueryNode> inclusive = normalised(Ref<QueryNode>(new AndNode(
        range(RangeNode::GTE, field("x"), lit(1)).get(),
        range(RangeNode::LTE, field("x"), lit(5)).get(), MODULE)));
    for (int x : {0, 1, 3, 5, 6}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(x == 3, matches(exclusive, x));
        EXPECT_EQ(x >= 1 && x <= 5, matches(inclusive, x));
    }
}

TEST_F(ComparisonNodeTest, NormalisationPutsTheFieldLeftAndFoldsConstants) {
    auto plus = [](const Ref<QueryNode>& l, const Ref<QueryNode>& r) {
        return Ref<QueryNode>(new BinaryNode(MODULE, BinaryNode::ADD, l.get(), r.get()));
    };
    auto times = [](const Ref<QueryNode>& l, const Ref<QueryNode>& r) {
        return Ref<QueryNode>(new BinaryNode(MODULE, BinaryNode::MULT, l.get(), r.get()));
    };
    auto negated = [](const Ref<QueryNode>& n) {
        return Ref<QueryNode>(new NotNode(MODULE, n.get()));
    };
    struct Case {
        const char* what;
        Ref<QueryNode> node;
        int32_t op;
        const char* left;
        Value right;
    } cases[] = {
        {"5 < x", range(RangeNode::LT, lit(5), field("x")), RangeNode::GT, "x", Value(5)},
        {"5 >= x", range(RangeNode::GTE, lit(5), field("x")), RangeNode::LTE, "x", Value(5)},
        {"NOT (x < 5)", negated(range(RangeNode::LT, field("x"), lit(5))), RangeNode::GTE, "x",
         Value(5)},
        {"NOT (x IS NULL)", negated(range(RangeNode::IS, field("x"), lit(Value()))),
         RangeNode::ISN, "x", Value()},
        {"NOT (x != 5)", negated(range(RangeNode::NEQ, field("x"), lit(5))), RangeNode::EQ, "x",
         Value(5)},
        {"x = 1 + 2", range(RangeNode::EQ, field("x"), plus(lit(1), lit(2))), RangeNode::EQ, "x",
         Value(3L)},
        {"1 + 2 = x", range(RangeNode::EQ, plus(lit(1), lit(2)), field("x")), RangeNode::EQ, "x",
         Value(3L)},
        {"(1 + 2) * 3 < x", range(RangeNode::LT, times(plus(lit(1), lit(2)), lit(3)), field("x")),
         RangeNode::GT, "x", Value(9L)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<QueryNode> root = normalised(c.node);
        RangeNode* node = dynamic_cast<RangeNode*>(root.get());
        ASSERT_NE(nullptr, node);
        EXPECT_STREQ(RangeNode::getOpTypeAsStr(c.op), RangeNode::getOpTypeAsStr(node->getOpType()));
        ASSERT_TRUE(node->hasIdentifierLiteral());
        EXPECT_EQ(Core::StringValue(c.left), node->getIdentifier());
        EXPECT_EQ(c.right.getType(), node->getValue().getType());
        EXPECT_EQ(0, c.right.compare(node->getValue()));
    }

    // Two literals stay a comparison; a folded literal under BETWEEN too.
    Ref<QueryNode> constant = normalised(range(RangeNode::LT, lit(1), lit(2)));
    EXPECT_NE(nullptr, dynamic_cast<RangeNode*>(constant.get()));
    EXPECT_FALSE(constant->getCost()->isIndexable());
    Ref<QueryNode> folded(new BetweenNode(MODULE, field("x").get(), plus(lit(1), lit(1)).get(),
                                          lit(4).get(), true, true));
    folded = normalised(folded);
    EXPECT_NE(nullptr, dynamic_cast<LiteralNode*>(static_cast<BetweenNode*>(folded.get())->getLower()));
    EXPECT_TRUE(matches(folded, 2));
    EXPECT_FALSE(matches(folded, 1));
}

TEST_F(ComparisonNodeTest, CostsOfferAnIndexOnlyForAFieldAgainstConstants) {
    auto rangeCost = [](const Ref<QueryNode>& node) {
        Ref<QueryCost> cost = node->getCost();
        EXPECT_EQ(MODULE, cost->getModuleName());
        return Core::ref_cast<RangeCost>(cost);
    };
    Ref<RangeCost> eq = rangeCost(range(RangeNode::EQ, field("x"), lit(5)));
    ASSERT_TRUE(eq);
    EXPECT_TRUE(eq->isIndexable());
    EXPECT_EQ(Core::StringValue("x"), eq->getIdentifier());
    EXPECT_EQ(Value(5), eq->getValue());
    EXPECT_EQ(RangeNode::EQ, eq->getOpType());
    for (const Ref<QueryNode>& node : {range(RangeNode::EQ, field("x"), field("s")),
                                       range(RangeNode::EQ, field("$locked"), lit(true))}) {
        Ref<RangeCost> cost = rangeCost(node);
        ASSERT_TRUE(cost);
        EXPECT_FALSE(cost->isIndexable());
        EXPECT_TRUE(cost->getIdentifier().isEmpty());
        EXPECT_TRUE(cost->getValue().isNone());
    }

    Ref<BetweenCost> b = Core::ref_cast<BetweenCost>(
        between(field("x"), withBound(1, Value::BOUND_EXCLUSIVE_LOWER), 5, false, true)->getCost());
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isIndexable());
    EXPECT_EQ(Core::StringValue("x"), b->getIdentifier());
    EXPECT_EQ(Value::BOUND_EXCLUSIVE_LOWER, b->getLeftValue().getBound());
    EXPECT_FALSE(b->isLeftInclusive());
    EXPECT_TRUE(b->isRightInclusive());
    Ref<QueryNode> notBetween = between(field("x"), 1, 5, true, true);
    Ref<QueryNode> out;
    ASSERT_FALSE(notBetween->applyNot(out));
    EXPECT_FALSE(notBetween->getCost()->isIndexable());

    Ref<InCost> inCost =
        Core::ref_cast<InCost>(in(field("x"), nodes({lit(1), lit(2), lit(1)}), false)->getCost());
    ASSERT_TRUE(inCost);
    EXPECT_TRUE(inCost->hasLookups());
    EXPECT_EQ(Core::StringValue("x"), inCost->getField());
    EXPECT_EQ(2u, inCost->getValues()->size());
    EXPECT_TRUE(inCost->getModuleName().isEmpty());
    Ref<InCost> notIn =
        Core::ref_cast<InCost>(in(field("x"), nodes({lit(1)}), true)->getCost());
    ASSERT_TRUE(notIn);
    EXPECT_FALSE(notIn->isIndexable());
    EXPECT_TRUE(notIn->getField().isEmpty());
}

TEST_F(ComparisonNodeTest, NodesRoundTripThroughTheEncoding) {
    Ref<QueryNode> trees[] = {
        range(RangeNode::LTE, field("x"), lit(withBound(5, Value::BOUND_INCLUSIVE_UPPER))),
        between(field("x"), withBound(1, Value::BOUND_EXCLUSIVE_LOWER), 5, false, true),
        in(field("s"), nodes({lit("ab"), lit(7), lit(Value())}), true),
    };
    for (const Ref<QueryNode>& tree : trees) {
        SCOPED_TRACE(dump(*tree));
        const std::string bytes = encode(*tree);
        Ref<Core::Object> copy = Core::Factory::create(tree->getCommonType().getName());
        ASSERT_TRUE(copy);
        ASSERT_EQ(0, decode(*copy, bytes));
        EXPECT_EQ(bytes, encode(*copy));
        EXPECT_EQ(dump(*tree), dump(*copy));
        QueryNode* node = static_cast<QueryNode*>(copy.get());
        EXPECT_EQ(MODULE, node->getModuleName());
        EXPECT_EQ(tree->getHeight(), node->getHeight());
        for (int x : {1, 3, 5}) {
            Ref<Core::Tuple> tuple = withX(x);
            Value a, b;
            ASSERT_FALSE(eval(tree, a, tuple.get()));
            ASSERT_FALSE(node->visit(Core::TupleAdapter(tuple.get(), nullptr), b));
            EXPECT_EQ(a.getBool(), b.getBool());
        }
        // Another class's header fails the read.
        Ref<Core::Object> foreign(tree->getCommonType() == RangeNode::TYPE
                                      ? static_cast<Core::Object*>(new BetweenNode())
                                      : static_cast<Core::Object*>(new RangeNode()));
        EXPECT_EQ(-1, decode(*foreign, bytes));
    }
    Ref<BetweenNode> flags(new BetweenNode());
    ASSERT_EQ(0, decode(*flags, encode(*trees[1])));
    EXPECT_FALSE(flags->isLowerInclusive());
    EXPECT_TRUE(flags->isUpperInclusive());
    EXPECT_FALSE(flags->isNegated());

    // A writer that stops after the right operand: operator GT, no lock.
    Core::Encoder short_;
    short_.initialize(64);
    short_.writeObjectHeader("RangeNode");
    short_.writeString(MODULE.c_str());
    short_.writeInt32(1);
    field("x")->serialize(short_);
    lit(2)->serialize(short_);
    short_.writeEnd();
    Ref<RangeNode> cut(new RangeNode());
    ASSERT_EQ(0, decode(*cut, std::string(short_.getBuffer(), short_.getLength())));
    EXPECT_EQ(RangeNode::GT, cut->getOpType());
    EXPECT_FALSE(cut->checkLock());
    EXPECT_TRUE(matches(cut, 3));

    // An operand that is not a query node fails the read.
    Core::Encoder bad;
    bad.initialize(64);
    bad.writeObjectHeader("RangeNode");
    bad.writeString(MODULE.c_str());
    bad.writeInt32(1);
    field("x")->serialize(bad);
    Ref<Core::HashMap>(new Core::HashMap())->serialize(bad);
    bad.writeEnd();
    RangeNode rejected;
    EXPECT_EQ(-1, decode(rejected, std::string(bad.getBuffer(), bad.getLength())));
}

TEST_F(ComparisonNodeTest, DumpsNameOperatorsAndValues) {
    EXPECT_EQ(
        "\t<RangeNode OpType='GTE'>\n"
        "\t\t<IdentifierNode Identifier='x'/>\n"
        "\t\t<LiteralNode>\n\t\t\t<Value type='int32'>5</Value>\n\t\t</LiteralNode>\n"
        "\t</RangeNode>",
        dump(*range(RangeNode::GTE, field("x"), lit(5)), 1));
    EXPECT_EQ(
        "\t<InNode>\n"
        "\t\t<identifier><IdentifierNode Identifier='s'/></identifier>\n"
        "\t\t<literal>string ab</literal>\n"
        "\t\t<literal>int32 7</literal>\n"
        "\t</InNode>",
        dump(*in(field("s"), nodes({lit("ab"), lit(7)}), true), 1));
    EXPECT_STREQ("unknown optype for RangeNode", RangeNode::getOpTypeAsStr(8));
}

}  // namespace
