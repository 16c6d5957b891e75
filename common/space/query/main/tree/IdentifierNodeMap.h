#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/collection/TComparator.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// Field name -> the nodes that concern that field, in name order (string
// order). Filled while the comparisons under an AND are merged; lookup
// (find) and in-order iteration come from TMap. Not serialisable.
class IdentifierNodeMap : public Core::Object,
                          public Core::TMap<Core::StringValue, Core::Ref<QueryNodeList>,
                                            Core::TComparator<Core::StringValue>> {
public:
    IdentifierNodeMap();
    ~IdentifierNodeMap() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // <IdentifierNodeMap>, one <entry> with <key> and list per name,
    // </IdentifierNodeMap> (no newline after it).
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Appends node (taking a reference) to name's list, creating the list
    // for a new name. A null node only creates the list.
    void addIdentifier(const Core::StringValue& name, QueryNode* node);
    // name's own list, or null.
    Core::Ref<QueryNodeList> getNodeList(const Core::StringValue& name) const;

    // Not registered with the type registry; the name is for dumps.
    static const Core::Type TYPE;
};
