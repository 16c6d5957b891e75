#pragma once

#include <iosfwd>

#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/tree/QueryCostList.h"

// The planner's own cost for one composite index: equalities on the index's
// leading fields in field order, then, when the group was completed with
// one, the test on the next field, answered by one range search with a
// multi-value key. The members are shared with the AND's list and with
// copies of the group.
class RangeGroupCost : public QueryCost {
public:
    explicit RangeGroupCost(Index* index);
    ~RangeGroupCost() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // Fails with BAD_QUERY when a member before the last is not a
    // comparison; builds nothing, without error, for a last member it
    // cannot search for.
    Core::Ref<Core::Exception> getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                         IndexList* indexes, Core::TupleDef* tupleDef) override;

    // Appends a member (no marks).
    void addMember(QueryCost* cost) { m_members->append(cost); }
    // Closes the group: marks the members as grouped, appending last (which
    // may be null) first.
    void complete(QueryCost* last);
    // The same index and module, a new list of the same members.
    Core::Ref<RangeGroupCost> copy() const;

    Index* getIndex() const { return m_index; }
    QueryCostList* getMembers() const { return m_members.get(); }

    static const Core::Type TYPE;

private:
    Index* m_index;
    Core::Ref<QueryCostList> m_members;
};
