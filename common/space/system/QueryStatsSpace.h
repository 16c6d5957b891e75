#pragma once

#include "common/space/system/SystemSpace.h"
#include "common/space/query/main/result/QueryStats.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

class MemberDescriptor;

// The metaspace's system space of running queries, one tuple per query. For
// now it only builds the records; keeping them in a space comes later, so
// put and take accept a record and do nothing.
class QueryStatsSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"request_id"}; }
    QueryStatsSpace();
    ~QueryStatsSpace() override;

    // The fields of a record, in their order (key "request_id").
    static Core::Ref<Core::TupleDef> createTupleDef();

    // A new record: the member's name and id (the memberId and memberName
    // arguments are not read), the process id, the texts, the estimate, status
    // 0, abort false, the other numbers 0. parentRequestId is stored only when
    // given. member may be null: its fields are then empty.
    Core::Ref<Core::Exception> createQueryStats(Core::Ref<QueryStats>& out, MemberDescriptor* member,
                                                const Core::StringValue& filter, const Core::StringValue& space,
                                                Core::StringValue memberId, const Core::StringValue& memberName,
                                                const Core::StringValue& indexName,
                                                const Core::StringValue& scanType,
                                                const Core::StringValue& queryType, long estimatedCost,
                                                Core::ResourceId* requestId, Core::ResourceId* parentRequestId);
    // Virtual: the space that keeps the records overrides them.
    virtual Core::Ref<Core::Exception> putQueryStats(QueryStats* stats);
    virtual Core::Ref<Core::Exception> takeQueryStats(QueryStats* stats, QueryStats::Status status);

private:
    Core::Ref<Core::TupleDef> m_tupleDef;
};
