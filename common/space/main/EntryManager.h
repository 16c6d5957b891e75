#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>

#include "common/space/main/EntryLock.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/EntryStoreStats.h"
#include "common/space/main/SpaceReqList.h"
#include "common/space/main/StoreRequest.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/main/index/Index.h"
#include "common/space/main/index/IndexIter.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TRbTree.h"
#include "core/collection/TVector.h"
#include "core/collection/Tuple.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

// The entry store of one space on one member: the stored entries under the
// primary and secondary indexes, and per key what is in flight on it (the
// request between its two phases, the requests pended behind it, its undo
// copy, lock and transaction). It also keeps the expiry buckets of entries
// and locks, the least-recently-used list for eviction and the cursors of an
// index build and a redistribution walk. Used only on the space's actor
// thread; nothing is locked.
class EntryManager : public Core::Object {
public:
    typedef Core::TRef<Core::Tuple> Key;
    typedef Core::TRef<Core::ResourceId> Id;
    // Stored entries told apart by entry id.
    typedef Core::TMap<Id, Core::Ref<StoredEntry>> EntrySet;
    typedef Core::TMap<Core::StringValue, Core::Ref<Index>, Core::TComparator<Core::StringValue>> IndexMap;

    static constexpr int32_t MAX_SCAN_COUNT = 100;
    static constexpr int32_t DEFAULT_PROTOCOL_LIFE = 1200;
    static constexpr int32_t DEFAULT_SPACE_LIFE = 1200;
    static constexpr int32_t ETERNAL_LIFE = -1;
    static constexpr uint32_t NO_INSTANCE_NUM = 0xFFFFFFFEu;
    // The build's continuation, a map message to the space's own actor.
    static const Core::StringValue CONTINUE_BUILD_INDEXES;

    EntryManager();
    ~EntryManager() override;

    // Binds the store to its space and builds the indexes; an index type
    // other than hash or tree fails and leaves the store unbound.
    Core::Ref<Core::Exception> initialize(EntryStoreHost* host);
    // Drops every entry and all per-key state; pending requests get no reply.
    void clearEntries();
    void doReset();
    void setResetPending(bool pending) { m_resetPending = pending; }
    bool isResetPending() const { return m_resetPending; }

    // Stored entries.
    StoredEntry* getStoredEntry(Core::Tuple* key) const;
    Core::Ref<StoredEntry> takeStoredEntry(Core::Tuple* key);
    void setStoredEntry(StoredEntry* entry);
    void updateStoredEntry(StoredEntry* entry, Core::Tuple* tuple, bool evicted);
    void clearStoredEntry(Core::Tuple* key);
    Core::Ref<Core::Exception> eraseEntry(Core::Ref<StoredEntry> entry);
    bool isExist(Core::Tuple* key) const;
    bool isComplete(Core::Tuple* key) const;
    Core::Ref<StoreRequest> createClone(StoreRequest* req) const;

    // Per-key maps.
    StoredEntry* getUndoEntry(Core::Tuple* key) const;
    void setUndoStoredEntry(StoredEntry* entry);
    Core::Ref<StoredEntry> takeUndoStoredEntry(Core::Tuple* key);
    EntryLock* getEntryLock(Core::Tuple* key) const;
    Core::ResourceId* getLockId(Core::Tuple* key) const;
    void setEntryLock(EntryLock* lock);
    Core::Ref<EntryLock> takeEntryLock(Core::Tuple* key);
    Core::ResourceId* getTransactionId(Core::Tuple* key) const;
    void setTransactionId(Core::Tuple* key, Core::ResourceId* id);
    void clearTransactionId(Core::Tuple* key);
    StoreRequest* getSpaceReq(Core::Tuple* key) const;
    void setSpaceReq(Core::Tuple* key, StoreRequest* req);
    Core::Ref<StoreRequest> takeSpaceReq(Core::Tuple* key);
    SpaceReqList* getPendingReqs(Core::Tuple* key) const;
    void clearPendingReqs(Core::Tuple* key);
    void clearAllPendingReqs();

    // Locks and pending requests.
    void setLockTtl(EntryLock* lock);
    void clearLockTtl(EntryLock* lock);
    Core::Ref<Core::Exception> expireEntryLock(Core::Tuple* key);
    // Walks the lock buckets before the current second; expires on the first
    // visit and every 100th after it.
    Core::Ref<Core::Exception> scanForLockExpiration();
    Core::Ref<Core::Exception> revisitLockedEntries();
    void addPendingReq(Core::Tuple* key, StoreRequest* req);
    void pendReqs(Core::Tuple* key, SpaceReqList* list);
    void retryPendingReqs(Core::Tuple* key);
    // Removes the request id from every pending list; true when one went.
    bool cancelReq(Core::ResourceId* requestId);
    // Reverts the key's put in progress when it is the request of that id;
    // answers the completed request through completed, none otherwise.
    Core::Ref<Core::Exception> undo(Core::Ref<StoreRequest>& completed, Core::ResourceId* requestId,
                                    Core::Tuple* key);

