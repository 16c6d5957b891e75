#include "common/space/main/MemberDef.h"

#include "common/ConfigKeys.h"
#include "common/gmp/GmpDefaults.h"
#include "common/space/main/SpaceDefaults.h"
#include "core/collection/HashMap.h"
#include "core/lang/Blob.h"
#include "core/lang/Decoder.h"

MemberDef::MemberDef()
    : m_rxBufferSize(::RX_BUFFER_SIZE),
      m_connectTimeout(-1),
      m_memberTimeout(::MEMBER_TIMEOUT),
      m_workerThreadCount(WORKER_COUNT),
      m_transportThreadCount(DEFAULT_TRANSPORT_THREAD_COUNT),
      m_clusterSuspendThreshold(::CLUSTER_SUSPEND_THRESHOLD),
      m_clientTimeout(::REMOTE_CLIENT_TIMEOUT),
      m_systemSeeder(false),
      m_systemSiteRouter(false),
      m_authCallback(nullptr),
      m_authCallbackData(nullptr) {}

MemberDef::MemberDef(const Core::StringValue& memberName, const Core::StringValue& listen,
                     const Core::StringValue& discovery)
    : MemberDef() {
    m_memberName = memberName;
    m_listen = listen;
    m_discovery = discovery;
}

MemberDef::~MemberDef() = default;

namespace {

// A key that is missing or holds no text reads as the empty text.
Core::StringValue textOf(Core::Map* config, const char* key) {
    Core::String* s = config->getValue(Core::Value(key))->getString();
    return s ? Core::StringValue(Core::Ref<Core::String>::share(s)) : Core::StringValue();
}

const Core::Value& valueOf(Core::Map* config, const char* key) {
    return *config->getValue(Core::Value(key));
}

}  // namespace

void MemberDef::fromMap(Core::Map* config) {
    if (!config) return;
    m_listen = textOf(config, ConfigKeys::TRANSPORT_LISTEN_URL);
    m_discovery = textOf(config, ConfigKeys::TRANSPORT_DISCOVERY_URL);
    m_memberName = textOf(config, ConfigKeys::NODE_NAME);
    m_processName = textOf(config, ConfigKeys::PROCESS_NAME);
    m_remoteListen = textOf(config, ConfigKeys::TCP_REMOTE_LISTEN_URL);
    m_routerListen = textOf(config, ConfigKeys::TCP_ROUTER_LISTEN_URL);
    m_remoteDiscovery = textOf(config, ConfigKeys::TRANSPORT_REMOTE_DISCOVERY_URL);
    m_workerThreadCount = valueOf(config, ConfigKeys::WORKER_THREAD_COUNT).getInt32();
    m_transportThreadCount = valueOf(config, ConfigKeys::TRANSPORT_THREAD_COUNT).getInt32();
    m_rxBufferSize = valueOf(config, ConfigKeys::RX_BUFFER_SIZE).getInt64();
    m_dataStore = textOf(config, ConfigKeys::XQ_DATA_STORE);
    m_connectTimeout = valueOf(config, ConfigKeys::CONNECT_TIMEOUT).getInt64();
    m_memberTimeout = valueOf(config, ConfigKeys::MEMBER_TIMEOUT).getInt64();
    m_clusterSuspendThreshold =
        static_cast<int32_t>(valueOf(config, ConfigKeys::CLUSTER_SUSPEND_THRESHOLD).getInt64());
    m_securityPolicyFile = textOf(config, ConfigKeys::SECURITY_POLICY_FILE);
    m_securityTokenFile = textOf(config, ConfigKeys::SECURITY_TOKEN_FILE);
    m_identityPassword = textOf(config, ConfigKeys::SECURITY_IDENTITY_PASSWORD);
    m_systemSeeder = valueOf(config, ConfigKeys::SYSTEM_SEEDER).getBool();
    m_systemSiteRouter = valueOf(config, ConfigKeys::SYSTEM_SITE_ROUTER).getBool();

    // Only a byte block counts: any other value is taken as no context.
    const Core::Value& context = valueOf(config, ConfigKeys::NODE_CONTEXT);
    Core::Blob* bytes = context.getType() == Core::TYPE_BLOB
                            ? dynamic_cast<Core::Blob*>(context.getObject())
                            : nullptr;
    if (bytes && bytes->getData()) {
        // The context is rebuilt as the class it was written from (the
        // application's tuple, or a map), found by its type name in the
        // registry; bytes that name no known class, or do not read, give no
        // context.
        Core::Decoder decoder(bytes->getData(), static_cast<uint32_t>(bytes->getLength()));
        const char* name = nullptr;
        Core::Ref<Core::Object> object;
        if (decoder.peekObjectHeader(name) == 0) object = Core::Factory::create(name);
        if (object && object->deserialize(decoder) == 0) m_context = object;
    }
}
