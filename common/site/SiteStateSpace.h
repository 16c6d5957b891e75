#pragma once

#include <map>
#include <mutex>
#include <string>

#include "common/site/SiteState.h"
#include "common/space/system/SystemSpace.h"

// "$site_state": one state record per site.
class SiteStateSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"site_name"}; }

    // The site's state record; out stays null when there is none.
    Core::Ref<Core::Exception> getSiteState(Core::Ref<SiteState>& out, const Core::StringValue& siteName) const;
    void putSiteState(SiteState* state);

private:
    // Kept in this process until the space's road carries the records.
    mutable std::mutex m_lock;
    std::map<std::string, Core::Ref<SiteState>> m_states;
};
