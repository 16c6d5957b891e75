#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/space/query/filter/FilterTranslator.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/filter/UpdateStmt.h"
#include "common/space/query/main/tree/AndNode.h"
#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "common/space/query/main/tree/GroupNode.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/InNode.h"
#include "common/space/query/main/tree/LikeNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/MethodNode.h"
#include "common/space/query/main/tree/NotNode.h"
#include "common/space/query/main/tree/OrNode.h"
#include "common/space/query/main/tree/OrderByNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "common/space/query/main/tree/UnaryNode.h"
#include "core/lang/CoreErrors.h"
// Last: the runtime and the generated headers define macros (operator codes
// are therefore compared by their names below).
#include "common/space/query/filter/FilterGrammar.h"

using Core::Ref;
using Core::StringValue;

namespace {

const StringValue SPACE("orders");

Ref<QueryNode> condition(const std::string& text) {
    FilterTranslator translator(SPACE);
    Ref<QueryNode> node;
    Ref<Core::Exception> err = translator.parse(node, text);
    EXPECT_FALSE(err) << text << ": " << (err ? err->toString() : "");
    return node;
}

Ref<Core::Exception> conditionError(const std::string& text) {
    FilterTranslator translator(SPACE);
    Ref<QueryNode> node;
    Ref<Core::Exception> err = translator.parse(node, text);
    EXPECT_FALSE(node) << text;
    return err;
}

template <class T>
T* as(QueryNode* node) {
    T* typed = dynamic_cast<T*>(node);
    EXPECT_NE(nullptr, typed) << (node ? node->getCommonType().getName() : "null");
    return typed;
}

std::string rangeOp(QueryNode* node) {
    RangeNode* range = as<RangeNode>(node);
    return range ? RangeNode::getOpTypeAsStr(range->getOpType()) : "";
}

TEST(TranslationTest, ComparisonsKeepTheOrderOfTheText) {
    Ref<QueryNode> gt = condition("a > 5");
    EXPECT_EQ("GT", rangeOp(gt.get()));
    EXPECT_TRUE(dynamic_cast<IdentifierNode*>(as<RangeNode>(gt.get())->getLeft()));

    Ref<QueryNode> lt = condition("5 < a");
    EXPECT_EQ("LT", rangeOp(lt.get()));
    EXPECT_TRUE(dynamic_cast<LiteralNode*>(as<RangeNode>(lt.get())->getLeft()));

    const struct {
        const char* text;
        const char* op;
    } ops[] = {{"a = 1", "EQ"},       {"a >= 1", "GTE"},       {"a <= 1", "LTE"},
               {"a IS NULL", "IS"},   {"a IS NOT NULL", "ISN"}, {"a < b", "LT"}};
    for (const auto& c : ops) {
        SCOPED_TRACE(c.text);
        Ref<QueryNode> node = condition(c.text);
        EXPECT_EQ(c.op, rangeOp(node.get()));
        EXPECT_EQ(1, node->getHeight());
        EXPECT_EQ(SPACE, node->getModuleName());
    }
}

TEST(TranslationTest, NegatedFormsBecomeNotNodes) {
    // <> is NOT over EQ, one higher.
    Ref<QueryNode> neq = condition("a <> 5");
    NotNode* notEq = as<NotNode>(neq.get());
    ASSERT_TRUE(notEq);
    EXPECT_EQ("EQ", rangeOp(notEq->getOperand()));
    EXPECT_EQ(2, neq->getHeight());

    Ref<QueryNode> nand = condition("a = 1 NAND b = 2");
    ASSERT_TRUE(as<NotNode>(nand.get()));
    EXPECT_TRUE(as<AndNode>(as<NotNode>(nand.get())->getOperand()));

    Ref<QueryNode> nor = condition("a = 1 NOR b = 2");
    ASSERT_TRUE(as<NotNode>(nor.get()));
    EXPECT_TRUE(as<OrNode>(as<NotNode>(nor.get())->getOperand()));

    // NOT BETWEEN is NOT over (x >= lo AND x <= hi), the tested node shared.
    Ref<QueryNode> between = condition("x NOT BETWEEN 1 AND 5");
    ASSERT_TRUE(as<NotNode>(between.get()));
    AndNode* both = as<AndNode>(as<NotNode>(between.get())->getOperand());
    ASSERT_TRUE(both);
    ASSERT_EQ(2u, both->getChildren()->size());
    RangeNode* low = as<RangeNode>((*both->getChildren())[0].get());
    RangeNode* high = as<RangeNode>((*both->getChildren())[1].get());
    ASSERT_TRUE(low && high);
    EXPECT_EQ("GTE", std::string(RangeNode::getOpTypeAsStr(low->getOpType())));
    EXPECT_EQ("LTE", std::string(RangeNode::getOpTypeAsStr(high->getOpType())));
    EXPECT_EQ(low->getLeft(), high->getLeft());
    EXPECT_EQ(3, between->getHeight());

    Ref<QueryNode> plainBetween = condition("x BETWEEN 1 AND 5");
    EXPECT_TRUE(as<AndNode>(plainBetween.get()));

    // NOT IN is one negated IN node, no NOT above it; the list alone sets the
    // height.
    Ref<QueryNode> notIn = condition("(a + b) * 2 NOT IN (1, 2)");
    BinaryNode* mult = as<BinaryNode>(notIn.get());
    ASSERT_TRUE(mult);
    InNode* in = as<InNode>(mult->getRight());
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->isNegated());
    EXPECT_EQ(2u, in->getValues()->size());
    EXPECT_EQ(1, in->getHeight());
    Ref<QueryNode> plainIn = condition("a IN (1)");
    EXPECT_FALSE(as<InNode>(plainIn.get())->isNegated());

