#pragma once

#include <iosfwd>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The base of every cost object that a normalised query tree hands the
// planner (QueryNode::getCost). The nodes fill the fields; the planner reads
// them to choose an access path. Cost objects are not serialisable.
class QueryCost : public Core::Object {
public:
    QueryCost();
    ~QueryCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // <ClassName .../> with the common fields; subclasses write their own.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Whether the cost can be answered from an index; false here, classes
    // that keep the flag answer it.
    virtual bool isIndexable() const;
    // Whether a range-group cost has taken this cost into a composite group;
    // false here.
    virtual bool isGrouped() const;

    const Core::StringValue& getModuleName() const { return m_moduleName; }
    void setModuleName(const Core::StringValue& moduleName) { m_moduleName = moduleName; }
    void setIndexable(bool indexable) { m_indexable = indexable; }
    void setGrouped(bool grouped) { m_grouped = grouped; }

    static const Core::Type TYPE;

protected:
    // Writes the common fields as attribute text: " module='m' indexable='b'".
    void streamOutCommon(std::ostream& out) const;

    // Empty (the shared empty string) until the node that made the cost sets
    // its own.
    Core::StringValue m_moduleName;
    bool m_indexable;
    bool m_grouped;
};
