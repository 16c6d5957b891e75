#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// An ordered list of counted references to cost objects: the operand costs of
// an AND or OR, and the per-field lists of the planner. Holds no null
// reference (append refuses one). Not serialisable.
class QueryCostList : public Core::Object, public Core::TVector<Core::Ref<QueryCost>> {
public:
    QueryCostList();
    ~QueryCostList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // <QueryCostList>, each cost at indent + 1 on its own line(s),
    // </QueryCostList> (no newline after it).
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Takes a reference of its own; a null cost is not appended (false).
    bool append(QueryCost* cost);
    // Appends, in order, every cost of other that is not grouped.
    void push_back_all(const QueryCostList* other);
    // A new list of the costs of this list that are not grouped (shared).
    Core::Ref<QueryCostList> filterUnGrouped() const;
    // A new list of the same cost objects in the same order.
    Core::Ref<QueryCostList> copy() const;

    // Not registered with the type registry; the name is for dumps.
    static const Core::Type TYPE;
};
