#include "common/space/main/SpaceDef.h"

#include <cstring>
#include <ostream>
#include <string>

#include "common/space/main/SpaceDefaults.h"
#include "common/space/main/SpaceErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type SpaceDef::TYPE("SpaceDef");
const Core::TClass<SpaceDef> SpaceDef::CLASS(SpaceDef::TYPE);

SpaceDef::SpaceDef()
    : m_replicationCount(0),
      m_replicationPolicy(ASYNC_REPLICATION),
      m_persistenceType(NO_PERSISTENCE),
      m_persistencePolicy(PERSISTENCE_NONE),
      m_cachePolicy(READ_WRITE_THROUGH),
      m_persistenceDistributionPolicy(DISTRIBUTED),
      m_loadPolicy(LOAD_AUTO),
      m_lockScope(LOCK_SCOPE_THREAD),
      m_evictionPolicy(EVICTION_NONE),
      m_minSeeders(1),
      m_distributionPolicy(DISTRIBUTED),
      m_isTyped(false),
      m_forgetOldValue(false),
      m_insertionPolicy(INSERT_REPLACE),
      m_insertionOrdering(ORDER_FIFO),
      m_capacity(-1),
      m_ttl(-1),
      m_lockWait(0),
      m_lockTtl(-1),
      m_spaceWait(DEFAULT_SPACE_TIMEOUT),
      m_writeTimeout(DEFAULT_SPACE_TIMEOUT),
      m_routeTimeout(DEFAULT_ROUTE_TIMEOUT),
      m_readTimeout(DEFAULT_SPACE_TIMEOUT),
      m_queryTimeout(ETERNAL_LIFE),
      m_updateTransport(UNICAST),
      m_phaseCount(-1),
      m_phaseInterval(PHASE_INTERVAL),
      m_virtualNodeCount(DEFAULT_VIRTUAL_NODE_COUNT),
      m_versionNum(0),
      m_hostAwareReplication(true),
      m_isRouted(false),
      m_phaseRatio(100),
      m_queryLimit(10000),
      m_fileSyncInterval(FILE_SYNC_INTERVAL) {}

SpaceDef::~SpaceDef() = default;

const char* SpaceDef::getReplicationPolicyAsString(ReplicationPolicy v) {
    switch (v) {
        case SYNC_REPLICATION: return "sync";
        case ASYNC_REPLICATION: return "async";
    }
    return "unknown_policy";
}

const char* SpaceDef::getPersistenceTypeAsString(PersistenceType v) {
    switch (v) {
        case NO_PERSISTENCE: return "none";
        case SHARED_ALL: return "shared all";
        case SHARED_NOTHING: return "shared nothing";
    }
    return "unknown_type";
}

const char* SpaceDef::getPersistencePolicyAsString(PersistencePolicy v) {
    switch (v) {
        case PERSISTENCE_NONE: return "none";
        case PERSISTENCE_SYNC: return "sync";
        case PERSISTENCE_ASYNC: return "async";
    }
    return "unknown_policy";
}

const char* SpaceDef::getCachePolicyAsString(CachePolicy v) {
    switch (v) {
        case READ_WRITE_THROUGH: return "read-write through";
        case READ_THROUGH: return "read through";
        case WRITE_THROUGH: return "write through";
    }
    return "unknown_policy";
}

const char* SpaceDef::getLoadPolicyAsString(LoadPolicy v) {
    switch (v) {
        case LOAD_AUTO: return "auto";
        case LOAD_MANUAL: return "manual";
    }
    return "unknown_policy";
}

const char* SpaceDef::getLockScopeAsString(LockScope v) {
    switch (v) {
        case LOCK_SCOPE_NONE: return "none";
        case LOCK_SCOPE_THREAD: return "thread";
        case LOCK_SCOPE_PROCESS: return "process";
    }
    return "unknown_scope";
}

const char* SpaceDef::getEvictionPolicyAsString(EvictionPolicy v) {
    switch (v) {
        case EVICTION_NONE: return "none";
        case EVICTION_LRU: return "lru";
    }
    return "unknown_policy";
}

