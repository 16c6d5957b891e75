#include "common/space/query/main/cost/IdentifierCost.h"

#include "common/space/query/main/result/QueryResult.h"

const Core::Type IdentifierCost::TYPE("IdentifierCost");

IdentifierCost::IdentifierCost() = default;

IdentifierCost::~IdentifierCost() = default;

Core::Ref<Core::Exception> IdentifierCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex, IndexList*,
                                          Core::TupleDef*) {
    fullScan(result, sortIndex);
    return Core::Ref<Core::Exception>();
}