    Ref<QueryNode> notLike = condition("a NOT LIKE 'x%'");
    LikeNode* like = as<LikeNode>(notLike.get());
    ASSERT_TRUE(like);
    EXPECT_EQ("NOT LIKE", std::string(LikeNode::getOpTypeAsStr(like->getOpType())));
}

TEST(TranslationTest, UnaryArithmeticGroupsAndCalls) {
    const struct {
        const char* text;
        const char* op;
    } unary[] = {{"- a", "MINUS"}, {"+a", "PLUS"}, {"ABS(a)", "ABS"}};
    for (const auto& c : unary) {
        SCOPED_TRACE(c.text);
        Ref<QueryNode> node = condition(c.text);
        UnaryNode* u = as<UnaryNode>(node.get());
        ASSERT_TRUE(u);
        EXPECT_EQ(c.op, std::string(UnaryNode::getOpTypeAsStr(u->getOpType())));
        EXPECT_EQ(u->getOperand()->getHeight() + 1, u->getHeight());
    }
    // ABS takes its operand as a group.
    EXPECT_TRUE(as<GroupNode>(as<UnaryNode>(condition("ABS(a)").get())->getOperand()));

    Ref<QueryNode> notA = condition("NOT a");
    ASSERT_TRUE(as<NotNode>(notA.get()));
    EXPECT_EQ(1, notA->getHeight());

    const struct {
        const char* text;
        const char* op;
    } binary[] = {{"a || b", "concat"}, {"a + b", "add"}, {"a - b", "sub"},
                  {"a * b", "mult"},    {"a / b", "div"}, {"a % b", "mod"}};
    for (const auto& c : binary) {
        SCOPED_TRACE(c.text);
        Ref<QueryNode> node = condition(c.text);
        BinaryNode* b = as<BinaryNode>(node.get());
        ASSERT_TRUE(b);
        EXPECT_EQ(c.op, std::string(BinaryNode::getOpTypeAsStr(b->getOpType())));
    }

    // A call keeps its name as written and is one above its highest
    // argument, 1 without arguments; unknown names are accepted here.
    Ref<QueryNode> call = condition("NoSuchFn(a, b + 1)");
    MethodNode* method = as<MethodNode>(call.get());
    ASSERT_TRUE(method);
    EXPECT_EQ(StringValue("NoSuchFn"), method->getMethodName());
    EXPECT_EQ(2u, method->getArguments()->size());
    EXPECT_EQ(2, method->getHeight());
    Ref<QueryNode> now = condition("now()");
    EXPECT_EQ(0u, as<MethodNode>(now.get())->getArguments()->size());
    EXPECT_EQ(1, now->getHeight());
}

