#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "core/collection/Vector.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// The cost of a field between two constants; filled by the BETWEEN node.
// Planned alone it is one range of a tree index led by the field.
class BetweenCost : public QueryCost {
public:
    BetweenCost();
    ~BetweenCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    bool isIndexable() const override { return m_indexable; }
    // Indexable, and never a hash index.
    bool canUseIndex(Core::IndexDef::IndexType type) const override;
    const Core::StringValue& getIndexFieldName() const override { return m_identifier; }
    bool isGrouped() const override { return m_grouped; }
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    // The last tree index led by the field, or null.
    Index* getIndexToUse(IndexList* indexes) const;
    Index* getRecordedIndex() const { return m_indexToUse; }
    void takeIntoGroup();

    const Core::StringValue& getIdentifier() const { return m_identifier; }
    void setIdentifier(const Core::StringValue& identifier) { m_identifier = identifier; }
    // The bounds keep their bound kinds.
    const Core::Value& getLeftValue() const { return m_leftValue; }
    void setLeftValue(const Core::Value& value);
    const Core::Value& getRightValue() const { return m_rightValue; }
    void setRightValue(const Core::Value& value);
    // The two ends converted to the field's declared type.
    Core::Value getLeftValue(Core::TupleDef* tupleDef) const;
    Core::Value getRightValue(Core::TupleDef* tupleDef) const;
    bool isLeftInclusive() const { return m_leftInclusive; }
    void setLeftInclusive(bool inclusive) { m_leftInclusive = inclusive; }
    bool isRightInclusive() const { return m_rightInclusive; }
    void setRightInclusive(bool inclusive) { m_rightInclusive = inclusive; }

    // The range of index between lower and upper after the leading values
    // of prefix; its size is c1 + c2 minus the index size. A lower end above
    // the upper end gives an empty range of size 0.
    static Core::Ref<QueryResult> scan(Index* index, const Core::Vector& prefix, const Core::Value& lower,
                                       bool lowerInclusive, const Core::Value& upper, bool upperInclusive);

    static const Core::Type TYPE;

private:
    Index* m_indexToUse;
    Core::StringValue m_identifier;
    Core::Value m_leftValue;
    Core::Value m_rightValue;
    bool m_leftInclusive;
    bool m_rightInclusive;
};
