#pragma once

#include "common/space/query/main/cost/QueryCost.h"

// The cost of a literal: no index; the planner answers it with a full scan.
class LiteralCost : public QueryCost {
public:
    LiteralCost();
    ~LiteralCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The full scan of the sort index.
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    static const Core::Type TYPE;
};
