#include "common/Config.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "common/CommonErrors.h"
#include "common/ConfigKeys.h"
#include "common/UrlParser.h"
#include "common/gmp/GmpDefaults.h"
#include "common/site/SiteDef.h"
#include "common/space/main/MemberDef.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Blob.h"
#include "core/lang/Encoder.h"
#include "core/lang/Utils.h"

namespace {

Core::Value key(const char* name) { return Core::Value(name); }

Core::Value text(const Core::StringValue& s) {
    // Empty texts all share the one empty string.
    return Core::Value(static_cast<Core::Object*>(s.getString()));
}

// The local site, untouched: both setters clear the default mark, so it is
// set last.
Core::Ref<SiteDef> defaultSiteDef() {
    Core::Ref<SiteDef> site(new SiteDef());
    site->setSiteName("default");
    site->setLocal(true);
    site->setLogOnReceive(false);
    site->setDefault(true);
    return site;
}

const char* const SECRET_KEYS[] = {
    ConfigKeys::SECURITY_IDENTITY_PASSWORD,
    ConfigKeys::SECURITY_AUTHENTICATION_PASSWORD,
    // The options that set them.
    "-identity_password",
    "-authentication_password",
};

}  // namespace

Core::Ref<Core::Map> Config::defaultConfig() {
    Core::Ref<Core::Map> config(new Core::TreeMap());
    config->insert(key(ConfigKeys::METASPACE_NAME), Core::Value("ms"));
    config->insert(key(ConfigKeys::NODE_NAME), text(Core::StringValue()));
    config->insert(key(ConfigKeys::SITE_DEF), Core::Value(defaultSiteDef()));
    config->insert(key(ConfigKeys::SYSTEM_SEEDER), Core::Value(false));
    config->insert(key(ConfigKeys::SYSTEM_SITE_ROUTER), Core::Value(false));
    config->insert(key(ConfigKeys::TRANSPORT_LISTEN_URL), Core::Value("tcp"));
    config->insert(key(ConfigKeys::TRANSPORT_LISTEN), Core::Value("tcp"));
    config->insert(key(ConfigKeys::TRANSPORT_DISCOVERY_URL), Core::Value("zanpgm"));
    config->insert(key(ConfigKeys::TRANSPORT_DISCOVERY), Core::Value("zanpgm"));
    config->insert(key(ConfigKeys::WORKER_THREAD_COUNT), Core::Value(int32_t(32)));
    config->insert(key(ConfigKeys::NUM_CONNECTIONS), Core::Value(int32_t(5)));
    config->insert(key(ConfigKeys::CONNECT_TIMEOUT), Core::Value(int64_t(-1)));
    config->insert(key(ConfigKeys::RX_BUFFER_SIZE), Core::Value(int32_t(::RX_BUFFER_SIZE)));
    config->insert(key(ConfigKeys::ADVISORY_LEVEL), Core::Value(int32_t(3)));
    config->insert(key(ConfigKeys::REMOTE_CLIENT_TIMEOUT),
                   Core::Value(int64_t(::REMOTE_CLIENT_TIMEOUT)));
    return config;
}

void Config::initConfig(Core::Map* processConfig) {
    initConfig(processConfig, std::getenv("XQ_DATA_STORE"));
}

void Config::initConfig(Core::Map* processConfig, const char* dataStore) {
    if (!processConfig || !dataStore) return;
    processConfig->insert(key(ConfigKeys::XQ_DATA_STORE), text(Core::StringValue(dataStore)));
}

