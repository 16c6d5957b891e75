#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"

// One pair of brackets around a sub-expression. The translation always keeps
// it, and normalisation never removes it: it only collapses brackets around
// brackets and replaces a folded constant inside by a literal. A group stops
// the absorption of nested ANDs and ORs.
class GroupNode : public QueryNode {
public:
    GroupNode();
    // Takes a reference of its own to operand; height is the operand's + 1.
    GroupNode(const Core::StringValue& moduleName, QueryNode* operand);
    ~GroupNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, the operand as a complete object, end.
    void serialize(Core::Encoder& encoder) const override;
    // The operand must be a non-null query node.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // The operand's value.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    // The operand is replaced by its reduceNot; out = this group.
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // The operand is replaced by its negation; out = this group.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    // Simplifies the operand, takes over the operand of an inner group, and
    // replaces a folded arithmetic operand by a literal of its value.
    void simplify() override;
    // The operand's cost.
    Core::Ref<QueryCost> getCost() const override;

    QueryNode* getOperand() const { return m_operand.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<GroupNode> CLASS;

private:
    Core::Ref<QueryNode> m_operand;
};