TEST(TranslationTest, Clauses) {
    FilterTranslator translator(SPACE);
    Ref<QueryStmt> stmt;
    ASSERT_FALSE(translator.parse(stmt, "SELECT b, a, b FROM orders WHERE a > 1 ORDER BY a, b DESC"));
    ASSERT_TRUE(stmt->getSelectList());
    EXPECT_EQ(3u, stmt->getSelectList()->size());
    EXPECT_EQ(StringValue("b"), (*stmt->getSelectList())[0]);
    EXPECT_EQ(StringValue("a"), (*stmt->getSelectList())[1]);
    ASSERT_TRUE(stmt->getOrderBy());
    EXPECT_EQ(2u, stmt->getOrderFields()->size());
    EXPECT_FALSE(stmt->isAscending());
    EXPECT_EQ(SPACE, stmt->getModuleName());

    ASSERT_FALSE(translator.parse(stmt, "ORDER BY a"));
    EXPECT_TRUE(stmt->isAscending());
    EXPECT_TRUE(stmt->getOrderBy()->isAscending());
    EXPECT_FALSE(stmt->getSelectList());
    EXPECT_TRUE(as<LiteralNode>(stmt->getWhereNode())->isBool(true));
    ASSERT_FALSE(translator.parse(stmt, "order by a AsC"));
    EXPECT_TRUE(stmt->isAscending());

    // No text, no clause: the constant true, nothing else.
    for (const char* text : {"", "   ", "SELECT a"}) {
        SCOPED_TRACE(text);
        ASSERT_FALSE(translator.parse(stmt, text));
        EXPECT_TRUE(as<LiteralNode>(stmt->getWhereNode())->isBool(true));
        EXPECT_FALSE(stmt->getOrderBy());
        EXPECT_EQ(StringValue(text), stmt->getQueryText());
    }

    Ref<UpdateStmt> update;
    ASSERT_FALSE(translator.parse(update, "SET a = 1, b = b + 1 WHERE k = 2"));
    ASSERT_EQ(2u, update->getUpdateList()->size());
    EXPECT_EQ(StringValue("a"), (*update->getUpdateList())[0]->getName());
    EXPECT_TRUE(as<BinaryNode>((*update->getUpdateList())[1]->getValue()));
    EXPECT_EQ("EQ", rangeOp(update->getWhereNode()));
    ASSERT_FALSE(translator.parse(update, "SET a = 1"));
    EXPECT_TRUE(as<LiteralNode>(update->getWhereNode())->isBool(true));
    EXPECT_EQ(StringValue("SET a = 1"), update->getStatementText());
    EXPECT_EQ(SPACE, update->getSpaceName());
}

struct ErrorCase {
    const char* text;
    const char* code;
    std::string message;
};

TEST(TranslationTest, ErrorTextsOfTexts) {
    const std::vector<ErrorCase> cases = {
        {"x IN (1, y)", "bad_token_type", "Literal is expected inside IN clause"},
        {"x IN (1, (2))", "bad_token_type", "Literal is expected inside IN clause"},
        {"x NOT IN (y)", "bad_token_type", "Literal is expected on inside IN clause"},
        {"a = 9223372036854775808", "bad_token_type", "illegal long value 9223372036854775808"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<Core::Exception> err = conditionError(c.text);
        ASSERT_TRUE(err);
        EXPECT_EQ(StringValue(c.code), err->getRootCause());
        EXPECT_EQ(StringValue(c.message), err->getRootMsg());
    }

    // A bad value in one assignment fails the whole update text.
    FilterTranslator translator(SPACE);
    Ref<UpdateStmt> update;
    Ref<Core::Exception> err = translator.parse(update, "SET a = 1, b = 0x10000000000000000");
    ASSERT_TRUE(err);
    EXPECT_EQ(StringValue("illegal long value 0x10000000000000000"), err->getRootMsg());
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->getUpdateList());

    // The entry points refuse the other kind of text.
    err = translator.parse(update, "a = 1");
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_QUERY, err->getRootCause());
    EXPECT_EQ(StringValue("Invalid update statement: a = 1"), err->getRootMsg());
    Ref<QueryStmt> stmt;
    err = translator.parse(stmt, "SET a = 1");
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_QUERY, err->getRootCause());
    EXPECT_EQ(StringValue("Invalid query filter: SET a = 1"), err->getRootMsg());
    ASSERT_TRUE(stmt);
    EXPECT_FALSE(stmt->getWhereNode());
    err = translator.parse(update, "");
    ASSERT_TRUE(err);
    EXPECT_EQ(StringValue("Invalid update statement: "), err->getRootMsg());

    // Syntax errors come from the parser unchanged.
    err = translator.parse(stmt, "a = = 1");
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
    EXPECT_EQ(0u, std::string(err->getRootMsg().c_str()).find("Error at position: "));
}

