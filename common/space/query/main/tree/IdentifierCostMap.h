#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryCostList.h"
#include "core/collection/TComparator.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// Field name -> the costs that test that field, in name order (string
// order). Built by the planner while it chooses indexes for an AND. Not
// serialisable.
class IdentifierCostMap : public Core::Object,
                          public Core::TMap<Core::StringValue, Core::Ref<QueryCostList>,
                                            Core::TComparator<Core::StringValue>> {
public:
    IdentifierCostMap();
    ~IdentifierCostMap() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The layout of IdentifierNodeMap's dump.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Appends cost (taking a reference) to name's list, creating the list for
    // a new name. A null cost only creates the list.
    void addIdentifier(const Core::StringValue& name, QueryCost* cost);
    // name's own list (not a copy), or null.
    Core::Ref<QueryCostList> getCostList(const Core::StringValue& name) const;
    // Null when name has no list; else a new list of its equality comparison
    // costs (RangeCost with operator EQ), in order, possibly empty.
    Core::Ref<QueryCostList> getEqualNodes(const Core::StringValue& name) const;
    // The first equality comparison cost of name, or null.
    Core::Ref<QueryCost> getFirstEqualNode(const Core::StringValue& name) const;

    // Not registered with the type registry; the name is for dumps.
    static const Core::Type TYPE;
};