const char* SpaceDef::getDistributionPolicyAsString(DistributionPolicy v) {
    switch (v) {
        case NON_DISTRIBUTED: return "non-distributed";
        case DISTRIBUTED: return "distributed";
        case ADDRESSED: return "addressed";
    }
    return "unknown_policy";
}

const char* SpaceDef::getInsertionPolicyAsString(InsertionPolicy v) {
    switch (v) {
        case INSERT_UNIQUE: return "unique";
        case INSERT_REPLACE: return "replace";
        case INSERT_MULTIPLE: return "multiple";
    }
    return "unknown_policy";
}

const char* SpaceDef::getInsertionOrderingAsString(InsertionOrdering v) {
    switch (v) {
        case ORDER_FIFO: return "fifo";
        case ORDER_LIFO: return "lifo";
        case ORDER_FIELD_ASCENDING: return "field-ascending";
        case ORDER_FIELD_DESCENDING: return "field-descending";
    }
    return "unknown_ordering";
}

const char* SpaceDef::getUpdateTransportAsString(Transport v) {
    switch (v) {
        case UNICAST: return "unicast";
        case MULTICAST: return "multicast";
    }
    return "unknown_transport";
}

void SpaceDef::serialize(Core::Encoder& encoder) const {
    // The member order is the wire order and differs from the field order;
    // new members only ever go at the end.
    encoder.writeObjectHeader(TYPE.getName());
    m_spaceName.serialize(encoder);
    encoder.writeInt32(m_replicationCount);
    encoder.writeInt32(m_replicationPolicy);
    encoder.writeInt32(m_persistencePolicy);
    encoder.writeInt32(m_persistenceType);
    encoder.writeInt32(m_persistenceDistributionPolicy);
    encoder.writeInt32(m_loadPolicy);
    encoder.writeInt32(m_lockScope);
    encoder.writeInt32(m_minSeeders);
    encoder.writeInt32(m_distributionPolicy);
    encoder.writeBool(m_isTyped);
    encoder.writeInt32(m_insertionPolicy);
    encoder.writeInt32(m_insertionOrdering);
    m_insertionOrderingField.serialize(encoder);
    encoder.writeInt64(m_capacity);
    encoder.writeInt32(m_evictionPolicy);
    encoder.writeInt64(m_ttl);
    encoder.writeInt64(m_lockWait);
    encoder.writeInt64(m_lockTtl);
    encoder.writeInt64(m_spaceWait);
    encoder.writeInt64(m_writeTimeout);
    encoder.writeInt64(m_readTimeout);
    encoder.writeInt32(m_updateTransport);
    encoder.writeInt32(m_phaseCount);
    encoder.writeInt64(m_phaseInterval);
    encoder.writeInt32(m_virtualNodeCount);
    if (m_context)
        m_context->serialize(encoder);
    else
        encoder.writeNone();
    encoder.writeBool(m_forgetOldValue);
    encoder.writeInt32(m_cachePolicy);
    encoder.writeInt32(m_versionNum);
    encoder.writeBool(m_hostAwareReplication);
    encoder.writeBool(m_isRouted);
    encoder.writeInt32(m_phaseRatio);
    encoder.writeInt64(m_queryLimit);
    encoder.writeInt64(m_queryTimeout);
    encoder.writeInt64(m_fileSyncInterval);
    encoder.writeInt64(m_routeTimeout);
    encoder.writeEnd();
}

