#include "common/space/system/SpaceDefSpace.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/SpaceDefSpaceListener.h"

SystemSpace::Settings SpaceDefSpace::getSettings() const {
    Settings s;
    s.name = "$spacedef_space";
    s.replicationCount = -1;
    s.replication = SpaceDef::SYNC_REPLICATION;
    s.insertion = SpaceDef::INSERT_UNIQUE;
    s.virtualNodes = 1;
    s.lockTtl = SYSTEM_SPACE_LOCK_TTL;
    return s;
}

Core::Ref<Core::Exception> SpaceDefSpace::getSpaceDef(Core::Ref<FullSpaceDef>& out,
                                                      const Core::StringValue& name) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_defs.find(name.str());
    if (it != m_defs.end()) out = it->second;
    return nullptr;
}

void SpaceDefSpace::putSpaceDef(FullSpaceDef* def) {
    SpaceDef* space = def ? def->getSpaceDef() : nullptr;
    if (!space) return;
    std::lock_guard<std::mutex> guard(m_lock);
    Core::Ref<FullSpaceDef>& stored = m_defs[space->getSpaceName().str()];
    notifyPut(def, stored.get());
    stored = Core::Ref<FullSpaceDef>::share(def);
}

Core::Ref<SystemSpaceListener> SpaceDefSpace::createListener() {
    return Core::Ref<SystemSpaceListener>(new SpaceDefSpaceListener());
}

std::vector<Core::Ref<FullSpaceDef>> SpaceDefSpace::getLocalSpaceDefs() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Core::Ref<FullSpaceDef>> defs;
    for (const auto& entry : m_defs) defs.push_back(entry.second);
    return defs;
}
