#pragma once

#include "common/space/query/main/cost/QueryCost.h"

// The cost of a literal: no index; the planner answers it with a full scan.
class LiteralCost : public QueryCost {
public:
    LiteralCost();
    ~LiteralCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }

    static const Core::Type TYPE;
};
