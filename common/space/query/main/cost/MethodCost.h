#pragma once

#include "common/space/query/main/cost/QueryCost.h"

// The cost of a built-in function call: no index; a full scan.
class MethodCost : public QueryCost {
public:
    MethodCost();
    ~MethodCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The full scan of the sort index.
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    static const Core::Type TYPE;
};
