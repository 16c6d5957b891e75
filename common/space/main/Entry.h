#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/EntryLock.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "core/collection/Map.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/services/basic/ResourceId.h"
#include "core/services/file/FileData.h"

// One tuple of a space with its bookkeeping, in the form that travels: its
// identity, time to live, lock, transaction, the write, lock and persist work
// under way, the image to restore on rollback, an update still waiting for the
// persister and where its record lies in a data-store file. One actor works on
// an entry at a time; nothing in it is locked.
class Entry : public Core::Object {
public:
    // Codes 7 and 8 have no text: the entry store gives 7 a meaning of its own
    // while syncing and marks an entry with 8 while a clean request runs.
    enum WriteState : int32_t {
        NO_WRITE = 0,
        PUTTING = 1,
        TAKING = 2,
        REPLACING = 3,
        TRANSACTING = 4,
        EXPIRING = 5,
        SYNCING = 6,
        CLEANING = 8,
    };
    enum LockState : int32_t {
        UNLOCKED = 0,
        UNLOCKING = 1,
        LOCKING = 2,
        LOCKED = 3,
    };
    enum PersistState : int32_t {
        PERSIST = 0,     // not handed to the persister
        PERSISTING = 1,  // handed over, not yet confirmed
        PERSISTED = 2,
    };

    Entry();
    ~Entry() override;

    // An entry around a tuple whose own id is not at hand: its id is the
    // well-known ANY_ENTRY_ID.
    static Core::Ref<Entry> createDummyEntry();

    // Shares the id, tuple, lock, transaction, file location and pending
    // update; copies the rollback entry in turn. The log number, digest, hash
    // and request id start afresh.
    Core::Ref<Entry> copy() const;

    static const char* getWriteStateAsString(WriteState state);
    static const char* getLockStateAsString(LockState state);
    static const char* getPersistStateAsString(PersistState state);
    // True while a write or a lock change is under way on the key: the entry
    // store then pends requests on it. The persist state plays no part.
    static bool isTransitionState(WriteState write, LockState lock, PersistState persist);

    const Core::Type& getCommonType() const override { return TYPE; }
    // Object "Entry"; the file location never travels.
    void serialize(Core::Encoder& encoder) const override;
    // 0, or -1 with the fields read so far left in place.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // The stored hash; the seed plays no part.
    uint64_t hash(uint64_t seed) const override;

    // The map form under the entry key names; leaves out the log number and
    // the pending update.
    virtual Core::Ref<Core::Map> toMap() const;
    // Overwrites the fields from a map form; a missing key reads as 0, false
    // or none, a lock or rollback entry only when its key holds a map.
    virtual void fromMap(Core::Map* map);
    // Gives def to every tuple inside that has none yet.
    virtual void setTupleDef(Core::TupleDef* def);

    int64_t getTtl() const { return m_ttl; }
    void setTtl(int64_t ttl) { m_ttl = ttl; }
    int64_t getLogNum() const { return m_logNum; }
    void setLogNum(int64_t logNum) { m_logNum = logNum; }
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
    EntryLock* getEntryLock() const { return m_entryLock.get(); }
    void setEntryLock(EntryLock* lock) { m_entryLock = Core::Ref<EntryLock>::share(lock); }
    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }
    void setTransactionId(Core::ResourceId* id) {
        m_transactionId = Core::Ref<Core::ResourceId>::share(id);
    }
    Entry* getRollbackEntry() const { return m_rollbackEntry.get(); }
    void setRollbackEntry(Entry* entry) { m_rollbackEntry = Core::Ref<Entry>::share(entry); }
    Core::FileData* getFileData() const { return m_fileData.get(); }
    void setFileData(Core::FileData* data) { m_fileData = Core::Ref<Core::FileData>::share(data); }
    SpaceUpdate* getPendingUpdate() const { return m_pendingUpdate.get(); }
    void setPendingUpdate(SpaceUpdate* update) {
        m_pendingUpdate = Core::Ref<SpaceUpdate>::share(update);
    }
    bool isNull() const { return m_isNull; }
    void setNull(bool isNull) { m_isNull = isNull; }
    bool isSyncNull() const { return m_isSyncNull; }
    void setSyncNull(bool isSyncNull) { m_isSyncNull = isSyncNull; }
    bool isLoaded() const { return m_isLoaded; }
    void setLoaded(bool isLoaded) { m_isLoaded = isLoaded; }
    bool isLogNumSet() const { return m_isLogNumSet; }
    void setLogNumSet(bool isSet) { m_isLogNumSet = isSet; }
    uint32_t getInstanceNum() const { return m_instanceNum; }
    void setInstanceNum(uint32_t num) { m_instanceNum = num; }
    WriteState getWriteState() const { return m_writeState; }
    void setWriteState(WriteState state) { m_writeState = state; }
    LockState getLockState() const { return m_lockState; }
    void setLockState(LockState state) { m_lockState = state; }
    PersistState getPersistState() const { return m_persistState; }
    void setPersistState(PersistState state) { m_persistState = state; }

    static const Core::Type TYPE;
    static const Core::TClass<Entry> CLASS;

private:
    int64_t m_ttl;  // milliseconds; -1 never expires
    int64_t m_logNum;
    uint64_t m_digest;
    uint64_t m_hash;
    Core::Ref<Core::ResourceId> m_entryId;
    Core::Ref<Core::ResourceId> m_requestId;
    Core::Ref<Core::Tuple> m_valueTuple;
    Core::Ref<EntryLock> m_entryLock;
    Core::Ref<Core::ResourceId> m_transactionId;
    Core::Ref<Entry> m_rollbackEntry;
    Core::Ref<Core::FileData> m_fileData;
    Core::Ref<SpaceUpdate> m_pendingUpdate;
    bool m_isNull;  // a taken key's tombstone
    bool m_isSyncNull;
    bool m_isLoaded;
    bool m_isLogNumSet;
    uint32_t m_instanceNum;
    WriteState m_writeState;
    LockState m_lockState;
    PersistState m_persistState;
};
