#include "common/space/main/Space.h"

#include "common/admin/AdminRequest.h"
#include "common/site/SiteState.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/router/RouterSpace.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "common/space/system/ClientStatsSpace.h"
#include "common/space/system/SpaceStatsSpace.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/system/Log.h"
#include "core/system/MethodWatch.h"
#include "common/space/main/Entry.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/MemberManager.h"
#include "common/metaspace/Metaspace.h"
#include "common/space/listener/ListenerManager.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/PeerChangeProcessor.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/ResponseProcessor.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceActorHost.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceHost.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/main/SpaceTimers.h"
#include "common/watchdog/Watchdog.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/system/ClientStats.h"
#include "core/lang/CoreErrors.h"

const Core::Type Space::TYPE("Space");
const char* const Space::SPACE_STATS_INVOCABLE_RESET = "remote.memberInvocable.$SpaceStatsReset";

namespace {

bool isAsciiNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

// The space's host as its components and its actor see it, with what only
// the space itself knows: its listeners, its companion spaces, its
// definition and the metaspace's identifiers.
class SpaceLink : public SpaceHost {
public:
    SpaceLink(SpaceComponents* components, Space* space) : SpaceHost(components), m_space(space) {}

    SpaceComponents* c() const { return m_space->getComponents(); }

    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& id) override {
        ResourceIdFactory* ids = m_space->getIdFactory();
        if (!ids) return SpaceHost::createRequestId(id);
        return ids->createRequestId(id);
    }
    void setFullSpaceDef(FullSpaceDef* def) override {
        SpaceHost::setFullSpaceDef(def);
        m_space->setFullSpaceDef(def);
        c()->m_fullSpaceDef = Core::Ref<FullSpaceDef>::share(def);
    }
    void setPersisterSpace(Core::Object* space) override {
        c()->m_persisterSpace = Core::Ref<PersisterSpace>::share(dynamic_cast<PersisterSpace*>(space));
    }
    void setRouterSpace(Core::Object* space) override {
        c()->m_routerSpace = Core::Ref<RouterSpace>::share(dynamic_cast<RouterSpace*>(space));
    }
    bool hasPersisterSpace() const override { return static_cast<bool>(c()->m_persisterSpace); }
    // The statistics timers' work is the space manager's.
    Core::Ref<Core::Exception> logSpaceStatsHistory() override {
        SpaceManager* manager = c()->m_spaceManager.get();
        return manager ? manager->logSpaceStatsHistory() : nullptr;
    }
    void updateClientStats() override {
        if (SpaceManager* manager = c()->m_spaceManager.get()) manager->updateClientStats();
    }
    int32_t getStatsLogInterval() const override {
        SpaceManager* manager = c()->m_spaceManager.get();
        return manager ? static_cast<int32_t>(manager->getStatsLogInterval()) : SpaceHost::getStatsLogInterval();
    }
    bool hasRouterSpace() const override { return static_cast<bool>(c()->m_routerSpace); }
    Core::Ref<Core::Exception> attachListener(Core::Map* signal) override {
        if (!c()->m_listenerManager) return SpaceHost::attachListener(signal);
        return c()->m_listenerManager->processAttachListener(signal);
    }
    Core::Ref<Core::Exception> detachListener(Core::Map* signal) override {
        if (!c()->m_listenerManager) return SpaceHost::detachListener(signal);
        return c()->m_listenerManager->processDetachListener(signal);
    }
    Core::Ref<Core::Exception> detachAllListeners(Core::Map* signal) override {
        if (!c()->m_listenerManager) return SpaceHost::detachAllListeners(signal);
        return c()->m_listenerManager->processDetachAllListeners(signal);
    }
    void detachAll() override {
        if (c()->m_listenerManager) c()->m_listenerManager->detachAll();
    }

private:
    Space* m_space;
};

