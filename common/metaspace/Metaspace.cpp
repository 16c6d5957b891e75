#include "common/metaspace/Metaspace.h"

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>

#include "common/Common.h"
#include "common/ConfigKeys.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "common/space/main/request/RemoteService.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

const Core::Type Metaspace::TYPE("Metaspace");

namespace {

const int32_t DEFAULT_WORKER_COUNT = 32;

// Configuration keys whose values never show in a dump: passwords, keys and
// the security objects the set-up puts into the map.
bool isSecretKey(const std::string& key) {
    static const char* const WORDS[] = {"password", "passwd", "secret", "credential", "passphrase"};
    std::string lower(key);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : WORDS)
        if (lower.find(word) != std::string::npos) return true;
    return lower.compare(0, std::strlen("secure.transport."), "secure.transport.") == 0;
}

const Core::Value* valueOf(const Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && !v->isNone() ? v : nullptr;
}

}  // namespace

Metaspace::Metaspace()
    : m_metaspaceActor(new MetaspaceActor()),
      m_contextManager(new ContextManager()),
      m_spaceManager(new SpaceManager()),
      m_advisoryManager(new AdvisoryManager()),
      m_workerPool(new MetaspaceWorkerPool()),
      m_resourceIdFactory(new ResourceIdFactory()),
      m_joinLock(new Core::Mutex()),
      m_adminListener(new AdminListener()),
      m_remoteClientManager(new RemoteClientManager()),
      m_proxyActor(new ProxyActor()),
      m_siteRouterStarted(false),
      m_stopped(false) {
    m_resourceIdFactory->setContextManager(m_contextManager.get());
    m_spaces.reset(new SystemSpaceAccess(m_spaceManager.get(), m_resourceIdFactory.get(), nullptr));
    m_lookups.reset(new MemberLookups(m_spaces.get()));
    m_siteHooks.reset(new SiteHooks(m_spaces.get()));
    m_transactions.reset(new MetaspaceTransactions(Core::StringValue(), m_contextManager.get(),
                                                   m_spaces.get()));
}

Metaspace::~Metaspace() {
    // Released without stop or leave: stop what the metaspace started.
    stop();
    // Each running space holds the space manager: the spaces are stopped
    // and dropped here, or the manager, the spaces and their threads would
    // outlive the metaspace.
    m_spaceManager->releaseSpaces();
    // The actors stop themselves when they go; the ones that hold the
    // dispatcher go first so that nothing delivers into a released part.
    m_transactions.reset();
    m_siteHooks.reset();
    m_lookups.reset();
    // The dispatchers hold the proxy while it is attached to them.
    m_proxyActor->stop();
    m_proxyActor = nullptr;
    m_remoteDispatcher = nullptr;
    m_server = nullptr;
    m_adminListener = nullptr;
    m_metaspaceActor = nullptr;
    m_gmp = nullptr;
    m_spaces.reset();
}

// ---------------------------------------------------------------- life cycle

