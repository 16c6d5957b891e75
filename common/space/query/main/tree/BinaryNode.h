#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/Value.h"

// String concatenation and the five arithmetic operators on two operands.
// The arithmetic itself, with its numeric promotion, is the value
// operators'; this node adds the operand checks and their messages.
//
// simplify folds a constant sub-expression into the node's folded value; the
// parent (another binary node, a comparison, BETWEEN or a group) then replaces
// the node by a literal of it (replaceFolded). Evaluation never reads the
// folded value.
class BinaryNode : public QueryNode {
public:
    enum OpType : int32_t {
        CONCAT = 0,
        ADD = 1,
        SUB = 2,
        MULT = 3,
        DIV = 4,
        MOD = 5,
    };

    BinaryNode();
    // Takes a reference of its own on each operand (both non-null).
    BinaryNode(const Core::StringValue& moduleName, int32_t opType, QueryNode* left,
               QueryNode* right);
    ~BinaryNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, op type (int32), left, right, folded value, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // <BinaryNode OpType='add'>, the folded value line when folded, both
    // operands, </BinaryNode>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Both operands are evaluated (left first) before any check of the node.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // Always BAD_OPERAND: an arithmetic expression has no negation.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    // Folds two literal operands (after folding the operands themselves).
    // Division or remainder by zero, and the one quotient that overflows,
    // are left unfolded so that evaluation reports them.
    void simplify() override;
    // A BinaryCost (full scan) with this node's module name.
    Core::Ref<QueryCost> getCost() const override;

    int32_t getOpType() const { return m_opType; }
    QueryNode* getLeft() const { return m_left.get(); }
    QueryNode* getRight() const { return m_right.get(); }
    // None until simplify has folded the node.
    const Core::Value& getFoldedValue() const { return m_foldedValue; }

    // "concat", "add", "sub", "mult", "div", "mod";
    // "unknown optype for BinaryNode" otherwise.
    static const char* getOpTypeAsStr(int32_t opType);

    // Replaces operand by a literal of its folded value (height 0, the given
    // module name) when it is a folded binary node; leaves it otherwise.
    static void replaceFolded(Core::Ref<QueryNode>& operand, const Core::StringValue& moduleName);

    static const Core::Type TYPE;
    static const Core::TClass<BinaryNode> CLASS;

private:
    int32_t m_opType;
    Core::Ref<QueryNode> m_left;
    Core::Ref<QueryNode> m_right;
    Core::Value m_foldedValue;
};
