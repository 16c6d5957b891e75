#pragma once

#include <map>
#include <mutex>
#include <string>

#include "common/site/SiteDef.h"
#include "common/space/system/SystemSpace.h"

// "$site_def_space": site definitions by alias, the local one under "$local".
class SiteDefSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"alias"}; }

    // Stores local under its alias unless a definition is stored there
    // already; then that one comes back in inForce, after checking that
    // local is a clone of it (skipped for the built-in default).
    Core::Ref<Core::Exception> defineLocalSiteDef(Core::Ref<SiteDef>& inForce, SiteDef* local);
    // The stored definition of an alias; none when absent.
    Core::Ref<SiteDef> getSiteDef(const Core::StringValue& alias) const;
    // Stores the definition under its alias, replacing one stored there.
    void putSiteDef(SiteDef* def);

private:
    // The definitions are kept in this process until the space's road
    // carries them.
    mutable std::mutex m_lock;
    std::map<std::string, Core::Ref<SiteDef>> m_defs;
};