TEST(TranslationTest, DepthLimit) {
    // Each AND of a left-grouped chain is one level; with n ANDs the
    // comparisons' operands sit at depth n + 1.
    auto chain = [](int ands) {
        std::string text = "a = 1";
        for (int i = 0; i < ands; ++i) text += " AND a = 1";
        return text;
    };
    EXPECT_TRUE(condition(chain(FilterTranslator::MAX_DEPTH - 1)));
    Ref<Core::Exception> err = conditionError(chain(FilterTranslator::MAX_DEPTH));
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_QUERY, err->getRootCause());
    EXPECT_EQ(StringValue("Filter too deep, use IN clause?"), err->getRootMsg());

    // An IN list's elements are all one level below it, however many.
    std::string in = "a IN (0";
    for (int i = 1; i < 2000; ++i) in += ", " + std::to_string(i);
    in += ")";
    Ref<QueryNode> node = condition(in);
    ASSERT_TRUE(node);
    EXPECT_EQ(2000u, as<InNode>(node.get())->getValues()->size());
}

// Trees the grammar never builds, made with the runtime's own tree adaptor,
// to reach the translation's refusals of malformed trees.
class HandTree {
public:
    HandTree()
        : m_strings(antlr3StringFactoryNew(ANTLR3_ENC_8BIT)),
          m_adaptor(ANTLR3_TREE_ADAPTORNew(m_strings)) {}
    ~HandTree() {
        m_adaptor->free(m_adaptor);
        m_strings->close(m_strings);
    }

    FilterSyntax::Node* node(int type, const char* text,
                             std::initializer_list<FilterSyntax::Node*> children = {}) {
        auto* tree = static_cast<FilterSyntax::Node*>(m_adaptor->createTypeText(
            m_adaptor, static_cast<ANTLR3_UINT32>(type),
            reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(text))));
        for (FilterSyntax::Node* child : children) m_adaptor->addChild(m_adaptor, tree, child);
        return tree;
    }
    FilterSyntax::Node* literal(int kind, const char* text) {
        return node(TOK_LITERAL, "TOK_LITERAL", {node(kind, "kind", {node(kind, text)})});
    }
    FilterSyntax::Node* field(const char* name) { return literal(TOK_ID, name); }

private:
    pANTLR3_STRING_FACTORY m_strings;
    pANTLR3_BASE_TREE_ADAPTOR m_adaptor;
};

