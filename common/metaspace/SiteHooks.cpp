#include "common/metaspace/SiteHooks.h"

#include <sstream>

#include "common/metaspace/MetaspaceErrors.h"
#include "common/space/main/SpaceErrors.h"
#include "core/lang/CoreErrors.h"

const Core::StringValue SiteHooks::LOCAL_ALIAS("$local");

namespace {

// Adds the frame that names the refusal; added also to an error that takes
// no plain frames, since callers test for this code.
Core::Ref<Core::Exception> alreadyDefined(Core::Ref<Core::Exception> err, const char* function) {
    err->addExceptionFrame(SpaceErrors::SITE_ALREADY_DEFINED, Core::StringValue(), XQ_FILE,
                           __LINE__, function);
    return err;
}

template <class T>
Core::Ref<Core::Exception> mismatch(const char* field, const T& current, const T& other) {
    std::ostringstream message;
    message << std::boolalpha << field << " mismatch, current=" << current << ", other=" << other;
    return XQ_ERROR(MetaspaceErrors::SITE_DEF_MISMATCH, message.str());
}

}  // namespace

SiteHooks::SiteHooks(SiteSpaces* spaces) : m_spaces(spaces) {}

Core::Ref<Core::Exception> SiteHooks::notConnected(SiteSpaces::SystemSpace space,
                                                   const char* function) const {
    const char* name = space == SiteSpaces::SITE_DEFS     ? "not connected to metaspace ($site_def_space)"
                       : space == SiteSpaces::SITE_STATES ? "not connected to metaspace ($site_state_space)"
                                                          : "not connected to metaspace ($transaction_log)";
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::PEER_INVALID, name, XQ_FILE, __LINE__, function));
}

Core::Ref<Core::Exception> SiteHooks::getSiteDef(Core::Ref<SiteDef>& def,
                                                 const Core::StringValue& alias) {
    if (!m_spaces->holds(SiteSpaces::SITE_DEFS)) return notConnected(SiteSpaces::SITE_DEFS, __func__);
    XQ_RETURN_IF_ERROR(m_spaces->getSiteDef(def, alias));
    return nullptr;
}

Core::Ref<Core::Exception> SiteHooks::getLocalSiteDef(Core::Ref<SiteDef>& def) {
    XQ_RETURN_IF_ERROR(getSiteDef(def, LOCAL_ALIAS));
    return nullptr;
}

Core::Ref<Core::Exception> SiteHooks::requireLocalSiteDef(Core::Ref<SiteDef>& def) {
    Core::Ref<SiteDef> local;
    XQ_RETURN_IF_ERROR(getLocalSiteDef(local));
    if (!local) return XQ_ERROR(MetaspaceErrors::SITE_NOT_FOUND, "no local site definition");
    def = local;
    return nullptr;
}

Core::Ref<Core::Exception> SiteHooks::getSiteNames(Core::Ref<Core::StringList>& names) {
    if (!m_spaces->holds(SiteSpaces::SITE_DEFS)) return notConnected(SiteSpaces::SITE_DEFS, __func__);
    XQ_RETURN_IF_ERROR(m_spaces->getSiteNames(names));
    return nullptr;
}

Core::Ref<Core::Exception> SiteHooks::addRemoteSite(SiteDef* def, bool suspended) {
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no site definition");
    if (!m_spaces->holds(SiteSpaces::SITE_DEFS)) return notConnected(SiteSpaces::SITE_DEFS, __func__);
    if (!m_spaces->holds(SiteSpaces::SITE_STATES))
        return notConnected(SiteSpaces::SITE_STATES, __func__);

    Core::Ref<Core::Exception> err = m_spaces->putNewSiteDef(def);
    if (err) {
        if (err->getLastCause() != SpaceErrors::TUPLE_MISMATCH) return XQ_TRACE(err);
        Core::Ref<Core::Object> storedTuple = err->getObject();
        if (!storedTuple) return alreadyDefined(err, __func__);
        if (!m_spaces->holds(SiteSpaces::SITE_DEFS))
            return notConnected(SiteSpaces::SITE_DEFS, __func__);
        Core::Ref<SiteDef> stored;
        m_spaces->siteDefFromStored(stored, storedTuple.get());
        // A stored tuple that does not read back cannot be compared: it
        // stands as a different definition.
        if (!stored) return alreadyDefined(err, __func__);
        Core::Ref<Core::Exception> differs = isCompatible(stored.get(), def);
        if (differs) return alreadyDefined(differs, __func__);
    }

    err = m_spaces->putNewSiteState(def->getSiteName(), !suspended, suspended);
    if (!err) return nullptr;
    if (err->getLastCause() != SpaceErrors::TUPLE_MISMATCH) return XQ_TRACE(err);
    if (suspended) {
        m_spaces->updateSynced(def->getSiteName(), false);
        m_spaces->updateSuspended(def->getSiteName(), true);
    }
    return nullptr;
}

Core::Ref<Core::Exception> SiteHooks::alterSite(SiteDef* def) {
    if (!m_spaces->holds(SiteSpaces::SITE_DEFS)) return notConnected(SiteSpaces::SITE_DEFS, __func__);
    XQ_RETURN_IF_ERROR(m_spaces->alterLocalSiteDef(def));
    return nullptr;
}

Core::Ref<Core::Exception> SiteHooks::removeRemoteSite(const Core::StringValue& name) {
    if (!m_spaces->holds(SiteSpaces::SITE_DEFS)) return notConnected(SiteSpaces::SITE_DEFS, __func__);
    if (!m_spaces->holds(SiteSpaces::SITE_STATES))
        return notConnected(SiteSpaces::SITE_STATES, __func__);
    XQ_RETURN_IF_ERROR(m_spaces->takeSiteState(name));
    Core::Ref<SiteDef> removed;
    XQ_RETURN_IF_ERROR(m_spaces->takeSiteDef(removed, name));
    return nullptr;
}

Core::Ref<Core::Exception> SiteHooks::setSiteRouter(Core::Object* router) {
    if (!m_spaces->holds(SiteSpaces::TRANSACTION_LOGS))
        return notConnected(SiteSpaces::TRANSACTION_LOGS, __func__);
    XQ_RETURN_IF_ERROR(m_spaces->attachRouter(router));
    m_siteRouter = Core::Ref<Core::Object>::share(router);
    return nullptr;
}

Core::Ref<Core::Exception> SiteHooks::setSiteReceiver(Core::Object* receiver) {
    XQ_RETURN_IF_ERROR(m_spaces->initializeReceiver(receiver));
    m_siteReceiver = Core::Ref<Core::Object>::share(receiver);
    return nullptr;
}

Core::Ref<Core::Exception> SiteHooks::isCompatible(const SiteDef* stored, const SiteDef* other) {
    if (stored->getSiteName() != other->getSiteName())
        return mismatch("site_name", stored->getSiteName(), other->getSiteName());
    if (stored->getRemoteReceiverUrl() != other->getRemoteReceiverUrl())
        return mismatch("receiver_url", stored->getRemoteReceiverUrl(), other->getRemoteReceiverUrl());
    if (stored->isLocal() != other->isLocal())
        return mismatch("is_local", stored->isLocal(), other->isLocal());
    if (stored->isRouted() != other->isRouted())
        return mismatch("is_routed", stored->isRouted(), other->isRouted());
    if (stored->isLogOnReceive() != other->isLogOnReceive())
        return mismatch("is_log_on_receive", stored->isLogOnReceive(), other->isLogOnReceive());
    return nullptr;
}