struct Space::Owned {
    Core::Ref<SpaceHost> host;
    Core::Ref<ListenerManager> listenerManager;
    Core::Ref<RequestProcessor> requestProcessor;
    Core::Ref<ResponseProcessor> responseProcessor;
    Core::Ref<PeerChangeProcessor> peerChangeProcessor;
    Core::Ref<SpaceStateManager> stateManager;
    Core::Ref<NodeManager> nodeManager;
    Core::Ref<RequestManager> requestManager;
    Core::Ref<EntryManager> entryManager;
};

Space::Space()
    : m_components(new SpaceComponents()), m_timers(new SpaceTimers()), m_useCount(0), m_owned(new Owned()) {
    m_components->m_space = this;
}

Space::Space(const Core::StringValue& name) : Space() { m_name = name; }

Space::~Space() {
    // Released while still wired: nothing may go on calling into it.
    m_timers->cancel();
    if (m_spaceActor) m_spaceActor->stop();
    unwatch();
    dropComponents();
    // The record may outlive the space in its components' hands.
    if (m_components) m_components->m_space = nullptr;
}

Core::Ref<Core::Timer> Space::getTimer(uint32_t kind) const { return m_timers->getTimer(kind); }

SpaceHost* Space::getSpaceHost() const { return m_owned ? m_owned->host.get() : nullptr; }

Core::Ref<SpaceActor> Space::createSpaceActor() { return Core::Ref<SpaceActor>(new SpaceActor()); }

Core::Ref<RequestProcessor> Space::createRequestProcessor() {
    return Core::Ref<RequestProcessor>(new RequestProcessor());
}

Core::Ref<ResponseProcessor> Space::createResponseProcessor() {
    return Core::Ref<ResponseProcessor>(new ResponseProcessor());
}

