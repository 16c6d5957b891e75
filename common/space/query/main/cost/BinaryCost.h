#pragma once

#include "common/space/query/main/cost/QueryCost.h"

// The cost of an arithmetic expression: no index; a full scan.
class BinaryCost : public QueryCost {
public:
    BinaryCost();
    ~BinaryCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The full scan of the sort index.
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    static const Core::Type TYPE;
};
