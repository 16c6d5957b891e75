#pragma once

#include "common/metaspace/SiteSpaces.h"
#include "common/site/SiteDef.h"
#include "core/collection/StringList.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// The site operations of a metaspace: read and change the site definitions
// and states, and install the site router and receiver. They run on the
// calling thread and take no lock; no step is undone after a later one fails.
class SiteHooks {
public:
    static const Core::StringValue LOCAL_ALIAS;  // "$local"

    explicit SiteHooks(SiteSpaces* spaces);

    // Leaves the reference as it was when nothing has the alias.
    Core::Ref<Core::Exception> getSiteDef(Core::Ref<SiteDef>& def, const Core::StringValue& alias);
    Core::Ref<Core::Exception> getLocalSiteDef(Core::Ref<SiteDef>& def);
    // For callers that cannot go on without the local site: its absence is
    // "site_not_found".
    Core::Ref<Core::Exception> requireLocalSiteDef(Core::Ref<SiteDef>& def);
    Core::Ref<Core::Exception> getSiteNames(Core::Ref<Core::StringList>& names);
    // Stores the definition (or accepts an equal stored one) and a state for
    // the site; suspended marks the state not synced and suspended.
    Core::Ref<Core::Exception> addRemoteSite(SiteDef* def, bool suspended);
    Core::Ref<Core::Exception> alterSite(SiteDef* def);
    // Takes the site's state, then its definition; without a state the
    // definition stays.
    Core::Ref<Core::Exception> removeRemoteSite(const Core::StringValue& name);
    // A failure keeps the router or receiver held before.
    Core::Ref<Core::Exception> setSiteRouter(Core::Object* router);
    Core::Ref<Core::Exception> setSiteReceiver(Core::Object* receiver);

    Core::Object* getSiteRouter() const { return m_siteRouter.get(); }
    Core::Object* getSiteReceiver() const { return m_siteReceiver.get(); }

    // Null when other may replace stored: same site name, receiver URL and
    // local, routed and log-on-receive flags; else "site_def_mismatch" naming
    // the first field that differs.
    static Core::Ref<Core::Exception> isCompatible(const SiteDef* stored, const SiteDef* other);

private:
    Core::Ref<Core::Exception> notConnected(SiteSpaces::SystemSpace space, const char* function) const;

    SiteSpaces* m_spaces;
    Core::Ref<Core::Object> m_siteRouter;
    Core::Ref<Core::Object> m_siteReceiver;
};
