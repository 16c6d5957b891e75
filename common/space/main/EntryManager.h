#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>
#include <utility>
#include <vector>

#include "common/space/main/Entry.h"
#include "common/space/main/EntryLock.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/EntryStoreStats.h"
#include "common/space/main/SpaceReqList.h"
#include "common/space/main/StoreRequest.h"
#include "common/space/main/StoreUpdate.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/main/index/Index.h"
#include "common/space/main/index/IndexIter.h"
#include "core/collection/IndexDef.h"
#include "core/collection/THashTable.h"
#include "core/collection/TRbTree.h"
#include "core/collection/TVector.h"
#include "core/collection/Tuple.h"
#include "core/collection/Vector.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/ResourceId.h"

class CleanReq;
class CommitReq;
class CompleteReq;
class GetReq;
class LockReq;
class OpResult;
class PutReq;
class QueryNode;
class QueryReq;
class QueryStats;
class QueryStmt;
class ResultSet;
class RollbackReq;
class SpaceReq;
class SyncGetReq;
class SyncReq;
class TakeReq;
class TriggerSyncReq;
class UniqueTuple;
class UniqueTupleList;
class UnlockReq;
class UpdateKeyReq;
class UpdateReq;
namespace Core {
class Map;
}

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
    static constexpr int32_t OUTSTANDING_SPACE_REQ_LIFE = 20;
    static constexpr int32_t MAX_RESEND_PER_SCAN = 10;
    static constexpr int32_t MAX_REPLAY_COUNT = 1000;
    static constexpr int32_t MAX_EXPIRE_COUNT = 100;
    static constexpr int64_t PERSIST_INTERVAL_ONLINE = 100;
    static constexpr int64_t PERSIST_INTERVAL_OFFLINE = 2000;

    enum PersisterState : int32_t { ONLINE = 0, OFFLINE = 1 };
    static const char* getPersisterStateAsStr(PersisterState state);

    // The fields of a put request that a load from a data store or persister
    // delivers, as request processing built it.
    struct LoadRequest {
        Core::Ref<Core::ResourceId> requestId;
        Core::Ref<Core::ResourceId> entryId;          // none: the request id
        Core::Ref<Core::ResourceId> originRequestId;  // none: the request id
        Core::Ref<Core::Tuple> tuple;
        uint32_t instanceNum = 0;
        uint32_t viewNum = 0;
        int64_t ttl = -1;
        bool isLoaded = true;
        bool forLoading = true;
        bool isExempt = false;  // set on built puts, cleared on loads
        bool doLock = false;
        bool doUnlock = false;
    };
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
    // Whether the key's value must first be read from the persister (get and take).
    bool isMiss(StoredEntry*& entry, Core::Tuple* key, StoreRequest* req) const;
    // The same for put, lock and update; an evicted shared-nothing entry in
    // transition pends the request and answers ENTRY_TRANSITION_STATE.
    Core::Ref<Core::Exception> isMiss(StoredEntry*& entry, bool& miss, Core::Tuple* key, StoreRequest* req);

    // Conversions between the stored and the exchanged form.
    Core::Ref<Entry> toEntry(StoredEntry* entry, EntryLock* lock) const;
    Core::Ref<Entry> toEntry(StoredEntry* entry) const;
    Core::Ref<StoredEntry> toStoredEntry(Entry* entry, uint32_t viewNum, uint32_t instanceNum) const;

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
    Entry* getRollbackEntry(Core::Tuple* key) const;
    void setRollbackEntry(Entry* entry);
    Core::Ref<Entry> takeRollbackEntry(Core::Tuple* key);
    void clearRollbackEntry(Core::Tuple* key);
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
    // The expiry scan, periodic from the entry timer or after an expiry's
    // answer: takes for owned entries whose second has passed and that are
    // neither locked nor transacted (at most MAX_EXPIRE_COUNT in flight; an
    // entry is issued again only every 100th periodic scan), then unlocks of
    // expired locks. Nothing while the space is not ready.
    Core::Ref<Core::Exception> scanForExpiration(bool periodic);
    // After a view change sets an entry's copy number: ownership, lock
    // expiry and the counts of owned and replica entries follow.
    void updateEntry(StoredEntry* entry, uint32_t oldCopy, uint32_t newCopy);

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

    // Redistribution bookkeeping and the remote-site consistency check.
    Core::Ref<Core::Exception> completeViewSync();
    void resetSyncCounters();
    void incrementSyncCounter();
    // Ends a trigger sync of the key when its request has that id; applied
    // tells whether it did.
    Core::Ref<Core::Exception> completeTriggerSync(bool& applied, Core::ResourceId* requestId, Core::Tuple* key);
    int32_t verifyInstance() const;
    void setConsistencyCheck(bool on);
    bool isConsistencyCheck() const { return m_isConsistencyCheck; }
    // The write path records a key's log number, and keeps a taken entry
    // visible until the next check.
    void setLogNum(Core::Tuple* key, int64_t logNum);
    const int64_t* getLogNum(Core::Tuple* key) const;
    void addConsistencyCheckEntry(StoredEntry* entry);
    Core::Ref<Core::Exception> clearConsistencyCheckMap();
    Core::Ref<Core::Exception> collectSpaceStats();

    // Pending updates and outstanding requests.
    void addPendingUpdate(Core::Tuple* key, StoreUpdate* update);
    StoreUpdate* getPendingUpdate(Core::Tuple* key) const;
    bool hasPendingUpdate(Core::Tuple* key) const { return getPendingUpdate(key) != nullptr; }
    void clearPendingUpdate(Core::Tuple* key);
    void cleanPendingPutUpdate(Core::Tuple* key, Core::ResourceId* entryId);
    void cleanPendingTakeUpdate(Core::Tuple* key, Core::ResourceId* entryId);
    // Merges a buffered failed put of the key into the update; true when one was found.
    bool checkForPendingUpdate(StoreUpdate* update);
    Core::Ref<Core::Exception> scanForOutstandingReqs();
    void retryOutstandingReqs();
    void retryDroppedReqs();
    uint64_t getPersistMapSize() const { return m_persistOrder.size(); }
    // The keys of the persist map, oldest first.
    std::vector<Core::Ref<Core::Tuple>> getPersistKeys() const;
    uint64_t getRetryUpdateCount() const;

    // Persistence buffering and persister state.
    void moveState(PersisterState state);
    PersisterState getPersisterState() const { return m_persisterState; }
    int64_t getPersistInterval() const { return m_persistInterval; }
    bool willPersist() const;
    Core::Ref<Core::Exception> beginPersist(StoredEntry* entry);
    Core::Ref<Core::Exception> scanForPersist();
    Core::Ref<Core::Exception> flushPersistMap(int64_t count);
    Core::Ref<Core::Exception> scanForSNPersist();
    Core::Ref<Core::Exception> completeAsyncPersist(Core::Tuple* key, Core::ResourceId* entryId,
                                                    Core::Exception* error);
    Core::Ref<Core::Exception> completeSyncPersist(Core::FileData* record, StoredEntry* entry);
    void updatePersistFailCount(Core::Exception* error);
    int32_t getPersistFailCount() const { return m_persistFailCount; }
    int64_t getPersistCount() const { return m_persistCount; }
    Core::Ref<Core::Exception> readEvictedEntry(Core::Ref<Core::Tuple>& tuple, Core::FileData* record);
    // Stores one loaded entry; answers it through stored.
    Core::Ref<Core::Exception> load(Core::Ref<StoredEntry>& stored, const LoadRequest& req);

    // ---------------------------------------------------------- sync walk,
    // persist answers and the operation-result forms of the store's steps.

    // The next stored entry the redistribution walk must send, with its sync
    // seeders; none when the walk is over (the sync counters are then reset).
    // Entries in transition or already synchronised are passed over, an
    // evicted one is read back (and passed over when that fails).
    Core::Ref<Core::Exception> nextSyncEntry(Core::Ref<Entry>& entry, Core::Ref<Core::Vector>& seeders);
    // Whether the key needs no sync in the current change; leaves the key's
    // sync seeders in seeders.
    bool isEntrySynced(Core::Ref<Core::Vector>& seeders, Core::Tuple* key);
    // A failed persist request (the error's object): buffered for retry,
    // kept for the persister's return, or given up, by the persistence.
    void handlePersistException(Core::Exception* error);
    // Buffers a failed shared-nothing write for retry under its key; code is
    // the failure's and only informs.
    void handlePersistException(const Core::StringValue& code, StoreUpdate* update);
    // A shared-nothing write is answered: the entry of that version learns
    // its record; a record written for a version that is gone is removed.
    Core::Ref<Core::Exception> completeAsyncPersist(Core::Tuple* key, Core::FileData* record,
                                                    Core::ResourceId* entryId, uint64_t digest, uint64_t hash);
    int64_t getOutstandingPersistCount() const { return m_persistCount; }
    Core::Ref<Core::Exception> undo(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);
    Core::Ref<Core::Exception> beginPersist(const OpResult* result);
    Core::Ref<Core::Exception> load(OpResult* result, PutReq* req);
    Core::Ref<Core::Exception> completeTriggerSync(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);

    // ---------------------------------------------------------- two-phase writes.
    // A first phase refuses, pends (ENTRY_TRANSITION_STATE) or applies at
    // once, leaving the key in transition with the request in flight; the
    // complete phase, chosen by complete() from the class of the request in
    // flight, makes the change final and replays what waited on the key.

    // Whether the lock id holds the key's lock for the request. The wildcard
    // holds a lock at the owner's copy only for a request made on this member.
    bool holdsLock(Core::ResourceId* lockId, const EntryLock* lock, const SpaceReq* req) const;
    Core::Ref<Core::Exception> beginPut(OpResult* result, PutReq* req);
    Core::Ref<Core::Exception> completePut(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);
    Core::Ref<Core::Exception> complete(OpResult* result, CompleteReq* req);
    Core::Ref<Core::Exception> getForUpdate(OpResult* result, UpdateReq* req);
    Core::Ref<Core::Exception> getForUpdate(OpResult* result, UpdateKeyReq* req);
    Core::Ref<Core::Exception> updateInPlace(UpdateReq* req, OpResult* result);
    Core::Ref<Core::Exception> beginTake(OpResult* result, TakeReq* req);
    Core::Ref<Core::Exception> completeTake(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);
    Core::Ref<Core::Exception> beginLock(OpResult* result, LockReq* req);
    Core::Ref<Core::Exception> beginLock(OpResult* result, TakeReq* req);
    Core::Ref<Core::Exception> beginUnlock(OpResult* result, UnlockReq* req);
    Core::Ref<Core::Exception> beginUnlock(OpResult* result, TakeReq* req);
    Core::Ref<Core::Exception> completeLock(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);
    Core::Ref<Core::Exception> completeUnlock(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);
    Core::Ref<Core::Exception> beginClean(OpResult* result, CleanReq* req);
    Core::Ref<Core::Exception> completeClean(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key,
                                             Core::ResourceId* updateId);
    Core::Ref<Core::Exception> beginCommit(OpResult* result, CommitReq* req);
    Core::Ref<Core::Exception> beginRollback(OpResult* result, RollbackReq* req);
    Core::Ref<Core::Exception> completeCommit(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);
    Core::Ref<Core::Exception> completeRollback(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);
    // Every key of the transaction that this member owns; the one-key forms
    // have the actor process a commit or rollback request for the key.
    Core::Ref<Core::Exception> commitTransaction(Core::ResourceId* transactionId);
    Core::Ref<Core::Exception> rollbackTransaction(Core::ResourceId* transactionId);
    Core::Ref<Core::Exception> commitTransaction(Core::ResourceId* transactionId, Core::Tuple* key, uint64_t digest);
    Core::Ref<Core::Exception> rollbackTransaction(Core::ResourceId* transactionId, Core::Tuple* key,
                                                   uint64_t digest);
    // Ends the transactions of owned keys that were decided while nobody
    // finished them (their owner left).
    Core::Ref<Core::Exception> revisitTransactedEntries();
    Core::Ref<Core::Exception> beginTriggerSync(OpResult* result, TriggerSyncReq* req);
    Core::Ref<Core::Exception> beginSync(OpResult* result, SyncReq* req);
    Core::Ref<Core::Exception> completeSync(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);
    // Outcome of a transaction ended while the view change is not synched.
    const int32_t* getTransactionOutcome(Core::ResourceId* transactionId) const;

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

    // ---- Queries and reads (the space's actor thread; nothing is locked) ----

    // A first cursor batch that scans more entries than this is reported.
    static constexpr int64_t MAX_QUERY_SIZE = 500000;

    // The secondary indexes by name, built or not.
    const IndexMap& getIndexMap() const { return m_indexMap; }
    Core::TupleDef* getTupleDef() const;
    EntryStoreHost* getHost() const { return m_host; }
    // The owned entries, least recently used first.
    const std::list<Core::Ref<StoredEntry>>& getEntryList() const { return m_entryList; }
    // The key is changed by an uncommitted transaction other than the
    // reader's (none: outside any): the reader sees the rollback copy.
    bool isHiddenFrom(StoredEntry* entry, Core::ResourceId* reader) const;
    // A replica that answers for its lost owner: seeders were dropped and the
    // current view makes the local member the owner of its digest.
    bool isOwnedReplica(const StoredEntry* entry) const;

    // Runs a parsed query into a result set (rowBound full rows, limit
    // matches, the copies of instanceNum); counts the query.
    Core::Ref<Core::Exception> query(Core::Ref<ResultSet>& rs, Core::Ref<QueryStats>& stats, QueryReq* req,
                                     Core::ResourceId* transactionId, uint32_t instanceNum, QueryStmt* stmt,
                                     long rowBound, long limit);
    // Adds the stored entries that the filter's plan yields (no write in
    // progress, of the copies asked) to a Collection (as objects) or a Map
    // (each with the value 1); counts the query even when the filter fails.
    Core::Ref<Core::Exception> getEntries(Core::Object* out, uint32_t instanceNum, Core::Ref<QueryStats>& stats,
                                          const Core::StringValue& filter, Core::ResourceId* requestId);
    Core::Ref<Core::Exception> getEntryHandlesCount(long& count, Core::ResourceId* requestId,
                                                    Core::ResourceId* parentRequestId, uint32_t instanceNum,
                                                    const Core::StringValue& filter);
    // "scan_type", "index_name" and "estimate_cost" of the filter's plan; not counted.
    Core::Ref<Core::Exception> explainQuery(Core::Ref<Core::Map>& plan, uint32_t instanceNum,
                                            const Core::StringValue& filter, Core::ResourceId* requestId,
                                            Core::ResourceId* parentRequestId);
    // Over every stored entry; entries without the field are passed over,
    // and result stays as it was when none has it.
    void getMin(Core::Value& result, const Core::StringValue& fieldName) const;
    void getMax(Core::Value& result, const Core::StringValue& fieldName) const;
    void getTupleSize(unsigned long& totalSize, unsigned long& count) const;

    // The read of a key at its owner: pends it while the key is in
    // transition (ENTRY_TRANSITION_STATE), shows other readers the committed
    // copy, checks the expected entry id and the filter, and moves an owned
    // entry to the most recently used end of the eviction list.
    Core::Ref<Core::Exception> get(OpResult* result, GetReq* req);
    // The read of the local copy before routing; never pends, never touches
    // the eviction list.
    Core::Ref<Core::Exception> localGet(OpResult* result, GetReq* req);
    // The read with the key's whole state; an evicted value is read back.
    Core::Ref<Core::Exception> syncGet(OpResult* result, SyncGetReq* req);
    // One batch (at most batchSize) of the statement's matches after
    // position; versionId is the walked index's version, which the next call
    // hands back with the last row as its position.
    Core::Ref<Core::Exception> cursorGet(Core::Ref<UniqueTupleList>& batch, int32_t& versionId,
                                         Core::Ref<QueryStats>& stats, const Core::StringValue& queryKind,
                                         UniqueTuple* position, int32_t positionVersion, QueryStmt* stmt,
                                         Core::ResourceId* transactionId, long batchSize,
                                         Core::ResourceId* requestId, Core::ResourceId* parentRequestId);

    // Counts of the entries by their state, the primary index, the lists.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
    // Parses, normalises and checks a filter text against the space.
    Core::Ref<Core::Exception> prepareStatement(Core::Ref<QueryStmt>& stmt, const Core::StringValue& filter,
                                                const char* function) const;
    void getExtreme(Core::Value& result, const Core::StringValue& fieldName, bool greatest) const;
    // Moves an owned entry to the most recently used end.
    void touchEntry(StoredEntry* entry);
    // Evaluates a get's filter over a value tuple; ENTRY_MISMATCH when false.
    Core::Ref<Core::Exception> checkGetFilter(GetReq* req, Core::Tuple* tuple, int64_t ttl,
                                              const char* function) const;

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
    bool keepsSyncCounters() const;
    void removeFromEntryList(StoredEntry* entry, bool warn);
    void erasePersistKey(Core::Tuple* key);
    void setPendingPersistCount(int64_t count);
    void cleanPendingUpdate(Core::Tuple* key, Core::ResourceId* entryId, StoreUpdate::Kind kind);
    void retryReqs(bool dropped);
    Core::Ref<Core::Exception> postTake(StoredEntry* entry, bool evict, const char* function);
    // Two-phase helpers.
    Core::Ref<Core::Exception> storeError(const Core::StringValue& code, const char* function, bool noTrace = true) const;
    Core::Ref<Core::Exception> pendAndRefuse(Core::Tuple* key, SpaceReq* req, const Core::StringValue& code,
                                             bool pend, const char* function);
    Core::Ref<Core::Exception> filterMatch(bool& match, QueryNode* filter, Core::Tuple* tuple, const char* function) const;
    bool isResent(StoredEntry* entry, SpaceReq* req) const;
    bool isForeignTransaction(Core::Tuple* key, Core::ResourceId* transactionId) const;
    void beginInFlight(StoredEntry* entry, Core::Tuple* key, SpaceReq* req);
    Core::Ref<StoreRequest> takeInFlight(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key);
    void lowerLock(StoredEntry* entry, Core::Tuple* key, bool all);
    void raiseLock(StoredEntry* entry, Core::Tuple* key);
    void dropEntry(StoredEntry* entry);
    void countEntry(const StoredEntry* entry, uint32_t copy, int64_t delta);
    Core::Ref<StoredEntry> makeTombstone(SpaceReq* req, Core::Tuple* key);
    Core::Ref<Core::Exception> lockPhase(OpResult* result, SpaceReq* req, Core::ResourceId* lockId,
                                         Core::ResourceId* transactionId, int64_t lockTtl,
                                         const Core::StringValue& debugInfo, QueryNode* filter, bool isTake);
    Core::Ref<Core::Exception> unlockPhase(OpResult* result, SpaceReq* req, Core::ResourceId* lockId,
                                           Core::ResourceId* transactionId, bool expiredOnly);
    Core::Ref<Core::Exception> endPhase(OpResult* result, SpaceReq* req, Core::ResourceId* transactionId,
                                        bool commit);
    Core::Ref<Core::Exception> endTransaction(Core::ResourceId* transactionId, bool commit);
    Core::Ref<Core::Exception> endTransaction(Core::ResourceId* transactionId, Core::Tuple* key, uint64_t digest,
                                              bool commit);

    EntryStoreHost* m_host;
    Core::StringValue m_moduleName;
    // Per-key state is looked up on every operation: hashed by the key
    // fields, and walked in key order wherever the order can be seen.
    Core::THashMap<Key, Core::Ref<StoredEntry>> m_undoMap;
    Core::THashMap<Key, Core::Ref<EntryLock>> m_lockMap;
    // Second at which each lock was stored, for the held-for log line.
    Core::THashMap<Key, int64_t> m_lockTimes;
    Core::THashMap<Key, Core::Ref<Core::ResourceId>> m_transactionMap;
    Core::THashMap<Key, Core::Ref<Entry>> m_rollbackMap;
    Core::THashMap<Key, Core::Ref<StoreRequest>> m_spaceReqMap;
    Core::THashMap<Key, Core::Ref<SpaceReqList>> m_pendingReqMap;
    Core::TMap<int64_t, EntrySet> m_ttlMap;
    Core::TMap<int64_t, Core::TSet<Key>> m_lockTtlMap;
    Core::Ref<Index> m_primaryIndex;
    IndexMap m_indexMap;
    // Owned entries, least recently used first.
    std::list<Core::Ref<StoredEntry>> m_entryList;
    Core::TMap<Id, std::list<Core::Ref<StoredEntry>>::iterator> m_entryListPos;
    // The updates waiting for the persister, in the order their keys first
    // became pending, and each key's place in that order.
    typedef std::list<std::pair<Key, Core::Ref<StoreUpdate>>> PersistOrder;
    PersistOrder m_persistOrder;
    Core::TMap<Key, PersistOrder::iterator> m_persistMap;
    Core::TMap<Key, std::vector<Core::Ref<StoreUpdate>>> m_retryUpdateMap;
    PersisterState m_persisterState;
    int64_t m_persistInterval;
    int64_t m_persistCount;
    int32_t m_persistFailCount;
    IndexIter m_buildCursor;
    IndexIter m_syncCursor;
    // A redistribution walk is under way: reset and not yet over or cancelled.
    bool m_isSyncWalking = false;
    Core::TSet<Key> m_syncedKeys;
    Core::TMap<Key, int64_t> m_consistencyCheckMap;
    std::vector<Core::Ref<StoredEntry>> m_consistencyCheckList;
    // Outcomes (Transaction::State) of transactions ended while the view
    // change is not synched, by transaction id.
    Core::TMap<Id, int32_t> m_transactionOutcomes;
    bool m_isConsistencyCheck;
    bool m_resetPending;
    int32_t m_expireCount;
};
