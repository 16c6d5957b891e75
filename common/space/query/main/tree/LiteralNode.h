#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/Value.h"

// A constant leaf: a value of any type, none for the null literal. Built by
// the translation of filters, and by nodes that fold constants.
class LiteralNode : public QueryNode {
public:
    LiteralNode();
    LiteralNode(const Core::StringValue& moduleName, const Core::Value& value);
    ~LiteralNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, the value as a tagged item, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // <LiteralNode>\n\t<Value type='T'>v</Value>\n</LiteralNode>
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // A copy of the value; never fails.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // Inverts a bool value in place; any other type is BAD_OPERAND.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    void simplify() override;
    // A LiteralCost with this node's module name.
    Core::Ref<QueryCost> getCost() const override;

    const Core::Value& getValue() const { return m_value; }
    // Replaces the value, bound kind included (the range merge writes bounds).
    void setValue(const Core::Value& value);
    // True when the value is a bool holding b.
    bool isBool(bool b) const;

    static const Core::Type TYPE;
    static const Core::TClass<LiteralNode> CLASS;

private:
    Core::Value m_value;
};
