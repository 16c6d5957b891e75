#pragma once

#include "common/space/query/filter/FilterSyntax.h"
#include "common/space/query/filter/QueryParser.h"
#include "core/collection/StringList.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

class QueryNode;
class QueryNodeList;
class OrderByNode;
class FieldValueNodeList;
class QueryStmt;
class UpdateStmt;

// Turns the syntax tree of a filter, query or update text into the objects of
// the query layer: expression trees, the select list, the ORDER BY and the SET
// list, and assembles them into the compiled statements.
//
// Made with the name of the space the text is compiled for: every node it
// builds carries that name as its log module. One translator per text in
// practice; not for several threads at once. It only reads the tree, which
// must stay held (FilterSyntax) while it runs.
//
// Every operation returns null on success; an error that passes through an
// operation gains a frame naming it. Expression results are replaced only on
// success; visitSelect and visitUpdate store their new list before filling it.
class FilterTranslator : public Core::Object {
public:
    using Node = FilterSyntax::Node;

    // Deepest expression nesting translated; one level more is refused.
    // The parser's limit: what the parser admits, the translation takes.
    static constexpr int MAX_DEPTH = QueryParser::MAX_DEPTH;

    explicit FilterTranslator(const Core::StringValue& spaceName);
    ~FilterTranslator() override;

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    // The text whose positions the "unexpected number of child nodes: "
    // messages show; parse sets it, callers that translate a tree of their
    // own set it first.
    const Core::StringValue& getQueryText() const { return m_queryText; }
    void setQueryText(const Core::StringValue& text) { m_queryText = text; }

    // ---- Compiling a text ------------------------------------------------
    //
    // The parser's entry points (QueryParser::parse), for callers that hold
    // a translator; they also set the query text. A query or filter text into a new statement, stored in result at once
    // (so after a failure result holds the new, still empty statement). An
    // empty text gives the constant condition true without running the
    // parser; a text without WHERE does too. A text with a SET clause fails
    // with BAD_QUERY "Invalid query filter: " and the text.
    Core::Ref<Core::Exception> parse(Core::Ref<QueryStmt>& result, const Core::StringValue& text);
    // Only the condition of a filter text; result is untouched on failure.
    Core::Ref<Core::Exception> parse(Core::Ref<QueryNode>& result, const Core::StringValue& text);
    // An update text into a new update statement, stored in result at once.
    // A text without a SET clause (an empty one included) fails with
    // BAD_QUERY "Invalid update statement: " and the text.
    Core::Ref<Core::Exception> parse(Core::Ref<UpdateStmt>& result, const Core::StringValue& text);

    // The clauses below root (TOK_SELECT, TOK_WHERE, TOK_ORDERBY,
    // TOK_UPDATE), each into its output; an output is replaced only when the
    // tree has its clause. Other children are logged and skipped. The first
    // failing clause ends the walk.
    Core::Ref<Core::Exception> translate(const Node* root, Core::Ref<Core::StringList>& selectList,
                                         Core::Ref<QueryNode>& where,
                                         Core::Ref<OrderByNode>& orderBy,
                                         Core::Ref<FieldValueNodeList>& updateList);

    // ---- Expressions -------------------------------------------------------
    //
    // One expression node at the given nesting depth (the condition and each
    // SET value start at 0; operands, group contents, IN elements and
    // arguments are one level deeper than their node).
    Core::Ref<Core::Exception> visit(Core::Ref<QueryNode>& result, const Node* tree, int depth);
    Core::Ref<Core::Exception> visitUnaryNode(Core::Ref<QueryNode>& result, const Node* tree,
                                              int depth);
    Core::Ref<Core::Exception> visitBinaryNode(Core::Ref<QueryNode>& result, const Node* tree,
                                               int depth);
    Core::Ref<Core::Exception> visitTrinaryNode(Core::Ref<QueryNode>& result, const Node* tree,
                                                int depth);
    Core::Ref<Core::Exception> visitGroupNode(Core::Ref<QueryNode>& result, const Node* tree,
                                              int depth);
    // BETWEEN and NOT BETWEEN: kind is the operator's token type.
    Core::Ref<Core::Exception> visitBetween(Core::Ref<QueryNode>& result, const Node* tree,
                                            int kind, int depth);
    // A NOT over the node's first child (not reached by visit: NOT arrives
    // as a unary operator).
    Core::Ref<Core::Exception> visitNot(Core::Ref<QueryNode>& result, const Node* tree, int depth);

    // ---- Leaves and calls ----------------------------------------------------
    Core::Ref<Core::Exception> visitLiteralNode(Core::Ref<QueryNode>& result, const Node* tree,
                                                int depth);
    // An IdentifierNode named by the text of the node's first child.
    Core::Ref<Core::Exception> visitIdentifier(Core::Ref<QueryNode>& result, const Node* tree,
                                               int depth);
    Core::Ref<Core::Exception> visitListNode(Core::Ref<QueryNodeList>& result, const Node* tree,
                                             int depth);
    Core::Ref<Core::Exception> visitMethodNode(Core::Ref<QueryNode>& result, const Node* tree,
                                               int depth);

    // ---- Clauses (the depth is not used) -------------------------------------
    Core::Ref<Core::Exception> visitSelect(Core::Ref<Core::StringList>& result, const Node* tree,
                                           int depth);
    Core::Ref<Core::Exception> visitOrderBy(Core::Ref<OrderByNode>& result, const Node* tree,
                                            int depth);
    Core::Ref<Core::Exception> visitUpdate(Core::Ref<FieldValueNodeList>& result,
                                           const Node* tree, int depth);

    // A quoted literal without its delimiters: a pair of double or single
    // quotes, or two pairs of dollar signs; any other text unchanged.
    static Core::StringValue stripQuotes(const char* text);

private:
    // BAD_QUERY "unexpected number of child nodes: " and the position text
    // unless tree has exactly count children.
    Core::Ref<Core::Exception> checkChildCount(const Node* tree, uint32_t count) const;
    Core::Ref<Core::Exception> visitInList(Core::Ref<QueryNode>& result, const Node* tree,
                                           bool negated, int depth);

    Core::StringValue m_spaceName;
    Core::StringValue m_queryText;
};