Core::Ref<Core::Exception> Space::initialize(const Core::StringValue& name, Metaspace* metaspace,
                                             FullSpaceDef* def, Gmp* /*gmp*/,
                                             Core::Dispatcher* dispatcher, Core::Map* /*config*/) {
    m_metaspaceName = metaspace ? metaspace->getName() : Core::StringValue();
    m_name = name;
    m_logModule = m_metaspaceName + Core::StringValue(".") + name;
    if (Core::SysLogger* logger = Core::System::instance()->getSysLogger()) logger->addModule(m_logModule);
    setFullSpaceDef(def);
    // The tuples of the space are checked against the metaspace's rights.
    if (metaspace && def && def->getTupleDef()) def->getTupleDef()->setSecurityProvider(metaspace->getSecurityProvider());

    SpaceComponents* c = m_components.get();
    c->m_moduleName = m_logModule;
    c->m_spaceName = name;
    c->m_isRemote = false;
    c->m_metaspace = metaspace;
    SpaceManager* manager = metaspace ? metaspace->getSpaceManager() : nullptr;
    if (metaspace) {
        c->m_advisoryManager = metaspace->getAdvisoryManager();
        c->m_spaceManager = Core::Ref<SpaceManager>::share(manager);
        c->m_contextManager = metaspace->getContextManager();
        c->m_gmp = metaspace->getGmp();
        m_idFactory = Core::Ref<ResourceIdFactory>::share(metaspace->getResourceIdFactory());
    }
    c->m_idFactory = m_idFactory;
    c->m_fullSpaceDef = Core::Ref<FullSpaceDef>::share(def);
    c->m_spaceDef = Core::Ref<SpaceDef>::share(def ? def->getSpaceDef() : nullptr);
    c->m_tupleDef = Core::Ref<Core::TupleDef>::share(def ? def->getTupleDef() : nullptr);
    if (isPersisterSpaceName(name))
        c->m_kind = SpaceComponents::PERSISTER_SPACE;
    else if (isRouterSpaceName(name))
        c->m_kind = SpaceComponents::ROUTER_SPACE;
    else if (isSystemSpace())
        c->m_kind = SpaceComponents::SYSTEM_SPACE;
    else
        c->m_kind = SpaceComponents::USER_SPACE;
    c->m_hasSpaceState = hasSpaceState();

    // Without a local site definition the space is not site-routed.
    Core::Ref<SiteDef> site = manager ? manager->getLocalSiteDef() : Core::Ref<SiteDef>();
    c->m_isSiteRouted = site && site->isRouted();

    SpaceDef* spaceDef = c->m_spaceDef.get();
    XQ_LOG(m_logModule, Core::LogDefs::FINE,
           "write_life=" << toLives(spaceDef ? spaceDef->getWriteTimeout() : 0)
                         << ", read_life=" << toLives(spaceDef ? spaceDef->getReadTimeout() : 0)
                         << ", query_life=" << toLives(spaceDef ? spaceDef->getQueryTimeout() : 0));

    m_spaceActor = createSpaceActor();
    c->m_actor = m_spaceActor.get();

    Owned& o = *m_owned;
    o.listenerManager = new ListenerManager();
    o.requestProcessor = createRequestProcessor();
    o.responseProcessor = createResponseProcessor();
    o.peerChangeProcessor = new PeerChangeProcessor();
    o.stateManager = new SpaceStateManager();
    o.nodeManager = new NodeManager();
    o.requestManager = new RequestManager();
    o.entryManager = new EntryManager();
    c->m_listenerManager = o.listenerManager.get();
    c->m_requestProcessor = o.requestProcessor.get();
    c->m_responseProcessor = o.responseProcessor.get();
    c->m_peerChangeProcessor = o.peerChangeProcessor;
    c->m_stateManager = o.stateManager.get();
    c->m_nodeManager = o.nodeManager.get();
    c->m_requestManager = o.requestManager;
    c->m_entryManager = o.entryManager.get();
    o.host = new SpaceLink(c, this);
    o.host->setFullSpaceDef(def);
    if (Gmp* gmp = c->m_gmp) {
        LocalMember* local = gmp->getMemberManager() ? gmp->getMemberManager()->getLocalMember() : nullptr;
        if (local) o.host->setLocalMember(local->getDescriptor());
    }
    c->m_responseHost = o.host;
    c->m_actorHost = o.host.get();

    o.stateManager->initialize(c);
    o.listenerManager->initialize(c);
    Core::Ref<Core::Exception> err = o.requestProcessor->initialize(c);
    if (err) return XQ_TRACE(err);
    o.responseProcessor->initialize(c);
    o.peerChangeProcessor->initialize(c, o.host.get());
    o.peerChangeProcessor->setSyncHost(o.host.get());
    o.requestManager->initialize(o.host.get());
    // A store left unbound (an index it cannot build) would fail every
    // request later; the space fails here instead.
    err = o.entryManager->initialize(o.host.get());
    if (err) return XQ_TRACE(err);
    o.nodeManager->initialize(c);
    o.nodeManager->setViewChangeStore(o.host.get());
    err = m_spaceActor->initialize(c, dispatcher);
    if (err) return XQ_TRACE(err);

    m_spaceLock = new Core::Mutex();
    m_timers->create(m_spaceActor.get(), c->m_kind, spaceDef, isStatsSpace());

    c->m_watchedSpace = Watchdog::instance()->registerSpace(this);
    m_watched = true;
    return nullptr;
}

