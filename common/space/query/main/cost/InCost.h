#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "core/collection/Set.h"
#include "core/lang/StringValue.h"

// The cost of an IN test of a field with a set of constants: the union of
// one index lookup per value, materialised. Its module name stays empty. It
// keeps the base's answers to the index questions, so an enclosing AND plans
// it by its own result and never groups it.
class InCost : public QueryCost {
public:
    // An empty record: no field, no set; a full scan.
    InCost();
    // Takes a reference of its own to values (which may be null).
    InCost(const Core::StringValue& field, Core::Set* values);
    ~InCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    // A one-field hash index on the field (at once), else the last tree
    // index led by it; null.
    Index* getIndexToUse(IndexList* indexes) const;
    // A field and a set to look up.
    bool hasLookups() const { return !m_field.isEmpty() && m_values; }

    const Core::StringValue& getField() const { return m_field; }
    Core::Set* getValues() const { return m_values.get(); }

    static const Core::Type TYPE;

private:
    Core::StringValue m_field;
    Core::Ref<Core::Set> m_values;
};
