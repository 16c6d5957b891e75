#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/tree/QueryCostList.h"

// The cost of a disjunction: either known true (no operand costs), or the
// list of its operands' costs. Planned as the chain of its alternatives'
// results, or a full scan once their sizes reach the sort index's size.
class OrCost : public QueryCost {
public:
    // Flagged true, no list.
    OrCost();
    // Not flagged, over costs (a reference of its own).
    explicit OrCost(const Core::Ref<QueryCostList>& costs);
    ~OrCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // <OrCost>, then "\t<is_true> true </is_true>\n" or each alternative at
    // indent + 1 and a newline, then </OrCost>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    bool isTrue() const { return m_isTrue; }
    QueryCostList* getCostList() const { return m_costList.get(); }

    static const Core::Type TYPE;

private:
    Core::Ref<QueryCostList> m_costList;
    bool m_isTrue;
};