Core::Ref<Core::Exception> Space::initRemote(const Core::StringValue& name, Metaspace* metaspace, FullSpaceDef* def,
                                             SpaceActor* actor, MemberDescriptor* descriptor, Core::Map* /*config*/) {
    if (!actor) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space actor");
    m_metaspaceName = metaspace ? metaspace->getName() : Core::StringValue();
    m_name = name;
    m_logModule = m_metaspaceName + Core::StringValue(".") + name;
    setFullSpaceDef(def);
    SpaceComponents* c = m_components.get();
    c->m_moduleName = m_logModule;
    c->m_spaceName = name;
    c->m_isRemote = true;
    c->m_metaspace = metaspace;
    if (metaspace) {
        c->m_spaceManager = Core::Ref<SpaceManager>::share(metaspace->getSpaceManager());
        c->m_contextManager = metaspace->getContextManager();
        m_idFactory = Core::Ref<ResourceIdFactory>::share(metaspace->getResourceIdFactory());
    }
    c->m_idFactory = m_idFactory;
    c->m_fullSpaceDef = Core::Ref<FullSpaceDef>::share(def);
    c->m_spaceDef = Core::Ref<SpaceDef>::share(def ? def->getSpaceDef() : nullptr);
    c->m_tupleDef = Core::Ref<Core::TupleDef>::share(def ? def->getTupleDef() : nullptr);
    c->m_kind = isSystemSpace() ? SpaceComponents::SYSTEM_SPACE : SpaceComponents::USER_SPACE;
    c->m_hasSpaceState = hasSpaceState();
    m_spaceActor = Core::Ref<SpaceActor>::share(actor);
    c->m_actor = actor;
    Owned& o = *m_owned;
    o.host = new SpaceLink(c, this);
    o.host->setFullSpaceDef(def);
    o.host->setLocalMember(descriptor);
    c->m_responseHost = o.host;
    c->m_actorHost = o.host.get();
    m_spaceLock = new Core::Mutex();
    return nullptr;
}

Core::Ref<Core::Exception> Space::start() {
    if (!m_spaceActor) return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "space not initialized");
    Core::Ref<Core::Exception> err = m_spaceActor->start();
    if (err) return XQ_TRACE(err);
    EntryManager* store = m_components->m_entryManager;
    const int32_t persistMs =
        store ? static_cast<int32_t>(store->getPersistInterval()) : PERSIST_INTERVAL_ONLINE;
    SpaceManager* manager = m_components->m_spaceManager.get();
    const int32_t statsLogMs =
        manager ? static_cast<int32_t>(manager->getStatsLogInterval()) : STATS_LOG_INTERVAL;
    err = m_timers->start(ENTRY_TTL_PERIOD, persistMs, STATS_COLLECT_INTERVAL, CONSISTENCY_CHECK_INTERVAL,
                         statsLogMs);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

void Space::unwatch() {
    if (!m_watched) return;
    Watchdog::instance()->unregisterSpace(this);
    m_watched = false;
}

void Space::dropComponents() {
    SpaceComponents* c = m_components.get();
    if (c) {
        c->m_metaspace = nullptr;
        c->m_spaceManager = nullptr;
        c->m_contextManager = nullptr;
        c->m_gmp = nullptr;
        c->m_watchedSpace = nullptr;
        c->m_actor = nullptr;
        c->m_actorHost = nullptr;
        c->m_peerChangeProcessor = nullptr;
        c->m_listenerManager = nullptr;
        c->m_requestProcessor = nullptr;
        c->m_responseProcessor = nullptr;
        c->m_nodeManager = nullptr;
        c->m_stateManager = nullptr;
        c->m_requestManager = nullptr;
        c->m_entryManager = nullptr;
        c->m_responseHost = nullptr;
        c->m_idFactory = nullptr;
        // A space and its companions name each other through their
        // records: the links go with the components.
        c->m_persisterSpace = nullptr;
        c->m_routerSpace = nullptr;
        c->m_servedStateManager = nullptr;
    }
    if (m_owned) {
        Owned gone;
        std::swap(gone.host, m_owned->host);
        std::swap(gone.listenerManager, m_owned->listenerManager);
        std::swap(gone.requestProcessor, m_owned->requestProcessor);
        std::swap(gone.responseProcessor, m_owned->responseProcessor);
        std::swap(gone.peerChangeProcessor, m_owned->peerChangeProcessor);
        std::swap(gone.stateManager, m_owned->stateManager);
        std::swap(gone.nodeManager, m_owned->nodeManager);
        std::swap(gone.requestManager, m_owned->requestManager);
        std::swap(gone.entryManager, m_owned->entryManager);
    }
}

void Space::setSpaceStats(SpaceStats* stats) { m_spaceStats = Core::Ref<SpaceStats>::share(stats); }