Core::Ref<Core::Exception> Metaspace::initialize(const Core::StringValue& name,
                                                 Core::Transport* mcTransport,
                                                 Core::Transport* ucTransport, Core::Map* config) {
    m_name = name;
    m_logModule = name + Core::StringValue(".metaspace");
    if (Core::SysLogger* logger = Core::System::instance()->getSysLogger()) logger->addModule(m_logModule);
    m_config = Core::Ref<Core::Map>::share(config);
    m_mcTransport = Core::Ref<Core::Transport>::share(mcTransport);
    m_ucTransport = Core::Ref<Core::Transport>::share(ucTransport);
    m_gmp = new Gmp(name);
    m_dispatcher = new Core::Dispatcher();
    m_transactions.reset(new MetaspaceTransactions(m_logModule, m_contextManager.get(), m_spaces.get()));

    const Core::Value* controller = valueOf(config, "secure.transport.controller");
    Core::SecurityProvider* provider =
        controller ? dynamic_cast<Core::SecurityProvider*>(controller->getObject()) : nullptr;
    if (provider) {
        m_controller = Core::Ref<Core::Object>::share(provider);
        m_securityProvider = Core::Ref<Core::SecurityProvider>::share(provider);
    } else {
        m_securityProvider = new Core::SecurityProvider();
    }
    m_spaces->setGmp(m_gmp.get());
    m_spaces->setSecurityProvider(m_securityProvider.get());
    m_processor.initialize(m_gmp.get());

    XQ_RETURN_IF_ERROR(m_gmp->initialize(this, name, mcTransport, ucTransport, m_dispatcher.get(), config));
    m_gmp->getMemberManager()->setAdvisoryManager(m_advisoryManager.get());
    XQ_RETURN_IF_ERROR(m_metaspaceActor->initialize(
        m_logModule, &m_processor, &m_results, m_spaceManager.get(),
        m_controller ? m_securityProvider.get() : nullptr));
    XQ_RETURN_IF_ERROR(m_spaceManager->initialize(this, m_gmp.get(), m_dispatcher.get(), config));
    XQ_RETURN_IF_ERROR(m_advisoryManager->initialize(this, m_gmp.get(), m_dispatcher.get(), config));
    XQ_RETURN_IF_ERROR(m_workerPool->initialize(this, m_dispatcher.get()));
    XQ_RETURN_IF_ERROR(m_adminListener->initialize(this, ucTransport, m_dispatcher.get()));
    XQ_RETURN_IF_ERROR(m_proxyActor->initialize(this, m_remoteClientManager.get(), m_dispatcher.get()));

    if (config && config->isExist(Core::Value(ConfigKeys::TCP_REMOTE_LISTEN_URL))) {
        Core::Ref<Core::Map> props(new Core::TreeMap());
        const Core::Value* interface = valueOf(config, ConfigKeys::TCP_REMOTE_LISTEN_INTERFACE);
        if (interface) props->insert(Core::Value("interface"), *interface);
        props->insert(Core::Value("port"), Core::Value::fromString(configText(ConfigKeys::TCP_REMOTE_LISTEN_PORT)));
        const Core::Value* rx = valueOf(config, ConfigKeys::RX_BUFFER_SIZE);
        props->insert(Core::Value("rx_buffer_size"), Core::Value(rx ? rx->getUint64() : uint64_t(0)));
        // Remote clients reach the proxy and nothing else: their server hands
        // its connections to a dispatcher that only the proxy listens on.
        m_remoteDispatcher = new Core::Dispatcher();
        m_proxyActor->attach(m_remoteDispatcher.get());
        if (!m_ucTransport)
            return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no unicast transport for the remote listen server");
        XQ_RETURN_IF_ERROR(m_ucTransport->createServer(m_server, Core::Connection::DATA_MSG,
                                                       m_remoteDispatcher.get(), 0, props.get()));
        if (!m_server) {
            XQ_LOG_CODE(Core::StringValue(), Core::LogDefs::FATAL, Core::CoreErrors::ASSERTION_FAILURE,
                        "failed _cond=m_server != NULL");
            return XQ_ERROR(Core::CoreErrors::ASSERTION_FAILURE, "failed _cond=m_server != NULL");
        }
        XQ_RETURN_IF_ERROR(m_server->open(true));
    }
    XQ_RETURN_IF_ERROR(m_metaspaceActor->start());
    return nullptr;
}

void Metaspace::stop() {
    m_stopped.store(true);
    if (m_gmp) m_gmp->stop();
    m_workerPool->stop();
    m_adminListener->stop();
    m_metaspaceActor->stop();
    m_spaceManager->stop();
    if (m_server) m_server->close();
}

bool Metaspace::isValidName(const Core::StringValue& name) {
    const char* text = name.c_str();
    if (!text) return true;
    if (text[0] == '$' || text[0] == '_') return false;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool ascii = c < 0x80;
        if (!(ascii && (std::isalnum(c) || c == '-' || c == '_'))) return false;
    }
    return true;
}

// ---------------------------------------------------------------- accessors

Core::StringValue Metaspace::configText(const char* key) const {
    const Core::Value* v = valueOf(m_config.get(), key);
    return v && v->getString() ? Core::StringValue(v->getString()->c_str()) : Core::StringValue();
}

bool Metaspace::configBool(const char* key) const {
    const Core::Value* v = valueOf(m_config.get(), key);
    return v && v->getBool();
}

bool Metaspace::isPersistenceProtected() const {
    return m_controller && m_securityProvider->isPersistenceProtected();
}

bool Metaspace::isMemoryProtected() const { return m_controller && m_securityProvider->isMemoryProtected(); }

