#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/SpaceStatsSpace.h"

#include "core/lang/CoreErrors.h"

SpaceStatsSpace::SpaceStatsSpace() = default;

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