namespace {

// An end item where a member is due: an older, shorter writer. The member
// keeps the value it has; the end item itself is left for decodeSequenceEnd.
bool isAbsent(Core::Decoder& decoder) {
    if (decoder.peekTag() != Core::TAG_END) return false;
    decoder.noteEnd();
    return true;
}

int32_t readMember(Core::Decoder& decoder, int32_t& field) {
    if (isAbsent(decoder)) return 0;
    int32_t v = 0;
    if (decoder.readInt32(v) != 0) return -1;
    field = v;
    return 0;
}

template <class E>
int32_t readEnumMember(Core::Decoder& decoder, E& field) {
    int32_t v = field;
    if (readMember(decoder, v) != 0) return -1;
    field = static_cast<E>(v);
    return 0;
}

int32_t readMember(Core::Decoder& decoder, int64_t& field) {
    if (isAbsent(decoder)) return 0;
    int64_t v = 0;
    if (decoder.readInt64(v) != 0) return -1;
    field = v;
    return 0;
}

int32_t readMember(Core::Decoder& decoder, bool& field) {
    if (isAbsent(decoder)) return 0;
    bool v = false;
    if (decoder.readBool(v) != 0) return -1;
    field = v;
    return 0;
}

int32_t readMember(Core::Decoder& decoder, Core::StringValue& field) {
    if (isAbsent(decoder)) return 0;
    if (decoder.peekTag() != Core::TYPE_STRING) return -1;
    Core::StringValue v;
    if (v.deserialize(decoder) != 0) return -1;
    field = v;
    return 0;
}

}  // namespace

int32_t SpaceDef::deserialize(Core::Decoder& decoder) {
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0 || !name || std::strcmp(name, TYPE.getName()) != 0)
        return -1;

    if (readMember(decoder, m_spaceName) != 0 || readMember(decoder, m_replicationCount) != 0 ||
        readEnumMember(decoder, m_replicationPolicy) != 0 ||
        readEnumMember(decoder, m_persistencePolicy) != 0 ||
        readEnumMember(decoder, m_persistenceType) != 0 ||
        readEnumMember(decoder, m_persistenceDistributionPolicy) != 0 ||
        readEnumMember(decoder, m_loadPolicy) != 0 || readEnumMember(decoder, m_lockScope) != 0 ||
        readMember(decoder, m_minSeeders) != 0 ||
        readEnumMember(decoder, m_distributionPolicy) != 0 ||
        readMember(decoder, m_isTyped) != 0 || readEnumMember(decoder, m_insertionPolicy) != 0 ||
        readEnumMember(decoder, m_insertionOrdering) != 0 ||
        readMember(decoder, m_insertionOrderingField) != 0 ||
        readMember(decoder, m_capacity) != 0 || readEnumMember(decoder, m_evictionPolicy) != 0 ||
        readMember(decoder, m_ttl) != 0 || readMember(decoder, m_lockWait) != 0 ||
        readMember(decoder, m_lockTtl) != 0 || readMember(decoder, m_spaceWait) != 0 ||
        readMember(decoder, m_writeTimeout) != 0 || readMember(decoder, m_readTimeout) != 0 ||
        readEnumMember(decoder, m_updateTransport) != 0 ||
        readMember(decoder, m_phaseCount) != 0 || readMember(decoder, m_phaseInterval) != 0 ||
        readMember(decoder, m_virtualNodeCount) != 0)
        return -1;

    const int32_t tag = decoder.peekTag();
    if (tag == Core::TYPE_NONE) {
        if (decoder.readNone() != 0) return -1;
    } else if (tag == Core::TAG_END) {
        decoder.noteEnd();
    } else if (tag < 0 || tag > Core::TAG_END) {
        return -1;
    } else {
        m_context = new Core::HashMap();
        if (m_context->deserialize(decoder) != 0) return -1;
    }

    if (readMember(decoder, m_forgetOldValue) != 0 ||
        readEnumMember(decoder, m_cachePolicy) != 0 || readMember(decoder, m_versionNum) != 0 ||
        readMember(decoder, m_hostAwareReplication) != 0 ||
        readMember(decoder, m_isRouted) != 0 || readMember(decoder, m_phaseRatio) != 0 ||
        readMember(decoder, m_queryLimit) != 0 || readMember(decoder, m_queryTimeout) != 0 ||
        readMember(decoder, m_fileSyncInterval) != 0 || readMember(decoder, m_routeTimeout) != 0)
        return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void SpaceDef::streamOut(std::ostream& out, Core::Format, int indent) const {
    const std::string tabs(indent > 0 ? static_cast<size_t>(indent) : 0, '\t');
    auto line = [&out, &tabs](const char* tag, const auto& value) {
        out << tabs << "\t<" << tag << "> " << value << " </" << tag << ">\n";
    };
    auto flag = [](bool v) { return v ? "true" : "false"; };

    out << tabs << "<SpaceDef>\n";
    line("space_name", m_spaceName);
    line("replication_count", m_replicationCount);
    line("cache_policy", getCachePolicyAsString(m_cachePolicy));
    line("replication_policy", getReplicationPolicyAsString(m_replicationPolicy));
    line("persistence_type", getPersistenceTypeAsString(m_persistenceType));
    line("persistence_policy", getPersistencePolicyAsString(m_persistencePolicy));
    line("persistence_distribution_policy",
         getDistributionPolicyAsString(m_persistenceDistributionPolicy));
    line("load_policy", getLoadPolicyAsString(m_loadPolicy));
    line("min_seeders", m_minSeeders);
    line("distribution_policy", getDistributionPolicyAsString(m_distributionPolicy));
    line("is_typed", flag(m_isTyped));
    line("forget_old_value", flag(m_forgetOldValue));
    line("insertion_policy", getInsertionPolicyAsString(m_insertionPolicy));
    line("insertion_ordering", getInsertionOrderingAsString(m_insertionOrdering));
    line("insertion_ordering_field", m_insertionOrderingField);
    line("capacity", m_capacity);
    line("eviction_policy", getEvictionPolicyAsString(m_evictionPolicy));
    line("ttl", m_ttl);
    line("lock_wait", m_lockWait);
    line("lock_ttl", m_lockTtl);
    line("space_wait", m_spaceWait);
    line("write_timeout", m_writeTimeout);
    line("route_timeout", m_routeTimeout);
    line("read_timeout", m_readTimeout);
    line("query_timeout", m_queryTimeout);
    line("lock_scope", getLockScopeAsString(m_lockScope));
    line("update_transport", getUpdateTransportAsString(m_updateTransport));
    line("phase_count", m_phaseCount);
    line("phase_interval", m_phaseInterval);
    line("virtual_node_count", m_virtualNodeCount);
    line("version_num", m_versionNum);
    line("host_aware_replication", m_hostAwareReplication ? 1 : 0);
    line("is_routed", m_isRouted ? 1 : 0);
    line("phase_ratio", m_phaseRatio);
    line("query_limit", m_queryLimit);
    line("file_sync_interval", m_fileSyncInterval);
    out << tabs << "</SpaceDef>";
}