Core::StringValue Metaspace::getMemberName() const { return configText(ConfigKeys::NODE_NAME); }
Core::StringValue Metaspace::getListenUrl() const { return configText(ConfigKeys::TRANSPORT_LISTEN_URL); }
Core::StringValue Metaspace::getUnicastUrl() const { return getListenUrl(); }
Core::StringValue Metaspace::getDiscoveryUrl() const { return configText(ConfigKeys::TRANSPORT_DISCOVERY_URL); }
Core::StringValue Metaspace::getMulticastUrl() const { return getDiscoveryUrl(); }
Core::StringValue Metaspace::getRemoteDiscoveryUrl() const {
    return configText(ConfigKeys::TRANSPORT_REMOTE_DISCOVERY_URL);
}
Core::StringValue Metaspace::getRemoteListenUrl() const { return configText(ConfigKeys::TCP_REMOTE_LISTEN_URL); }
Core::StringValue Metaspace::getRouterListenUrl() const { return configText(ConfigKeys::TCP_ROUTER_LISTEN_URL); }
Core::StringValue Metaspace::getAutojoinRole() const { return configText(ConfigKeys::SPACE_AUTOJOIN_ROLE); }
bool Metaspace::isSystemSeeder() const { return configBool(ConfigKeys::SYSTEM_SEEDER); }
bool Metaspace::isSystemSiteRouter() const { return configBool(ConfigKeys::SYSTEM_SITE_ROUTER); }
bool Metaspace::isAutojoin() const { return configBool(ConfigKeys::SPACE_AUTOJOIN); }

void Metaspace::streamOut(std::ostream& out, Core::Format format, int indent) const {
    const std::string pad(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
    out << pad << "<Metaspace>\n";
    if (m_localMember) {
        m_localMember->streamOut(out, format, indent + 1);
        out << "\n";
    }
    Core::Ref<SiteDef> site = m_spaceManager->getLocalSiteDef();
    if (site && site->isRouted()) {
        out << pad << "\t<LocalSiteDef>\n";
        site->streamOut(out, format, indent + 2);
        out << "\n" << pad << "\t</LocalSiteDef>\n";
    }
    // A copy whose secret values are masked; the configuration itself stays
    // as it is.
    Core::Ref<Core::Map> shown(new Core::TreeMap());
    if (m_config) {
        for (Core::MapConstIter it = m_config->begin(); it != m_config->end(); ++it) {
            const Core::Value* key = it.key();
            const bool secret = key && key->getString() && isSecretKey(key->getString()->c_str());
            shown->insert(*key, secret ? Core::Value("*****") : *it.value());
        }
    }
    shown->streamOut(out, format, indent + 1);
    out << "\n" << pad << "</Metaspace>";
}

Core::StringValue Metaspace::connectInfo(SiteDef* localSiteDef) const {
    std::ostringstream line;
    line << "Connected metaspace : name=[" << m_name << "] ";
    line << "listen=[" << getListenUrl() << "] ";
    line << "discovery=[" << getDiscoveryUrl() << "] ";
    if (!getRemoteListenUrl().isEmpty()) line << "remote_listen=[" << getRemoteListenUrl() << "] ";
    if (!getRouterListenUrl().isEmpty()) line << "router_listen=[" << getRouterListenUrl() << "] ";
    if (isAutojoin()) {
        const Core::StringValue role = getAutojoinRole();
        line << "autoJoinRole=[" << (role.isEmpty() ? Core::StringValue("seeder") : role) << "] ";
    }
    if (localSiteDef && localSiteDef->isRouted())
        line << "site=[" << localSiteDef->getSiteName() << "] routed=[true] ";
    line << "member_name=[" << getMemberName() << "] ";
    line << "version=[" << Common::PRODUCT_VERSION << "] ";
    return Core::StringValue(line.str());
}

// ---------------------------------------------------------------- requests

Core::Ref<Core::Map> Metaspace::request(const char* name) {
    Core::Ref<Core::Map> map(new Core::HashMap());
    map->insert(Core::Value("name"), Core::Value(name));
    return map;
}

Core::Ref<Core::Exception> Metaspace::post(Core::Ref<MetaspaceRequest>& request, Core::Map* map) {
    request = new MetaspaceRequest(map);
    return m_metaspaceActor->handleObject(request.get(), 0);
}

Core::Ref<Core::Exception> Metaspace::call(Core::Ref<Core::Object>& response, Core::Map* map) {
    Core::Ref<MetaspaceRequest> request;
    Core::Ref<Core::Exception> err = post(request, map);
    if (err) return err;
    err = request->block();
    if (err) return err;
    response = request->getResponse();
    return nullptr;
}

Core::Ref<Core::Exception> Metaspace::outcome(const Core::Ref<Core::Object>& response) {
    if (!response) return nullptr;
    if (Core::Exception* err = dynamic_cast<Core::Exception*>(response.get()))
        return Core::Ref<Core::Exception>::share(err);
    return Core::Ref<Core::Exception>(new Core::Exception(MetaspaceErrors::UNKNOWN_RESPONSE,
                                                          Core::StringValue(), XQ_FILE, __LINE__,
                                                          "outcome"));
}

// Each operation below adds its own frame to what fails.
#define XQ_CALL(map, successLog)                                 \
    do {                                                         \
        Core::Ref<Core::Object> _response;                       \
        Core::Ref<Core::Exception> _err = call(_response, (map)); \
        if (!_err) _err = outcome(_response);                    \
        if (_err) return XQ_TRACE(_err);                         \
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, successLog);  \
        return nullptr;                                          \
    } while (0)

