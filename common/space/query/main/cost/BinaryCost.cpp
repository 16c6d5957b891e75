#include "common/space/query/main/cost/BinaryCost.h"

#include "common/space/query/main/result/QueryResult.h"

const Core::Type BinaryCost::TYPE("BinaryCost");

BinaryCost::BinaryCost() = default;

BinaryCost::~BinaryCost() = default;

Core::Ref<Core::Exception> BinaryCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex, IndexList*,
                                          Core::TupleDef*) {
    fullScan(result, sortIndex);
    return Core::Ref<Core::Exception>();
}
