#pragma once

#include <iosfwd>

#include "core/collection/StringList.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// The ORDER BY clause: field names in the order written and one direction for
// all of them.
class OrderByNode : public Core::Object {
public:
    // An empty list, descending (the registry's instance).
    OrderByNode();
    // Takes a reference of its own; a null list becomes an empty one.
    OrderByNode(Core::StringList* fields, bool ascending);
    ~OrderByNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "OrderByNode", the list as a complete StringList, the flag as a
    // bool item, end.
    void serialize(Core::Encoder& encoder) const override;
    // Reads the list into the node's own list; a missing flag (end item)
    // keeps the current direction.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Never null.
    Core::StringList* getOrderFields() const { return m_orderFields.get(); }
    bool isAscending() const { return m_ascending; }
    void setAscending(bool ascending) { m_ascending = ascending; }

    static const Core::Type TYPE;
    static const Core::TClass<OrderByNode> CLASS;

private:
    Core::Ref<Core::StringList> m_orderFields;
    bool m_ascending;
};