    // Secondary indexes and their build.
    void setIndexes(StoredEntry* entry);
    void clearIndexes(StoredEntry* entry);
    void setIndexes(Core::TVector<Index*>& indexes, StoredEntry* entry);
    Core::Ref<Core::Exception> addIndexToBuild(Core::IndexDef* def);
    Core::Ref<Core::Exception> buildIndexes();
    Core::Ref<Core::Exception> continueBuildIndexes();
    void dropIndex(Core::IndexDef* def);
    void setIndexStats();
    Index* getIndex(const Core::StringValue& name) const;
    Index* getPrimaryIndex() const { return m_primaryIndex.get(); }

    // Capacity, expiry and eviction.
    bool hasCapacity() const;
    void setEntryTtl(StoredEntry* entry);
    void clearEntryTtl(StoredEntry* entry);
    bool keepEntry(StoredEntry* entry, bool force) const;
    Core::Ref<Core::Exception> expireEntry(StoredEntry* entry);
    Core::Ref<Core::Exception> evictEntry(StoredEntry* entry);
    Core::Ref<Core::Exception> scanForEviction();

    // Ownership: the indexes, expiry buckets and eviction list of an entry.
    void ownEntry(StoredEntry* entry);
    void disownEntry(StoredEntry* entry);
    void ownReplicaEntry(StoredEntry* entry);
    void disownReplicaEntry(StoredEntry* entry);

    // Cursors of the index build and the redistribution walk.
    IndexIter& getBuildCursor() { return m_buildCursor; }
    IndexIter& getSyncCursor() { return m_syncCursor; }
    void resetSync();
    void cancelSync();

    // The updates waiting for the persister, by key (filled by persistence).
    void setPendingUpdate(Core::Tuple* key, Core::Object* update);
    bool hasPendingUpdate(Core::Tuple* key) const;
    void clearPendingUpdate(Core::Tuple* key);

    uint64_t getLockTtlBucketCount() const { return m_lockTtlMap.size(); }
    bool isLockFiled(int64_t second, Core::Tuple* key) const;
    uint64_t getTtlBucketCount() const { return m_ttlMap.size(); }
    uint64_t countTtlFiled(int64_t second) const;
    uint64_t getEntryListSize() const { return m_entryList.size(); }
    bool isInEntryList(StoredEntry* entry) const;
    bool isSyncedKey(Core::Tuple* key) const;
    uint64_t getSpaceReqCount() const { return m_spaceReqMap.size(); }
    uint64_t getPendingKeyCount() const { return m_pendingReqMap.size(); }
    int32_t getExpireCount() const { return m_expireCount; }
    void setExpireCount(int32_t count) { m_expireCount = count; }

    // Counts of the entries by their state, the primary index, the lists.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
    struct CursorMarks {
        bool build = false;
        bool sync = false;
    };
    CursorMarks markCursors(Core::Tuple* key);
    void reseatCursors(const CursorMarks& marks, Core::Tuple* key);
    void advanceCursorsFrom(const IndexIter& pos);
    Core::Ref<Index> createIndex(Core::IndexDef* def, bool primary, Core::Ref<Core::Exception>& error) const;
    bool isLru() const;
    bool isSharedNothing() const;
    void removeFromEntryList(StoredEntry* entry, bool warn);
    Core::Ref<Core::Exception> postTake(StoredEntry* entry, bool evict, const char* function);

    EntryStoreHost* m_host;
    Core::StringValue m_moduleName;
    Core::TMap<Key, Core::Ref<StoredEntry>> m_undoMap;
    Core::TMap<Key, Core::Ref<EntryLock>> m_lockMap;
    // Second at which each lock was stored, for the held-for log line.
    Core::TMap<Key, int64_t> m_lockTimes;
    Core::TMap<Key, Core::Ref<Core::ResourceId>> m_transactionMap;
    Core::TMap<Key, Core::Ref<StoreRequest>> m_spaceReqMap;
    Core::TMap<Key, Core::Ref<SpaceReqList>> m_pendingReqMap;
    Core::TMap<int64_t, EntrySet> m_ttlMap;
    Core::TMap<int64_t, Core::TSet<Key>> m_lockTtlMap;
    Core::Ref<Index> m_primaryIndex;
    IndexMap m_indexMap;
    // Owned entries, least recently used first.
    std::list<Core::Ref<StoredEntry>> m_entryList;
    Core::TMap<Id, std::list<Core::Ref<StoredEntry>>::iterator> m_entryListPos;
    Core::TMap<Key, Core::Ref<Core::Object>> m_persistMap;
    IndexIter m_buildCursor;
    IndexIter m_syncCursor;
    Core::TSet<Key> m_syncedKeys;
    bool m_resetPending;
    int32_t m_expireCount;
};
