#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// The cost of a field between two constants; filled by the BETWEEN node.
class BetweenCost : public QueryCost {
public:
    BetweenCost();
    ~BetweenCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    bool isIndexable() const override { return m_indexable; }
    bool isGrouped() const override { return m_grouped; }

    const Core::StringValue& getIdentifier() const { return m_identifier; }
    void setIdentifier(const Core::StringValue& identifier) { m_identifier = identifier; }
    // The bounds keep their bound kinds.
    const Core::Value& getLeftValue() const { return m_leftValue; }
    void setLeftValue(const Core::Value& value);
    const Core::Value& getRightValue() const { return m_rightValue; }
    void setRightValue(const Core::Value& value);
    bool isLeftInclusive() const { return m_leftInclusive; }
    void setLeftInclusive(bool inclusive) { m_leftInclusive = inclusive; }
    bool isRightInclusive() const { return m_rightInclusive; }
    void setRightInclusive(bool inclusive) { m_rightInclusive = inclusive; }

    static const Core::Type TYPE;

private:
    Core::StringValue m_identifier;
    Core::Value m_leftValue;
    Core::Value m_rightValue;
    bool m_leftInclusive;
    bool m_rightInclusive;
};