Core::Ref<Core::Exception> Metaspace::joinMetaspace() {
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "joining metaspace, metaspace_name=" << m_name);
    XQ_CALL(request("metaspace.join").get(), "joined metaspace, metaspace_name=" << m_name);
}

Core::Ref<Core::Exception> Metaspace::leaveMetaspace() {
    XQ_CALL(request("metaspace.leave").get(), "left metaspace, metaspace_name=" << m_name);
}

Core::Ref<Core::Exception> Metaspace::suspend() {
    XQ_LOG(m_logModule, Core::LogDefs::INFO, "suspending metaspace, metaspace_name=" << m_name);
    XQ_CALL(request("metaspace.suspend").get(), "suspended metaspace, metaspace_name=" << m_name);
}

Core::Ref<Core::Exception> Metaspace::resume() {
    XQ_LOG(m_logModule, Core::LogDefs::INFO, "resuming metaspace, metaspace_name=" << m_name);
    XQ_CALL(request("metaspace.resume").get(), "resumed metaspace, metaspace_name=" << m_name);
}

Core::Ref<Core::Exception> Metaspace::recover(int recoveryPolicy, bool keepFiles, int quorumSize,
                                              int threadCount, bool recoveryAsync) {
    Core::Ref<Core::Map> map = request("spacemanager.recover");
    map->insert(Core::Value("recovery_policy"), Core::Value(static_cast<int32_t>(recoveryPolicy)));
    map->insert(Core::Value("keep_files"), Core::Value(keepFiles));
    map->insert(Core::Value("quorum_size"), Core::Value(static_cast<int32_t>(quorumSize)));
    map->insert(Core::Value("thread_count"), Core::Value(static_cast<int32_t>(threadCount)));
    map->insert(Core::Value("recovery_async"), Core::Value(recoveryAsync));
    XQ_CALL(map.get(), "recovery started for metaspace, metaspace=" << m_name);
}

Core::Ref<Core::Exception> Metaspace::clusterInfo(Core::Ref<Core::Map>& info) {
    Core::Ref<Core::Map> map = request("metaspace.cluster_msg");
    map->insert(Core::Value("message"), Core::Value("info"));
    Core::Ref<Core::Object> response;
    Core::Ref<Core::Exception> err = call(response, map.get());
    if (err) return XQ_TRACE(err);
    if (Core::Map* answer = dynamic_cast<Core::Map*>(response.get())) {
        info = Core::Ref<Core::Map>::share(answer);
        return nullptr;
    }
    if (response && !dynamic_cast<Core::Exception*>(response.get())) info = nullptr;
    err = outcome(response);
    if (err) return XQ_TRACE(err);
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "issued cluster info");
    return nullptr;
}

Core::Ref<Core::Exception> Metaspace::clusterResume() {
    Core::Ref<Core::Map> map = request("metaspace.cluster_msg");
    map->insert(Core::Value("message"), Core::Value("resume"));
    XQ_CALL(map.get(), "issued cluster resume");
}

Core::Ref<Core::Exception> Metaspace::leaveSpaces() {
    // The site router is reset here once site routers exist.
    XQ_CALL(request("spacemanager.leave_spaces").get(), "left spaces");
}

