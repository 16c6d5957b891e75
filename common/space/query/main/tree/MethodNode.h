#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "common/space/query/main/tree/QueryNodeList.h"

// A call of a built-in function: the name as written and the argument
// expressions. The name is resolved, without regard to ASCII case, at every
// evaluation: date, time, year, month, day, dayname, dayofweek, dayofyear,
// hour, minute, second, mod, now, upper, lower.
class MethodNode : public QueryNode {
public:
    // The registry's instance: empty name, empty argument list.
    MethodNode();
    // Over the nodes of arguments (a new list of the same nodes; null for a
    // call without arguments); the height is one more than the largest
    // argument height, 1 without arguments.
    MethodNode(const Core::StringValue& moduleName, const Core::StringValue& methodName,
               const QueryNodeList* arguments);
    ~MethodNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, the method name, the argument list as a complete
    // object, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // <MethodNode>, <method_name>, the argument list at indent + 1,
    // </MethodNode>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Checks the argument count, evaluates the arguments in order, checks
    // their types and computes the value; BAD_OPERAND for a wrong count or
    // type and for an unknown name. On failure result is left alone.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    // out = this node; the arguments are not visited.
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // Always BAD_OPERAND: a function value has no negation.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    void simplify() override;
    // A MethodCost with this node's module name.
    Core::Ref<QueryCost> getCost() const override;

    const Core::StringValue& getMethodName() const { return m_methodName; }
    QueryNodeList* getArguments() const { return m_arguments.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<MethodNode> CLASS;

private:
    Core::StringValue m_methodName;
    Core::Ref<QueryNodeList> m_arguments;
};
