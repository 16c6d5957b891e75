#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// Everything a process says about itself when it connects as a member: the
// structured alternative to an option text, behind the C interface's member
// definition handle. Config::createConfig turns it into a configuration map;
// fromMap rebuilds one from a connected metaspace's configuration.
// Counted, but neither serialisable nor registered.
class MemberDef : public Core::Object {
public:
    // The application's authentication callback; the C interface casts it to
    // and from its own function type. The definition owns nothing behind it.
    using AuthenticationCallback = void (*)();

    // The transport thread count of a new definition: no count given.
    static constexpr int32_t DEFAULT_TRANSPORT_THREAD_COUNT = 0;

    MemberDef();
    MemberDef(const Core::StringValue& memberName, const Core::StringValue& listen,
              const Core::StringValue& discovery);
    ~MemberDef() override;

    // Overwrites the fields from a configuration map, key by key; a missing
    // key reads as empty text, 0 or false. Leaves the client time-out and the
    // callback alone, and the context too unless the map holds "node.context"
    // (a byte block, decoded into a new hash map).
    void fromMap(Core::Map* config);

    const Core::StringValue& getListen() const { return m_listen; }
    void setListen(const Core::StringValue& v) { m_listen = v; }
    const Core::StringValue& getRemoteListen() const { return m_remoteListen; }
    void setRemoteListen(const Core::StringValue& v) { m_remoteListen = v; }
    const Core::StringValue& getRouterListen() const { return m_routerListen; }
    void setRouterListen(const Core::StringValue& v) { m_routerListen = v; }
    const Core::StringValue& getDiscovery() const { return m_discovery; }
    void setDiscovery(const Core::StringValue& v) { m_discovery = v; }
    const Core::StringValue& getMemberName() const { return m_memberName; }
    void setMemberName(const Core::StringValue& v) { m_memberName = v; }
    const Core::StringValue& getProcessName() const { return m_processName; }
    void setProcessName(const Core::StringValue& v) { m_processName = v; }
    const Core::StringValue& getRemoteDiscovery() const { return m_remoteDiscovery; }
    void setRemoteDiscovery(const Core::StringValue& v) { m_remoteDiscovery = v; }
    const Core::StringValue& getDataStore() const { return m_dataStore; }
    void setDataStore(const Core::StringValue& v) { m_dataStore = v; }
    // A tuple when set through the C interface, a hash map after fromMap.
    const Core::Ref<Core::Object>& getContext() const { return m_context; }
    void setContext(const Core::Ref<Core::Object>& context) { m_context = context; }
    int64_t getRxBufferSize() const { return m_rxBufferSize; }
    void setRxBufferSize(int64_t v) { m_rxBufferSize = v; }
    int64_t getConnectTimeout() const { return m_connectTimeout; }
    void setConnectTimeout(int64_t v) { m_connectTimeout = v; }
    int64_t getMemberTimeout() const { return m_memberTimeout; }
    void setMemberTimeout(int64_t v) { m_memberTimeout = v; }
    int32_t getWorkerThreadCount() const { return m_workerThreadCount; }
    void setWorkerThreadCount(int32_t v) { m_workerThreadCount = v; }
    int32_t getTransportThreadCount() const { return m_transportThreadCount; }
    void setTransportThreadCount(int32_t v) { m_transportThreadCount = v; }
    int32_t getClusterSuspendThreshold() const { return m_clusterSuspendThreshold; }
    void setClusterSuspendThreshold(int32_t v) { m_clusterSuspendThreshold = v; }
    int64_t getClientTimeout() const { return m_clientTimeout; }
    void setClientTimeout(int64_t v) { m_clientTimeout = v; }
    bool isSystemSeeder() const { return m_systemSeeder; }
    void setSystemSeeder(bool v) { m_systemSeeder = v; }
    bool isSystemSiteRouter() const { return m_systemSiteRouter; }
    void setSystemSiteRouter(bool v) { m_systemSiteRouter = v; }
    const Core::StringValue& getSecurityTokenFile() const { return m_securityTokenFile; }
    void setSecurityTokenFile(const Core::StringValue& v) { m_securityTokenFile = v; }
    const Core::StringValue& getSecurityPolicyFile() const { return m_securityPolicyFile; }
    void setSecurityPolicyFile(const Core::StringValue& v) { m_securityPolicyFile = v; }
    const Core::StringValue& getIdentityPassword() const { return m_identityPassword; }
    void setIdentityPassword(const Core::StringValue& v) { m_identityPassword = v; }
    AuthenticationCallback getAuthenticationCallback() const { return m_authCallback; }
    void* getAuthenticationCallbackData() const { return m_authCallbackData; }
    void setAuthenticationCallback(AuthenticationCallback callback, void* data) {
        m_authCallback = callback;
        m_authCallbackData = data;
    }

private:
    Core::StringValue m_listen;
    Core::StringValue m_remoteListen;
    Core::StringValue m_routerListen;
    Core::StringValue m_discovery;
    Core::StringValue m_memberName;
    Core::StringValue m_processName;
    Core::StringValue m_remoteDiscovery;
    Core::StringValue m_dataStore;
    Core::Ref<Core::Object> m_context;
    int64_t m_rxBufferSize;
    int64_t m_connectTimeout;
    int64_t m_memberTimeout;
    int32_t m_workerThreadCount;
    int32_t m_transportThreadCount;
    int32_t m_clusterSuspendThreshold;
    int64_t m_clientTimeout;
    bool m_systemSeeder;
    bool m_systemSiteRouter;
    Core::StringValue m_securityTokenFile;
    Core::StringValue m_securityPolicyFile;
    Core::StringValue m_identityPassword;
    AuthenticationCallback m_authCallback;
    void* m_authCallbackData;
};
