#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "common/space/query/main/tree/QueryNodeList.h"

// The disjunction of any number of conditions. Normalisation absorbs nested
// ORs, turns a bare field operand into «field = true» and settles the whole
// node on a constant true operand; nothing is merged or folded under an OR.
class OrNode : public QueryNode {
public:
    // The registry's instance: an empty operand list, not true.
    OrNode();
    // Over left then right (references of its own; both non-null).
    OrNode(QueryNode* left, QueryNode* right, const Core::StringValue& moduleName);
    // Over the nodes of children (a new list of the same nodes), as
    // normalisation builds it; the height is one more than the largest
    // operand height, 1 without operands.
    OrNode(const Core::StringValue& moduleName, const QueryNodeList* children);
    ~OrNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, the operand list as a complete object, end. The
    // is_true flag is not written: a node read back keeps only its single
    // true operand.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // <OrNode>, the is_true line or each operand at indent + 1, </OrNode>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // opOr over every operand, in order, starting from false; a none
    // operand counts as false. Every operand is evaluated.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    // Each operand replaced by its reduceNot; out = this node.
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // De Morgan: out = a new AndNode over the operands' negations.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    // Absorbs nested ORs into this node's list and hands that list back.
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    // Bare fields become «field = true»; a constant true settles the node;
    // AND operands go last; an empty OR receives a literal false.
    void flatten() override;
    // Simplifies each operand; nothing else.
    void simplify() override;
    // OrCost flagged true, or an OrCost over every operand's cost; the
    // result carries this node's module name.
    Core::Ref<QueryCost> getCost() const override;
    // True when an operand allows null.
    bool allowNull() const override;

    QueryNodeList* getChildren() const { return m_children.get(); }
    bool isTrue() const { return m_isTrue; }

    static const Core::Type TYPE;
    static const Core::TClass<OrNode> CLASS;

private:
    friend class AndNode;

    Core::Ref<QueryNodeList> m_children;
    bool m_isTrue;
};
