#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"

// NOT over one condition. Normalisation pushes it into its operand
// (applyNot), so a normalised tree holds no NotNode; evaluation of one is
// only met in trees used without reduceNode.
class NotNode : public QueryNode {
public:
    NotNode();
    // Takes a reference of its own to operand; height is the operand's + 1.
    NotNode(const Core::StringValue& moduleName, QueryNode* operand);
    ~NotNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, the operand as a complete object, end.
    void serialize(Core::Encoder& encoder) const override;
    // The operand must be a non-null query node.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // The opposite of a bool operand; any other value is BAD_OPERAND.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    // out = the operand's negation: the NotNode leaves the tree.
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // NOT of NOT: out = the operand's own reduceNot.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    void simplify() override;
    // The operand's cost.
    Core::Ref<QueryCost> getCost() const override;

    QueryNode* getOperand() const { return m_operand.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<NotNode> CLASS;

private:
    Core::Ref<QueryNode> m_operand;
};
