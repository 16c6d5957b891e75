#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "core/lang/StringValue.h"

class Index;

// The cost of a LIKE test whose pattern fixes a prefix of the field: the
// range of a tree index led by the field from the prefix up to the next
// prefix. It keeps the base's answers to the index questions, so an
// enclosing AND plans it by its own result and never groups it.
class LikeCost : public QueryCost {
public:
    // An empty record: no field, no prefix; a full scan.
    LikeCost();
    LikeCost(const Core::StringValue& field, const Core::StringValue& prefix);
    ~LikeCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    // The first tree index led by the field, or null.
    Index* getIndexToUse(IndexList* indexes) const;
    // A field whose values a tree index may be scanned for.
    bool hasPrefixScan() const { return !m_field.isEmpty(); }

    const Core::StringValue& getField() const { return m_field; }
    const Core::StringValue& getPrefix() const { return m_prefix; }

    static const Core::Type TYPE;

private:
    Core::Ref<Index> m_indexToUse;
    Core::StringValue m_field;
    Core::StringValue m_prefix;
};
