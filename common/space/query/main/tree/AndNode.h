#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "common/space/query/main/tree/QueryNodeList.h"

// The conjunction of any number of conditions. Normalisation absorbs nested
// ANDs, turns a bare field operand into «field = true», settles the whole
// node on a constant false operand, and merges the comparisons of each field
// with a literal into one range (simplifyRangeNodes).
class AndNode : public QueryNode {
public:
    // The registry's instance: an empty operand list, not false.
    AndNode();
    // Over left then right (references of its own; both non-null).
    AndNode(QueryNode* left, QueryNode* right, const Core::StringValue& moduleName);
    // Over the nodes of children (a new list of the same nodes), as
    // normalisation builds it; the height is one more than the largest
    // operand height, 1 without operands.
    AndNode(const Core::StringValue& moduleName, const QueryNodeList* children);
    ~AndNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, the operand list as a complete object, is_false
    // as a bool, end.
    void serialize(Core::Encoder& encoder) const override;
    // A missing is_false reads as false.
    int32_t deserialize(Core::Decoder& decoder) override;
    // <AndNode>, the is_false line or each operand at indent + 1, </AndNode>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // opAnd over every operand, in order, starting from true; a none
    // operand counts as false. No short-circuit: every operand is
    // evaluated, and the first error is returned.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    // Each operand replaced by its reduceNot; out = this node.
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // De Morgan: out = a new OrNode over the operands' negations.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    // Absorbs nested ANDs into this node's list and hands that list back.
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    // Bare fields become «field = true»; a constant false settles the node;
    // OR operands go last; an empty AND receives a literal true.
    void flatten() override;
    // Simplifies the operands, then merges the comparisons: other operands
    // first, the merged comparisons after them; a contradiction makes the
    // node false.
    void simplify() override;
    // AndCost flagged false; the single operand's cost; or an AndCost over
    // the operands' costs. The result carries this node's module name.
    Core::Ref<QueryCost> getCost() const override;
    // True when an operand allows null.
    bool allowNull() const override;

    // Merges the comparisons of each field with a literal into at most one
    // node per field (an equality, a one-sided comparison or a BetweenNode)
    // and passes the rest through: comparisons that are not of a field with
    // a literal first, then each field in name order. Null when the
    // comparisons contradict each other. Neither the list nor its nodes
    // change.
    Core::Ref<QueryNodeList> simplifyRangeNodes(Core::Ref<QueryNodeList> comparisons);

    QueryNodeList* getChildren() const { return m_children.get(); }
    bool isFalse() const { return m_isFalse; }

    static const Core::Type TYPE;
    static const Core::TClass<AndNode> CLASS;

private:
    friend class OrNode;

    Core::Ref<QueryNodeList> m_children;
    bool m_isFalse;
};
