#pragma once

#include "common/space/query/main/cost/QueryCost.h"

// The cost of an arithmetic expression: no index; a full scan.
class BinaryCost : public QueryCost {
public:
    BinaryCost();
    ~BinaryCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }

    static const Core::Type TYPE;
};