namespace {

// Same length and bytes: names differing only in case are different names.
bool sameText(const Core::StringValue& a, const Core::StringValue& b) {
    return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

std::string textOf(const Core::StringValue& v) { return v.str(); }
std::string textOf(bool v) { return v ? "1" : "0"; }
std::string textOf(int32_t v) { return std::to_string(v); }
std::string textOf(int64_t v) { return std::to_string(v); }

bool same(const Core::StringValue& a, const Core::StringValue& b) { return sameText(a, b); }
template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}

// Keeps the first difference only; later rows are still looked at but cannot
// replace it.
class Mismatch {
public:
    template <class T>
    void check(const char* what, const T& current, const T& other) {
        if (!m_message.empty() || same(current, other)) return;
        m_message = std::string(what) + " mismatch, current=" + textOf(current) +
                    ", other=" + textOf(other);
    }
    // Enumerations show as their numbers.
    template <class E>
    void checkEnum(const char* what, E current, E other) {
        check(what, static_cast<int32_t>(current), static_cast<int32_t>(other));
    }
    const std::string& message() const { return m_message; }

private:
    std::string m_message;
};

}  // namespace

bool SpaceDef::isClone(const SpaceDef* o) const {
    return sameText(m_spaceName, o->m_spaceName) && m_replicationCount == o->m_replicationCount &&
           m_replicationPolicy == o->m_replicationPolicy &&
           m_persistenceType == o->m_persistenceType &&
           m_persistencePolicy == o->m_persistencePolicy && m_cachePolicy == o->m_cachePolicy &&
           m_loadPolicy == o->m_loadPolicy && m_lockScope == o->m_lockScope &&
           m_evictionPolicy == o->m_evictionPolicy && m_minSeeders == o->m_minSeeders &&
           m_distributionPolicy == o->m_distributionPolicy && m_isTyped == o->m_isTyped &&
           m_forgetOldValue == o->m_forgetOldValue && m_insertionPolicy == o->m_insertionPolicy &&
           m_insertionOrdering == o->m_insertionOrdering &&
           sameText(m_insertionOrderingField, o->m_insertionOrderingField) &&
           m_capacity == o->m_capacity && m_ttl == o->m_ttl && m_lockWait == o->m_lockWait &&
           m_lockTtl == o->m_lockTtl && m_spaceWait == o->m_spaceWait &&
           m_writeTimeout == o->m_writeTimeout && m_routeTimeout == o->m_routeTimeout &&
           m_readTimeout == o->m_readTimeout && m_queryTimeout == o->m_queryTimeout &&
           m_updateTransport == o->m_updateTransport && m_phaseCount == o->m_phaseCount &&
           m_phaseInterval == o->m_phaseInterval && m_virtualNodeCount == o->m_virtualNodeCount &&
           m_hostAwareReplication == o->m_hostAwareReplication && m_isRouted == o->m_isRouted &&
           m_phaseRatio == o->m_phaseRatio && m_queryLimit == o->m_queryLimit &&
           m_fileSyncInterval == o->m_fileSyncInterval;
}

