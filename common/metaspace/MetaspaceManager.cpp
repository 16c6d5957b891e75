#include "common/metaspace/MetaspaceManager.h"

#include <string>

#include "common/Common.h"
#include "common/ConfigKeys.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "core/concurrency/Lock.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/TransportFactory.h"
#include "core/system/Log.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

namespace {

const Core::Value* valueOf(Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && !v->isNone() ? v : nullptr;
}

std::string textOf(Core::Map* map, const char* key) {
    const Core::Value* v = valueOf(map, key);
    return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
}

// What a security set-up would read; none of it may be given while the
// security layer is not there, or the member would run unprotected where
// its configuration asks for protection.
const char* const SECURITY_KEYS[] = {
    ConfigKeys::SECURITY_TOKEN_FILE,
    ConfigKeys::SECURITY_POLICY_FILE,
};

}  // namespace

MetaspaceManager::MetaspaceManager() : m_lock(new Core::Mutex()), m_metaspaces(new Core::TreeMap()) {}

MetaspaceManager::~MetaspaceManager() = default;

Core::Ref<Metaspace> MetaspaceManager::getMetaspace(const Core::StringValue& name) const {
    Core::LockGuard guard(m_lock.get());
    const Core::Value* v = m_metaspaces->getValue(Core::Value::fromString(name));
    Metaspace* metaspace = v ? dynamic_cast<Metaspace*>(v->getObject()) : nullptr;
    return Core::Ref<Metaspace>::share(metaspace);
}

void MetaspaceManager::removeMetaspace(const Core::StringValue& name) {
    Core::Value dropped;
    Core::LockGuard guard(m_lock.get());
    dropped = m_metaspaces->erase(Core::Value::fromString(name));
}

Core::Ref<Core::StringList> MetaspaceManager::getMetaspaceNames() const {
    Core::Ref<Core::StringList> names(new Core::StringList());
    Core::LockGuard guard(m_lock.get());
    for (Core::MapConstIter it = m_metaspaces->begin(); it != m_metaspaces->end(); ++it) {
        const Core::Value* key = it.key();
        if (key && key->getString()) names->push_back(Core::StringValue(key->getString()->c_str()));
    }
    return names;
}

Core::Ref<Core::Exception> MetaspaceManager::checkAdminAccess(const Core::StringValue& name) {
    Core::LockGuard guard(m_lock.get());
    Core::Ref<Core::StringList> names = getMetaspaceNames();
    for (uint64_t i = 0; i < names->size(); ++i) {
        if (!name.isEmpty() && name != (*names)[i]) continue;
        Core::Ref<Metaspace> metaspace = getMetaspace((*names)[i]);
        Core::SecurityProvider* provider = metaspace ? metaspace->getSecurityProvider() : nullptr;
        if (!provider || !provider->isAclVerifier()) continue;
        XQ_RETURN_IF_ERROR(provider->checkAccess((*names)[i], Core::StringValue(), ADMIN_ACCESS));
    }
    return nullptr;
}

