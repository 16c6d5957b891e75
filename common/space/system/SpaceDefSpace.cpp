#include "common/space/system/SpaceDefSpace.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/SpaceDefSpaceListener.h"

#include "common/clients/common/ApiErrors.h"
#include "common/space/main/SpaceErrors.h"
#include "core/lang/CoreErrors.h"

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

Core::Ref<Core::Exception> SpaceDefSpace::putSpaceDef(FullSpaceDef* def) {
    SpaceDef* space = def ? def->getSpaceDef() : nullptr;
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    const Core::StringValue& name = space->getSpaceName();
    std::lock_guard<std::mutex> guard(m_lock);
    Core::Ref<FullSpaceDef>& stored = m_defs[name.str()];
    if (!stored) {
        notifyPut(def, nullptr);
        stored = Core::Ref<FullSpaceDef>::share(def);
        return nullptr;
    }
    if (stored->isClone(def)) return nullptr;
    return XQ_ERROR(SpaceErrors::SPACE_DEF_MISMATCH, "SpaceDef mismatch space=" + name.str());
}

Core::Ref<Core::Exception> SpaceDefSpace::updateSpaceDef(FullSpaceDef* def) {
    SpaceDef* space = def ? def->getSpaceDef() : nullptr;
    if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space definition");
    const Core::StringValue& name = space->getSpaceName();
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_defs.find(name.str());
    if (it == m_defs.end())
        return XQ_ERROR(ApiErrors::ARG_INVALID, "space definition not previously defined, name=" + name.str());
    if (it->second->isClone(def)) return nullptr;
    Core::Ref<FullSpaceDef> adopted;
    XQ_RETURN_IF_ERROR(it->second->getCompatible(adopted, def));
    notifyPut(adopted.get(), it->second.get());
    it->second = adopted;
    return nullptr;
}

Core::Ref<Core::Exception> SpaceDefSpace::takeSpaceDef(Core::Ref<FullSpaceDef>& out, const Core::StringValue& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_defs.find(name.str());
    out = nullptr;
    if (it == m_defs.end()) return nullptr;
    out = it->second;
    m_defs.erase(it);
    notifyTake(out.get());
    return nullptr;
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
