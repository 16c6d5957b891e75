#include "common/space/system/SpaceStatsLogSpace.h"

#include "core/lang/CoreErrors.h"

SystemSpace::Settings SpaceStatsLogSpace::getSettings() const {
    Settings s = SpaceStatsSpace::getSettings();
    s.name = "$space_stats_log";
    s.ttl = 900000;
    return s;
}

Core::Ref<Core::Exception> SpaceStatsLogSpace::putSpaceStatsLog(Core::Vector* snapshots) {
    if (!snapshots) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no snapshot list");
    std::vector<Core::Ref<SpaceStats>> batch;
    for (uint64_t i = 0; i < snapshots->size(); ++i) {
        const Core::Value* v = snapshots->getValueByPos(i);
        auto* stats = v ? dynamic_cast<SpaceStats*>(v->getObject()) : nullptr;
        if (!stats) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "not a space statistics snapshot");
        batch.push_back(Core::Ref<SpaceStats>::share(stats));
    }
    std::lock_guard<std::mutex> guard(m_logLock);
    m_log.insert(m_log.end(), batch.begin(), batch.end());
    ++m_bulkWrites;
    return nullptr;
}

std::vector<Core::Ref<SpaceStats>> SpaceStatsLogSpace::getLog() const {
    std::lock_guard<std::mutex> guard(m_logLock);
    return m_log;
}

uint64_t SpaceStatsLogSpace::getBulkWriteCount() const {
    std::lock_guard<std::mutex> guard(m_logLock);
    return m_bulkWrites;
}