Core::Ref<Core::Exception> MetaspaceManager::createMetaspace(Core::Ref<Metaspace>& metaspace,
                                                             Core::Map* config,
                                                             Core::CredentialProvider* /*provider*/) {
    const Core::StringValue name(textOf(config, ConfigKeys::METASPACE_NAME));
    if (!Metaspace::isValidName(name))
        return XQ_ERROR(MetaspaceErrors::INVALID_METASPACE_NAME, Core::StringValue());
    if (!config) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no configuration");

    Core::LockGuard guard(m_lock.get());
    if (getMetaspace(name))
        return XQ_ERROR(MetaspaceErrors::METASPACE_ALREADY_EXISTS, "name=" + name.str());

    // Logging settings.
    Core::System* system = Core::System::instance();
    const Core::Value* logLevel = valueOf(config, ConfigKeys::LOG_LEVEL);
    if (logLevel && system->getSysLogger())
        system->getSysLogger()->setConsoleLevel(static_cast<Core::LogDefs::Level>(logLevel->getInt32()));
    const Core::Value* logFile = valueOf(config, ConfigKeys::LOG_FILE);
    const Core::Value* fileLevel = valueOf(config, ConfigKeys::LOG_FILE_LEVEL);
    if (logFile || fileLevel) {
        const Core::Value* level = fileLevel ? fileLevel : logLevel;
        const Core::Value* limit = valueOf(config, ConfigKeys::LOG_FILE_LIMIT);
        const Core::Value* count = valueOf(config, ConfigKeys::LOG_FILE_COUNT);
        const Core::Value* append = valueOf(config, ConfigKeys::LOG_FILE_APPEND);
        XQ_RETURN_IF_ERROR(Common::enableFileLogging(
            Core::StringValue(textOf(config, ConfigKeys::LOG_FILE)),
            static_cast<Core::LogDefs::Level>(level ? level->getInt32() : 3), limit ? limit->getInt32() : -1,
            count ? count->getInt32() : 1, append ? append->getBool() : true));
    }
    const Core::Value* securityLevel = valueOf(config, ConfigKeys::SECURITY_LOG_LEVEL);
    if (securityLevel && system->getSysLogger())
        system->getSysLogger()->setLevel(Core::StringValue("security"),
                                         static_cast<Core::LogDefs::Level>(securityLevel->getInt32()));

    // Security: without a token or policy the metaspace runs unsecured.
    for (const char* key : SECURITY_KEYS) {
        if (!textOf(config, key).empty())
            return XQ_ERROR(Core::StringValue("security_init_failure"),
                            std::string(key) + " is given but security is not available in this build");
    }

    // Unicast transport.
    config->insert(Core::Value("transport_name"), Core::Value::fromString(name));
    Core::Ref<Core::Transport> unicast;
    XQ_RETURN_IF_ERROR(Core::TransportFactory::instance()->createUcTransport(unicast, config));
    XQ_RETURN_IF_ERROR(unicast->start());

    if (config->isExist(Core::Value(ConfigKeys::TRANSPORT_REMOTE_DISCOVERY_URL))) {
        unicast->stop();
        return XQ_ERROR(MetaspaceErrors::REQ_NOT_SUPPORTED, "remote clients are not supported yet");
    }

    // Discovery transport; without one the member discovers over TCP.
    Core::Ref<Core::Transport> discovery;
    const Core::Value* gmpTransport = valueOf(config, ConfigKeys::GMP_TRANSPORT);
    const std::string kind = textOf(config, ConfigKeys::GMP_TRANSPORT);
    if (!gmpTransport || kind.compare(0, 9, "multicast") == 0) {
        bool started = false;
        Core::Ref<Core::Exception> err = Core::TransportFactory::instance()->createMcTransport(discovery, config);
        if (!err && discovery) {
            err = discovery->start();
            started = !err;
        }
        if (!started) {
            if (discovery) discovery->stop();
            discovery = nullptr;
            const std::string warning = "Unable to start multicast for discovery: '" +
                                        textOf(config, ConfigKeys::TRANSPORT_DISCOVERY_URL) + "'." +
                                        (err ? err->toString() : std::string("no transport")) +
                                        "\nStarting member using tcp";
            XQ_LOG(Core::StringValue(), Core::LogDefs::WARNING, warning);
            for (const char* key : {ConfigKeys::GMP_TRANSPORT, ConfigKeys::GMP_TRANSPORT_URL,
                                    ConfigKeys::TRANSPORT_DISCOVERY_URL, ConfigKeys::TRANSPORT_DISCOVERY})
                config->insert(Core::Value(key), Core::Value("tcp"));
        }
    }

    metaspace = new Metaspace();
    Core::Ref<Core::Exception> err = metaspace->initialize(name, discovery.get(), unicast.get(), config);
    if (err) {
        unicast->stop();
        metaspace->stop();
        // The discovery transport was started here: it is stopped, not only
        // dropped, so that its threads and sockets go with it.
        if (discovery) discovery->stop();
        return XQ_TRACE(err);
    }

    const Core::Value* advisory = valueOf(config, ConfigKeys::ADVISORY_LEVEL);
    if (advisory) metaspace->getAdvisoryManager()->setAdvisoryLevel(advisory->getInt32());

    m_metaspaces->insert(Core::Value::fromString(name), Core::Value(metaspace.get()));
    return nullptr;
}

Core::Ref<Core::Exception> MetaspaceManager::processPerfData(Core::ProcessInfo* /*info*/,
                                                             Core::Object* context) {
    MetaspaceManager* registry = dynamic_cast<MetaspaceManager*>(context);
    if (!registry) return nullptr;
    Core::LockGuard guard(registry->m_lock.get());
    // No metaspace holds a statistics space yet: each one is skipped.
    return nullptr;
}