Core::Ref<Core::Exception> Space::stop() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "start");
    if (m_spaceStats) {
        SpaceManager* manager = m_components->m_spaceManager.get();
        SpaceStatsSpace* records = manager ? manager->getSpaceStatsSpace() : nullptr;
        const Core::StringValue member = m_idFactory ? m_idFactory->getLocalMemberId().toString() : Core::StringValue();
        Core::Ref<SpaceStats> removed;
        Core::Ref<Core::Exception> err =
            records ? records->takeSpaceStats(removed, m_name, member)
                    : XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace: $space_stats");
        if (err)
            XQ_LOG(m_logModule, Core::LogDefs::ERROR,
                   "[" << Core::CoreErrors::UNHANDLED_EXCEPTION << "] \n" << err->toString());
    }
    // All five timers, the consistency timer too.
    m_timers->cancel();
    if (m_spaceActor) {
        Core::Ref<Core::Exception> err = m_spaceActor->stop();
        if (err) return XQ_TRACE(err);
    }
    unwatch();
    dropComponents();
    return nullptr;
}

Core::Ref<Core::Exception> Space::reset() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "start");
    if (m_spaceActor) {
        Core::Ref<Core::Exception> err = m_spaceActor->stop();
        if (err) return XQ_TRACE(err);
    }
    m_timers->cancel();
    unwatch();
    if (Gmp* gmp = m_components->m_gmp) {
        Core::Ref<Core::Map> detach(new Core::TreeMap());
        detach->insert(Core::Value("name"), Core::Value("gmp.metaspace.detach_listener"));
        detach->insert(Core::Value("handler"), Core::Value(static_cast<Core::Object*>(m_spaceActor.get())));
        gmp->detachListener(detach.get());
    }
    dropComponents();
    return nullptr;
}

Core::Ref<FullSpaceDef> Space::getFullSpaceDef() const {
    std::lock_guard<std::mutex> guard(m_defLock);
    return m_fullSpaceDef;
}

void Space::setFullSpaceDef(FullSpaceDef* def) {
    Core::Ref<FullSpaceDef> old;
    std::lock_guard<std::mutex> guard(m_defLock);
    if (m_fullSpaceDef.get() == def) return;
    old = m_fullSpaceDef;  // released after the lock
    m_fullSpaceDef = Core::Ref<FullSpaceDef>::share(def);
}

Core::Ref<Core::Exception> Space::setSpaceMemberDef(SpaceMemberDef* def) {
    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no space member definition");
    if (!m_spaceMemberDef) {
        Core::Ref<Core::Object> copy = def->clone();
        SpaceMemberDef* kept = dynamic_cast<SpaceMemberDef*>(copy.get());
        if (!kept) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, "space member definition clone");
        m_spaceMemberDef = Core::Ref<SpaceMemberDef>::share(kept);
        return nullptr;
    }
    Core::Ref<Core::Exception> err = m_spaceMemberDef->isClone(def);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

bool Space::isSystemSpaceName(const Core::StringValue& name) { return name.c_str()[0] == '$'; }

bool Space::isRouterSpaceName(const Core::StringValue& name) {
    return name.c_str()[0] == '$' && name.c_str()[1] == 'r';
}

bool Space::isPersisterSpaceName(const Core::StringValue& name) {
    return name.c_str()[0] == '$' && name.c_str()[1] == 'p';
}

bool Space::isValidName(const Core::StringValue& name) {
    const char* text = name.c_str();
    if (text[0] == '$' || text[0] == '_') return false;
    // By stored length: a NUL inside the name is not a name character.
    for (uint64_t i = 0; i < name.length(); ++i)
        if (!isAsciiNameChar(text[i])) return false;
    return true;
}

bool Space::isValidFieldName(const Core::StringValue& name) { return isValidName(name); }

int32_t Space::toLives(int64_t millis) {
    if (millis == ETERNAL_LIFE) return ETERNAL_LIFE;
    if (millis < REQUEST_TTL_PERIOD) return millis != 0 ? 1 : 0;
    return static_cast<int32_t>(millis / REQUEST_TTL_PERIOD);
}