Core::Ref<Core::Exception> SpaceDef::isCompatible(const SpaceDef* o) const {
    // Settings that shape stored entries, their placement or the answers
    // clients rely on must stay; the phase settings, the persistence
    // distribution policy, the file sync interval, the lock lifetime, the
    // context and the version number may change.
    Mismatch m;
    m.check("space name", m_spaceName, o->m_spaceName);
    m.check("replication count", m_replicationCount, o->m_replicationCount);
    m.checkEnum("replication policy", m_replicationPolicy, o->m_replicationPolicy);
    m.checkEnum("cache policy", m_cachePolicy, o->m_cachePolicy);
    m.checkEnum("persistence type", m_persistenceType, o->m_persistenceType);
    m.checkEnum("persistence policy", m_persistencePolicy, o->m_persistencePolicy);
    m.checkEnum("load policy", m_loadPolicy, o->m_loadPolicy);
    m.check("min seeder count", m_minSeeders, o->m_minSeeders);
    m.checkEnum("distribution policy", m_distributionPolicy, o->m_distributionPolicy);
    m.check("isTyped", m_isTyped, o->m_isTyped);
    m.check("forget old value", m_forgetOldValue, o->m_forgetOldValue);
    m.checkEnum("insertion policy", m_insertionPolicy, o->m_insertionPolicy);
    m.checkEnum("insertion ordering", m_insertionOrdering, o->m_insertionOrdering);
    m.check("insertion ordering field", m_insertionOrderingField, o->m_insertionOrderingField);
    m.check("capacity", m_capacity, o->m_capacity);
    m.checkEnum("eviction policy", m_evictionPolicy, o->m_evictionPolicy);
    m.check("ttl", m_ttl, o->m_ttl);
    m.check("lock wait", m_lockWait, o->m_lockWait);
    m.check("space wait", m_spaceWait, o->m_spaceWait);
    m.check("write timeout", m_writeTimeout, o->m_writeTimeout);
    m.check("read timeout", m_readTimeout, o->m_readTimeout);
    m.check("route timeout", m_routeTimeout, o->m_routeTimeout);
    m.check("query timeout", m_queryTimeout, o->m_queryTimeout);
    m.checkEnum("lock scope", m_lockScope, o->m_lockScope);
    m.checkEnum("update transport", m_updateTransport, o->m_updateTransport);
    m.check("virtual node count", m_virtualNodeCount, o->m_virtualNodeCount);
    m.check("hostAwareReplication", m_hostAwareReplication, o->m_hostAwareReplication);
    m.check("isRouted", m_isRouted, o->m_isRouted);
    m.check("queryLimit", m_queryLimit, o->m_queryLimit);
    if (m.message().empty()) return Core::Ref<Core::Exception>();
    return XQ_ERROR(SpaceErrors::SPACE_DEF_MISMATCH, Core::StringValue(m.message()));
}
