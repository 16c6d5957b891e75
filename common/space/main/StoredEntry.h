#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/Tuple.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/file/FileData.h"

// The lean form in which the entry store keeps each entry of a space. What
// only travels (lock, transaction, rollback image, pending update) the store
// keeps in maps of its own; what only the store needs (expiry second, view
// number, eviction marks, expiry counters) is added. Never leaves the
// process, so it has no type name and no serialised form: it is copied with
// copy. Used only on its space's actor.
class StoredEntry : public Core::Object {
public:
    StoredEntry();
    // Shares the id and the tuple (which must not be null) and takes the
    // tuple's digest and hash; everything else is zero, the expiry -1.
    StoredEntry(Core::ResourceId* entryId, Core::Tuple* tuple, uint32_t instanceNum,
                uint32_t viewNum, uint64_t ttl);
    ~StoredEntry() override;

    // Every field, the id, tuple and file location shared, but no request id.
    Core::Ref<StoredEntry> copy() const;

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // The stored hash; when that is zero, the tuple's hash for seed.
    uint64_t hash(uint64_t seed) const override;

    int64_t getTtl() const { return m_ttl; }
    void setTtl(int64_t ttl) { m_ttl = ttl; }
    int64_t getExpireTime() const { return m_expireTime; }
    void setExpireTime(int64_t expireTime) { m_expireTime = expireTime; }
    uint64_t getDigest() const { return m_digest; }
    void setDigest(uint64_t digest) { m_digest = digest; }
    uint64_t getHash() const { return m_hash; }
    void setHash(uint64_t hash) { m_hash = hash; }
    Core::ResourceId* getEntryId() const { return m_entryId.get(); }
    void setEntryId(Core::ResourceId* id) { m_entryId = Core::Ref<Core::ResourceId>::share(id); }
    Core::ResourceId* getRequestId() const { return m_requestId.get(); }
    void setRequestId(Core::ResourceId* id) { m_requestId = Core::Ref<Core::ResourceId>::share(id); }
    Core::Tuple* getValueTuple() const { return m_valueTuple.get(); }
    void setValueTuple(Core::Tuple* tuple) { m_valueTuple = Core::Ref<Core::Tuple>::share(tuple); }
    Core::FileData* getFileData() const { return m_fileData.get(); }
    void setFileData(Core::FileData* data) { m_fileData = Core::Ref<Core::FileData>::share(data); }
    uint32_t getInstanceNum() const { return m_instanceNum; }
    void setInstanceNum(uint32_t num) { m_instanceNum = num; }
    uint32_t getViewNum() const { return m_viewNum; }
    void setViewNum(uint32_t num) { m_viewNum = num; }
    // The codes of Entry's write, lock and persist states, narrowed.
    uint8_t getWriteState() const { return m_writeState; }
    void setWriteState(uint8_t state) { m_writeState = state; }
    uint8_t getLockState() const { return m_lockState; }
    void setLockState(uint8_t state) { m_lockState = state; }
    uint8_t getPersistState() const { return m_persistState; }
    void setPersistState(uint8_t state) { m_persistState = state; }
    bool isNull() const { return m_isNull; }
    void setNull(bool isNull) { m_isNull = isNull; }
    bool isSyncNull() const { return m_isSyncNull; }
    void setSyncNull(bool isSyncNull) { m_isSyncNull = isSyncNull; }
    bool isEvicted() const { return m_isEvicted; }
    void setEvicted(bool isEvicted) { m_isEvicted = isEvicted; }
    bool isLoaded() const { return m_isLoaded; }
    void setLoaded(bool isLoaded) { m_isLoaded = isLoaded; }
    bool isMarkedForEvict() const { return m_isMarkedForEvict; }
    void setMarkedForEvict(bool marked) { m_isMarkedForEvict = marked; }
    int32_t getTtlExpireCount() const { return m_ttlExpireCount; }
    void setTtlExpireCount(int32_t count) { m_ttlExpireCount = count; }
    int32_t getLockExpireCount() const { return m_lockExpireCount; }
    void setLockExpireCount(int32_t count) { m_lockExpireCount = count; }

private:
    int64_t m_ttl;         // milliseconds; -1 never expires
    int64_t m_expireTime;  // second since the epoch; -1 while none is scheduled
    uint64_t m_digest;
    uint64_t m_hash;
    Core::Ref<Core::ResourceId> m_entryId;
    Core::Ref<Core::ResourceId> m_requestId;
    Core::Ref<Core::Tuple> m_valueTuple;
    Core::Ref<Core::FileData> m_fileData;
    uint32_t m_instanceNum;
    uint32_t m_viewNum;
    uint8_t m_writeState;
    uint8_t m_lockState;
    uint8_t m_persistState;
    bool m_isNull;
    bool m_isSyncNull;
    bool m_isEvicted;  // only the key fields remain in memory
    bool m_isLoaded;
    bool m_isMarkedForEvict;
    int32_t m_ttlExpireCount;   // takes issued again for an entry already expiring
    int32_t m_lockExpireCount;  // unlocks issued again for a lock already expiring
};
