#include "common/space/system/SpaceStats.h"

#include "core/lang/CoreErrors.h"

SpaceStats::~SpaceStats() = default;

const char* const SpaceStats::STAT_SPACE_NAME = "space_name";
const char* const SpaceStats::STAT_MEMBER_ID = "member_id";
const char* const SpaceStats::STAT_SEEDER_ORIG_COUNT = "original_count";

void SpaceStats::addSnapshot(int64_t timeMs, int64_t operations) {
    Core::Ref<SpaceStats> snapshot(new SpaceStats(m_spaceName, m_memberId));
    snapshot->m_time = timeMs;
    snapshot->m_operations = operations;
    std::lock_guard<std::mutex> guard(m_historyLock);
    m_history.push_back(snapshot);
}

size_t SpaceStats::getHistorySize() const {
    std::lock_guard<std::mutex> guard(m_historyLock);
    return m_history.size();
}

Core::Ref<Core::Exception> SpaceStats::takeHistory(Core::Vector* out) {
    if (!out) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no history list");
    std::lock_guard<std::mutex> guard(m_historyLock);
    while (m_history.size() >= 2) {
        Core::Ref<SpaceStats> oldest = m_history.front();
        m_history.pop_front();
        const SpaceStats* next = m_history.front().get();
        oldest->m_lapTime = next->m_time - oldest->m_time;
        oldest->m_lapOperations = next->m_operations - oldest->m_operations;
        out->insert(Core::Value(oldest.get()));
    }
    return nullptr;
}
