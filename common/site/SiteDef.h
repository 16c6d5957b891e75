#pragma once

#include "core/lang/Exception.h"

#include <cstdint>
#include <iosfwd>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The definition of a site: its name and alias, whether it is the local one,
// whether it is routed, and its replication and router settings. A
// configuration map holds the local site's definition under "site_def".
class SiteDef : public Core::Object {
public:
    enum SiteReplicationPolicy : int32_t { REPLICATION_ASYNC = 0, REPLICATION_SYNC = 1 };
    enum SiteReplicationFailurePolicy : int32_t { CONTINUE_WRITE = 0, ROLLBACK_WRITE = 1 };
    enum SiteRouterType : int32_t { ROUTER_NONE = 0, ROUTER_DEFAULT = 1, ROUTER_USER_DEFINED = 2 };

    // Site "default", empty alias, not local, not routed, policies 0, router
    // type 1, not the untouched default. Also the empty form a reader fills.
    SiteDef();
    ~SiteDef() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Both clear isDefault and keep the alias "$local" for the local site,
    // the site name otherwise.
    void setSiteName(const Core::StringValue& name);
    void setLocal(bool local);

    const Core::StringValue& getSiteName() const { return m_siteName; }
    const Core::StringValue& getSiteAlias() const { return m_siteAlias; }
    bool isLocal() const { return m_isLocal; }
    bool isRouted() const { return m_isRouted; }
    void setRouted(bool routed) { m_isRouted = routed; }
    bool isLogOnReceive() const { return m_isLogOnReceive; }
    void setLogOnReceive(bool log) { m_isLogOnReceive = log; }
    SiteReplicationFailurePolicy getReplicationFailurePolicy() const { return m_failurePolicy; }
    void setReplicationFailurePolicy(SiteReplicationFailurePolicy p) { m_failurePolicy = p; }
    SiteReplicationPolicy getReplicationPolicy() const { return m_replicationPolicy; }
    void setReplicationPolicy(SiteReplicationPolicy p) { m_replicationPolicy = p; }
    SiteRouterType getRouterType() const { return m_routerType; }
    void setRouterType(SiteRouterType t) { m_routerType = t; }
    const Core::StringValue& getRemoteReceiverUrl() const { return m_remoteReceiverUrl; }
    void setRemoteReceiverUrl(const Core::StringValue& url) { m_remoteReceiverUrl = url; }
    // True while the definition is the configuration's untouched default.
    bool isDefault() const { return m_isDefault; }
    void setDefault(bool isDefault) { m_isDefault = isDefault; }

    // Null when other describes the same site in every setting, else
    // "site_def_mismatch" naming both.
    Core::Ref<Core::Exception> isClone(const SiteDef* other) const;

    static const char* toString(SiteReplicationPolicy policy);
    static const char* toString(SiteReplicationFailurePolicy policy);
    static const char* toString(SiteRouterType type);

    static constexpr const char* LOCAL_ALIAS = "$local";

    static const Core::Type TYPE;
    static const Core::TClass<SiteDef> CLASS;

private:
    void updateAlias();

    Core::StringValue m_siteName;
    Core::StringValue m_siteAlias;
    Core::StringValue m_remoteReceiverUrl;
    bool m_isLocal;
    bool m_isRouted;
    bool m_isLogOnReceive;
    SiteReplicationFailurePolicy m_failurePolicy;
    SiteReplicationPolicy m_replicationPolicy;
    SiteRouterType m_routerType;
    bool m_isDefault;
};