Core::Ref<Core::Exception> Metaspace::leaveSpaces(Core::ObjectHandler* handler,
                                                  MemberDescriptor* managerDescriptor) {
    Core::Ref<Core::Map> map = request("spacemanager.reset_spaces");
    map->insert(Core::Value("handler"), Core::Value(handler));
    map->insert(Core::Value("manager_descriptor"), Core::Value(managerDescriptor));
    Core::Ref<MetaspaceRequest> posted;
    Core::Ref<Core::Exception> err = post(posted, map.get());
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> Metaspace::joinSystemSpaces(bool wait) {
    Core::Ref<Core::Map> map = request("spacemanager.join_system_spaces");
    Core::Ref<MetaspaceRequest> posted;
    Core::Ref<Core::Exception> err = post(posted, map.get());
    if (err) return XQ_TRACE(err);
    if (!wait) {
        if (m_localMember && m_localMember->getDescriptor())
            m_resourceIdFactory->setLocalMemberId(m_localMember->getDescriptor()->getMemberId());
        return nullptr;
    }
    err = posted->block();
    if (!err) err = outcome(posted->getResponse());
    if (err) return XQ_TRACE(err);
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "joined system spaces");

    Core::Ref<SiteDef> site;
    err = getLocalSiteDef(site);
    if (err) return XQ_TRACE(err);
    if (!site) {
        XQ_LOG_CODE(Core::StringValue(), Core::LogDefs::FATAL, Core::CoreErrors::ASSERTION_FAILURE,
                    "failed _cond=localSiteDef != NULL");
        // Nothing of the site can be set up without its definition.
        return XQ_ERROR(MetaspaceErrors::SITE_NOT_FOUND, "no local site definition");
    }
    m_siteName = site->getSiteName();
    if (isSystemSiteRouter() && site->getRouterType() != SiteDef::ROUTER_DEFAULT) {
        return XQ_ERROR(MetaspaceErrors::SITE_DEF_MISMATCH,
                        std::string("member cannot join as system site router for site_router_type=[") +
                            SiteDef::toString(site->getRouterType()) + "]");
    }
    if (site->isRouted() && site->getRouterType() == SiteDef::ROUTER_DEFAULT && isSystemSiteRouter()) {
        // The default site router and receiver come with the inter-site
        // links; a member asked to route cannot do so yet.
        return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED, "the default site router is not available");
    }
    XQ_LOG(m_logModule, Core::LogDefs::INFO, connectInfo(site.get()));
    return nullptr;
}

// ---------------------------------------------------------------- join and leave

Core::Ref<Core::Exception> Metaspace::join() {
    Core::LockGuard guard(m_joinLock.get());
    if (m_stopped.load()) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "metaspace stopped");
    Core::Ref<Core::Exception> err = joinMetaspace();
    if (err) {
        abandonJoin(false);
        return XQ_TRACE(err);
    }
    Group* group = m_gmp->getGroup();
    m_localMember = Core::Ref<LocalMember>::share(group ? group->getLocalMember() : nullptr);
    if (!m_localMember) m_localMember = Core::Ref<LocalMember>::share(m_gmp->getMemberManager()->getLocalMember());
    const Core::MemberId localId =
        m_localMember && m_localMember->getDescriptor() ? m_localMember->getDescriptor()->getMemberId()
                                                         : Core::MemberId();

    const Core::Value* countValue = valueOf(m_config.get(), ConfigKeys::WORKER_THREAD_COUNT);
    const int32_t count = countValue ? countValue->getInt32() : DEFAULT_WORKER_COUNT;
    XQ_LOG(m_logModule, Core::LogDefs::FINE, "worker thread count " << count);
    for (int32_t i = 0; i < count; ++i) {
        Core::Ref<RemoteService> worker(new RemoteService());
        const Core::StringValue name = m_name + Core::StringValue(".worker-" + std::to_string(i));
        // A worker that cannot start does not fail the join.
        worker->initialize(this, name, localId, false);
        m_workerPool->addWorker(worker.get());
    }
    m_resourceIdFactory->setLocalMemberId(localId);

    err = joinSystemSpaces(true);
    if (err) {
        abandonJoin(true);
        return XQ_TRACE(err);
    }
    err = m_proxyActor->start();
    if (err) {
        abandonJoin(true);
        return XQ_TRACE(err);
    }
    return nullptr;
}

void Metaspace::abandonJoin(bool joinedMembership) {
    m_proxyActor->stop();
    if (joinedMembership) {
        // Tell the others before going, so that nobody waits for this member
        // to time out; failures change nothing of what follows.
        leaveSpaces();
        leaveMetaspace();
    }
    stop();
}

