#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "common/space/query/main/cost/BinaryCost.h"
#include "common/space/query/main/cost/RangeCost.h"
#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/NotNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "common/space/query/main/tree/UnaryNode.h"
#include "core/collection/HashMap.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

using Core::Ref;
using Core::Value;

namespace {

const Core::StringValue MODULE("filter");
const int64_t INT64_SMALLEST = std::numeric_limits<int64_t>::min();

Ref<QueryNode> lit(const Value& v) { return Ref<QueryNode>(new LiteralNode(MODULE, v)); }
Ref<QueryNode> field(const char* name) { return Ref<QueryNode>(new IdentifierNode(MODULE, name)); }
Ref<QueryNode> bin(int32_t op, const Ref<QueryNode>& l, const Ref<QueryNode>& r) {
    return Ref<QueryNode>(new BinaryNode(MODULE, op, l.get(), r.get()));
}
Ref<QueryNode> unary(int32_t op, const Ref<QueryNode>& operand) {
    return Ref<QueryNode>(new UnaryNode(MODULE, op, operand.get()));
}

using TestWire::encode;

using TestWire::decode;

std::string dump(const Core::Object& object) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, 0);
    return out.str();
}

// "type value" for a result, "code: message" for an error.
std::string describe(const Ref<Core::Exception>& err, const Value& result) {
    if (err) return err->getRootCause().str() + ": " + err->getRootMsg().str();
    std::ostringstream out;
    out << result.getTypeAsString();
    if (!result.isNone()) out << ' ' << result;
    return out.str();
}

// A map of field values: s = "ab", i = 7, t = true, m = the smallest int64;
// n is known but holds nothing.
class ArithmeticNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_values = new Core::HashMap();
        m_values->insert(Value("s"), Value("ab"));
        m_values->insert(Value("i"), Value(7));
        m_values->insert(Value("t"), Value(true));
        m_values->insert(Value("m"), Value(INT64_SMALLEST));
        m_values->insert(Value("n"), Value());
    }

    std::string eval(const Ref<QueryNode>& node) {
        Value result;
        Ref<Core::Exception> err = node->visit(Core::TupleAdapter(nullptr, m_values.get()), result);
        return describe(err, result);
    }

    Ref<Core::HashMap> m_values;
};

