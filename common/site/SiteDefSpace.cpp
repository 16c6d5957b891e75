#include "common/site/SiteDefSpace.h"
#include "common/space/main/SpaceDefaults.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

SystemSpace::Settings SiteDefSpace::getSettings() const {
    Settings s;
    s.name = "$site_def_space";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.insertion = SpaceDef::INSERT_UNIQUE;
    s.virtualNodes = 1;
    s.lockTtl = SYSTEM_SPACE_LOCK_TTL;
    return s;
}

Core::Ref<SiteDef> SiteDefSpace::getSiteDef(const Core::StringValue& alias) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_defs.find(alias.str());
    return it == m_defs.end() ? Core::Ref<SiteDef>() : it->second;
}

void SiteDefSpace::putSiteDef(SiteDef* def) {
    if (!def) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_defs[def->getSiteAlias().str()] = Core::Ref<SiteDef>::share(def);
}

Core::Ref<Core::Exception> SiteDefSpace::defineLocalSiteDef(Core::Ref<SiteDef>& inForce, SiteDef* local) {
    if (!local) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no local site definition");
    Core::Ref<SiteDef> stored;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_defs.find(local->getSiteAlias().str());
        if (it == m_defs.end()) {
            m_defs[local->getSiteAlias().str()] = Core::Ref<SiteDef>::share(local);
            inForce = Core::Ref<SiteDef>::share(local);
            return nullptr;
        }
        stored = it->second;
    }
    inForce = stored;
    if (local->isDefault()) {
        XQ_LOG(getModuleName(), Core::LogDefs::FINEST, "local site definition not specified");
        return nullptr;
    }
    XQ_LOG(getModuleName(), Core::LogDefs::FINEST, "local site definition already initialized");
    Core::Ref<Core::Exception> differs = local->isClone(stored.get());
    if (differs) return XQ_TRACE(differs);
    return nullptr;
}