TEST(TranslationTest, ErrorTextsOfMalformedTrees) {
    HandTree t;
    FilterTranslator translator(SPACE);
    translator.setQueryText("a = 1");
    // Stands for "unexpected number of child nodes: " and the parser's
    // position text at the place the node reports.
    const std::string count = "<count>";
    struct Case {
        const char* name;
        FilterSyntax::Node* tree;
        const char* code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"kind", t.node(TOK_STMT, "TOK_STMT"), "bad_token_type", "tokenType=unknown token 28 28"},
        {"list kind", t.node(TOK_LIST, "TOK_LIST"), "bad_token_type", "tokenType=list token 21"},
        {"unary count", t.node(TOK_UNARY, "TOK_UNARY", {t.node(TOK_MINUS, "-")}), "bad_query",
         count},
        {"binary count", t.node(TOK_BINARY, "TOK_BINARY", {t.node(TOK_EQ, "="), t.field("a")}),
         "bad_query", count},
        {"trinary count", t.node(TOK_TRINARY, "TOK_TRINARY", {t.node(TOK_BETWEEN, "BETWEEN")}),
         "bad_query", count},
        {"group count", t.node(TOK_GROUP, "TOK_GROUP"), "bad_query", count},
        {"literal count", t.node(TOK_LITERAL, "TOK_LITERAL"), "bad_query", count},
        {"method count", t.node(TOK_METHOD, "TOK_METHOD", {t.node(TOK_ID, "f")}), "bad_query",
         count},
        {"unary op", t.node(TOK_UNARY, "TOK_UNARY", {t.node(TOK_STAR, "*"), t.field("a")}),
         "bad_token_type", "unary token type=93"},
        {"binary op",
         t.node(TOK_BINARY, "TOK_BINARY", {t.node(TOK_ABS, "ABS"), t.field("a"), t.field("b")}),
         "bad_token_type", "binary token type=63"},
        {"trinary op",
         t.node(TOK_TRINARY, "TOK_TRINARY",
                {t.node(TOK_IN, "IN"), t.field("a"), t.field("b"), t.field("c")}),
         "Not supported", ""},
        {"literal kind", t.node(TOK_LITERAL, "TOK_LITERAL", {t.node(TOK_GROUP, "g", {t.node(TOK_ID, "x")})}),
         "bad_token_type", "tokenType=group token"},
        {"method arguments",
         t.node(TOK_METHOD, "TOK_METHOD", {t.node(TOK_ID, "f", {t.node(TOK_ID, "f")}), t.field("a")}),
         "bad_token_type", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<QueryNode> result;
        Ref<Core::Exception> err = translator.visit(result, c.tree, 0);
        ASSERT_TRUE(err);
        EXPECT_EQ(StringValue(c.code), err->getRootCause());
        const StringValue expected =
            c.message != count
                ? StringValue(c.message)
                : StringValue("unexpected number of child nodes: ") +
                      QueryParser::getError("a = 1", FilterSyntax::getCharPosition(c.tree));
        EXPECT_EQ(expected, err->getRootMsg());
        EXPECT_FALSE(result);
    }

    Ref<OrderByNode> orderBy;
    Ref<Core::Exception> err = translator.visitOrderBy(
        orderBy,
        t.node(TOK_ORDERBY, "TOK_ORDERBY",
               {t.node(TOK_ID, "TOK_ID", {t.node(TOK_ID, "a")}),
                t.node(TOK_ORDER_DIR, "TOK_ORDER_DIR", {t.node(TOK_ID, "Upward")})}),
        0);
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
    EXPECT_EQ(StringValue("unknown order by direction Upward"), err->getRootMsg());
    err = translator.visitOrderBy(
        orderBy, t.node(TOK_ORDERBY, "TOK_ORDERBY", {t.node(TOK_STRING, "'a'")}), 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(StringValue("unknown node token type 7"), err->getRootMsg());
    EXPECT_FALSE(orderBy);

    // The last of several directions counts.
    ASSERT_FALSE(translator.visitOrderBy(
        orderBy,
        t.node(TOK_ORDERBY, "TOK_ORDERBY",
               {t.node(TOK_ORDER_DIR, "d", {t.node(TOK_ID, "DESC")}),
                t.node(TOK_ORDER_DIR, "d", {t.node(TOK_ID, "asc")})}),
        0));
    EXPECT_TRUE(orderBy->isAscending());

    // NOT reached directly wraps the first child, one level deeper.
    Ref<QueryNode> negated;
    ASSERT_FALSE(translator.visitNot(negated, t.node(TOK_UNARY, "u", {t.field("a")}), 0));
    EXPECT_EQ(1, as<NotNode>(negated.get())->getHeight());
    err = translator.visitNot(negated, t.node(TOK_UNARY, "u", {t.field("a")}),
                              FilterTranslator::MAX_DEPTH);
    ASSERT_TRUE(err);
    EXPECT_EQ(StringValue("Filter too deep, use IN clause?"), err->getRootMsg());
}

}  // namespace
