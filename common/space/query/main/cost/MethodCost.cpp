#include "common/space/query/main/cost/MethodCost.h"

#include "common/space/query/main/result/QueryResult.h"

const Core::Type MethodCost::TYPE("MethodCost");

MethodCost::MethodCost() = default;

MethodCost::~MethodCost() = default;

Core::Ref<Core::Exception> MethodCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex, IndexList*,
                                          Core::TupleDef*) {
    fullScan(result, sortIndex);
    return Core::Ref<Core::Exception>();
}
