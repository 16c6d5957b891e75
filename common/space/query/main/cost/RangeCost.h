#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// The cost of one comparison of a field with a constant. The comparison node
// fills the fields on a new record; a non-indexable record (empty identifier,
// none value) offers no index.
class RangeCost : public QueryCost {
public:
    // Numbered as the comparison nodes number their operators.
    enum OpType : int32_t {
        GT = 0,
        GTE = 1,
        LT = 2,
        LTE = 3,
        EQ = 4,
        NEQ = 5,
        IS = 6,
        ISN = 7,
    };

    RangeCost();
    ~RangeCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    bool isIndexable() const override { return m_indexable; }
    bool isGrouped() const override { return m_grouped; }

    const Core::StringValue& getIdentifier() const { return m_identifier; }
    void setIdentifier(const Core::StringValue& identifier) { m_identifier = identifier; }
    // The value compared with, bound kind included.
    const Core::Value& getValue() const { return m_value; }
    void setValue(const Core::Value& value);
    int32_t getOpType() const { return m_opType; }
    void setOpType(int32_t opType) { m_opType = opType; }

    // "GT", "GTE", "LT", "LTE", "EQ", "NEQ", "IS", "ISN"; "unknown" otherwise.
    static const char* getOpTypeAsStr(int32_t opType);

    static const Core::Type TYPE;

private:
    Core::StringValue m_identifier;
    Core::Value m_value;
    int32_t m_opType;
};
