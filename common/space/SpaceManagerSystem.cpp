// The space manager's system spaces: creating, checking and joining them,
// the local site definition and site states, and the notices that the
// system spaces' listeners hand on to the member's spaces.
#include "common/space/SpaceManager.h"

#include <string>

#include "common/ConfigKeys.h"
#include "common/gmp/Gmp.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "common/remote/RemoteClientManager.h"
#include "common/remote/RemoteClientSpace.h"
#include "common/remote/client/RemoteMetaspace.h"
#include "common/remote/client/RemoteSpaceActor.h"
#include "common/remote/SpaceRemoteClientSpace.h"
#include "common/site/GlobalSpace.h"
#include "common/site/SiteDefSpace.h"
#include "common/site/SiteManager.h"
#include "common/site/SiteStateSpace.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/RecoveryManager.h"
#include "common/space/advisory/AdvisoryManager.h"
#include "common/space/advisory/AdvisorySpace.h"
#include "common/space/listener/ListenerDef.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/system/ListenerSpace.h"
#include "common/space/system/MemberSpace.h"
#include "common/space/system/QueryStatsSpace.h"
#include "common/space/system/SpaceDefSpace.h"
#include "common/space/system/SpaceStatsLogSpace.h"
#include "common/space/system/SystemStatsSpace.h"
#include "common/space/system/TransactionSpace.h"
#include "common/space/main/SpaceDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/collection/Pair.h"
#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

struct SpaceManager::SystemSpaces {
    Core::Ref<QueryStatsSpace> queryStats;
    Core::Ref<SpaceStatsLogSpace> spaceStatsLog;
    Core::Ref<SystemStatsSpace> systemStats;
    Core::Ref<SpaceDefSpace> spaceDef;
    Core::Ref<MemberSpace> member;
    Core::Ref<TransactionSpace> transaction;
    Core::Ref<SpaceRemoteClientSpace> spaceRemoteClient;
    Core::Ref<RemoteClientSpace> remoteClient;
    Core::Ref<ListenerSpace> listener;
    Core::Ref<AdvisorySpace> advisory;
    Core::Ref<SiteDefSpace> siteDef;
    Core::Ref<SiteStateSpace> siteState;
    Core::Ref<GlobalSpace> backupGlobal;
    Core::Ref<GlobalSpace> global;
    Core::Ref<TransactionLogSpace> transactionLog;
    Core::Ref<SiteManager> siteManager{new SiteManager()};
    Core::Ref<RecoveryManager> recoveryManager{new RecoveryManager()};
};

SpaceManager::SystemSpaces* SpaceManager::newSystemSpaces() { return new SystemSpaces(); }
void SpaceManager::deleteSystemSpaces(SystemSpaces* spaces) { delete spaces; }

namespace {

// A system-space member as another thread may read it.
template <class T>
T* readLocked(std::mutex& lock, const Core::Ref<T>& member) {
    std::lock_guard<std::mutex> guard(lock);
    return member.get();
}

}  // namespace

Core::Ref<SpaceStateSpace> SpaceManager::holdSpaceStateSpace() const {
    std::lock_guard<std::mutex> guard(m_systemLock);
    return m_spaceStateSpace;
}

SpaceStateSpace* SpaceManager::getSpaceStateSpace() const { return readLocked(m_systemLock, m_spaceStateSpace); }
ClientStatsSpace* SpaceManager::getClientStatsSpace() const { return readLocked(m_systemLock, m_clientStatsSpace); }
SpaceMemberSpace* SpaceManager::getSpaceMemberSpace() const { return readLocked(m_systemLock, m_spaceMemberSpace); }
SpaceStatsSpace* SpaceManager::getSpaceStatsSpace() const { return readLocked(m_systemLock, m_spaceStatsSpace); }
SpaceDefSpace* SpaceManager::getSpaceDefSpace() const { return readLocked(m_systemLock, m_system->spaceDef); }
MemberSpace* SpaceManager::getMemberSpace() const { return readLocked(m_systemLock, m_system->member); }
ListenerSpace* SpaceManager::getListenerSpace() const { return readLocked(m_systemLock, m_system->listener); }
TransactionSpace* SpaceManager::getTransactionSpace() const { return readLocked(m_systemLock, m_system->transaction); }
AdvisorySpace* SpaceManager::getAdvisorySpace() const { return readLocked(m_systemLock, m_system->advisory); }
SiteDefSpace* SpaceManager::getSiteDefSpace() const { return readLocked(m_systemLock, m_system->siteDef); }
SiteStateSpace* SpaceManager::getSiteStateSpace() const { return readLocked(m_systemLock, m_system->siteState); }
GlobalSpace* SpaceManager::getGlobalSpace() const { return readLocked(m_systemLock, m_system->global); }
GlobalSpace* SpaceManager::getBackupGlobalSpace() const { return readLocked(m_systemLock, m_system->backupGlobal); }
TransactionLogSpace* SpaceManager::getTransactionLogSpace() const {
    return readLocked(m_systemLock, m_system->transactionLog);
}
SiteManager* SpaceManager::getSiteManager() const { return m_system->siteManager.get(); }
RecoveryManager* SpaceManager::getRecoveryManager() const { return m_system->recoveryManager.get(); }

