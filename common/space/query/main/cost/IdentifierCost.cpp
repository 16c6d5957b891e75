#include "common/space/query/main/cost/IdentifierCost.h"

const Core::Type IdentifierCost::TYPE("IdentifierCost");

IdentifierCost::IdentifierCost() = default;

IdentifierCost::~IdentifierCost() = default;