Core::Ref<Core::Exception> Metaspace::leave() {
    Core::LockGuard guard(m_joinLock.get());
    // A failed join stopped everything already.
    if (m_stopped.load()) return nullptr;
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "leaving metaspace, metaspace_name=" << m_name);
    Core::Ref<Core::Exception> err = m_proxyActor->stop();
    if (err) return XQ_TRACE(err);
    err = leaveSpaces();
    if (err) return XQ_TRACE(err);
    err = leaveMetaspace();
    if (err) return XQ_TRACE(err);
    stop();
    return nullptr;
}

LocalMember* Metaspace::getLocalMember() const { return m_localMember.get(); }

// ---------------------------------------------------------------- space operations

Core::Ref<Core::Exception> Metaspace::defineSpace(FullSpaceDef* def, Core::Subject* subject) {
    Core::Ref<Core::Map> map = request("spacemanager.define_space");
    map->insert(Core::Value("full_space_def"), Core::Value(def));
    if (def && def->getTupleDef() && def->getTupleDef()->hasSecuredFields()) {
        map->insert(Core::Value("space_privilege"), Core::Value(static_cast<int32_t>(16)));
        if (subject) map->insert(Core::Value("space_privilege_subject"), Core::Value(subject));
    }
    const Core::StringValue name = def && def->getSpaceDef() ? def->getSpaceDef()->getSpaceName()
                                                             : Core::StringValue();
    XQ_CALL(map.get(), "defined space, space_name=" << name);
}

Core::Ref<Core::Exception> Metaspace::alterSpace(FullSpaceDef* def) {
    Core::Ref<Core::Map> map = request("spacemanager.alter_space");
    map->insert(Core::Value("full_space_def"), Core::Value(def));
    const Core::StringValue name = def && def->getSpaceDef() ? def->getSpaceDef()->getSpaceName()
                                                             : Core::StringValue();
    XQ_CALL(map.get(), "defined space, space_name=" << name);
}

Core::Ref<Core::Exception> Metaspace::createSpace(Core::Ref<Space>& space, const Core::StringValue& name,
                                                  SpaceMemberDef* memberDef, bool wait) {
    Core::Ref<Core::Map> map = request("spacemanager.create_space");
    map->insert(Core::Value("space_name"), Core::Value::fromString(name));
    map->insert(Core::Value("space_member_def"), Core::Value(memberDef));
    const bool seeder = memberDef && memberDef->getDistributionRole() == SpaceMemberDef::SEEDER;
    map->insert(Core::Value("space_privilege"), Core::Value(static_cast<int32_t>(seeder ? 160 : 128)));
    Core::Ref<MetaspaceRequest> posted;
    Core::Ref<Core::Exception> err = post(posted, map.get());
    if (err) return XQ_TRACE(err);
    if (!wait) return nullptr;
    err = posted->block();
    if (err) return XQ_TRACE(err);
    Core::Ref<Core::Object> response = posted->getResponse();
    if (Core::Exception* failed = dynamic_cast<Core::Exception*>(response.get())) {
        Core::Ref<Core::Exception> e = Core::Ref<Core::Exception>::share(failed);
        return XQ_TRACE(e);
    }
    if (Space* joined = dynamic_cast<Space*>(response.get())) {
        space = Core::Ref<Space>::share(joined);
        XQ_LOG(m_logModule, Core::LogDefs::FINEST, "created space, space_name=" << name);
        return nullptr;
    }
    if (!response) return XQ_ERROR(MetaspaceErrors::NO_RESPONSE, "");
    space = nullptr;
    return XQ_ERROR(MetaspaceErrors::UNKNOWN_RESPONSE, "");
}

Core::Ref<Core::Exception> Metaspace::destroySpace(Space* space, SpaceMemberDef::DistributionRole role,
                                                   bool forceLeave) {
    Core::Ref<Core::Map> map = request("spacemanager.destroy_space");
    map->insert(Core::Value("space"), Core::Value(space));
    map->insert(Core::Value("distribution_role"), Core::Value(static_cast<int32_t>(role)));
    map->insert(Core::Value("force_leave"), Core::Value(forceLeave));
    XQ_CALL(map.get(), "destroyed space");
}

Core::Ref<Core::Exception> Metaspace::dropSpace(const Core::StringValue& name, bool doClientCheck) {
    Core::Ref<Core::Map> map = request("spacemanager.drop_space");
    map->insert(Core::Value("space_name"), Core::Value::fromString(name));
    map->insert(Core::Value("do_client_check"), Core::Value(doClientCheck));
    XQ_CALL(map.get(), "dropped space, space_name=" << name);
}

