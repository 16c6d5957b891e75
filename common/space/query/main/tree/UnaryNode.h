#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"

// Unary plus, negation and absolute value of one operand.
class UnaryNode : public QueryNode {
public:
    enum OpType : int32_t {
        // «+x»: the operand's value passed through.
        PLUS = 0,
        MINUS = 1,
        ABS = 2,
    };

    UnaryNode();
    // Takes a reference of its own on the operand (non-null).
    UnaryNode(const Core::StringValue& moduleName, int32_t opType, QueryNode* operand);
    ~UnaryNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, operand, op type (int32), end.
    void serialize(Core::Encoder& encoder) const override;
    // An end item in place of the op type reads as PLUS (0).
    int32_t deserialize(Core::Decoder& decoder) override;
    // <UnaryNode OpType='MINUS'>, the operand, </UnaryNode>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // PLUS passes the value on, MINUS and ABS apply the unary value
    // operators; an unknown op type stores nothing.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // Always BAD_OPERAND.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    void simplify() override;
    // The operand's cost.
    Core::Ref<QueryCost> getCost() const override;

    int32_t getOpType() const { return m_opType; }
    QueryNode* getOperand() const { return m_operand.get(); }

    // "PLUS", "MINUS", "ABS"; "unknown optype for UnaryNode" otherwise.
    static const char* getOpTypeAsStr(int32_t opType);

    static const Core::Type TYPE;
    static const Core::TClass<UnaryNode> CLASS;

private:
    Core::Ref<QueryNode> m_operand;
    int32_t m_opType;
};