Core::Ref<Core::Exception> Config::createConfig(Core::Ref<Core::Map>& config,
                                                const Core::StringValue& metaspaceName,
                                                MemberDef* def, SiteDef* siteDef) {
    if (!def)
        return Core::Ref<Core::Exception>(new Core::Exception(
            CommonErrors::COMMAND_LINE_ARG_INVALID, Core::StringValue("member definition is null"),
            XQ_FILE, __LINE__, "createConfig"));
    config = defaultConfig();
    Core::Map* map = config.get();
    map->insert(key(ConfigKeys::METASPACE_NAME), text(metaspaceName));

    struct Endpoint {
        const char* label;
        const Core::StringValue& url;
        int32_t (*parse)(Core::Map*, Core::String*);
    };
    const Endpoint endpoints[] = {
        {"discovery=", def->getDiscovery(), &UrlParser::parseDiscovery},
        {"listen=", def->getListen(), &UrlParser::parseListen},
        {"remote_discovery=", def->getRemoteDiscovery(), &UrlParser::parseRemoteDiscovery},
        {"remote_listen=", def->getRemoteListen(), &UrlParser::parseRemoteListen},
        {"router_listen=", def->getRouterListen(), &UrlParser::parseRouterListen},
    };
    for (const Endpoint& endpoint : endpoints) {
        if (endpoint.parse(map, endpoint.url.getString()) != 0) {
            // The text as the definition holds it, blanks included.
            return Core::Ref<Core::Exception>(new Core::Exception(
                CommonErrors::COMMAND_LINE_ARG_INVALID,
                Core::StringValue(endpoint.label) + endpoint.url, XQ_FILE, __LINE__,
                "createConfig"));
        }
    }
    UrlParser::parseMemberName(map, def->getMemberName().getString());

    map->insert(key(ConfigKeys::PROCESS_NAME), text(def->getProcessName()));
    map->insert(key(ConfigKeys::WORKER_THREAD_COUNT), Core::Value(def->getWorkerThreadCount()));
    map->insert(key(ConfigKeys::CONNECT_TIMEOUT), Core::Value(def->getConnectTimeout()));
    map->insert(key(ConfigKeys::TRANSPORT_THREAD_COUNT),
                Core::Value(def->getTransportThreadCount()));
    map->insert(key(ConfigKeys::RX_BUFFER_SIZE), Core::Value(def->getRxBufferSize()));
    map->insert(key(ConfigKeys::XQ_DATA_STORE), text(def->getDataStore()));
    map->insert(key(ConfigKeys::MEMBER_TIMEOUT), Core::Value(def->getMemberTimeout()));
    map->insert(key(ConfigKeys::CLUSTER_SUSPEND_THRESHOLD),
                Core::Value(def->getClusterSuspendThreshold()));
    map->insert(key(ConfigKeys::REMOTE_CLIENT_TIMEOUT), Core::Value(def->getClientTimeout()));
    map->insert(key(ConfigKeys::SYSTEM_SEEDER), Core::Value(def->isSystemSeeder()));
    map->insert(key(ConfigKeys::SECURITY_POLICY_FILE), text(def->getSecurityPolicyFile()));
    map->insert(key(ConfigKeys::SECURITY_TOKEN_FILE), text(def->getSecurityTokenFile()));
    map->insert(key(ConfigKeys::SECURITY_IDENTITY_PASSWORD), text(def->getIdentityPassword()));

    if (def->getContext()) {
        // The member's context travels as its serialised bytes.
        Core::Encoder encoder;
        encoder.initialize(128);
        def->getContext()->serialize(encoder);
        const uint32_t length = encoder.getLength();
        Core::Ref<Core::Blob> bytes(new Core::Blob());
        bytes->giveData(encoder.takeBuffer(), length, Core::Blob::DEALLOC_FREE);
        map->insert(key(ConfigKeys::NODE_CONTEXT), Core::Value(bytes));
    }
    if (siteDef) map->insert(key(ConfigKeys::SITE_DEF), Core::Value(static_cast<Core::Object*>(siteDef)));
    return Core::Ref<Core::Exception>();
}

bool Config::isSecretKey(const char* name) {
    if (!name) return false;
    for (const char* secret : SECRET_KEYS)
        if (std::strcmp(name, secret) == 0) return true;
    return false;
}

bool Config::isSecretKey(const Core::Value& name) {
    const Core::String* s = name.getString();
    return s && isSecretKey(s->c_str());
}

Core::Ref<Core::Map> Config::maskSecrets(const Core::Map* config) {
    if (!config) return Core::Ref<Core::Map>();
    Core::Ref<Core::Map> masked = config->copy();
    for (Core::MapConstIter it = config->begin(); it != config->end(); ++it) {
        if (isSecretKey(*it.key()) && !it.value()->isNone())
            masked->insert(*it.key(), Core::Value(MASK));
    }
    return masked;
}

std::string Config::toText(const Core::Map* config) {
    std::ostringstream out;
    Core::Ref<Core::Map> masked = maskSecrets(config);
    if (!masked) return std::string();
    for (Core::MapConstIter it = static_cast<const Core::Map*>(masked.get())->begin();
         it != static_cast<const Core::Map*>(masked.get())->end(); ++it)
        out << *it.key() << '=' << *it.value() << '\n';
    return out.str();
}

std::string Config::maskOptionText(const char* optionText) {
    if (!optionText) return std::string();
    // Tokens are cut as the option text form cuts them: at blanks and
    // newlines. Names stand at even positions, values after them.
    std::string out;
    const std::string source(optionText);
    uint64_t index = 0;
    bool maskNext = false;
    size_t i = 0;
    while (i < source.size()) {
        if (source[i] == ' ' || source[i] == '\n') {
            out += source[i++];
            continue;
        }
        size_t end = source.find_first_of(" \n", i);
        if (end == std::string::npos) end = source.size();
        std::string token = source.substr(i, end - i);
        if (maskNext) {
            out += MASK;
            maskNext = false;
        } else {
            out += token;
            if (index % 2 == 0) {
                std::string name = token;
                maskNext = isSecretKey(Core::Utils::trim(name).c_str());
            }
        }
        ++index;
        i = end;
    }
    return out;
}
