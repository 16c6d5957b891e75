#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/SpaceStatsSpace.h"

#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TupleAdapter.h"
#include "core/lang/CoreErrors.h"

SpaceStatsSpace::SpaceStatsSpace() : m_recordDef(new Core::TupleDef()) {
    const struct {
        const char* name;
        Core::FieldDef::Type type;
    } fields[] = {{SpaceStats::STAT_SPACE_NAME, Core::FieldDef::FIELD_STRING},
                  {SpaceStats::STAT_MEMBER_ID, Core::FieldDef::FIELD_STRING},
                  {SpaceStats::STAT_SEEDER_ORIG_COUNT, Core::FieldDef::FIELD_LONG}};
    for (const auto& f : fields)
        m_recordDef->putFieldDef(Core::Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type)).get());
    Core::Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName(SpaceStats::STAT_SPACE_NAME);
    key->addFieldName(SpaceStats::STAT_MEMBER_ID);
    (void)m_recordDef->build(key.get());
}

SpaceStatsSpace::~SpaceStatsSpace() = default;

Core::Ref<Core::Exception> SpaceStatsSpace::putSpaceStats(SpaceStats* stats) {
    if (!stats) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space statistics");
    std::lock_guard<std::mutex> guard(m_lock);
    m_records[{stats->getSpaceName().str(), stats->getMemberId().str()}] = Core::Ref<SpaceStats>::share(stats);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceStatsSpace::takeSpaceStats(Core::Ref<SpaceStats>& stats,
                                                           const Core::StringValue& spaceName,
                                                           const Core::StringValue& memberId) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_records.find({spaceName.str(), memberId.str()});
    if (it == m_records.end()) {
        stats = nullptr;
        return nullptr;
    }
    stats = it->second;
    m_records.erase(it);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceStatsSpace::getRecords(std::vector<Core::Ref<Core::Tuple>>& records,
                                                       const QueryNode* condition) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& entry : m_records) {
        SpaceStats* stats = entry.second.get();
        Core::Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Core::Value(SpaceStats::STAT_SPACE_NAME), Core::Value::fromString(stats->getSpaceName()));
        values->insert(Core::Value(SpaceStats::STAT_MEMBER_ID), Core::Value::fromString(stats->getMemberId()));
        values->insert(Core::Value(SpaceStats::STAT_SEEDER_ORIG_COUNT), Core::Value(stats->getOriginalCount()));
        Core::Ref<Core::Tuple> tuple(new Core::Tuple(m_recordDef.get()));
        XQ_RETURN_IF_ERROR(tuple->fromMap(values.get(), false));
        if (condition) {
            Core::Value holds;
            XQ_RETURN_IF_ERROR(condition->visit(Core::TupleAdapter(tuple.get(), nullptr), holds));
            if (holds.isNone() || !holds.getBool()) continue;
        }
        records.push_back(tuple);
    }
    return nullptr;
}

size_t SpaceStatsSpace::size() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records.size();
}

SystemSpace::Settings SpaceStatsSpace::getSettings() const {
    Settings s;
    s.name = "$space_stats";
    s.distribution = SpaceDef::ADDRESSED;
    s.virtualNodes = 1;
    return s;
}
