#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/HashMap.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// Every setting of one space apart from its schema. A new definition carries
// a default for every field, so creators set only what differs and hand it to
// FullSpaceDef::initialize, which may complete the persistence settings.
//
// The serialised form has no version: it only ever grows by members appended
// at the end, and a reader keeps its defaults for members an older writer did
// not send and skips members a newer writer added. Built by one thread, then
// shared read-only.
class SpaceDef : public Core::Object {
public:
    // Each is held and sent as a 32-bit integer; a number outside the named
    // values is kept as it comes and shown with the fallback text.
    enum ReplicationPolicy : int32_t { SYNC_REPLICATION = 0, ASYNC_REPLICATION = 1 };
    enum PersistenceType : int32_t {
        NO_PERSISTENCE = 0,
        SHARED_ALL = 1,
        SHARED_NOTHING = 2,
    };
    enum PersistencePolicy : int32_t {
        PERSISTENCE_NONE = 0,
        PERSISTENCE_SYNC = 1,
        PERSISTENCE_ASYNC = 2,
    };
    enum CachePolicy : int32_t { READ_WRITE_THROUGH = 0, READ_THROUGH = 1, WRITE_THROUGH = 2 };
    enum LoadPolicy : int32_t { LOAD_AUTO = 0, LOAD_MANUAL = 1 };
    enum LockScope : int32_t { LOCK_SCOPE_NONE = 0, LOCK_SCOPE_THREAD = 1, LOCK_SCOPE_PROCESS = 2 };
    enum EvictionPolicy : int32_t { EVICTION_NONE = 0, EVICTION_LRU = 1 };
    enum DistributionPolicy : int32_t { NON_DISTRIBUTED = 0, DISTRIBUTED = 1, ADDRESSED = 2 };
    enum InsertionPolicy : int32_t { INSERT_UNIQUE = 0, INSERT_REPLACE = 1, INSERT_MULTIPLE = 2 };
    enum InsertionOrdering : int32_t {
        ORDER_FIFO = 0,
        ORDER_LIFO = 1,
        ORDER_FIELD_ASCENDING = 2,
        ORDER_FIELD_DESCENDING = 3,
    };
    enum Transport : int32_t { UNICAST = 0, MULTICAST = 1 };

    SpaceDef();
    ~SpaceDef() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 on a wrong header, a member of an unexpected tag or a context
    // that is not a hash map; members read before the failure keep their new
    // values.
    int32_t deserialize(Core::Decoder& decoder) override;
    // One tagged line per setting, the context left out; the format is not
    // used.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Equal in every setting except the persistence distribution policy, the
    // context and the version number; other must not be null.
    bool isClone(const SpaceDef* other) const;
    // Null when a space defined by this definition may be altered to other;
    // otherwise a space_def_mismatch error naming the first setting that
    // must not change, with both values.
    Core::Ref<Core::Exception> isCompatible(const SpaceDef* other) const;

