#include "common/site/SiteStateSpace.h"
#include "common/space/main/SpaceDefaults.h"

SystemSpace::Settings SiteStateSpace::getSettings() const {
    Settings s;
    s.name = "$site_state";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.virtualNodes = 1;
    s.lockTtl = SYSTEM_SPACE_LOCK_TTL;
    return s;
}

Core::Ref<Core::Exception> SiteStateSpace::getSiteState(Core::Ref<SiteState>& out,
                                                        const Core::StringValue& siteName) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_states.find(siteName.str());
    if (it != m_states.end()) out = it->second;
    return nullptr;
}

void SiteStateSpace::putSiteState(SiteState* state) {
    if (!state) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_states[state->getSiteName().str()] = Core::Ref<SiteState>::share(state);
}