bool SpaceManager::releaseSystemSpace(const Core::StringValue& name) {
    SystemSpaces& s = *m_system;
    std::lock_guard<std::mutex> guard(m_systemLock);
    auto release = [this, &name](auto& member) {
        if (!member || member->getSpaceName() != name) return false;
        m_retiredSystemSpaces.push_back(Core::Ref<Core::Object>::share(member.get()));
        member = nullptr;
        return true;
    };
    return release(m_spaceMemberSpace) || release(m_clientStatsSpace) || release(m_spaceStatsSpace) ||
           release(m_spaceStateSpace) || release(s.queryStats) || release(s.spaceStatsLog) ||
           release(s.systemStats) || release(s.spaceDef) || release(s.member) || release(s.transaction) ||
           release(s.spaceRemoteClient) || release(s.remoteClient) || release(s.listener) ||
           release(s.advisory) || release(s.siteDef) || release(s.siteState) || release(s.backupGlobal) ||
           release(s.global) || release(s.transactionLog);
}

RecoveryManager* SpaceManager::prepareRecoveryManager() {
    RecoveryManager* recovery = m_system->recoveryManager.get();
    if (!recovery->getPool()) {
        Core::Ref<Core::Exception> ignored = recovery->initialize(m_metaspace);
        recovery->setSpaceManager(this);
    }
    return recovery;
}

void SpaceManager::clearSystemSpaces() {
    m_listenerRecords->setListener(nullptr);
    retireSystemSpaces();
}

void SpaceManager::retireSystemSpaces() {
    SystemSpaces cleared;
    cleared.siteManager = m_system->siteManager;
    cleared.recoveryManager = m_system->recoveryManager;
    std::lock_guard<std::mutex> guard(m_systemLock);
    SystemSpaces& s = *m_system;
    Core::Object* const dropped[] = {
        m_spaceMemberSpace.get(), m_clientStatsSpace.get(), m_spaceStatsSpace.get(), s.queryStats.get(),
        s.spaceStatsLog.get(),    s.systemStats.get(),      m_spaceStateSpace.get(), s.spaceDef.get(),
        s.member.get(),           s.transaction.get(),      s.spaceRemoteClient.get(), s.remoteClient.get(),
        s.listener.get(),         s.advisory.get(),         s.siteDef.get(),         s.siteState.get(),
        s.backupGlobal.get(),     s.global.get(),           s.transactionLog.get()};
    for (Core::Object* space : dropped)
        if (space) m_retiredSystemSpaces.push_back(Core::Ref<Core::Object>::share(space));
    m_spaceMemberSpace = nullptr;
    m_clientStatsSpace = nullptr;
    m_spaceStatsSpace = nullptr;
    m_spaceStateSpace = nullptr;
    std::swap(*m_system, cleared);
    // cleared now holds references that the retired list holds too, so
    // nothing is destroyed under the lock.
}

