#include "common/space/query/main/cost/LiteralCost.h"

const Core::Type LiteralCost::TYPE("LiteralCost");

LiteralCost::LiteralCost() = default;

LiteralCost::~LiteralCost() = default;
