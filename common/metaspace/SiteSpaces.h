#pragma once

#include "common/site/SiteDef.h"
#include "core/collection/StringList.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// What the metaspace's site hooks need of its space manager's site system
// spaces and of the site router and receiver. The metaspace object supplies
// it; tests supply their own. Every operation returns an error or null.
class SiteSpaces {
public:
    enum SystemSpace {
        SITE_DEFS,         // "$site_def_space"
        SITE_STATES,       // "$site_state"
        TRANSACTION_LOGS,  // "$transaction_logs"
    };

    virtual ~SiteSpaces() = default;

    // Absent until the metaspace has joined its system spaces.
    virtual bool holds(SystemSpace space) const = 0;

    // "$site_def_space", keyed by alias ("$local" for the local site).
    // get leaves the reference untouched when nothing has the alias; take
    // succeeds then.
    virtual Core::Ref<Core::Exception> getSiteDef(Core::Ref<SiteDef>& def,
                                                  const Core::StringValue& alias) = 0;
    virtual Core::Ref<Core::Exception> takeSiteDef(Core::Ref<SiteDef>& def,
                                                   const Core::StringValue& alias) = 0;
    // Stores only when nothing has its key; otherwise "tuple_mismatch",
    // carrying the stored tuple as its object when it has it.
    virtual Core::Ref<Core::Exception> putNewSiteDef(SiteDef* def) = 0;
    // Reads a definition back from the object a "tuple_mismatch" carried.
    virtual Core::Ref<Core::Exception> siteDefFromStored(Core::Ref<SiteDef>& def,
                                                         Core::Object* stored) = 0;
    virtual Core::Ref<Core::Exception> alterLocalSiteDef(SiteDef* def) = 0;
    // The "site_name" of every stored definition, in browsing order.
    virtual Core::Ref<Core::Exception> getSiteNames(Core::Ref<Core::StringList>& names) = 0;

    // "$site_state", keyed by site name. A new state is offline, normal and
    // failed, with the given synced and suspended flags; put fails with the
    // last cause "tuple_mismatch" when a state is stored already.
    virtual Core::Ref<Core::Exception> putNewSiteState(const Core::StringValue& siteName,
                                                       bool synced, bool suspended) = 0;
    virtual Core::Ref<Core::Exception> takeSiteState(const Core::StringValue& siteName) = 0;
    virtual Core::Ref<Core::Exception> updateSynced(const Core::StringValue& siteName,
                                                    bool synced) = 0;
    virtual Core::Ref<Core::Exception> updateSuspended(const Core::StringValue& siteName,
                                                       bool suspended) = 0;

    // Attaches the site router to "$transaction_logs".
    virtual Core::Ref<Core::Exception> attachRouter(Core::Object* router) = 0;
    // Prepares the site receiver for the metaspace.
    virtual Core::Ref<Core::Exception> initializeReceiver(Core::Object* receiver) = 0;
};