Core::Ref<Space> SpaceManager::getSystemSpace(const Core::StringValue& name) const {
    std::lock_guard<std::mutex> guard(m_systemLock);
    const SystemSpaces& s = *m_system;
    Space* all[] = {m_spaceMemberSpace.get(), m_clientStatsSpace.get(), m_spaceStatsSpace.get(),
                    s.queryStats.get(),       s.spaceStatsLog.get(),   s.systemStats.get(),
                    m_spaceStateSpace.get(),  s.spaceDef.get(),        s.member.get(),
                    s.transaction.get(),      s.spaceRemoteClient.get(), s.remoteClient.get(),
                    s.listener.get(),         s.advisory.get(),        s.siteDef.get(),
                    s.siteState.get(),        s.backupGlobal.get(),    s.global.get(),
                    s.transactionLog.get()};
    for (Space* space : all)
        if (space && space->getSpaceName() == name) return Core::Ref<Space>::share(space);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::initializeSystemSpace(SystemSpace* space) {
    return space->initialize(m_metaspace, m_gmp, m_dispatcher, m_config.get());
}

Core::Ref<Core::Exception> SpaceManager::startSystemSpace(Space* space) { return space->start(); }

Core::Ref<Core::Exception> SpaceManager::createSystemSpaces() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "start");
    // Built aside and published only once every step succeeded.
    SystemSpaces made;
    Core::Ref<SpaceMemberSpace> spaceMembers(new SpaceMemberSpace());
    Core::Ref<ClientStatsSpace> clientStats(new ClientStatsSpace());
    Core::Ref<SpaceStatsSpace> spaceStats(new SpaceStatsSpace());
    made.queryStats = new QueryStatsSpace();
    made.spaceStatsLog = new SpaceStatsLogSpace();
    made.systemStats = new SystemStatsSpace();
    Core::Ref<SpaceStateSpace> spaceState(new SpaceStateSpace());
    made.spaceDef = new SpaceDefSpace();
    made.member = new MemberSpace();
    made.transaction = new TransactionSpace();
    made.spaceRemoteClient = new SpaceRemoteClientSpace();
    made.remoteClient = new RemoteClientSpace();
    made.listener = new ListenerSpace();
    made.advisory = new AdvisorySpace();
    made.siteDef = new SiteDefSpace();
    made.siteState = new SiteStateSpace();
    made.backupGlobal = new GlobalSpace();
    made.global = new GlobalSpace(made.backupGlobal.get());
    made.transactionLog = new TransactionLogSpace();

    SystemSpace* const created[] = {
        spaceMembers.get(),        clientStats.get(),        spaceStats.get(),
        made.queryStats.get(),     made.spaceStatsLog.get(), made.systemStats.get(),
        spaceState.get(),          made.spaceDef.get(),      made.member.get(),
        made.transaction.get(),    made.spaceRemoteClient.get(), made.remoteClient.get(),
        made.listener.get(),       made.advisory.get(),      made.siteDef.get(),
        made.siteState.get(),      made.backupGlobal.get(),  made.global.get(),
        made.transactionLog.get()};
    SystemSpace* const startOrder[] = {
        spaceMembers.get(),         clientStats.get(),        spaceStats.get(),
        made.queryStats.get(),      made.spaceStatsLog.get(), made.systemStats.get(),
        spaceState.get(),           made.spaceDef.get(),      made.member.get(),
        made.transaction.get(),     made.remoteClient.get(),  made.spaceRemoteClient.get(),
        made.listener.get(),        made.siteDef.get(),       made.siteState.get(),
        made.backupGlobal.get(),    made.global.get(),        made.transactionLog.get()};

    size_t initialized = 0;
    bool registered = false;
    auto fail = [&](Core::Ref<Core::Exception> err) {
        // Nothing half made stays reachable: the new spaces are stopped and
        // forgotten, the members keep what they held before.
        for (size_t i = 0; i < initialized; ++i) {
            if (registered) {
                Core::Ref<Space> held = getSpace(created[i]->getSpaceName());
                if (held.get() == created[i]) removeSpace(created[i]->getSpaceName());
            }
            (void)created[i]->stop();
        }
        return XQ_TRACE(err);
    };

    for (SystemSpace* space : created) {
        if (Core::Ref<Core::Exception> err = initializeSystemSpace(space)) return fail(err);
        ++initialized;
        space->setListenerManager(this);
    }
    const bool firstRun = m_systemSpaceNames->size() == 0;
    registered = true;
    for (SystemSpace* space : created) addSpace(space);
    for (SystemSpace* space : startOrder)
        if (Core::Ref<Core::Exception> err = startSystemSpace(space)) return fail(err);

    AdvisoryManager* advisories = m_metaspace ? m_metaspace->getAdvisoryManager() : nullptr;
    if (advisories) advisories->setAdvisorySpace(made.advisory.get());
    if (Core::Ref<Core::Exception> err = startSystemSpace(made.advisory.get())) return fail(err);

    if (RemoteClientManager* clients = m_metaspace ? m_metaspace->getRemoteClientManager() : nullptr)
        if (Core::Ref<Core::Exception> err = clients->initialize(m_metaspace)) return fail(err);
    if (Core::Ref<Core::Exception> err = m_system->siteManager->initialize(m_metaspace, m_config.get()))
        return fail(err);
    if (Core::Ref<Core::Exception> err = m_logPlayer->initialize(this)) return fail(err);
    if (Core::Ref<Core::Exception> err = m_logPlayer->start()) return fail(err);
    if (Core::Ref<Core::Exception> err = m_logCleaner->initialize(made.transactionLog.get())) return fail(err);
    if (Core::Ref<Core::Exception> err = m_logCleaner->start()) return fail(err);

    if (firstRun)
        for (SystemSpace* space : created) m_systemSpaceNames->push_back(space->getSpaceName());
    made.siteManager = m_system->siteManager;
    made.recoveryManager = m_system->recoveryManager;
    m_listenerRecords->setListener(made.listener->getListener());
    std::vector<Core::Ref<Core::Object>> retired;
    {
        std::lock_guard<std::mutex> guard(m_systemLock);
        m_spaceMemberSpace = spaceMembers;
        m_clientStatsSpace = clientStats;
        m_spaceStatsSpace = spaceStats;
        m_spaceStateSpace = spaceState;
        std::swap(*m_system, made);
        retired.swap(m_retiredSystemSpaces);
    }
    // made now holds what was published before (none after a reset); it
    // and the retired spaces go outside the lock.

    // A member given no site definition is the local member of the
    // built-in default site.
    if (!getLocalSiteDef()) {
        Core::Ref<SiteDef> local(new SiteDef());
        local->setLocal(true);
        local->setDefault(true);
        setLocalSiteDef(local.get());
    }
    m_systemSpacesCreated = true;
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::checkSystemSpaces() const {
    std::lock_guard<std::mutex> guard(m_systemLock);
    const SystemSpaces& s = *m_system;
    const struct {
        const Core::Object* space;
        const char* message;
    } checks[] = {
        {s.spaceDef.get(), "not connected to metaspace ($spacedef)"},
        {s.member.get(), "not connected to metaspace ($members)"},
        {m_spaceMemberSpace.get(), "not connected to metaspace ($space_members)"},
        {s.transaction.get(), "not connected to metaspace ($transactions)"},
        {s.listener.get(), "not connected to metaspace ($listeners)"},
        {m_spaceStatsSpace.get(), "not connected to metaspace ($space_stats)"},
        {s.queryStats.get(), "not connected to metaspace ($query_stats)"},
        {s.spaceStatsLog.get(), "not connected to metaspa ($space_stats_log)"},
        {s.systemStats.get(), "not connected to metaspace ($sys_stats)"},
        {m_spaceStateSpace.get(), "not connected to metaspace ($space_state)"},
        {s.spaceRemoteClient.get(), "not connected to metaspace ($space_remote_client)"},
        {s.remoteClient.get(), "not connected to metaspace ($remote_client)"},
        {s.advisory.get(), "not connected to metaspace($advisory_space)"},
        {s.siteDef.get(), "not connected to metaspace ($site_def)"},
        {s.siteState.get(), "not connected to metaspace ($site_state)"},
        {s.backupGlobal.get(), "not connected to metaspace ($backup_globals)"},
        {s.global.get(), "not connected to metaspace ($globals)"},
        {s.transactionLog.get(), "not connected to metaspace ($transaction_logs)"},
    };
    for (const auto& check : checks)
        if (!check.space) return XQ_ERROR(SpaceErrors::PEER_INVALID, check.message);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::joinSystemSpace(Space* space, bool initialize, bool seeder) {
    if (initialize) XQ_RETURN_IF_ERROR(space->initializeSystemSpaces());
    XQ_RETURN_IF_ERROR(space->join());
    if (seeder) XQ_RETURN_IF_ERROR(space->toSeeder());
    // From here on the space itself carries the records of the kinds that
    // keep them there.
    if (auto* system = dynamic_cast<SystemSpace*>(space)) system->setShared(true);
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::joinSystemSpaces() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "start");
    XQ_RETURN_IF_ERROR(checkSystemSpaces());
    SystemSpaces& s = *m_system;
    const bool transactionsSeeded = !(m_isAutojoin && m_autojoinRole == SpaceMemberDef::LEECH);
    const struct {
        Space* space;
        bool initialize;
        bool seeder;
    } rows[] = {
        {s.listener.get(), false, true},
        {s.remoteClient.get(), false, true},
        {s.spaceRemoteClient.get(), false, true},
        {m_clientStatsSpace.get(), false, true},
        {m_spaceStatsSpace.get(), false, true},
        {s.queryStats.get(), false, true},
        {s.spaceStatsLog.get(), true, true},
        {s.systemStats.get(), true, true},
        {m_spaceStateSpace.get(), true, true},
        {s.advisory.get(), true, true},
        {m_spaceMemberSpace.get(), true, true},
        {s.siteDef.get(), true, true},
        {s.siteState.get(), true, true},
        {nullptr, false, false},  // the local site definition
        {s.spaceDef.get(), true, true},
        {s.member.get(), true, true},
        {s.backupGlobal.get(), true, m_isSystemSeeder},
        {s.global.get(), true, m_isSystemSeeder},
        {s.transaction.get(), true, transactionsSeeded},
        {nullptr, false, false},  // the replication log's router companion
        {s.transactionLog.get(), true, m_isSystemSeeder},
    };
    bool siteDefined = false;
    for (const auto& row : rows) {
        if (!row.space) {
            if (!siteDefined) {
                XQ_RETURN_IF_ERROR(defineLocalSiteDef());
                siteDefined = true;
            } else {
                XQ_RETURN_IF_ERROR(createSystemRouterSpace(s.transactionLog.get()));
            }
            continue;
        }
        XQ_RETURN_IF_ERROR(joinSystemSpace(row.space, row.initialize, row.seeder));
        row.space->incrementUseCount();
    }
    if (m_gmp) {
        Core::Ref<Core::Map> members(new Core::TreeMap());
        members->insert(Core::Value("name"), Core::Value("gmp.metaspace.attach_listener"));
        members->insert(Core::Value("handler"), Core::Value(static_cast<Core::Object*>(s.member->getSpaceActor())));
        members->insert(Core::Value("priority"), Core::Value(static_cast<int32_t>(1)));
        XQ_RETURN_IF_ERROR(m_gmp->attachListener(members.get()));
        Core::Ref<Core::Map> spaces(new Core::TreeMap());
        spaces->insert(Core::Value("name"), Core::Value("gmp.space.attach_listener"));
        spaces->insert(Core::Value("handler"),
                       Core::Value(static_cast<Core::Object*>(m_spaceMemberSpace->getSpaceActor())));
        spaces->insert(Core::Value("priority"), Core::Value(static_cast<int32_t>(1)));
        XQ_RETURN_IF_ERROR(m_gmp->attachListener(spaces.get()));
    }
    XQ_RETURN_IF_ERROR(s.siteManager->start());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::createSystemRouterSpace(Space* space) {
    // The replication log reaches the site router through its own companion.
    XQ_RETURN_IF_ERROR(createRouterSpace(space, SpaceDef::DISTRIBUTED));
    return nullptr;
}

// ---- Sites ----

Core::Ref<Core::Exception> SpaceManager::defineLocalSiteDef() {
    Core::Ref<SiteDef> local = getLocalSiteDef();
    SiteDefSpace* space = m_system->siteDef.get();
    if (!space) return XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace ($site_def)");
    Core::Ref<SiteDef> inForce;
    XQ_RETURN_IF_ERROR(space->defineLocalSiteDef(inForce, local.get()));
    if (!inForce) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    std::ostringstream text;
    inForce->streamOut(text, Core::Format(), 0);
    XQ_LOG(m_logModule, Core::LogDefs::INFO, "using site definition: " << text.str());
    setLocalSiteDef(inForce.get());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::notifySiteDef(SiteDef* def) {
    if (def && def->getSiteAlias() == Core::StringValue(SiteDef::LOCAL_ALIAS)) setLocalSiteDef(def);
    return nullptr;
}

std::vector<Core::Ref<Space>> SpaceManager::copySpaces() const {
    std::vector<Core::Ref<Space>> spaces;
    Core::LockGuard guard(m_spacesLock.get());
    const Core::TreeMap* registry = m_spaces.get();
    for (Core::MapConstIter it = registry->begin(); it != registry->end(); ++it)
        spaces.push_back(Core::Ref<Space>::share(dynamic_cast<Space*>(it.value()->getObject())));
    return spaces;
}

Core::Ref<Core::Exception> SpaceManager::notifySites(const Core::StringValue* siteName, SiteState* state) {
    // The signals are only posted, so the walk may hold the registry.
    Core::LockGuard guard(m_spacesLock.get());
    const Core::TreeMap* registry = m_spaces.get();
    for (Core::MapConstIter it = registry->begin(); it != registry->end(); ++it) {
        Space* space = dynamic_cast<Space*>(it.value()->getObject());
        if (!space) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
        Core::Ref<Core::Exception> ignored =
            siteName ? space->removeSiteState(*siteName) : space->updateSiteState(state);
    }
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::removeSiteState(const Core::StringValue& siteName) {
    return notifySites(&siteName, nullptr);
}

Core::Ref<Core::Exception> SpaceManager::updateSiteState(SiteState* state) {
    return notifySites(nullptr, state);
}

Core::Ref<Core::Exception> SpaceManager::getSiteState(SiteState::State& out,
                                                      const Core::StringValue& siteName) const {
    SiteStateSpace* space = m_system->siteState.get();
    if (!space) return XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace ($site_state)");
    Core::Ref<SiteState> record;
    XQ_RETURN_IF_ERROR(space->getSiteState(record, siteName));
    if (!record)
        return XQ_ERROR(MetaspaceErrors::SITE_NOT_FOUND,
                        "Site state not available: remote site=[" + siteName.str() + "] not found");
    out = record->getState();
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::getSiteRemoteState(SiteState::RemoteState& out,
                                                            const Core::StringValue& siteName) const {
    SiteStateSpace* space = m_system->siteState.get();
    if (!space) return XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace ($site_state)");
    Core::Ref<SiteState> record;
    XQ_RETURN_IF_ERROR(space->getSiteState(record, siteName));
    if (!record)
        return XQ_ERROR(MetaspaceErrors::SITE_NOT_FOUND,
                        "Site remote state not available: remote site=[" + siteName.str() + "] not found");
    out = record->getRemoteState();
    return nullptr;
}

// ---- Listener definitions, transactions and state notices ----

Core::Ref<Core::Exception> SpaceManager::addListenerDef(ListenerDef* def) {
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no listener definition");
    Core::Ref<Space> space = getSpace(def->getSpaceName());
    if (!space) return nullptr;
    XQ_RETURN_IF_ERROR(space->addListenerDef(def));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::removeListenerDef(ListenerDef* def) {
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no listener definition");
    Core::Ref<Space> space = getSpace(def->getSpaceName());
    if (!space) return nullptr;
    XQ_RETURN_IF_ERROR(space->removeListenerDef(def->getListenerId()));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceManager::settleTransaction(Core::ResourceId* transactionId, int32_t state,
                                                           const char* operation) {
    // Every space hears the outcome, even past one that refuses it: a
    // space left out would keep the settled transaction's locks.
    Core::Ref<Core::Exception> first;
    for (const Core::Ref<Space>& space : copySpaces()) {
        Core::Ref<Core::Exception> err;
        SpaceActor* actor = space ? space->getSpaceActor() : nullptr;
        if (!space) {
            err = XQ_ERROR(Core::CoreErrors::NULL_OBJECT, operation);
        } else if (!actor) {
            err = XQ_ERROR(SpaceErrors::PEER_INVALID, "space not connected");
        } else {
            Core::Ref<Core::Pair> pair(new Core::Pair(Core::Value(static_cast<Core::Object*>(transactionId)),
                                                      Core::Value(state)));
            err = actor->handleObject(pair.get(), 1);
        }
        if (err && !first) {
            if (!err->isNoTrace()) XQ_TRACE(err);
            first = err;
        }
    }
    return first;
}

Core::Ref<Core::Exception> SpaceManager::commitTransaction(Core::ResourceId* transactionId) {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "start");
    return settleTransaction(transactionId, 1, "commitTransaction");
}

Core::Ref<Core::Exception> SpaceManager::rollbackTransaction(Core::ResourceId* transactionId) {
    return settleTransaction(transactionId, 2, "rollbackTransaction");
}

Core::Ref<Core::Exception> SpaceManager::notifySpaceState(SpaceState* newState, SpaceState* oldState) {
    if (!newState) return nullptr;
    Core::Ref<Core::HashMap> notice(new Core::HashMap());
    notice->insert(Core::Value("name"), Core::Value("persisted_space_state"));
    notice->insert(Core::Value("new_space_state"), Core::Value(static_cast<Core::Object*>(newState)));
    if (oldState) notice->insert(Core::Value("old_space_state"), Core::Value(static_cast<Core::Object*>(oldState)));
    const Core::StringValue name = newState->m_spaceName;
    for (const Core::StringValue& target : {name, Core::StringValue("$p.") + name}) {
        Core::Ref<Space> space = getSpace(target);
        SpaceActor* actor = space ? space->getSpaceActor() : nullptr;
        if (actor) Core::Ref<Core::Exception> ignored = actor->handleObject(notice.get(), 1);
    }
    return nullptr;
}

// ---- A remote client's system spaces ----

Core::Ref<Core::Exception> SpaceManager::createRemoteSystemSpaces(Core::Dispatcher* dispatcher,
                                                                  MemberDescriptor* descriptor) {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "start");
    SystemSpaces& s = *m_system;
    std::unique_lock<std::mutex> published(m_systemLock);
    m_spaceMemberSpace = new SpaceMemberSpace();
    m_clientStatsSpace = new ClientStatsSpace();
    m_spaceStatsSpace = new SpaceStatsSpace();
    s.queryStats = new QueryStatsSpace();
    s.spaceStatsLog = new SpaceStatsLogSpace();
    s.systemStats = new SystemStatsSpace();
    m_spaceStateSpace = new SpaceStateSpace();
    s.spaceDef = new SpaceDefSpace();
    s.member = new MemberSpace();
    s.transaction = new TransactionSpace();
    s.spaceRemoteClient = new SpaceRemoteClientSpace();
    s.remoteClient = new RemoteClientSpace();
    s.listener = new ListenerSpace();
    s.advisory = new AdvisorySpace();
    s.siteDef = new SiteDefSpace();
    s.siteState = new SiteStateSpace();
    s.backupGlobal = new GlobalSpace();
    s.global = new GlobalSpace(s.backupGlobal.get());
    s.transactionLog = new TransactionLogSpace();
    published.unlock();
    SystemSpace* const order[] = {
        m_spaceMemberSpace.get(), m_clientStatsSpace.get(), m_spaceStatsSpace.get(), s.queryStats.get(),
        s.spaceStatsLog.get(),    s.systemStats.get(),      m_spaceStateSpace.get(), s.spaceDef.get(),
        s.member.get(),           s.transaction.get(),      s.remoteClient.get(),    s.spaceRemoteClient.get(),
        s.listener.get(),         s.advisory.get(),         s.siteDef.get(),         s.siteState.get(),
        s.backupGlobal.get(),     s.global.get(),           s.transactionLog.get()};
    if (m_systemSpaceNames->size() == 0) {
        // Listed in creation order: "$space_remote_client" before "$remote_client".
        for (SystemSpace* space : order) {
            if (space == s.remoteClient.get()) continue;
            m_systemSpaceNames->push_back(space->getSettings().name);
            if (space == s.spaceRemoteClient.get()) m_systemSpaceNames->push_back(s.remoteClient->getSettings().name);
        }
    }
    if (!dynamic_cast<RemoteMetaspace*>(m_metaspace)) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, Core::StringValue());
    for (SystemSpace* space : order) {
        Core::Ref<RemoteSpaceActor> actor(new RemoteSpaceActor());
        XQ_RETURN_IF_ERROR(space->initRemote(m_metaspace, actor.get(), descriptor, m_config.get()));
        addSpace(space);
        XQ_RETURN_IF_ERROR(actor->initialize(space->getComponents(), dispatcher));
        space->incrementUseCount();
    }
    for (SystemSpace* space : order) XQ_RETURN_IF_ERROR(space->start());
    XQ_RETURN_IF_ERROR(s.siteManager->initialize(m_metaspace, m_config.get()));
    XQ_RETURN_IF_ERROR(m_logPlayer->initialize(this));
    XQ_RETURN_IF_ERROR(m_logPlayer->start());
    XQ_RETURN_IF_ERROR(m_logCleaner->initialize(s.transactionLog.get()));
    XQ_RETURN_IF_ERROR(m_logCleaner->start());
    m_systemSpacesCreated = true;
    return nullptr;
}
