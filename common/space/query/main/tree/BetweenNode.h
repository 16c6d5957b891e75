#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNode.h"

// A value between two bounds, each inclusive or exclusive; NOT BETWEEN when
// negated. Built by the range merge under AND.
//
// The tested value meets the bounds through the comparison operators of a
// RangeNode (numeric promotion included), combined as an AND of the two
// comparisons (NOT BETWEEN: the OR of their negations): a merged range gives
// what its comparisons gave. The bound kinds that the merge writes into its
// literals are for the planner's index scans and never decide whether a
// value equal to a bound passes; the inclusive flags do.
class BetweenNode : public QueryNode {
public:
    BetweenNode();
    // Takes a reference of its own on each operand (all non-null); negated
    // false; the height is one more than the operands' largest one.
    BetweenNode(const Core::StringValue& moduleName, QueryNode* tested, QueryNode* lower,
                QueryNode* upper, bool lowerInclusive, bool upperInclusive);
    ~BetweenNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, base block, tested, lower, upper, lower inclusive, upper
    // inclusive, negated (bools), end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // <BetweenNode>, tested, lower, upper, </BetweenNode>; flags not shown.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Evaluates lower, upper, then the tested value. A comparison whose
    // value is none counts as false, as under AND and OR.
    Core::Ref<Core::Exception> visit(const Core::TupleAdapter& tuple,
                                     Core::Value& result) const override;
    Core::Ref<Core::Exception> reduceNot(Core::Ref<QueryNode>& out) override;
    // Toggles the negated flag; never fails.
    Core::Ref<Core::Exception> applyNot(Core::Ref<QueryNode>& out) override;
    void reduceAnd(Core::Ref<QueryNodeList>& out) override;
    void reduceOr(Core::Ref<QueryNodeList>& out) override;
    void flatten() override;
    // Replaces folded arithmetic operands by literals.
    void simplify() override;
    // An indexable BetweenCost for a field between two literals (not
    // negated), else one that offers no index.
    Core::Ref<QueryCost> getCost() const override;
    bool allowNull() const override;

    QueryNode* getTested() const { return m_tested.get(); }
    QueryNode* getLower() const { return m_lower.get(); }
    QueryNode* getUpper() const { return m_upper.get(); }
    bool isLowerInclusive() const { return m_lowerInclusive; }
    bool isUpperInclusive() const { return m_upperInclusive; }
    bool isNegated() const { return m_negated; }

    static const Core::Type TYPE;
    static const Core::TClass<BetweenNode> CLASS;

private:
    Core::Ref<QueryNode> m_tested;
    Core::Ref<QueryNode> m_lower;
    Core::Ref<QueryNode> m_upper;
    bool m_lowerInclusive;
    bool m_upperInclusive;
    bool m_negated;
};
