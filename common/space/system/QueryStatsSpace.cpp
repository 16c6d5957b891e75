#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/QueryStatsSpace.h"

#include <unistd.h>

#include "common/space/main/MemberDescriptor.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"

QueryStatsSpace::QueryStatsSpace() : m_tupleDef(createTupleDef()) {}

QueryStatsSpace::~QueryStatsSpace() = default;

Core::Ref<Core::TupleDef> QueryStatsSpace::createTupleDef() {
    struct Field {
        const Core::StringValue& name;
        Core::FieldDef::Type type;
    };
    const Field fields[] = {
        {QueryStats::REQUEST_ID, Core::FieldDef::FIELD_STRING},
        {QueryStats::SPACE_NAME, Core::FieldDef::FIELD_STRING},
        {QueryStats::MEMBER_NAME, Core::FieldDef::FIELD_STRING},
        {QueryStats::MEMBER_ID, Core::FieldDef::FIELD_STRING},
        {QueryStats::PROCESS_ID, Core::FieldDef::FIELD_LONG},
        {QueryStats::PARENT_REQUEST_ID, Core::FieldDef::FIELD_STRING},
        {QueryStats::QUERY_TYPE, Core::FieldDef::FIELD_STRING},
        {QueryStats::START_TIME, Core::FieldDef::FIELD_LONG},
        {QueryStats::FILTER, Core::FieldDef::FIELD_STRING},
        {QueryStats::SCAN_TYPE, Core::FieldDef::FIELD_STRING},
        {QueryStats::INDEX_NAME, Core::FieldDef::FIELD_STRING},
        {QueryStats::ESTIMATED_COST, Core::FieldDef::FIELD_LONG},
        {QueryStats::ACTUAL_COST, Core::FieldDef::FIELD_LONG},
        {QueryStats::STATUS_FIELD, Core::FieldDef::FIELD_INTEGER},
        {QueryStats::END_TIME, Core::FieldDef::FIELD_LONG},
        {QueryStats::LIMIT, Core::FieldDef::FIELD_LONG},
        {QueryStats::ABORT, Core::FieldDef::FIELD_BOOL},
    };
    Core::Ref<Core::TupleDef> def(new Core::TupleDef());
    for (const Field& f : fields) {
        // Only the key may not be null: the parent request id is often absent.
        const bool nullable = &f.name != &QueryStats::REQUEST_ID;
        def->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, nullable)).get());
    }
    Core::Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("$key");
    key->addFieldName(QueryStats::REQUEST_ID);
    def->build(key.get());
    return def;
}

Core::Ref<Core::Exception> QueryStatsSpace::createQueryStats(
    Core::Ref<QueryStats>& out, MemberDescriptor* member, const Core::StringValue& filter,
    const Core::StringValue& space, Core::StringValue, const Core::StringValue&, const Core::StringValue& indexName,
    const Core::StringValue& scanType, const Core::StringValue& queryType, long estimatedCost,
    Core::ResourceId* requestId, Core::ResourceId* parentRequestId) {
    Core::Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value(QueryStats::REQUEST_ID.c_str()),
                   Core::Value(requestId ? requestId->toString().c_str() : ""));
    if (parentRequestId)
        values->insert(Core::Value(QueryStats::PARENT_REQUEST_ID.c_str()),
                       Core::Value(parentRequestId->toString().c_str()));
    values->insert(Core::Value(QueryStats::SPACE_NAME.c_str()), Core::Value(space.c_str()));
    values->insert(Core::Value(QueryStats::MEMBER_ID.c_str()),
                   Core::Value(member ? member->getMemberId().toString().c_str() : ""));
    values->insert(Core::Value(QueryStats::MEMBER_NAME.c_str()),
                   Core::Value(member ? member->getMemberName().c_str() : ""));
    values->insert(Core::Value(QueryStats::PROCESS_ID.c_str()), Core::Value(static_cast<long>(::getpid())));
    values->insert(Core::Value(QueryStats::FILTER.c_str()), Core::Value(filter.c_str()));
    values->insert(Core::Value(QueryStats::ESTIMATED_COST.c_str()), Core::Value(estimatedCost));
    values->insert(Core::Value(QueryStats::INDEX_NAME.c_str()), Core::Value(indexName.c_str()));
    values->insert(Core::Value(QueryStats::SCAN_TYPE.c_str()), Core::Value(scanType.c_str()));
    values->insert(Core::Value(QueryStats::QUERY_TYPE.c_str()), Core::Value(queryType.c_str()));
    values->insert(Core::Value(QueryStats::ABORT.c_str()), Core::Value(false));
    values->insert(Core::Value(QueryStats::ACTUAL_COST.c_str()), Core::Value(0L));
    values->insert(Core::Value(QueryStats::END_TIME.c_str()), Core::Value(0L));
    values->insert(Core::Value(QueryStats::STATUS_FIELD.c_str()), Core::Value(0));
    values->insert(Core::Value(QueryStats::LIMIT.c_str()), Core::Value(0L));
    values->insert(Core::Value(QueryStats::START_TIME.c_str()), Core::Value(0L));
    Core::Ref<Core::Tuple> tuple(new Core::Tuple(m_tupleDef.get()));
    if (Core::Ref<Core::Exception> error = tuple->fromMap(values.get(), false)) {
        error->trace("common/space/system/QueryStatsSpace", __LINE__, "createQueryStats");
        return error;
    }
    out = new QueryStats(tuple.get());
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> QueryStatsSpace::putQueryStats(QueryStats*) { return Core::Ref<Core::Exception>(); }

Core::Ref<Core::Exception> QueryStatsSpace::takeQueryStats(QueryStats*, QueryStats::Status) {
    return Core::Ref<Core::Exception>();
}

SystemSpace::Settings QueryStatsSpace::getSettings() const {
    Settings s;
    s.name = "$query_stats";
    s.distribution = SpaceDef::ADDRESSED;
    s.virtualNodes = 1;
    return s;
}