    static const char* getReplicationPolicyAsString(ReplicationPolicy v);
    static const char* getPersistenceTypeAsString(PersistenceType v);
    static const char* getPersistencePolicyAsString(PersistencePolicy v);
    static const char* getCachePolicyAsString(CachePolicy v);
    static const char* getLoadPolicyAsString(LoadPolicy v);
    static const char* getLockScopeAsString(LockScope v);
    static const char* getEvictionPolicyAsString(EvictionPolicy v);
    static const char* getDistributionPolicyAsString(DistributionPolicy v);
    static const char* getInsertionPolicyAsString(InsertionPolicy v);
    static const char* getInsertionOrderingAsString(InsertionOrdering v);
    static const char* getUpdateTransportAsString(Transport v);

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    void setSpaceName(const Core::StringValue& v) { m_spaceName = v; }
    // -1 puts a copy on every seeder.
    int32_t getReplicationCount() const { return m_replicationCount; }
    void setReplicationCount(int32_t v) { m_replicationCount = v; }
    ReplicationPolicy getReplicationPolicy() const { return m_replicationPolicy; }
    void setReplicationPolicy(ReplicationPolicy v) { m_replicationPolicy = v; }
    PersistenceType getPersistenceType() const { return m_persistenceType; }
    void setPersistenceType(PersistenceType v) { m_persistenceType = v; }
    PersistencePolicy getPersistencePolicy() const { return m_persistencePolicy; }
    void setPersistencePolicy(PersistencePolicy v) { m_persistencePolicy = v; }
    CachePolicy getCachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(CachePolicy v) { m_cachePolicy = v; }
    DistributionPolicy getPersistenceDistributionPolicy() const {
        return m_persistenceDistributionPolicy;
    }
    void setPersistenceDistributionPolicy(DistributionPolicy v) {
        m_persistenceDistributionPolicy = v;
    }
    LoadPolicy getLoadPolicy() const { return m_loadPolicy; }
    void setLoadPolicy(LoadPolicy v) { m_loadPolicy = v; }
    LockScope getLockScope() const { return m_lockScope; }
    void setLockScope(LockScope v) { m_lockScope = v; }
    EvictionPolicy getEvictionPolicy() const { return m_evictionPolicy; }
    void setEvictionPolicy(EvictionPolicy v) { m_evictionPolicy = v; }
    int32_t getMinSeeders() const { return m_minSeeders; }
    void setMinSeeders(int32_t v) { m_minSeeders = v; }
    DistributionPolicy getDistributionPolicy() const { return m_distributionPolicy; }
    void setDistributionPolicy(DistributionPolicy v) { m_distributionPolicy = v; }
    bool isTyped() const { return m_isTyped; }
    void setTyped(bool v) { m_isTyped = v; }
    bool isForgetOldValue() const { return m_forgetOldValue; }
    void setForgetOldValue(bool v) { m_forgetOldValue = v; }
    InsertionPolicy getInsertionPolicy() const { return m_insertionPolicy; }
    void setInsertionPolicy(InsertionPolicy v) { m_insertionPolicy = v; }
    InsertionOrdering getInsertionOrdering() const { return m_insertionOrdering; }
    void setInsertionOrdering(InsertionOrdering v) { m_insertionOrdering = v; }
    const Core::StringValue& getInsertionOrderingField() const { return m_insertionOrderingField; }
    void setInsertionOrderingField(const Core::StringValue& v) { m_insertionOrderingField = v; }
    // Times are milliseconds; -1 means no limit where a limit applies.
    int64_t getCapacity() const { return m_capacity; }
    void setCapacity(int64_t v) { m_capacity = v; }
    int64_t getTtl() const { return m_ttl; }
    void setTtl(int64_t v) { m_ttl = v; }
    int64_t getLockWait() const { return m_lockWait; }
    void setLockWait(int64_t v) { m_lockWait = v; }
    int64_t getLockTtl() const { return m_lockTtl; }
    void setLockTtl(int64_t v) { m_lockTtl = v; }
    int64_t getSpaceWait() const { return m_spaceWait; }
    void setSpaceWait(int64_t v) { m_spaceWait = v; }
    int64_t getWriteTimeout() const { return m_writeTimeout; }
    void setWriteTimeout(int64_t v) { m_writeTimeout = v; }
    int64_t getRouteTimeout() const { return m_routeTimeout; }
    void setRouteTimeout(int64_t v) { m_routeTimeout = v; }
    int64_t getReadTimeout() const { return m_readTimeout; }
    void setReadTimeout(int64_t v) { m_readTimeout = v; }
    int64_t getQueryTimeout() const { return m_queryTimeout; }
    void setQueryTimeout(int64_t v) { m_queryTimeout = v; }
    Transport getUpdateTransport() const { return m_updateTransport; }
    void setUpdateTransport(Transport v) { m_updateTransport = v; }
    // -1: operations block until every entry is redistributed.
    int32_t getPhaseCount() const { return m_phaseCount; }
    void setPhaseCount(int32_t v) { m_phaseCount = v; }
    int64_t getPhaseInterval() const { return m_phaseInterval; }
    void setPhaseInterval(int64_t v) { m_phaseInterval = v; }
    // The application's data, null when there is none. Only a hash map: it is
    // the one kind of map a reader rebuilds.
    Core::HashMap* getContext() const { return m_context.get(); }
    void setContext(Core::HashMap* context) { m_context = Core::Ref<Core::HashMap>::share(context); }
    int32_t getVirtualNodeCount() const { return m_virtualNodeCount; }
    void setVirtualNodeCount(int32_t v) { m_virtualNodeCount = v; }
    int32_t getVersionNum() const { return m_versionNum; }
    void setVersionNum(int32_t v) { m_versionNum = v; }
    bool isHostAwareReplication() const { return m_hostAwareReplication; }
    void setHostAwareReplication(bool v) { m_hostAwareReplication = v; }
    bool isRouted() const { return m_isRouted; }
    void setRouted(bool v) { m_isRouted = v; }
    int32_t getPhaseRatio() const { return m_phaseRatio; }
    void setPhaseRatio(int32_t v) { m_phaseRatio = v; }
    int64_t getQueryLimit() const { return m_queryLimit; }
    void setQueryLimit(int64_t v) { m_queryLimit = v; }
    int64_t getFileSyncInterval() const { return m_fileSyncInterval; }
    void setFileSyncInterval(int64_t v) { m_fileSyncInterval = v; }

    static const Core::Type TYPE;
    static const Core::TClass<SpaceDef> CLASS;

private:
    Core::StringValue m_spaceName;
    int32_t m_replicationCount;
    ReplicationPolicy m_replicationPolicy;
    PersistenceType m_persistenceType;
    PersistencePolicy m_persistencePolicy;
    CachePolicy m_cachePolicy;
    DistributionPolicy m_persistenceDistributionPolicy;
    LoadPolicy m_loadPolicy;
    LockScope m_lockScope;
    EvictionPolicy m_evictionPolicy;
    int32_t m_minSeeders;
    DistributionPolicy m_distributionPolicy;
    bool m_isTyped;
    bool m_forgetOldValue;
    InsertionPolicy m_insertionPolicy;
    InsertionOrdering m_insertionOrdering;
    Core::StringValue m_insertionOrderingField;
    int64_t m_capacity;
    int64_t m_ttl;
    int64_t m_lockWait;
    int64_t m_lockTtl;
    int64_t m_spaceWait;
    int64_t m_writeTimeout;
    int64_t m_routeTimeout;
    int64_t m_readTimeout;
    int64_t m_queryTimeout;
    Transport m_updateTransport;
    int32_t m_phaseCount;
    int64_t m_phaseInterval;
    Core::Ref<Core::HashMap> m_context;
    int32_t m_virtualNodeCount;
    int32_t m_versionNum;
    bool m_hostAwareReplication;
    bool m_isRouted;
    int32_t m_phaseRatio;
    int64_t m_queryLimit;
    int64_t m_fileSyncInterval;
};
