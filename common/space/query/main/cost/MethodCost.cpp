#include "common/space/query/main/cost/MethodCost.h"

const Core::Type MethodCost::TYPE("MethodCost");

MethodCost::MethodCost() = default;

MethodCost::~MethodCost() = default;
