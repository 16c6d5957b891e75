#pragma once

#include <atomic>
#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// One comparison (=, !=, <, <=, >, >=) or null test (IS, IS NOT) of two
// operands; after normalisation the field, if any, stands on the left.
//
// The pseudo-field "$locked" makes the node a lock test: «$locked = true»
// evaluates to the wanted lock state without reading the tuple, and marks the
// node so that the result-set builder tests each entry's lock state instead
// (checkLock, getValue).
class RangeNode : public QueryNode {
public:
    enum OpType : int32_t {
        GT = 0,
        GTE = 1,
        LT = 2,
        LTE = 3,
        EQ = 4,
        NEQ = 5,
        IS = 6,
        ISN = 7,
    };

    RangeNode();
    // Takes a reference of its own on each operand (both non-null); the
    // height is one more than the operands' larger one.
    RangeNode(const Core::StringValue& moduleName, int32_t opType, QueryNode* left,
              QueryNode* right);
    ~RangeNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, left, right, operator (int32), lock flag (bool), end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // <RangeNode OpType='EQ'>, both operands, </RangeNode>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // The comparison's bool, or none when either side is none or the types
    // do not compare. IS / ISN need a null right side (BAD_OPERAND); a
    // "$locked" test needs EQ or IS and a bool (BAD_QUERY).
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // Inverts the operator in place; never fails.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    // Puts a field compared with a literal on the left («5 < a» -> «a > 5»).
    void flatten() override;
    // Replaces folded arithmetic operands by literals, then as flatten.
    void simplify() override;
    // An indexable RangeCost for a field compared with a literal ("$locked"
    // excepted), else a RangeCost that offers no index.
    Core::Ref<QueryCost> getCost() const override;
    // True for a "$locked" test of a field with a literal.
    bool allowNull() const override;
    // True once a valid "$locked" test has been evaluated.
    bool checkLock() const override;

    // The operator for swapped operands (GT <-> LT, GTE <-> LTE; the others
    // stay). The node is not changed.
    int32_t flipOpType() const;
    // Left operand a field reference and right operand a literal.
    bool hasIdentifierLiteral() const;
    // The left operand's field name, or the empty string.
    Core::StringValue getIdentifier() const;
    // A copy of the right literal's value (bound kind included), or none.
    Core::Value getValue() const;

    int32_t getOpType() const { return m_opType; }
    QueryNode* getLeft() const { return m_left.get(); }
    QueryNode* getRight() const { return m_right.get(); }

    // "GT", "GTE", "LT", "LTE", "EQ", "NEQ", "IS", "ISN";
    // "unknown optype for RangeNode" otherwise.
    static const char* getOpTypeAsStr(int32_t opType);
    // The negation of an operator (GT <-> LTE, GTE <-> LT, EQ <-> NEQ,
    // IS <-> ISN); other values stay.
    static int32_t negateOpType(int32_t opType);

    // The lock-state pseudo-field.
    static const Core::StringValue LOCKED_FIELD;

    static const Core::Type TYPE;
    static const Core::TClass<RangeNode> CLASS;

private:
    bool isLockTest() const;

    int32_t m_opType;
    Core::Ref<QueryNode> m_left;
    Core::Ref<QueryNode> m_right;
    // Goes from false to true during evaluation only, so concurrent
    // evaluations of one tree agree; atomic so that they do not race.
    mutable std::atomic<bool> m_lock;
};