Core::Ref<Core::Exception> Metaspace::removeSpace(Space* space) {
    Core::Ref<Core::Map> map = request("spacemanager.remove_space");
    map->insert(Core::Value("space"), Core::Value(space));
    const Core::StringValue name = space ? space->getName() : Core::StringValue();
    XQ_CALL(map.get(), "removed space, space_name=" << name);
}

Core::Ref<Core::Exception> Metaspace::recoverSpace(const Core::StringValue& name, int recoveryPolicy,
                                                   bool keepFiles, int quorumSize, bool recoveryAsync) {
    Core::Ref<Core::Map> map = request("spacemanager.recover_space");
    map->insert(Core::Value("space_name"), Core::Value::fromString(name));
    map->insert(Core::Value("recovery_policy"), Core::Value(static_cast<int32_t>(recoveryPolicy)));
    map->insert(Core::Value("keep_files"), Core::Value(keepFiles));
    map->insert(Core::Value("quorum_size"), Core::Value(static_cast<int32_t>(quorumSize)));
    map->insert(Core::Value("recovery_async"), Core::Value(recoveryAsync));
    const Core::Value* logged = map->getValue(Core::Value("space_name"));
    const Core::StringValue shown =
        logged && logged->getString() ? Core::StringValue(logged->getString()->c_str()) : Core::StringValue();
    XQ_CALL(map.get(), "recovery started for space, space_name=" << shown);
}

Core::Ref<Core::Exception> Metaspace::resumeSpace(const Core::StringValue& name) {
    Core::Ref<Core::Map> map = request("spacemanager.resume_space");
    map->insert(Core::Value("space_name"), Core::Value::fromString(name));
    XQ_CALL(map.get(), "resumed space, space_name=" << name);
}

Core::Ref<Core::Exception> Metaspace::resetSpace(const Core::StringValue& name) {
    Core::Ref<Core::Map> map = request("spacemanager.reset_space");
    map->insert(Core::Value("space_name"), Core::Value::fromString(name));
    Core::Ref<MetaspaceRequest> posted;
    Core::Ref<Core::Exception> err = post(posted, map.get());
    if (err) return XQ_TRACE(err);
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "cleared space state, space_name=" << name);
    return nullptr;
}

Core::Ref<Core::Exception> Metaspace::autoJoinSpace(const Core::StringValue& name) {
    Core::Ref<Core::Map> map = request("spacemanager.autojoin_space");
    map->insert(Core::Value("space_name"), Core::Value::fromString(name));
    Core::Ref<MetaspaceRequest> posted;
    Core::Ref<Core::Exception> err = post(posted, map.get());
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> Metaspace::persistence(const char* name, Core::Ref<Core::Map>& results,
                                                  const Core::StringValue& spaceName) {
    Core::Ref<Core::Map> map = request(name);
    map->insert(Core::Value("result_map"), Core::Value(results.get()));
    if (!spaceName.isEmpty()) map->insert(Core::Value("space_name"), Core::Value::fromString(spaceName));
    Core::Ref<Core::Object> response;
    Core::Ref<Core::Exception> err = call(response, map.get());
    if (!err) err = outcome(response);
    return err;
}

Core::Ref<Core::Exception> Metaspace::suspendPersistence(Core::Ref<Core::Map>& results,
                                                         const Core::StringValue& spaceName) {
    Core::Ref<Core::Exception> err = persistence("spacemanager.suspend_persistence", results, spaceName);
    if (err) return XQ_TRACE(err);
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "persistence suspended, space_name=" << spaceName);
    return nullptr;
}

Core::Ref<Core::Exception> Metaspace::resumePersistence(Core::Ref<Core::Map>& results,
                                                        const Core::StringValue& spaceName) {
    Core::Ref<Core::Exception> err = persistence("spacemanager.resume_persistence", results, spaceName);
    if (err) return XQ_TRACE(err);
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "persistence resumed, space_name=" << spaceName);
    return nullptr;
}

Core::Ref<Core::Exception> Metaspace::cleanupDatastore(Core::Ref<Core::Map>& results,
                                                       const Core::StringValue& spaceName) {
    Core::Ref<Core::Exception> err = persistence("spacemanager.cleanup_data_store", results, spaceName);
    if (err) return XQ_TRACE(err);
    XQ_LOG(m_logModule, Core::LogDefs::FINEST, "Datastore cleanup done for space=" << spaceName);
    return nullptr;
}

// ---------------------------------------------------------------- the operation classes

