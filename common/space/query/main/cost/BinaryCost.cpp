#include "common/space/query/main/cost/BinaryCost.h"

const Core::Type BinaryCost::TYPE("BinaryCost");

BinaryCost::BinaryCost() = default;

BinaryCost::~BinaryCost() = default;
