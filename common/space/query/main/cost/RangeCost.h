#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "core/collection/Vector.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

// The cost of one comparison of a field with a constant. The comparison node
// fills the fields on a new record; a non-indexable record (empty identifier,
// none value) offers no index. Planned alone it is one or two ranges of the
// chosen index; inside an AND a composite-index group may take it over.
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
    // Indexable, and a hash index only for EQ.
    bool canUseIndex(Core::IndexDef::IndexType type) const override;
    const Core::StringValue& getIndexFieldName() const override { return m_identifier; }
    bool isGrouped() const override { return m_grouped; }
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    // The index this cost would use: a one-field hash index on the field for
    // EQ and IS (at once), else the last tree index led by the field; null.
    Index* getIndexToUse(IndexList* indexes) const;
    // The index recorded by getResult; null until then and once grouped.
    Index* getRecordedIndex() const { return m_indexToUse; }
    // A group took the cost: grouped, and no index of its own.
    void takeIntoGroup();

    const Core::StringValue& getIdentifier() const { return m_identifier; }
    void setIdentifier(const Core::StringValue& identifier) { m_identifier = identifier; }
    // The value compared with, bound kind included.
    const Core::Value& getValue() const { return m_value; }
    // The literal converted to the field's declared type.
    Core::Value getValue(Core::TupleDef* tupleDef) const;
    void setValue(const Core::Value& value);
    int32_t getOpType() const { return m_opType; }
    void setOpType(int32_t opType) { m_opType = opType; }

    // "GT", "GTE", "LT", "LTE", "EQ", "NEQ", "IS", "ISN"; "unknown optype for
    // RangeNode" otherwise.
    static const char* getOpTypeAsStr(int32_t opType);

    // The plan of operator op over index for key (the leading values, the
    // last one the converted literal): one range, or for NEQ and ISN the two
    // ranges below and above the literal. Null for an unknown operator. With
    // log set, the sizes go to module at FINEST.
    static Core::Ref<QueryResult> scan(Index* index, const Core::Vector& key, int32_t op,
                                       const Core::StringValue& module, bool log);

    static const Core::Type TYPE;

private:
    Index* m_indexToUse;
    Core::StringValue m_identifier;
    Core::Value m_value;
    int32_t m_opType;
};
