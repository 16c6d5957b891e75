#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/ClientStatsSpace.h"
#include "core/time/Clock.h"

ClientStatsSpace::ClientStatsSpace() = default;

ClientStatsSpace::~ClientStatsSpace() = default;

Core::Ref<Core::Exception> ClientStatsSpace::getClientStats(Core::Ref<ClientStats>& stats,
                                                            const Core::StringValue& spaceName) {
    std::lock_guard<std::mutex> guard(m_lock);
    Core::Ref<ClientStats>& record = m_records[spaceName.str()];
    if (!record) record = new ClientStats();
    stats = record;
    return nullptr;
}

Core::Ref<Core::Exception> ClientStatsSpace::updateClientStats() {
    m_lastUpdate.store(Core::Clock::getTime());
    return nullptr;
}

SystemSpace::Settings ClientStatsSpace::getSettings() const {
    Settings s;
    s.name = "$client_stats";
    s.distribution = SpaceDef::ADDRESSED;
    s.virtualNodes = 1;
    return s;
}