// ---------------------------------------------------------------- signals

int32_t Space::getActorPriority() const {
    return m_spaceActor ? m_spaceActor->getDefaultPriority() : 1;
}

Core::Ref<Core::Exception> Space::postToActor(Core::Object* object, int32_t priority,
                                              const char* operation) {
    Core::ObjectHandler* actor = m_spaceActor.get();
    Core::Ref<Core::Exception> err =
        actor ? actor->handleObject(object, priority)
              : XQ_ERROR(SpaceErrors::PEER_INVALID, "space not connected");
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

Core::Ref<Core::Exception> Space::signal(Core::Map* map, const char* name, const char* key,
                                         const Core::Value& value, int32_t priority,
                                         const char* operation) {
    Core::Ref<Core::Map> held(map);
    held->insert(Core::Value("name"), Core::Value(name));
    if (key) held->insert(Core::Value(key), value);
    return postToActor(held.get(), priority, operation);
}

Core::Ref<Core::Exception> Space::alterSpace(FullSpaceDef* def) {
    return signal(new Core::TreeMap(), "space.alter_space", "full_space_def", Core::Value(def), 0,
                  "alterSpace");
}

Core::Ref<Core::Exception> Space::setRouterSpace(RouterSpace* router) {
    return signal(new Core::TreeMap(), "space.set_router_space", "router_space", Core::Value(router), 0,
                  "setRouterSpace");
}

Core::Ref<Core::Exception> Space::setPersisterSpace(PersisterSpace* persister) {
    return signal(new Core::TreeMap(), "space.set_persister_space", "persister_space",
                  Core::Value(persister), 0, "setPersisterSpace");
}

Core::Ref<Core::Exception> Space::resumePersistence() {
    return signal(new Core::HashMap(), "space.resume_persistence", nullptr, Core::Value(), 0,
                  "resumePersistence");
}

Core::Ref<Core::Exception> Space::suspendPersistence() {
    return signal(new Core::HashMap(), "space.suspend_persistence", nullptr, Core::Value(), 0,
                  "suspendPersistence");
}

Core::Ref<Core::Exception> Space::resetSpaceProfile() {
    return signal(new Core::TreeMap(), "spaceActor.reset_profile", nullptr, Core::Value(), 1,
                  "resetSpaceProfile");
}

Core::Ref<Core::Exception> Space::removeSiteState(const Core::StringValue& siteName) {
    return signal(new Core::HashMap(), "remove_site_state", "site_name",
                  Core::Value::fromString(siteName), 0, "removeSiteState");
}

Core::Ref<Core::Exception> Space::updateSiteState(SiteState* state) {
    return signal(new Core::HashMap(), "update_site_state", "site_state", Core::Value(state), 0,
                  "updateSiteState");
}

Core::Ref<Core::Exception> Space::requestAdminInfo(AdminRequest* request) {
    if (!request) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no admin request");
    const int32_t priority = request->getPriority() == -1 ? 0 : request->getPriority();
    return postToActor(request, priority, "requestAdminInfo");
}

ClientStats* Space::getClientStats() {
    if (isSystemSpace() || m_clientStats) return m_clientStats.get();
    SpaceManager* manager = m_components ? m_components->m_spaceManager.get() : nullptr;
    if (!manager) {
        XQ_LOG("", Core::LogDefs::FATAL, "[assertion_failure] failed _cond=m_components->m_spaceManager != __null");
        return nullptr;
    }
    ClientStatsSpace* records = manager->getClientStatsSpace();
    if (!records) {
        XQ_LOG("", Core::LogDefs::FATAL,
               "[assertion_failure] failed _cond=m_components->m_spaceManager->getClientStatsSpace() != __null");
        return nullptr;
    }
    Core::Ref<ClientStats> stats;
    Core::Ref<Core::Exception> err = records->getClientStats(stats, m_components->m_spaceName);
    if (err) {
        XQ_LOG(m_logModule, Core::LogDefs::WARNING, err->toString());
        return nullptr;
    }
    if (stats.get() != m_clientStats.get()) m_clientStats = stats;
    return m_clientStats.get();
}

// ---------------------------------------------------------------- time-outs

Core::Ref<Core::Exception> Space::postTimeout(const char* name, const char* key, SpaceRequest* request,
                                              const char* operation) {
    Core::MethodWatch watch(m_logModule, operation, Core::LogDefs::FINE);
    SpaceReq* message = request ? request->getMessage() : nullptr;
    watch.logArg("req_type", message ? message->getCommonType().getName() : "null");
    return signal(new Core::TreeMap(), name, key, Core::Value(request), getActorPriority(), operation);
}

Core::Ref<Core::Exception> Space::handleSpaceTimeout(SpaceRequest* request) {
    return postTimeout("space.space_timeout", "space_request", request, "handleSpaceTimeout");
}

Core::Ref<Core::Exception> Space::handleProtocolTimeout(SpaceRequest* request) {
    return postTimeout("space.protocol_timeout", "space_request", request, "handleProtocolTimeout");
}

Core::Ref<Core::Exception> Space::handleLockTimeout(SpaceRequest* request) {
    return postTimeout("space.lock_timeout", "space_request", request, "handleLockTimeout");
}

Core::Ref<Core::Exception> Space::handleRouteTimeout(SpaceRequest* request) {
    return postTimeout("space.route_timeout", "router_request", request, "handleRouteTimeout");
}

Core::Ref<TransactionLog> Space::createTransactionLog(Core::ResourceId* requestId, SpaceUpdate* update) {
    Core::Ref<TransactionLog> record(new TransactionLog());
    // A single write is its own transaction: it goes by its request's id.
    record->setTransactionId(requestId);
    if (!update) return record;
    TransactionLog::Op op;
    op.isPut = update->getKind() == StoreUpdate::PUT;
    op.spaceName = update->getSpaceName();
    Entry* written = op.isPut ? update->getNewEntry() : update->getOldEntry();
    if (written) op.tuple = Core::Ref<Core::Tuple>::share(written->getValueTuple());
    if (op.isPut && update->getOldEntry())
        op.oldTuple = Core::Ref<Core::Tuple>::share(update->getOldEntry()->getValueTuple());
    record->addOp(op);
    return record;
}

// ---------------------------------------------------------------- statistics

Core::Ref<Core::Exception> Space::resetSpaceStats() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "stats_reset");
    SpaceManager* manager = m_components ? m_components->m_spaceManager.get() : nullptr;
    SpaceMemberSpace* records = manager ? manager->getSpaceMemberSpace() : nullptr;
    if (!records) return XQ_ERROR(SpaceErrors::PEER_INVALID, "not connected to metaspace: $space_members");
    // The name goes into the condition as a value; it is never filter text.
    Core::Ref<QueryNode> field(new IdentifierNode(m_logModule, "space_name"));
    Core::Ref<QueryNode> name(new LiteralNode(m_logModule, Core::Value::fromString(m_name)));
    Core::Ref<QueryNode> condition(new RangeNode(m_logModule, RangeNode::EQ, field.get(), name.get()));
    Core::Ref<Core::MemberIdList> members(new Core::MemberIdList());
    Core::Ref<Core::Exception> err = records->getMembers(*members, condition.get());
    if (err) return XQ_TRACE(err);
    Core::Ref<Core::Map> results;
    err = invokeMembers(results, SPACE_STATS_INVOCABLE_RESET, members.get(), nullptr, DEFAULT_SPACE_TIMEOUT);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> Space::invokeMembers(Core::Ref<Core::Map>& results, const Core::StringValue&,
                                                Core::MemberIdList* members, Core::Map*, int64_t) {
    results = new Core::HashMap();
    if (!members || members->empty()) return nullptr;
    return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED, "member invocation");
}
