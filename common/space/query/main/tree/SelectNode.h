#pragma once

#include <iosfwd>

#include "core/collection/StringList.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// The serialisable wrapper of a select list (field names).
class SelectNode : public Core::Object {
public:
    // An empty list.
    SelectNode();
    // Takes a reference of its own; a null list becomes an empty one.
    explicit SelectNode(Core::StringList* fields);
    ~SelectNode() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "SelectNode", the list as a complete StringList, end.
    void serialize(Core::Encoder& encoder) const override;
    // Reads the list into the node's own list.
    int32_t deserialize(Core::Decoder& decoder) override;
    // <SelectNode>\n, the list at indent + 1, \n, </SelectNode>.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Never null.
    Core::StringList* getSelectFields() const { return m_selectFields.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<SelectNode> CLASS;

private:
    Core::Ref<Core::StringList> m_selectFields;
};