Core::Ref<Core::Exception> Metaspace::getManagementRole(int& role, const Core::MemberId& id) {
    return m_lookups->getManagementRole(role, id);
}
Core::Ref<Core::Exception> Metaspace::getMemberContext(Core::Ref<Core::Blob>& context,
                                                       const Core::MemberId& id) {
    return m_lookups->getMemberContext(context, id);
}
Core::Ref<Core::Exception> Metaspace::getMemberName(Core::StringValue& name, const Core::MemberId& id) {
    return m_lookups->getMemberName(name, id);
}
Core::Ref<Core::Exception> Metaspace::getRemoteMemberName(Core::StringValue& name, const Core::MemberId& id) {
    return m_lookups->getRemoteMemberName(name, id);
}
Core::Ref<Core::Exception> Metaspace::getMemberId(Core::MemberId& id, const Core::StringValue& nameOrId) {
    return m_lookups->getMemberId(id, nameOrId);
}
Core::Ref<Core::Exception> Metaspace::getDistributionRole(int& role, const Core::StringValue& spaceName,
                                                          const Core::MemberId& id) {
    return m_lookups->getDistributionRole(role, spaceName, id);
}
Core::Ref<Core::Exception> Metaspace::getTupleSize(Core::Ref<Core::Map>& sizes, Core::Map* options) {
    return m_lookups->getTupleSize(sizes, options);
}
Core::Ref<Core::Exception> Metaspace::getUserSpaceNames(Core::Ref<Core::StringList>& names,
                                                        const Core::StringValue& pattern) const {
    return m_lookups->getUserSpaceNames(names, pattern);
}

Core::Ref<Core::Exception> Metaspace::requestAdminInfo(AdminRequest* request) {
    if (!request || !request->getRequest())
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no admin request map");
    request->getRequest()->insert(Core::Value("metaspace"), Core::Value(static_cast<Core::Object*>(this)));
    Core::Ref<Core::Exception> err = m_metaspaceActor->handleObject(request, 0);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::ResourceId* Metaspace::getTransactionId() const { return m_transactions->getTransactionId(); }
Core::Ref<Core::Exception> Metaspace::createTransaction() { return m_transactions->createTransaction(); }
Core::Ref<Core::Exception> Metaspace::commitTransaction() { return m_transactions->commitTransaction(); }
Core::Ref<Core::Exception> Metaspace::rollbackTransaction() { return m_transactions->rollbackTransaction(); }
void Metaspace::cleanupTransactions(const Core::MemberId& id) { m_transactions->cleanupTransactions(id); }
void Metaspace::onMemberLeave(const Core::MemberId& id) { m_transactions->onMemberLeave(id); }
void Metaspace::onRemoteMemberLeave(const Core::MemberId& id) { m_transactions->onRemoteMemberLeave(id); }

bool Metaspace::isHandled(Core::ResourceId* requestId, Core::Ref<Core::Object>& result) {
    return m_results.isHandled(requestId, result);
}
void Metaspace::saveResult(Core::ResourceId* requestId, Core::Object* result) {
    m_results.saveResult(requestId, result);
}
void Metaspace::expireResult() { m_results.expireResult(); }

Core::Ref<Core::Exception> Metaspace::getSiteDef(Core::Ref<SiteDef>& def, const Core::StringValue& alias) {
    return m_siteHooks->getSiteDef(def, alias);
}
Core::Ref<Core::Exception> Metaspace::getLocalSiteDef(Core::Ref<SiteDef>& def) {
    return m_siteHooks->getLocalSiteDef(def);
}
Core::Ref<Core::Exception> Metaspace::getSiteNames(Core::Ref<Core::StringList>& names) {
    return m_siteHooks->getSiteNames(names);
}
Core::Ref<Core::Exception> Metaspace::addRemoteSite(SiteDef* def, bool suspended) {
    return m_siteHooks->addRemoteSite(def, suspended);
}
Core::Ref<Core::Exception> Metaspace::removeRemoteSite(const Core::StringValue& name) {
    return m_siteHooks->removeRemoteSite(name);
}
Core::Ref<Core::Exception> Metaspace::alterSite(SiteDef* def) { return m_siteHooks->alterSite(def); }
Core::Ref<Core::Exception> Metaspace::setSiteRouter(Core::Object* router) {
    return m_siteHooks->setSiteRouter(router);
}
Core::Ref<Core::Exception> Metaspace::setSiteReceiver(Core::Object* receiver) {
    return m_siteHooks->setSiteReceiver(receiver);
}
