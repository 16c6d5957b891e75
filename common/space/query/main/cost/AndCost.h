#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/tree/QueryCostList.h"

// The cost of a conjunction: either known false (no operand costs), or the
// list of its operands' costs.
class AndCost : public QueryCost {
public:
    // Flagged false, no list.
    AndCost();
    // Not flagged, over costs (a reference of its own).
    explicit AndCost(const Core::Ref<QueryCostList>& costs);
    ~AndCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // <AndCost>, then "\t<is_false> true </is_false>\n" or the list at
    // indent + 1 and a newline, then </AndCost>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    bool isFalse() const { return m_isFalse; }
    QueryCostList* getCostList() const { return m_costList.get(); }

    static const Core::Type TYPE;

private:
    Core::Ref<QueryCostList> m_costList;
    bool m_isFalse;
};