TEST_F(ArithmeticNodeTest, EvaluatesOperatorsWithTheirOperandChecks) {
    const std::string smallest = std::to_string(INT64_SMALLEST);
    struct Case {
        const char* what;
        Ref<QueryNode> node;
        std::string expected;
    } cases[] = {
        {"s || 'cd'", bin(BinaryNode::CONCAT, field("s"), lit("cd")), "string abcd"},
        {"s || i", bin(BinaryNode::CONCAT, field("s"), field("i")),
         "bad_operand: concat applies to String values, right node type =int32"},
        {"n || 'x'", bin(BinaryNode::CONCAT, field("n"), lit("x")),
         "bad_operand: concat applies to String values, left node type=none"},
        {"i + 1", bin(BinaryNode::ADD, field("i"), lit(1)), "int64 8"},
        {"i + true", bin(BinaryNode::ADD, field("i"), lit(true)), "int64 8"},
        {"i - true", bin(BinaryNode::SUB, field("i"), lit(true)), "int64 6"},
        {"s + 5", bin(BinaryNode::ADD, field("s"), lit(5)), "none"},
        {"i + n", bin(BinaryNode::ADD, field("i"), field("n")), "none"},
        {"i * 2.5", bin(BinaryNode::MULT, field("i"), lit(2.5)), "float64 17.5"},
        {"t * 3", bin(BinaryNode::MULT, field("t"), lit(3)), "int64 3"},
        {"i * true", bin(BinaryNode::MULT, field("i"), lit(true)),
         "bad_operand: multiply applies decimal values, right node is boolean"},
        {"i / 2", bin(BinaryNode::DIV, field("i"), lit(2)), "int64 3"},
        {"i % 4", bin(BinaryNode::MOD, field("i"), lit(4)), "int64 3"},
        {"i / false", bin(BinaryNode::DIV, field("i"), lit(false)),
         "bad_operand: divide applies decimal values, right node is boolean"},
        {"i % true", bin(BinaryNode::MOD, field("i"), lit(true)),
         "bad_operand: mod decimal values, right node is boolean"},
        {"i / 0", bin(BinaryNode::DIV, field("i"), lit(0)), "bad_operand: divide by zero"},
        {"i / 0.0", bin(BinaryNode::DIV, field("i"), lit(0.0)), "bad_operand: divide by zero"},
        {"i / -0.0", bin(BinaryNode::DIV, field("i"), lit(-0.0)), "bad_operand: divide by zero"},
        {"i % uint 0", bin(BinaryNode::MOD, field("i"), lit(0u)), "bad_operand: divide by zero"},
        {"i / n", bin(BinaryNode::DIV, field("i"), field("n")), "none"},
        {"i / 's'", bin(BinaryNode::DIV, field("i"), lit("s")), "none"},
        // The one quotient that cannot be represented is an operand error,
        // never a trap.
        {"m / -1", bin(BinaryNode::DIV, field("m"), lit(-1)),
         "bad_operand: divide overflow, smallest int64 divided by -1"},
        {"m % -1", bin(BinaryNode::MOD, field("m"), lit(-1L)),
         "bad_operand: mod overflow, smallest int64 modulo -1"},
        {"m / 1", bin(BinaryNode::DIV, field("m"), lit(1)),
         "int64 " + smallest},
        // Both operands are evaluated before the node's own checks.
        {"i || y", bin(BinaryNode::CONCAT, field("i"), field("y")), "unknown_field: field name=y"},
        {"y * true", bin(BinaryNode::MULT, field("y"), lit(true)), "unknown_field: field name=y"},
        {"-i", unary(UnaryNode::MINUS, field("i")), "int64 -7"},
        {"abs(-i)", unary(UnaryNode::ABS, unary(UnaryNode::MINUS, field("i"))), "int64 7"},
        {"abs(s)", unary(UnaryNode::ABS, field("s")), "none"},
        {"+i", unary(UnaryNode::PLUS, field("i")), "int32 7"},
        {"+s", unary(UnaryNode::PLUS, field("s")), "string ab"},
        {"+n", unary(UnaryNode::PLUS, field("n")), "none"},
        {"-y", unary(UnaryNode::MINUS, field("y")), "unknown_field: field name=y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, eval(c.node));
    }
}

// «a = +5» is «a = 5».
TEST_F(ArithmeticNodeTest, UnaryPlusPassesItsOperandThrough) {
    Ref<QueryNode> root(new RangeNode(MODULE, RangeNode::EQ, field("i").get(),
                                      unary(UnaryNode::PLUS, lit(7)).get()));
    ASSERT_FALSE(root->reduceNode(root));
    bool matches = false;
    ASSERT_FALSE(root->eval(Core::TupleAdapter(nullptr, m_values.get()), matches));
    EXPECT_TRUE(matches);
    m_values->insert(Value("i"), Value(5));
    ASSERT_FALSE(root->eval(Core::TupleAdapter(nullptr, m_values.get()), matches));
    EXPECT_FALSE(matches);
    EXPECT_STREQ("PLUS", UnaryNode::getOpTypeAsStr(UnaryNode::PLUS));
}

TEST_F(ArithmeticNodeTest, SimplifyFoldsLiteralOperandsBottomUp) {
    struct Case {
        const char* what;
        Ref<QueryNode> node;
        const char* folded;     // the folded value, "" when not folded
        const char* evaluated;  // what evaluation then gives
    } cases[] = {
        {"(1 + 2) * 3", bin(BinaryNode::MULT, bin(BinaryNode::ADD, lit(1), lit(2)), lit(3)),
         "int64 9", "int64 9"},
        {"'a' || 'b'", bin(BinaryNode::CONCAT, lit("a"), lit("b")), "string ab", "string ab"},
        {"2 * true", bin(BinaryNode::MULT, lit(2), lit(true)), "int64 2",
         "bad_operand: multiply applies decimal values, right node is boolean"},
        {"7 % 4", bin(BinaryNode::MOD, lit(7), lit(4)), "int64 3", "int64 3"},
        {"1 / 0", bin(BinaryNode::DIV, lit(1), lit(0)), "", "bad_operand: divide by zero"},
        {"1 / 0.0", bin(BinaryNode::DIV, lit(1), lit(0.0)), "", "bad_operand: divide by zero"},
        {"m / -1", bin(BinaryNode::DIV, lit(INT64_SMALLEST), lit(-1)), "",
         "bad_operand: divide overflow, smallest int64 divided by -1"},
        {"null + 1", bin(BinaryNode::ADD, lit(Value()), lit(1)), "", "none"},
        {"i + 1", bin(BinaryNode::ADD, field("i"), lit(1)), "", "int64 8"},
        {"-1 + 1", bin(BinaryNode::ADD, unary(UnaryNode::MINUS, lit(1)), lit(1)), "", "int64 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.node->simplify();
        BinaryNode* node = static_cast<BinaryNode*>(c.node.get());
        const Value& folded = node->getFoldedValue();
        EXPECT_EQ(c.folded, folded.isNone() ? std::string() : describe(nullptr, folded));
        // Evaluation recomputes; it never reads the folded value.
        EXPECT_EQ(c.evaluated, eval(c.node));
        if (!folded.isNone()) {
            EXPECT_NE(std::string::npos, dump(*c.node).find("\t<value>"));
        }
    }
    // The inner node of (1 + 2) * 3 has been replaced by a literal 3.
    Ref<QueryNode> nested = bin(BinaryNode::MULT, bin(BinaryNode::ADD, lit(1), lit(2)), lit(3));
    nested->simplify();
    const LiteralNode* inner =
        dynamic_cast<const LiteralNode*>(static_cast<BinaryNode*>(nested.get())->getLeft());
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(Value(3L), inner->getValue());
    EXPECT_EQ(0, inner->getHeight());
}

TEST_F(ArithmeticNodeTest, ConstantConcatOfANumberIsLoggedAndLeftToEvaluation) {
    Ref<QueryNode> node = bin(BinaryNode::CONCAT, lit("a"), lit(1));
    ::testing::internal::CaptureStderr();
    node->simplify();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("simplify concat applies to String values")) << log;
    EXPECT_TRUE(static_cast<BinaryNode*>(node.get())->getFoldedValue().isNone());
    EXPECT_EQ("bad_operand: concat applies to String values, right node type =int32", eval(node));
}

TEST_F(ArithmeticNodeTest, NotOverArithmeticFailsNormalisation) {
    struct Case {
        Ref<QueryNode> arithmetic;
        const char* message;
    } cases[] = {
        {bin(BinaryNode::ADD, field("i"), field("i")),
         "not operation cannot be applied to BinaryNode"},
        {unary(UnaryNode::MINUS, field("i")), "not operation cannot be applied to UnaryNode"},
    };
    for (const Case& c : cases) {
        Ref<QueryNode> root(new NotNode(MODULE, c.arithmetic.get()));
        QueryNode* before = root.get();
        Ref<Core::Exception> err = root->reduceNode(root);
        ASSERT_TRUE(err);
        EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
        EXPECT_EQ(Core::StringValue(c.message), err->getRootMsg());
        EXPECT_EQ(before, root.get());
    }
}

TEST_F(ArithmeticNodeTest, CostsAreFullScans) {
    Ref<QueryCost> cost = bin(BinaryNode::ADD, field("i"), lit(1))->getCost();
    ASSERT_TRUE(Core::ref_cast<BinaryCost>(cost));
    EXPECT_FALSE(cost->isIndexable());
    EXPECT_EQ(MODULE, cost->getModuleName());
    // A unary node has no cost of its own: its operand's.
    Ref<QueryCost> operandCost = unary(UnaryNode::MINUS, bin(BinaryNode::ADD, field("i"), lit(1)))
                                     ->getCost();
    EXPECT_TRUE(Core::ref_cast<BinaryCost>(operandCost));
}

TEST_F(ArithmeticNodeTest, NodesRoundTripThroughTheEncoding) {
    Ref<QueryNode> folded = bin(BinaryNode::MULT, bin(BinaryNode::ADD, lit(1), lit(2)), field("i"));
    Ref<QueryNode> constant = bin(BinaryNode::SUB, lit(10), lit(4));
    constant->simplify();
    Ref<QueryNode> trees[] = {folded, constant, unary(UnaryNode::ABS, field("i")),
                              unary(UnaryNode::PLUS, lit("x"))};
    for (const Ref<QueryNode>& tree : trees) {
        SCOPED_TRACE(dump(*tree));
        const std::string bytes = encode(*tree);
        Ref<Core::Object> copy = Core::Factory::create(tree->getCommonType().getName());
        ASSERT_TRUE(copy);
        ASSERT_EQ(0, decode(*copy, bytes));
        EXPECT_EQ(bytes, encode(*copy));
        EXPECT_EQ(dump(*tree), dump(*copy));
        EXPECT_EQ(tree->getHeight(), static_cast<QueryNode*>(copy.get())->getHeight());
        EXPECT_EQ(eval(tree), eval(Core::ref_cast<QueryNode>(copy)));
        // The other arithmetic class does not read this header.
        Ref<Core::Object> foreign(tree->getCommonType() == BinaryNode::TYPE
                                      ? static_cast<Core::Object*>(new UnaryNode())
                                      : static_cast<Core::Object*>(new BinaryNode()));
        EXPECT_EQ(-1, decode(*foreign, bytes));
    }
    Ref<BinaryNode> back(new BinaryNode());
    ASSERT_EQ(0, decode(*back, encode(*constant)));
    EXPECT_EQ(Value(6L), back->getFoldedValue());

    auto header = [](Core::Encoder& e, const char* type) {
        e.initialize(64);
        e.writeObjectHeader(type);
        e.writeString(MODULE.c_str());
        e.writeInt32(1);
    };
    // A right operand that is not a query node fails the read.
    Core::Encoder bad;
    header(bad, "BinaryNode");
    bad.writeInt32(BinaryNode::ADD);
    lit(1)->serialize(bad);
    Ref<Core::HashMap>(new Core::HashMap())->serialize(bad);
    bad.writeEnd();
    BinaryNode rejected;
    EXPECT_EQ(-1, decode(rejected, std::string(bad.getBuffer(), bad.getLength())));
    // A unary node cut before its op type reads back as a unary plus.
    Core::Encoder cut;
    header(cut, "UnaryNode");
    field("i")->serialize(cut);
    cut.writeEnd();
    Ref<UnaryNode> plus(new UnaryNode());
    ASSERT_EQ(0, decode(*plus, std::string(cut.getBuffer(), cut.getLength())));
    EXPECT_EQ(UnaryNode::PLUS, plus->getOpType());
    EXPECT_EQ("int32 7", eval(plus));
}

TEST_F(ArithmeticNodeTest, DumpShowsTheFoldedValueBeforeTheOperands) {
    Ref<QueryNode> node = bin(BinaryNode::ADD, lit(1), lit(2));
    node->simplify();
    EXPECT_EQ(
        "<BinaryNode OpType='add'>\n"
        "\t<value>3</value>\n"
        "\t<LiteralNode>\n\t\t<Value type='int32'>1</Value>\n\t</LiteralNode>\n"
        "\t<LiteralNode>\n\t\t<Value type='int32'>2</Value>\n\t</LiteralNode>\n"
        "</BinaryNode>",
        dump(*node));
    EXPECT_EQ("<UnaryNode OpType='MINUS'>\n\t<IdentifierNode Identifier='i'/>\n</UnaryNode>",
              dump(*unary(UnaryNode::MINUS, field("i"))));
    EXPECT_STREQ("unknown optype for BinaryNode", BinaryNode::getOpTypeAsStr(6));
    EXPECT_STREQ("unknown optype for UnaryNode", UnaryNode::getOpTypeAsStr(3));
}

}  // namespace
