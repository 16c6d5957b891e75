#include "common/site/SiteDef.h"

#include "common/metaspace/MetaspaceErrors.h"
#include <string>

#include <ostream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type SiteDef::TYPE("SiteDef");
const Core::TClass<SiteDef> SiteDef::CLASS(SiteDef::TYPE);

SiteDef::SiteDef()
    : m_siteName("default"),
      m_isLocal(false),
      m_isRouted(false),
      m_isLogOnReceive(false),
      m_failurePolicy(CONTINUE_WRITE),
      m_replicationPolicy(REPLICATION_ASYNC),
      m_routerType(ROUTER_DEFAULT),
      m_isDefault(false) {}

SiteDef::~SiteDef() = default;

void SiteDef::updateAlias() { m_siteAlias = m_isLocal ? Core::StringValue(LOCAL_ALIAS) : m_siteName; }

void SiteDef::setSiteName(const Core::StringValue& name) {
    m_siteName = name;
    m_isDefault = false;
    updateAlias();
}

void SiteDef::setLocal(bool local) {
    m_isLocal = local;
    m_isDefault = false;
    updateAlias();
}

const char* SiteDef::toString(SiteReplicationPolicy policy) {
    switch (policy) {
        case REPLICATION_ASYNC: return "async";
        case REPLICATION_SYNC: return "sync";
    }
    return "none";
}

const char* SiteDef::toString(SiteReplicationFailurePolicy policy) {
    switch (policy) {
        case CONTINUE_WRITE: return "continue_write";
        case ROLLBACK_WRITE: return "rollback_write";
    }
    return "none";
}

const char* SiteDef::toString(SiteRouterType type) {
    switch (type) {
        case ROUTER_DEFAULT: return "default";
        case ROUTER_USER_DEFINED: return "user_defined";
        case ROUTER_NONE: break;
    }
    return "none";
}

void SiteDef::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_siteName.serialize(encoder);
    m_siteAlias.serialize(encoder);
    encoder.writeBool(m_isLocal);
    encoder.writeBool(m_isRouted);
    encoder.writeBool(m_isLogOnReceive);
    encoder.writeInt32(m_failurePolicy);
    encoder.writeInt32(m_replicationPolicy);
    encoder.writeInt32(m_routerType);
    m_remoteReceiverUrl.serialize(encoder);
    encoder.writeBool(m_isDefault);
    encoder.writeEnd();
}

int32_t SiteDef::deserialize(Core::Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 ||
        !name || TYPE != Core::Type(name))
        return -1;
    // An older, shorter form ends early: the members it lacks keep their
    // current values.
    auto more = [&decoder]() { return decoder.peekTag() != Core::TAG_END; };
    auto readText = [&](Core::StringValue& text) {
        return !more() || text.deserialize(decoder) == 0;
    };
    auto readFlag = [&](bool& flag) { return !more() || decoder.readBool(flag) == 0; };
    auto readInt = [&](auto& field) {
        if (!more()) return true;
        int32_t v = 0;
        if (decoder.readInt32(v) != 0) return false;
        field = static_cast<std::remove_reference_t<decltype(field)>>(v);
        return true;
    };
    if (!readText(m_siteName) || !readText(m_siteAlias) || !readFlag(m_isLocal) ||
        !readFlag(m_isRouted) || !readFlag(m_isLogOnReceive) || !readInt(m_failurePolicy) ||
        !readInt(m_replicationPolicy) || !readInt(m_routerType) ||
        !readText(m_remoteReceiverUrl) || !readFlag(m_isDefault))
        return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void SiteDef::streamOut(std::ostream& out, Core::Format, int indent) const {
    auto line = [&](const char* tag, auto const& value) {
        Core::writeIndent(out, indent);
        out << "\t<" << tag << "> " << value << " </" << tag << ">\n";
    };
    Core::writeIndent(out, indent);
    out << "<SiteDef>\n";
    line("site_name", m_siteName);
    line("site_alias", m_siteAlias);
    line("is_local", m_isLocal);
    line("is_routed", m_isRouted);
    line("is_log_on_receive", m_isLogOnReceive);
    line("site_replication_failure_policy", toString(m_failurePolicy));
    line("site_replication_policy", toString(m_replicationPolicy));
    line("site_router_type", toString(m_routerType));
    line("remote_receiver_url", m_remoteReceiverUrl);
    line("is_default", m_isDefault);
    Core::writeIndent(out, indent);
    out << "</SiteDef>";
}

Core::Ref<Core::Exception> SiteDef::isClone(const SiteDef* other) const {
    if (other && m_siteName == other->m_siteName && m_siteAlias == other->m_siteAlias &&
        m_remoteReceiverUrl == other->m_remoteReceiverUrl && m_isLocal == other->m_isLocal &&
        m_isRouted == other->m_isRouted && m_isLogOnReceive == other->m_isLogOnReceive &&
        m_failurePolicy == other->m_failurePolicy && m_replicationPolicy == other->m_replicationPolicy &&
        m_routerType == other->m_routerType)
        return nullptr;
    return XQ_ERROR(MetaspaceErrors::SITE_DEF_MISMATCH,
                    "site definition " + m_siteName.str() + " differs from " +
                        (other ? other->m_siteName.str() : std::string("none")));
}
