#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/tree/IdentifierCostMap.h"
#include "common/space/query/main/tree/QueryCostList.h"

// The cost of a conjunction: either known false (no operand costs), or the
// list of its operands' costs. Planning groups the comparisons that fill the
// leading fields of a composite index, plans every remaining alternative and
// keeps the smallest; the filter is then evaluated on that result's entries.
class AndCost : public QueryCost {
public:
    // Flagged false, no list.
    AndCost();
    // Not flagged, over costs (a reference of its own).
    explicit AndCost(const Core::Ref<QueryCostList>& costs);
    ~AndCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // <AndCost>, then "\t<is_false> true </is_false>\n" or each conjunct at
    // indent + 1 and a newline, then </AndCost>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // Rewrites the conjunct list and marks the grouped conjuncts: planned
    // once.
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    // Appends to rest one group per usable index of indexes, built from the
    // equalities in hash and the other index tests in tree.
    Core::Ref<Core::Exception> simplifyCosts(QueryCostList* rest, IndexList* indexes,
                                             IdentifierCostMap* tree, IdentifierCostMap* hash);

    bool isFalse() const { return m_isFalse; }
    QueryCostList* getCostList() const { return m_costList.get(); }

    static const Core::Type TYPE;

private:
    Core::Ref<QueryCostList> m_costList;
    bool m_isFalse;
};
