#include "common/space/query/main/cost/LiteralCost.h"

#include "common/space/query/main/result/QueryResult.h"

const Core::Type LiteralCost::TYPE("LiteralCost");

LiteralCost::LiteralCost() = default;

LiteralCost::~LiteralCost() = default;

Core::Ref<Core::Exception> LiteralCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex, IndexList*,
                                          Core::TupleDef*) {
    fullScan(result, sortIndex);
    return Core::Ref<Core::Exception>();
}
