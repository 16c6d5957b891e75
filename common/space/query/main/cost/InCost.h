#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "core/collection/Set.h"
#include "core/lang/StringValue.h"

// The cost of an IN test of a field with a set of constants. Its module name
// stays empty.
class InCost : public QueryCost {
public:
    // An empty record: no field, no set; offers no index.
    InCost();
    // Takes a reference of its own to values (which may be null).
    InCost(const Core::StringValue& field, Core::Set* values);
    ~InCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // A field and a set: the planner may look each value up in an index.
    bool isIndexable() const override;

    const Core::StringValue& getField() const { return m_field; }
    Core::Set* getValues() const { return m_values.get(); }

    static const Core::Type TYPE;

private:
    Core::StringValue m_field;
    Core::Ref<Core::Set> m_values;
};
