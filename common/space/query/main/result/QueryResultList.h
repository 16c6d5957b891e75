#pragma once

#include "common/space/query/main/result/QueryResult.h"
#include "core/collection/TVector.h"
#include "core/lang/Ref.h"

// A chain of results walked one after the other, skipping empty members; an
// entry that two members yield comes twice.
class QueryResultList : public QueryResult {
public:
    QueryResultList();
    ~QueryResultList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    void init() override;
    // The sum of the members' sizes.
    int64_t getSize() const override;
    bool hasNext() override { return m_position >= 0; }
    StoredEntry* next() override;
    // "TableScan" and "KeyIndex".
    void populateStatsInfo(Core::StringValue& scanType, Core::StringValue& indexName) const override;

    // Takes a reference of its own; a null result is not appended.
    void append(QueryResult* result);
    uint64_t getMemberCount() const { return m_members.size(); }
    QueryResult* getMember(uint64_t i) const { return m_members[i].get(); }

    static const Core::Type TYPE;

private:
    // Moves the position past members without a next entry; -1 past the last.
    void skipEmpty();

    Core::TVector<Core::Ref<QueryResult>> m_members;
    int64_t m_position;
};
