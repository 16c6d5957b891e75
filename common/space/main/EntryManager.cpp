#include "common/space/main/EntryManager.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <sstream>

#include "common/space/main/Entry.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/StoreClean.h"
#include "common/space/main/StorePersister.h"
#include "common/space/main/StoreRetryMsg.h"
#include "common/space/main/StoreTake.h"
#include "common/space/main/StoreUnlock.h"
#include "common/space/main/Node.h"
#include "common/space/main/index/PrimaryHashIndex.h"
#include "common/space/main/Transaction.h"
#include "common/space/main/WellKnownIds.h"
#include "common/space/main/message/CleanReq.h"
#include "common/space/main/message/CommitReq.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/RollbackReq.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TriggerSyncReq.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "common/space/main/operation/Operation.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "common/space/system/TransactionSpace.h"
#include "core/collection/TupleAdapter.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/persister/PersistReq.h"
#include "common/space/main/index/PrimaryTreeIndex.h"
#include "common/space/main/index/SecondaryHashIndex.h"
#include "common/space/main/index/SecondaryTreeIndex.h"
#include "common/space/main/StoreSpaceReq.h"
#include "common/space/main/Transaction.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/QueryReq.h"
#include "common/space/main/message/SyncGetReq.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/main/result/ComputedResult.h"
#include "common/space/query/main/result/IndexScanResult.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/query/main/result/ResultSet.h"
#include "common/space/query/main/result/TableScanResult.h"
#include "common/space/system/QueryStatsSpace.h"
#include "core/collection/Collection.h"
#include "core/collection/HashMap.h"
#include "core/collection/Map.h"
#include "core/collection/TreeMap.h"
#include "core/collection/TupleAdapter.h"
#include "core/lang/Cast.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

const char* const SOURCE = "common/space/main/EntryManager";

// The entry's write, lock and persist states say it is in transition.
bool inTransition(const StoredEntry* entry) {
    return Entry::isTransitionState(static_cast<Entry::WriteState>(entry->getWriteState()),
                                    static_cast<Entry::LockState>(entry->getLockState()),
                                    static_cast<Entry::PersistState>(entry->getPersistState()));
}

EntryManager::Key keyOf(Core::Tuple* tuple) { return EntryManager::Key(Core::Ref<Core::Tuple>::share(tuple)); }
// For look-ups and removals only: the caller keeps the tuple alive.
Core::Borrowed<EntryManager::Key> lookupKey(Core::Tuple* tuple) {
    return Core::Borrowed<EntryManager::Key>(tuple);
}
EntryManager::Id idOf(Core::ResourceId* id) { return EntryManager::Id(Core::Ref<Core::ResourceId>::share(id)); }

// The entries of a per-key map in key order, as an ordered map would walk
// them; the hashed maps' own order shifts with every resize.
template <class V>
std::vector<std::pair<EntryManager::Key, V>> inKeyOrder(const Core::THashMap<EntryManager::Key, V>& map) {
    std::vector<std::pair<EntryManager::Key, V>> items;
    items.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it) items.emplace_back(it.key(), it.value());
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return Core::TComparator<EntryManager::Key>::compare(a.first, b.first) < 0;
    });
    return items;
}

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> error, const char* function) {
    if (error) error->trace(SOURCE, __LINE__, function);
    return error;
}

// Write state with no name: a key in it is not recorded as synced.
constexpr uint8_t UNNAMED_WRITE_STATE = 7;

}  // namespace

const Core::StringValue EntryManager::CONTINUE_BUILD_INDEXES("space.continue_build_indexes");

EntryManager::EntryManager()
    : m_host(nullptr),
      m_persisterState(ONLINE),
      m_persistInterval(PERSIST_INTERVAL_ONLINE),
      m_persistCount(0),
      m_persistFailCount(0),
      m_isConsistencyCheck(false),
      m_resetPending(false),
      m_expireCount(0) {}

EntryManager::~EntryManager() = default;

Core::Ref<Index> EntryManager::createIndex(Core::IndexDef* def, bool primary,
                                           Core::Ref<Core::Exception>& error) const {
    Core::Ref<Index> index;
    if (def && def->getIndexType() == Core::IndexDef::HASH_INDEX)
        index = primary ? Core::Ref<Index>(new PrimaryHashIndex()) : Core::Ref<Index>(new SecondaryHashIndex());
    else if (def && def->getIndexType() == Core::IndexDef::TREE_INDEX)
        index = primary ? Core::Ref<Index>(new PrimaryTreeIndex()) : Core::Ref<Index>(new SecondaryTreeIndex());
    if (!index) {
        std::string text = "index type is neither hash (0) nor tree (1), index_name=";
        if (def) text += def->getName().c_str();
        error = Core::Ref<Core::Exception>(new Core::Exception(SpaceErrors::SPACE_DEF_INVALID, Core::StringValue(text),
                                                               SOURCE, __LINE__, "createIndex"));
        return index;
    }
    index->initialize(m_moduleName, def);
    return index;
}

Core::Ref<Core::Exception> EntryManager::initialize(EntryStoreHost* host) {
    FullSpaceDef* def = host->getFullSpaceDef();
    // Every index is made before any is kept, so a bad definition leaves the
    // store as it was.
    Core::StringValue moduleName = host->getModuleName();
    Core::StringValue saved = m_moduleName;
    m_moduleName = moduleName;
    Core::Ref<Core::Exception> error;
    Core::Ref<Index> primary = createIndex(def->getKeyDef(), true, error);
    IndexMap indexes;
    if (!error && def->getIndexDefList()) {
        Core::IndexDefList* list = def->getIndexDefList();
        for (uint64_t i = 0; i < list->size() && !error; ++i) {
            Core::IndexDef* indexDef = (*list)[i].get();
            Core::Ref<Index> index = createIndex(indexDef, false, error);
            if (index) indexes.insert(indexDef->getName(), index);
        }
    }
    if (error) {
        m_moduleName = saved;
        return framed(error, "initialize");
    }
    m_host = host;
    m_primaryIndex = primary;
    m_indexMap = indexes;
    m_buildCursor = m_primaryIndex->end();
    m_syncCursor = m_primaryIndex->end();
    resetSyncCounters();
    setIndexStats();
    const Core::StringValue& spaceName = def->getSpaceDef()->getSpaceName();
    if (!(spaceName.length() > 0 && spaceName.c_str()[0] == '$')) setConsistencyCheck(host->isConsistencyCheck());
    if (isSharedNothing()) m_persistInterval = def->getSpaceDef()->getFileSyncInterval();
    return Core::Ref<Core::Exception>();
}

bool EntryManager::isLru() const {
    SpaceDef* def = m_host->getFullSpaceDef()->getSpaceDef();
    return def->getCapacity() != -1 && def->getEvictionPolicy() != SpaceDef::EVICTION_NONE;
}

bool EntryManager::isSharedNothing() const {
    return m_host->getFullSpaceDef()->getSpaceDef()->getPersistenceType() == SpaceDef::SHARED_NOTHING;
}

void EntryManager::clearEntries() {
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "start");
    if (m_primaryIndex) {
        m_primaryIndex->clear();
        // The cleared index has no positions left to point at.
        m_buildCursor = m_primaryIndex->end();
        m_syncCursor = m_primaryIndex->end();
    }
    m_undoMap.clear();
    m_lockMap.clear();
    m_lockTimes.clear();
    m_transactionMap.clear();
    m_rollbackMap.clear();
    m_spaceReqMap.clear();
    m_pendingReqMap.clear();
    m_ttlMap.clear();
    m_lockTtlMap.clear();
    m_retryUpdateMap.clear();
    for (auto it = m_indexMap.begin(); it != m_indexMap.end(); ++it)
        if (it.value() != m_primaryIndex) it.value()->clear();
    m_entryList.clear();
    m_entryListPos.clear();
    m_syncedKeys.clear();
    if (EntryStoreStats* stats = m_host ? m_host->getStats() : nullptr) {
        stats->originalCount = 0;
        stats->replicaCount = 0;
    }
}

void EntryManager::doReset() {
    if (!m_resetPending) return;
    XQ_LOG(m_moduleName, Core::LogDefs::FINE, "flushing old data");
    clearEntries();
    m_resetPending = false;
}

// ---------------------------------------------------------------- cursors

EntryManager::CursorMarks EntryManager::markCursors(Core::Tuple* key) {
    CursorMarks marks;
    IndexIter pos = m_primaryIndex->find(key);
    if (pos.isEnd()) return marks;
    marks.build = !m_buildCursor.isEnd() && m_buildCursor == pos;
    marks.sync = !m_syncCursor.isEnd() && m_syncCursor == pos;
    return marks;
}

void EntryManager::reseatCursors(const CursorMarks& marks, Core::Tuple* key) {
    if (marks.build) m_buildCursor = m_primaryIndex->find(key);
    if (marks.sync) m_syncCursor = m_primaryIndex->find(key);
}

void EntryManager::advanceCursorsFrom(const IndexIter& pos) {
    if (!m_buildCursor.isEnd() && m_buildCursor == pos) m_buildCursor.next();
    if (!m_syncCursor.isEnd() && m_syncCursor == pos) m_syncCursor.next();
}

void EntryManager::resetSync() {
    m_syncCursor = m_primaryIndex->begin();
    m_isSyncWalking = true;
    m_syncedKeys.clear();
    resetSyncCounters();
}

void EntryManager::cancelSync() {
    m_syncCursor = m_primaryIndex->end();
    m_isSyncWalking = false;
    m_syncedKeys.clear();
    resetSyncCounters();
}

// ---------------------------------------------------------------- stored entries

StoredEntry* EntryManager::getStoredEntry(Core::Tuple* key) const {
    if (!key->getTupleDef())
        XQ_LOG_CODE("", Core::LogDefs::FATAL, Core::CoreErrors::ASSERTION_FAILURE, "failed _cond=tupleDef != NULL");
    return m_primaryIndex->get(key);
}

Core::Ref<StoredEntry> EntryManager::takeStoredEntry(Core::Tuple* key) {
    IndexIter pos = m_primaryIndex->find(key);
    if (pos.isEnd()) return Core::Ref<StoredEntry>();
    Core::Ref<StoredEntry> entry = Core::Ref<StoredEntry>::share(pos.getValue());
    advanceCursorsFrom(pos);
    if (!m_host->isViewSynched() && entry->getWriteState() != UNNAMED_WRITE_STATE)
        m_syncedKeys.insert(Key(key->toKeyTuple()));
    m_primaryIndex->erase(pos);
    return entry;
}

void EntryManager::setStoredEntry(StoredEntry* entry) {
    Core::Tuple* key = entry->getValueTuple();
    const CursorMarks marks = markCursors(key);
    m_primaryIndex->insert(entry);
    reseatCursors(marks, key);
    if (!m_host->isViewSynched()) m_syncedKeys.erase(lookupKey(key));
}

void EntryManager::updateStoredEntry(StoredEntry* entry, Core::Tuple* tuple, bool evicted) {
    Core::Ref<StoredEntry> keep = Core::Ref<StoredEntry>::share(entry);
    if (isLru() && entry->getInstanceNum() == 0) removeFromEntryList(entry, false);
    Core::Tuple* oldKey = entry->getValueTuple();
    const CursorMarks marks = markCursors(oldKey);
    IndexIter pos = m_primaryIndex->find(oldKey);
    if (!pos.isEnd() && pos.getValue() == entry) m_primaryIndex->erase(pos);
    clearIndexes(entry);
    entry->setValueTuple(tuple);
    entry->setMarkedForEvict(false);
    entry->setEvicted(evicted);
    m_primaryIndex->insert(entry);
    setIndexes(entry);
    reseatCursors(marks, tuple);
}

void EntryManager::clearStoredEntry(Core::Tuple* key) {
    IndexIter pos = m_primaryIndex->find(key);
    if (pos.isEnd()) return;
    clearPendingUpdate(key);
    advanceCursorsFrom(pos);
    if (!m_host->isViewSynched() && pos.getValue()->getWriteState() != UNNAMED_WRITE_STATE)
        m_syncedKeys.insert(keyOf(key));
    m_primaryIndex->erase(pos);
}

Core::Ref<Core::Exception> EntryManager::eraseEntry(Core::Ref<StoredEntry> entry) {
    Core::Ref<Core::Tuple> key = Core::Ref<Core::Tuple>::share(entry->getValueTuple());
    clearStoredEntry(key.get());
    Core::Ref<EntryLock> lock = takeEntryLock(key.get());
    if (entry->getInstanceNum() != 0) {
        disownReplicaEntry(entry.get());
    } else {
        disownEntry(entry.get());
        if (lock) clearLockTtl(lock.get());
    }
    clearTransactionId(key.get());
    clearRollbackEntry(key.get());
    retryPendingReqs(key.get());
    clearPendingUpdate(key.get());
    EntryStoreStats* stats = m_host->getStats();
    if (stats && !entry->isNull()) {
        if (entry->getInstanceNum() == 0)
            --stats->originalCount;
        else
            --stats->replicaCount;
    }
    return Core::Ref<Core::Exception>();
}

bool EntryManager::isExist(Core::Tuple* key) const {
    StoredEntry* entry = m_primaryIndex->get(key);
    return entry && !entry->isNull();
}

bool EntryManager::isComplete(Core::Tuple* key) const {
    StoredEntry* entry = m_primaryIndex->get(key);
    return !entry || !inTransition(entry);
}

Core::Ref<StoreRequest> EntryManager::createClone(StoreRequest* req) const {
    if (req->hasConnection()) return Core::Ref<StoreRequest>::share(req);
    return req->cloneRequest();
}

bool EntryManager::isMiss(StoredEntry*& entry, Core::Tuple* key, StoreRequest* req) const {
    entry = m_primaryIndex->get(key);
    SpaceDef* def = m_host->getFullSpaceDef()->getSpaceDef();
    switch (def->getPersistenceType()) {
        case SpaceDef::SHARED_ALL:
            if (def->getCachePolicy() == SpaceDef::WRITE_THROUGH) return false;
            if (def->isForgetOldValue() && req && req->isPut()) return false;
            return entry == nullptr;
        case SpaceDef::SHARED_NOTHING:
            return entry && entry->isEvicted();
        default:
            return false;
    }
}

Core::Ref<Core::Exception> EntryManager::isMiss(StoredEntry*& entry, bool& miss, Core::Tuple* key,
                                                StoreRequest* req) {
    entry = m_primaryIndex->get(key);
    SpaceDef* def = m_host->getFullSpaceDef()->getSpaceDef();
    switch (def->getPersistenceType()) {
        case SpaceDef::SHARED_ALL:
            miss = def->getCachePolicy() != SpaceDef::WRITE_THROUGH && !def->isForgetOldValue() && !entry;
            return Core::Ref<Core::Exception>();
        case SpaceDef::SHARED_NOTHING:
            if (!entry || !entry->isEvicted()) {
                miss = false;
            } else if (!inTransition(entry)) {
                miss = true;
            } else {
                // Replayed when the key's second phase ends.
                addPendingReq(key, createClone(req).get());
                return Core::Ref<Core::Exception>(
                    new Core::Exception(SpaceErrors::ENTRY_TRANSITION_STATE, SOURCE, __LINE__, "isMiss"));
            }
            return Core::Ref<Core::Exception>();
        default:
            miss = false;
            return Core::Ref<Core::Exception>();
    }
}

// ---------------------------------------------------------------- conversions

Core::Ref<Entry> EntryManager::toEntry(StoredEntry* stored, EntryLock* lock) const {
    if (!stored) return Core::Ref<Entry>();
    Core::Ref<Entry> entry(new Entry());
    int64_t ttl = stored->getTtl();
    if (stored->getExpireTime() != -1) {
        // A store not yet bound to its space reads the wall clock.
        const int64_t now = m_host ? m_host->nowSeconds() : static_cast<int64_t>(std::time(nullptr));
        const int64_t left = stored->getExpireTime() - now;
        ttl = left > 0 ? left * 1000 : 1000;
    }
    entry->setTtl(ttl);
    entry->setDigest(stored->getDigest());
    entry->setHash(stored->getHash());
    entry->setEntryId(stored->getEntryId());
    entry->setRequestId(stored->getRequestId());
    entry->setValueTuple(stored->getValueTuple());
    entry->setFileData(stored->getFileData());
    entry->setNull(stored->isNull());
    entry->setSyncNull(stored->isSyncNull());
    entry->setLoaded(stored->isLoaded());
    entry->setInstanceNum(stored->getInstanceNum());
    entry->setWriteState(static_cast<Entry::WriteState>(stored->getWriteState()));
    entry->setLockState(static_cast<Entry::LockState>(stored->getLockState()));
    entry->setPersistState(static_cast<Entry::PersistState>(stored->getPersistState()));
    entry->setEntryLock(lock);
    Core::ResourceId* transactionId = getTransactionId(stored->getValueTuple());
    entry->setTransactionId(transactionId);
    if (m_isConsistencyCheck)
        if (const int64_t* logNum = getLogNum(stored->getValueTuple())) entry->setLogNum(*logNum);
    if (transactionId) entry->setRollbackEntry(getRollbackEntry(stored->getValueTuple()));
    return entry;
}

Core::Ref<Entry> EntryManager::toEntry(StoredEntry* stored) const {
    return toEntry(stored, getEntryLock(stored->getValueTuple()));
}

Core::Ref<StoredEntry> EntryManager::toStoredEntry(Entry* entry, uint32_t viewNum, uint32_t instanceNum) const {
    if (!entry) return Core::Ref<StoredEntry>();
    Core::Ref<StoredEntry> stored(new StoredEntry());
    stored->setTtl(entry->getTtl());
    stored->setDigest(entry->getDigest());
    stored->setHash(entry->getHash());
    stored->setEntryId(entry->getEntryId());
    stored->setRequestId(entry->getRequestId());
    stored->setValueTuple(entry->getValueTuple());
    stored->setFileData(entry->getFileData());
    stored->setNull(entry->isNull());
    stored->setSyncNull(entry->isSyncNull());
    stored->setLoaded(entry->isLoaded());
    stored->setWriteState(static_cast<uint8_t>(entry->getWriteState()));
    stored->setLockState(static_cast<uint8_t>(entry->getLockState()));
    stored->setPersistState(static_cast<uint8_t>(entry->getPersistState()));
    stored->setViewNum(viewNum);
    stored->setInstanceNum(instanceNum);
    return stored;
}

// ---------------------------------------------------------------- per-key maps

Entry* EntryManager::getRollbackEntry(Core::Tuple* key) const {
    const Core::Ref<Entry>* found = m_rollbackMap.find(lookupKey(key));
    return found ? found->get() : nullptr;
}

void EntryManager::setRollbackEntry(Entry* entry) {
    m_rollbackMap.insert(keyOf(entry->getValueTuple()), Core::Ref<Entry>::share(entry));
}

Core::Ref<Entry> EntryManager::takeRollbackEntry(Core::Tuple* key) {
    Core::Ref<Entry>* found = m_rollbackMap.find(lookupKey(key));
    if (!found) return Core::Ref<Entry>();
    Core::Ref<Entry> entry = *found;
    m_rollbackMap.erase(lookupKey(key));
    return entry;
}

void EntryManager::clearRollbackEntry(Core::Tuple* key) { m_rollbackMap.erase(lookupKey(key)); }

StoredEntry* EntryManager::getUndoEntry(Core::Tuple* key) const {
    const Core::Ref<StoredEntry>* found = m_undoMap.find(lookupKey(key));
    return found ? found->get() : nullptr;
}

void EntryManager::setUndoStoredEntry(StoredEntry* entry) {
    m_undoMap.insert(keyOf(entry->getValueTuple()), Core::Ref<StoredEntry>::share(entry));
}

Core::Ref<StoredEntry> EntryManager::takeUndoStoredEntry(Core::Tuple* key) {
    Core::Ref<StoredEntry>* found = m_undoMap.find(lookupKey(key));
    if (!found) return Core::Ref<StoredEntry>();
    Core::Ref<StoredEntry> entry = *found;
    m_undoMap.erase(lookupKey(key));
    return entry;
}

EntryLock* EntryManager::getEntryLock(Core::Tuple* key) const {
    const Core::Ref<EntryLock>* found = m_lockMap.find(lookupKey(key));
    return found ? found->get() : nullptr;
}

Core::ResourceId* EntryManager::getLockId(Core::Tuple* key) const {
    EntryLock* lock = getEntryLock(key);
    return lock ? lock->getLockId() : nullptr;
}

void EntryManager::setEntryLock(EntryLock* lock) {
    m_lockTimes.insert(keyOf(lock->getTuple()), m_host->nowSeconds());
    m_lockMap.insert(keyOf(lock->getTuple()), Core::Ref<EntryLock>::share(lock));
}

Core::Ref<EntryLock> EntryManager::takeEntryLock(Core::Tuple* key) {
    Core::Ref<EntryLock>* found = m_lockMap.find(lookupKey(key));
    if (!found) return Core::Ref<EntryLock>();
    Core::Ref<EntryLock> lock = *found;
    m_lockMap.erase(lookupKey(key));
    int64_t since = m_host->nowSeconds();
    if (const int64_t* stored = m_lockTimes.find(lookupKey(key))) since = *stored;
    m_lockTimes.erase(lookupKey(key));
    XQ_LOG(m_moduleName, Core::LogDefs::FINER,
           "lock was held for " << (m_host->nowSeconds() - since) << " seconds by "
                                << (lock->getLockId() ? lock->getLockId()->getId().toString() : Core::StringValue()));
    return lock;
}

Core::ResourceId* EntryManager::getTransactionId(Core::Tuple* key) const {
    if (!key) return nullptr;
    const Core::Ref<Core::ResourceId>* found = m_transactionMap.find(lookupKey(key));
    return found ? found->get() : nullptr;
}

void EntryManager::setTransactionId(Core::Tuple* key, Core::ResourceId* id) {
    if (!id) return;
    m_transactionMap.insert(keyOf(key), Core::Ref<Core::ResourceId>::share(id));
}

void EntryManager::clearTransactionId(Core::Tuple* key) { m_transactionMap.erase(lookupKey(key)); }

StoreRequest* EntryManager::getSpaceReq(Core::Tuple* key) const {
    const Core::Ref<StoreRequest>* found = m_spaceReqMap.find(lookupKey(key));
    return found ? found->get() : nullptr;
}

void EntryManager::setSpaceReq(Core::Tuple* key, StoreRequest* req) {
    if (req->hasRoute())
        for (const Core::MemberId& member : req->getRouteMembers())
            if (m_host->isGoneFromRoute(member)) req->dropFromRoute(member);
    m_spaceReqMap.insert(keyOf(key), Core::Ref<StoreRequest>::share(req));
}

Core::Ref<StoreRequest> EntryManager::takeSpaceReq(Core::Tuple* key) {
    Core::Ref<StoreRequest>* found = m_spaceReqMap.find(lookupKey(key));
    if (!found) return Core::Ref<StoreRequest>();
    Core::Ref<StoreRequest> req = *found;
    m_spaceReqMap.erase(lookupKey(key));
    return req;
}

SpaceReqList* EntryManager::getPendingReqs(Core::Tuple* key) const {
    const Core::Ref<SpaceReqList>* found = m_pendingReqMap.find(lookupKey(key));
    return found ? found->get() : nullptr;
}

void EntryManager::clearPendingReqs(Core::Tuple* key) { m_pendingReqMap.erase(lookupKey(key)); }

void EntryManager::clearAllPendingReqs() { m_pendingReqMap.clear(); }

// ---------------------------------------------------------------- locks and pending requests

void EntryManager::setLockTtl(EntryLock* lock) {
    if (lock->getTtl() == -1) return;
    clearLockTtl(lock);
    const int64_t second = m_host->nowSeconds() + lock->getTtl() / 1000;
    lock->setExpireTime(second);
    Core::TSet<Key>* bucket = m_lockTtlMap.find(second);
    if (!bucket) {
        m_lockTtlMap.insert(second, Core::TSet<Key>());
        bucket = m_lockTtlMap.find(second);
    }
    bucket->insert(keyOf(lock->getTuple()));
}

void EntryManager::clearLockTtl(EntryLock* lock) {
    if (lock->getTtl() == -1) return;
    if (Core::TSet<Key>* bucket = m_lockTtlMap.find(lock->getExpireTime())) {
        bucket->erase(keyOf(lock->getTuple()));
        if (bucket->empty()) m_lockTtlMap.erase(lock->getExpireTime());
    }
    lock->setExpireTime(-1);
}

bool EntryManager::isLockFiled(int64_t second, Core::Tuple* key) const {
    const Core::TSet<Key>* bucket = m_lockTtlMap.find(second);
    return bucket && bucket->contains(keyOf(key));
}

Core::Ref<Core::Exception> EntryManager::expireEntryLock(Core::Tuple* key) {
    Core::Ref<Core::ResourceId> requestId;
    if (Core::Ref<Core::Exception> error = m_host->createRequestId(requestId)) return framed(error, "expireEntryLock");
    EntryLock* lock = getEntryLock(key);
    if (!lock) return Core::Ref<Core::Exception>();
    lock->setExpired(true);
    Core::Ref<StoreUnlock> unlock(new StoreUnlock());
    unlock->requestId = requestId;
    unlock->key = Core::Ref<Core::Tuple>::share(key);
    unlock->digest = key->getDigest();
    unlock->lockId = Core::Ref<Core::ResourceId>::share(lock->getLockId());
    unlock->noEntry = true;
    unlock->unlockAll = true;
    unlock->expiredOnly = true;
    unlock->protocolLife = DEFAULT_PROTOCOL_LIFE;
    unlock->spaceLife = DEFAULT_SPACE_LIFE;
    return framed(m_host->post(unlock.get(), 1), "expireEntryLock");
}

Core::Ref<Core::Exception> EntryManager::scanForLockExpiration() {
    const int64_t now = m_host->nowSeconds();
    // Keys are copied out first: expiring posts only, but the walk must not
    // depend on the buckets staying as they are.
    Core::TVector<Key> due;
    Core::TVector<int64_t> empty;
    for (auto it = m_lockTtlMap.begin(); it != m_lockTtlMap.end() && it.key() < now; ++it) {
        if (it.value().empty()) empty.push_back(it.key());
        for (const Key& key : it.value()) due.push_back(key);
    }
    for (uint64_t i = 0; i < empty.size(); ++i) m_lockTtlMap.erase(empty[i]);
    for (uint64_t i = 0; i < due.size(); ++i) {
        StoredEntry* entry = m_primaryIndex->get(due[i].get());
        if (!entry) continue;
        const int32_t count = entry->getLockExpireCount() + 1;
        entry->setLockExpireCount(count);
        if (count % 100 != 1) continue;
        if (count != 1)
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
                   "entry is marked for lock expire, now issuing unlock again, iteration=" << count);
        if (Core::Ref<Core::Exception> error = expireEntryLock(due[i].get()))
            return framed(error, "scanForLockExpiration");
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::revisitLockedEntries() {
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "start");
    Core::TVector<Core::Ref<EntryLock>> departed;
    for (const auto& item : inKeyOrder(m_lockMap)) {
        EntryLock* lock = item.second.get();
        if (lock->getLockId() && m_host->hasNode(lock->getLockId()->getId())) continue;
        departed.push_back(item.second);
    }
    for (uint64_t i = 0; i < departed.size(); ++i) {
        EntryLock* lock = departed[i].get();
        XQ_LOG(m_moduleName, Core::LogDefs::FINE,
               "client with lock left, unlocking entry, member_id="
                   << (lock->getLockId() ? lock->getLockId()->getId().toString() : Core::StringValue()));
        Core::Ref<Core::ResourceId> requestId;
        if (Core::Ref<Core::Exception> error = m_host->createRequestId(requestId))
            return framed(error, "revisitLockedEntries");
        Core::Ref<StoreUnlock> unlock(new StoreUnlock());
        unlock->requestId = requestId;
        unlock->key = Core::Ref<Core::Tuple>::share(lock->getTuple());
        unlock->digest = lock->getTuple()->getDigest();
        unlock->lockId = Core::Ref<Core::ResourceId>::share(lock->getLockId());
        unlock->noEntry = true;
        unlock->unlockAll = true;
        unlock->expiredOnly = false;
        unlock->protocolLife = DEFAULT_PROTOCOL_LIFE;
        unlock->spaceLife = ETERNAL_LIFE;
        if (Core::Ref<Core::Exception> error = m_host->post(unlock.get(), 1))
            XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "unlock failed with exception " << error->getLastMsg());
    }
    return Core::Ref<Core::Exception>();
}

void EntryManager::addPendingReq(Core::Tuple* key, StoreRequest* req) {
    if (SpaceReqList* list = getPendingReqs(key)) {
        list->put(req);
        return;
    }
    Core::Ref<SpaceReqList> list(new SpaceReqList());
    list->put(req);
    m_pendingReqMap.insert(keyOf(key), list);
}

void EntryManager::pendReqs(Core::Tuple* key, SpaceReqList* list) {
    if (SpaceReqList* since = getPendingReqs(key)) {
        for (uint64_t i = 0; i < since->size(); ++i)
            if (!list->find(since->at(i)->getRequestId())) list->put(since->at(i));
    }
    m_pendingReqMap.insert(keyOf(key), Core::Ref<SpaceReqList>::share(list));
}

void EntryManager::retryPendingReqs(Core::Tuple* key) {
    Core::Ref<SpaceReqList>* found = m_pendingReqMap.find(lookupKey(key));
    if (!found) return;
    Core::Ref<StoreRetryMsg> msg(new StoreRetryMsg());
    msg->key = Core::Ref<Core::Tuple>::share(key);
    msg->list = *found;
    m_pendingReqMap.erase(lookupKey(key));
    // A failed post drops the replay: the requests' own time-outs answer them.
    (void)m_host->post(msg.get(), 0);
}

bool EntryManager::cancelReq(Core::ResourceId* requestId) {
    bool removed = false;
    for (auto it = m_pendingReqMap.begin(); it != m_pendingReqMap.end(); ++it)
        removed = it.value()->remove(requestId) || removed;
    return removed;
}

Core::Ref<Core::Exception> EntryManager::undo(Core::Ref<StoreRequest>& completed, Core::ResourceId* requestId,
                                              Core::Tuple* key) {
    completed = Core::Ref<StoreRequest>();
    StoreRequest* req = getSpaceReq(key);
    if (!req || !req->getRequestId() || !requestId || req->getRequestId()->compare(requestId) != 0)
        return Core::Ref<Core::Exception>();
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    completed = takeSpaceReq(key);
    Core::Ref<StoredEntry> taken = takeStoredEntry(key);
    Core::Ref<StoredEntry> undoCopy = takeUndoStoredEntry(key);
    // An undone put of a new owner entry gives its place in the capacity
    // back, or every undone insert would leak one.
    if (taken && taken->getWriteState() == Entry::PUTTING && taken->getInstanceNum() == 0 &&
        (!undoCopy || undoCopy->isNull()))
        if (EntryStoreStats* stats = m_host->getStats()) --stats->transitionCount;
    if (undoCopy) undoCopy->setWriteState(Entry::NO_WRITE);
    if (taken) {
        if (taken->getInstanceNum() != 0)
            disownReplicaEntry(taken.get());
        else
            disownEntry(taken.get());
    }
    retryPendingReqs(key);
    if (undoCopy) {
        m_primaryIndex->insert(undoCopy.get());
        if (!m_host->isViewSynched()) m_syncedKeys.erase(lookupKey(key));
    }
    return Core::Ref<Core::Exception>();
}

// ---------------------------------------------------------------- indexes

void EntryManager::setIndexes(StoredEntry* entry) {
    for (auto it = m_indexMap.begin(); it != m_indexMap.end(); ++it)
        if (it.value() != m_primaryIndex) it.value()->insert(entry);
}

void EntryManager::clearIndexes(StoredEntry* entry) {
    for (auto it = m_indexMap.begin(); it != m_indexMap.end(); ++it)
        if (it.value() != m_primaryIndex) it.value()->erase(entry);
}

void EntryManager::setIndexes(Core::TVector<Index*>& indexes, StoredEntry* entry) {
    for (uint64_t i = 0; i < indexes.size(); ++i) indexes[i]->insert(entry);
}

Index* EntryManager::getIndex(const Core::StringValue& name) const {
    const Core::Ref<Index>* found = m_indexMap.find(name);
    return found ? found->get() : nullptr;
}

Core::Ref<Core::Exception> EntryManager::addIndexToBuild(Core::IndexDef* def) {
    Core::Ref<Core::Exception> error;
    Core::Ref<Index> index = createIndex(def, false, error);
    if (error) return framed(error, "addIndexToBuild");
    index->setBuilt(false);
    m_indexMap.insert(def->getName(), index);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::buildIndexes() {
    XQ_LOG(m_moduleName, Core::LogDefs::FINE, "buildIndexes");
    m_buildCursor = m_primaryIndex->begin();
    setIndexStats();
    return framed(continueBuildIndexes(), "buildIndexes");
}

Core::Ref<Core::Exception> EntryManager::continueBuildIndexes() {
    XQ_LOG(m_moduleName, Core::LogDefs::FINE, "continue building indices");
    Core::TVector<Index*> unbuilt;
    for (auto it = m_indexMap.begin(); it != m_indexMap.end(); ++it)
        if (it.value() != m_primaryIndex && !it.value()->isBuilt()) unbuilt.push_back(it.value().get());
    // A hash primary index that changed its capacity since the last batch
    // leaves the cursor invalid: the pass starts over.
    if (!m_buildCursor.getHolder() || !m_buildCursor.isValid()) m_buildCursor = m_primaryIndex->begin();
    const IndexIter end = m_primaryIndex->end();
    bool complete = false;
    int32_t count = 0;
    while (true) {
        if (m_buildCursor.isEnd() || m_buildCursor == end) {
            complete = true;
            break;
        }
        StoredEntry* entry = m_buildCursor.getValue();
        if (entry->isEvicted()) {
            Core::Ref<Core::Tuple> full;
            // A failed read-back is not reported: the entry keeps the tuple it holds.
            if (entry->getFileData()) (void)m_host->readEntry(entry->getFileData(), full);
            Core::Tuple* source = full ? full.get() : entry->getValueTuple();
            Core::Ref<Core::Tuple> cut = source->toSubTuple(m_host->getFullSpaceDef()->getIndexFieldDefList());
            if (cut) entry->setValueTuple(cut.get());
            setIndexes(entry);
        } else {
            setIndexes(unbuilt, entry);
        }
        m_buildCursor.next();
        if (++count >= MAX_SCAN_COUNT) break;
    }
    if (complete) {
        for (uint64_t i = 0; i < unbuilt.size(); ++i) {
            unbuilt[i]->setBuilt(true);
            XQ_LOG(m_moduleName, Core::LogDefs::FINE,
                   "index built, index_name=" << unbuilt[i]->getIndexDef()->getName());
        }
    } else {
        Core::Ref<Core::TreeMap> msg(new Core::TreeMap());
        msg->insert(Core::Value("name"), Core::Value(CONTINUE_BUILD_INDEXES.c_str()));
        (void)m_host->post(msg.get(), 1);
    }
    setIndexStats();
    return Core::Ref<Core::Exception>();
}

void EntryManager::dropIndex(Core::IndexDef* def) {
    if (!m_indexMap.find(def->getName())) return;
    m_indexMap.erase(def->getName());
    XQ_LOG(m_moduleName, Core::LogDefs::FINE, "index dropped, index_name=" << def->getName());
}

void EntryManager::setIndexStats() {
    int64_t smallest = -1;
    for (auto it = m_indexMap.begin(); it != m_indexMap.end(); ++it) {
        if (it.value() == m_primaryIndex || it.value()->isBuilt()) continue;
        const uint64_t size = it.value()->size();
        if (smallest == -1 || size < static_cast<uint64_t>(smallest)) smallest = static_cast<int64_t>(size);
    }
    if (EntryStoreStats* stats = m_host->getStats()) {
        stats->indexSize = smallest;
        stats->keyIndexSize = static_cast<int64_t>(m_primaryIndex->size());
    }
}

// ---------------------------------------------------------------- capacity, expiry, eviction

bool EntryManager::hasCapacity() const {
    const int64_t capacity = m_host->getFullSpaceDef()->getSpaceDef()->getCapacity();
    if (capacity == -1) return true;
    EntryStoreStats* stats = m_host->getStats();
    if (!stats) return true;
    return stats->originalCount + stats->transitionCount < capacity;
}

void EntryManager::setEntryTtl(StoredEntry* entry) {
    if (entry->getExpireTime() == -1) return;
    EntrySet* bucket = m_ttlMap.find(entry->getExpireTime());
    if (!bucket) {
        m_ttlMap.insert(entry->getExpireTime(), EntrySet());
        bucket = m_ttlMap.find(entry->getExpireTime());
    }
    bucket->insert(idOf(entry->getEntryId()), Core::Ref<StoredEntry>::share(entry));
}

void EntryManager::clearEntryTtl(StoredEntry* entry) {
    if (entry->getTtl() == -1) return;
    if (EntrySet* bucket = m_ttlMap.find(entry->getExpireTime())) {
        bucket->erase(idOf(entry->getEntryId()));
        if (bucket->empty()) m_ttlMap.erase(entry->getExpireTime());
    }
    entry->setExpireTime(-1);
}

uint64_t EntryManager::countTtlFiled(int64_t second) const {
    const EntrySet* bucket = m_ttlMap.find(second);
    return bucket ? bucket->size() : 0;
}

bool EntryManager::keepEntry(StoredEntry* entry, bool force) const {
    if (!entry->isNull() || entry->getLockState() == Entry::LOCKED || force) return true;
    if (hasPendingUpdate(entry->getValueTuple())) return true;
    return getTransactionId(entry->getValueTuple()) != nullptr;
}

Core::Ref<Core::Exception> EntryManager::postTake(StoredEntry* entry, bool evict, const char* function) {
    Core::Ref<Core::ResourceId> requestId;
    if (Core::Ref<Core::Exception> error = m_host->createRequestId(requestId)) return framed(error, function);
    Core::Ref<StoreTake> take(new StoreTake());
    take->requestId = requestId;
    take->key = Core::Ref<Core::Tuple>::share(entry->getValueTuple());
    take->entryId = Core::Ref<Core::ResourceId>::share(entry->getEntryId());
    take->lockTtl = m_host->getFullSpaceDef()->getSpaceDef()->getLockTtl();
    take->doExpire = !evict;
    take->doEvict = evict;
    take->forLoading = evict;
    take->protocolLife = DEFAULT_PROTOCOL_LIFE;
    take->spaceLife = DEFAULT_SPACE_LIFE;
    take->lockWaitLife = ETERNAL_LIFE;
    return framed(m_host->post(take.get(), 1), function);
}

Core::Ref<Core::Exception> EntryManager::expireEntry(StoredEntry* entry) { return postTake(entry, false, "expireEntry"); }

Core::Ref<Core::Exception> EntryManager::evictEntry(StoredEntry* entry) { return postTake(entry, true, "evictEntry"); }

Core::Ref<Core::Exception> EntryManager::scanForEviction() {
    if (!isLru()) return Core::Ref<Core::Exception>();
    int64_t excess = static_cast<int64_t>(m_entryList.size()) - m_host->getFullSpaceDef()->getSpaceDef()->getCapacity();
    for (auto it = m_entryList.begin(); excess > 0 && it != m_entryList.end();) {
        Core::Ref<StoredEntry> entry = *it;
        ++it;
        if (entry->isMarkedForEvict()) {
            --excess;
            continue;
        }
        Core::Tuple* key = entry->getValueTuple();
        const bool eligible = (!isSharedNothing() || entry->getFileData()) &&
                              entry->getWriteState() == Entry::NO_WRITE && !getTransactionId(key) &&
                              !hasPendingUpdate(key);
        if (!eligible) continue;
        entry->setMarkedForEvict(true);
        if (Core::Ref<Core::Exception> error = evictEntry(entry.get())) return framed(error, "scanForEviction");
        --excess;
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::scanForExpiration(bool periodic) {
    const int32_t state = m_host->getSpaceState();
    if (state != -1 && state != 2) return Core::Ref<Core::Exception>();
    const int64_t now = m_host->nowSeconds();
    // Entries are copied out first: the takes only post, but the walk must
    // not depend on the buckets staying as they are.
    std::vector<Core::Ref<StoredEntry>> due;
    std::vector<int64_t> empty;
    if (m_expireCount < MAX_EXPIRE_COUNT) {
        for (auto it = m_ttlMap.begin(); it != m_ttlMap.end() && it.key() < now; ++it) {
            if (it.value().empty()) empty.push_back(it.key());
            for (auto e = it.value().begin(); e != it.value().end(); ++e) due.push_back(e.value());
        }
    }
    for (int64_t second : empty) m_ttlMap.erase(second);
    for (const Core::Ref<StoredEntry>& entry : due) {
        if (m_expireCount >= MAX_EXPIRE_COUNT) break;
        if (entry->getInstanceNum() != 0) continue;
        // A locked or transacted entry waits for the next scan.
        Core::Tuple* key = entry->getValueTuple();
        if (getTransactionId(key) || getEntryLock(key)) continue;
        int32_t iteration = entry->getTtlExpireCount();
        // An answer-driven scan never issues a second take for one entry.
        if (periodic || iteration < 2) ++iteration;
        entry->setTtlExpireCount(iteration);
        if (iteration % 100 != 1) continue;
        if (iteration != 1)
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
                   "entry is marked for expire, now issuing take again, iteration=" << iteration);
        ++m_expireCount;
        if (Core::Ref<Core::Exception> error = expireEntry(entry.get())) return framed(error, "scanForExpiration");
    }
    return framed(scanForLockExpiration(), "scanForExpiration");
}

void EntryManager::updateEntry(StoredEntry* entry, uint32_t oldCopy, uint32_t newCopy) {
    entry->setInstanceNum(newCopy);
    if (oldCopy == newCopy) return;
    EntryLock* lock = getEntryLock(entry->getValueTuple());
    if (oldCopy == 0) {
        disownEntry(entry);
        if (lock) clearLockTtl(lock);
    } else if (newCopy == 0) {
        ownEntry(entry);
        if (lock) setLockTtl(lock);
    }
    EntryStoreStats* stats = m_host->getStats();
    if (!stats || entry->isNull()) return;
    if (oldCopy == 0 && newCopy != 0) {
        --stats->originalCount;
        ++stats->replicaCount;
    } else if (oldCopy != 0 && newCopy == 0) {
        --stats->replicaCount;
        ++stats->originalCount;
    }
}

// ---------------------------------------------------------------- ownership

void EntryManager::removeFromEntryList(StoredEntry* entry, bool warn) {
    auto* pos = m_entryListPos.find(idOf(entry->getEntryId()));
    if (!pos) {
        if (warn) XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "eviction list had error but is now fixed");
        return;
    }
    m_entryList.erase(*pos);
    m_entryListPos.erase(idOf(entry->getEntryId()));
}

bool EntryManager::isInEntryList(StoredEntry* entry) const {
    return m_entryListPos.find(idOf(entry->getEntryId())) != nullptr;
}

void EntryManager::ownEntry(StoredEntry* entry) {
    if (entry->getTtl() != -1 && entry->getExpireTime() == -1)
        entry->setExpireTime(m_host->nowSeconds() + entry->getTtl() / 1000);
    if (isLru() && !entry->isEvicted()) {
        if (m_entryListPos.find(idOf(entry->getEntryId()))) {
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "eviction list had error but is now fixed");
            removeFromEntryList(entry, false);
        }
        m_entryList.push_back(Core::Ref<StoredEntry>::share(entry));
        m_entryListPos.insert(idOf(entry->getEntryId()), std::prev(m_entryList.end()));
    }
    setIndexes(entry);
    setEntryTtl(entry);
}

void EntryManager::disownEntry(StoredEntry* entry) {
    if (isLru() && !entry->isEvicted()) removeFromEntryList(entry, true);
    if (entry->getInstanceNum() != NO_INSTANCE_NUM) clearIndexes(entry);
    clearEntryTtl(entry);
}

void EntryManager::ownReplicaEntry(StoredEntry* entry) {
    if (entry->getTtl() != -1 && entry->getExpireTime() == -1)
        entry->setExpireTime(m_host->nowSeconds() + entry->getTtl() / 1000);
    if (m_host->getFullSpaceDef()->getSpaceDef()->isHostAwareReplication()) setIndexes(entry);
}

void EntryManager::disownReplicaEntry(StoredEntry* entry) { clearIndexes(entry); }

// ---------------------------------------------------------------- synced keys

bool EntryManager::isSyncedKey(Core::Tuple* key) const { return m_syncedKeys.contains(lookupKey(key)); }

// ---------------------------------------------------------------- two-phase writes

namespace {

bool sameId(const Core::ResourceId* a, const Core::ResourceId* b) { return a && b && a->compare(b) == 0; }

// A lock taken with process scope carries the number -1: any thread of the
// member holds it.
constexpr uint64_t PROCESS_SCOPE_NUMBER = ~static_cast<uint64_t>(0);

}  // namespace

Core::Ref<Core::Exception> EntryManager::storeError(const Core::StringValue& code, const char* function,
                                                    bool noTrace) const {
    return Core::Ref<Core::Exception>(new Core::Exception(code, SOURCE, __LINE__, function, noTrace));
}

Core::Ref<Core::Exception> EntryManager::pendAndRefuse(Core::Tuple* key, SpaceReq* req,
                                                       const Core::StringValue& code, bool pend,
                                                       const char* function) {
    if (pend) addPendingReq(key, createClone(req).get());
    return storeError(code, function);
}

Core::Ref<Core::Exception> EntryManager::filterMatch(bool& match, QueryNode* filter, Core::Tuple* tuple,
                                                     const char* function) const {
    match = true;
    if (!filter) return Core::Ref<Core::Exception>();
    Core::Value value;
    Core::Ref<Core::Exception> error = filter->visit(Core::TupleAdapter(tuple, nullptr), value);
    if (error) {
        match = false;
        if (!error->isNoTrace()) error->trace(SOURCE, __LINE__, function);
        return error;
    }
    match = value.getBool();
    return Core::Ref<Core::Exception>();
}

bool EntryManager::isResent(StoredEntry* entry, SpaceReq* req) const {
    return sameId(entry->getRequestId(), req->getRequestId());
}

bool EntryManager::isForeignTransaction(Core::Tuple* key, Core::ResourceId* transactionId) const {
    Core::ResourceId* held = getTransactionId(key);
    return held && !sameId(held, transactionId);
}

bool EntryManager::holdsLock(Core::ResourceId* lockId, const EntryLock* lock, const SpaceReq* req) const {
    if (!lockId || !lock) return false;
    Core::ResourceId* holder = lock->getLockId();
    if (ANY_LOCK_ID->compare(lockId) == 0) {
        // The wildcard is what a member's own refill put carries; at the
        // owner's copy one that came over a connection holds nothing, or any
        // peer or client could pass every lock. Replicas follow the owner.
        return !(req && req->getInstanceNum() == 0 && req->hasConnection());
    }
    if (!holder) return false;
    if (lockId->compare(holder) == 0) return true;
    return holder->getNumber() == PROCESS_SCOPE_NUMBER && lockId->getId() == holder->getId();
}

void EntryManager::beginInFlight(StoredEntry* entry, Core::Tuple* key, SpaceReq* req) {
    setSpaceReq(key, createClone(req).get());
    entry->setRequestId(req->getRequestId());
}

Core::Ref<StoreRequest> EntryManager::takeInFlight(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key) {
    StoreRequest* inFlight = getSpaceReq(key);
    if (!inFlight || !sameId(inFlight->getRequestId(), requestId)) return Core::Ref<StoreRequest>();
    Core::Ref<StoreRequest> taken = takeSpaceReq(key);
    result->m_pendingRequest = Core::Ref<SpaceReq>::share(dynamic_cast<SpaceReq*>(taken.get()));
    return taken;
}

void EntryManager::lowerLock(StoredEntry* entry, Core::Tuple* key, bool all) {
    EntryLock* lock = getEntryLock(key);
    const int32_t count = lock && !all ? lock->getLockCount() - 1 : 0;
    if (lock && count > 0) {
        lock->setLockCount(count);
        entry->setLockState(Entry::LOCKED);
        return;
    }
    entry->setLockState(Entry::UNLOCKED);
    if (!lock) return;
    lock->setLockCount(0);
    if (entry->getInstanceNum() == 0) clearLockTtl(lock);
    takeEntryLock(key);
}

void EntryManager::raiseLock(StoredEntry* entry, Core::Tuple* key) {
    entry->setLockState(Entry::LOCKED);
    EntryLock* lock = getEntryLock(key);
    if (!lock) return;
    lock->setLockCount(lock->getLockCount() + 1);
    if (entry->getInstanceNum() == 0) setLockTtl(lock);
}

void EntryManager::dropEntry(StoredEntry* entry) {
    Core::Ref<StoredEntry> keep = Core::Ref<StoredEntry>::share(entry);
    if (entry->getInstanceNum() == 0)
        disownEntry(entry);
    else
        disownReplicaEntry(entry);
    clearStoredEntry(entry->getValueTuple());
}

void EntryManager::countEntry(const StoredEntry* entry, uint32_t copy, int64_t delta) {
    EntryStoreStats* stats = m_host->getStats();
    if (!stats || !entry || entry->isNull()) return;
    (copy == 0 ? stats->originalCount : stats->replicaCount) += delta;
}

Core::Ref<StoredEntry> EntryManager::makeTombstone(SpaceReq* req, Core::Tuple* key) {
    Core::Ref<StoredEntry> tombstone(
        new StoredEntry(req->getRequestId(), key, req->getInstanceNum(), req->getViewNum(), static_cast<uint64_t>(-1)));
    tombstone->setTtl(-1);
    tombstone->setNull(true);
    tombstone->setWriteState(Entry::NO_WRITE);
    tombstone->setRequestId(req->getRequestId());
    return tombstone;
}

Core::Ref<Core::Exception> EntryManager::beginPut(OpResult* result, PutReq* req) {
    const uint32_t copy = req->getInstanceNum();
    EntryStoreStats* stats = m_host->getStats();
    if (stats && copy == 0) {
        ++stats->putCount;
        if (req->isDoLock()) ++stats->lockCount;
        if (req->isDoUnlock()) ++stats->unlockCount;
    }
    Core::Tuple* tuple = req->getTuple();
    Core::Ref<StoredEntry> old = Core::Ref<StoredEntry>::share(getStoredEntry(tuple));
    result->setOldEntry(this, old.get());
    bool doUnlock = req->isDoUnlock();
    if (old) {
        if (isResent(old.get(), req)) {
            result->m_isApplied = inTransition(old.get());
            if (result->m_isApplied) {
                result->setEntry(this, old.get(), false);
                result->setOldEntry(this, getUndoEntry(tuple));
            }
            return Core::Ref<Core::Exception>();
        }
        if (inTransition(old.get()))
            return pendAndRefuse(tuple, req, SpaceErrors::ENTRY_TRANSITION_STATE, true, "beginPut");
        if (req->getEntryId() && !sameId(req->getEntryId(), old->getEntryId()))
            return storeError(SpaceErrors::ENTRY_MISMATCH, "beginPut");
        bool match = true;
        if (Core::Ref<Core::Exception> error = filterMatch(match, req->getFilterNode(), old->getValueTuple(), "beginPut"))
            return error;
        if (!match) return storeError(SpaceErrors::ENTRY_MISMATCH, "beginPut");
        if (m_isConsistencyCheck && req->hasLogNum() && !req->isRouted()) {
            const int64_t* logged = getLogNum(tuple);
            if (logged && req->getLogNum() < *logged) {
                XQ_LOG(m_moduleName, Core::LogDefs::FINE,
                       "put operation outdated: old_log_num=" << *logged << " new_log_num=" << req->getLogNum());
                return storeError(SpaceErrors::OPERATION_OUTDATED, "beginPut");
            }
        }
        if (isSharedNothing() && req->isForLoading() && !req->isDoOverwrite())
            return storeError(SpaceErrors::ENTRY_ALREADY_EXISTS, "beginPut");
        if (isForeignTransaction(tuple, req->getTransactionId()))
            return pendAndRefuse(tuple, req, SpaceErrors::ENTRY_TRANSACTED, req->isLockWait(), "beginPut");
        if (old->getLockState() == Entry::UNLOCKED) doUnlock = false;
        if (old->getLockState() == Entry::LOCKED) {
            EntryLock* lock = getEntryLock(tuple);
            if (lock && lock->getLockId() && !holdsLock(req->getLockId(), lock, req))
                return pendAndRefuse(tuple, req, SpaceErrors::ENTRY_LOCKED, req->isLockWait(), "beginPut");
            if (req->isDoLock() && !(lock && sameId(req->getLockId(), lock->getLockId())))
                return pendAndRefuse(tuple, req, SpaceErrors::ENTRY_LOCKED, req->isLockWait(), "beginPut");
        }
    }
    const bool live = old && !old->isNull() && old->getValueTuple();
    if (req->isDoCompare()) {
        Core::Tuple* compare = req->getCompareTuple();
        if ((compare && !live) || (!compare && live) ||
            (compare && live && !old->getValueTuple()->isClone(compare))) {
            Core::Ref<Core::Exception> error = storeError(SpaceErrors::TUPLE_MISMATCH, "beginPut");
            if (live) error->setObject(Core::Ref<Core::Object>::share(old->getValueTuple()));
            return error;
        }
    }
    if (req->isDoReload() && !old) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "beginPut");

    Core::Ref<StoredEntry> fresh;
    if (req->isDoReload()) {
        fresh = old->copy();
        fresh->setValueTuple(tuple);
        fresh->setEvicted(false);
        fresh->setMarkedForEvict(false);
    } else {
        fresh = Core::Ref<StoredEntry>(
            new StoredEntry(req->getRequestId(), tuple, copy, req->getViewNum(), static_cast<uint64_t>(req->getTtl())));
        fresh->setTtl(req->getTtl());
        fresh->setLoaded(req->isLoad());
    }
    Core::ResourceId* transactionId = req->getTransactionId();
    if (transactionId) {
        const bool had = getTransactionId(tuple) != nullptr;
        setTransactionId(tuple, transactionId);
        if (old && !had) setRollbackEntry(toEntry(old.get(), getEntryLock(tuple)).get());
    }
    fresh->setWriteState(Entry::PUTTING);
    beginInFlight(fresh.get(), tuple, req);
    if (old) {
        old->setWriteState(Entry::REPLACING);
        setUndoStoredEntry(old.get());
        fresh->setLockState(old->getLockState());
    }
    // A put over nothing or over a tombstone makes a new owner entry: it
    // counts against the capacity from now until it completes or is undone.
    if (copy == 0 && !live && stats) ++stats->transitionCount;
    if (req->isDoLock()) {
        if (!old || old->getLockState() == Entry::UNLOCKED || !getEntryLock(tuple)) {
            Core::Ref<EntryLock> lock(new EntryLock(req->getLockId(), req->getKeyTuple() ? req->getKeyTuple() : tuple,
                                                    req->getLockTtl()));
            setEntryLock(lock.get());
        }
        fresh->setLockState(Entry::LOCKING);
    } else if (doUnlock && fresh->getLockState() == Entry::LOCKED) {
        fresh->setLockState(Entry::UNLOCKING);
    }
    if (copy == 0)
        ownEntry(fresh.get());
    else if (copy != NO_INSTANCE_NUM)
        ownReplicaEntry(fresh.get());
    setStoredEntry(fresh.get());
    result->setEntry(this, fresh.get(), false);
    if (transactionId && result->m_entry) result->m_entry->setTransactionId(transactionId);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::completePut(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key) {
    StoreRequest* inFlight = getSpaceReq(key);
    if (!inFlight || !sameId(inFlight->getRequestId(), requestId)) return Core::Ref<Core::Exception>();
    Core::Ref<PutReq> put = Core::Ref<PutReq>::share(dynamic_cast<PutReq*>(inFlight));
    if (!put) {
        std::ostringstream dump;
        dump << "\n";
        inFlight->streamOut(dump, Core::FORMAT_EXPANDED, 0);
        return Core::Ref<Core::Exception>(new Core::Exception(Core::CoreErrors::BAD_OBJECT,
                                                              Core::StringValue(dump.str()), SOURCE, __LINE__,
                                                              "completePut"));
    }
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    takeInFlight(result, requestId, key);
    Core::Ref<StoredEntry> entry = Core::Ref<StoredEntry>::share(getStoredEntry(key));
    Core::Ref<StoredEntry> undoCopy = takeUndoStoredEntry(key);
    if (!entry) {
        retryPendingReqs(key);
        result->m_isApplied = true;
        return Core::Ref<Core::Exception>();
    }
    entry->setWriteState(Entry::NO_WRITE);
    if (m_isConsistencyCheck && put->hasLogNum() && !put->isRouted()) setLogNum(key, put->getLogNum());
    if (undoCopy) undoCopy->setWriteState(Entry::NO_WRITE);
    result->setOldEntry(this, undoCopy.get());
    if (undoCopy && !put->isDoReload()) {
        if (undoCopy->getInstanceNum() == 0)
            disownEntry(undoCopy.get());
        else
            disownReplicaEntry(undoCopy.get());
    }
    if (entry->getLockState() == Entry::UNLOCKING)
        lowerLock(entry.get(), key, false);
    else if (entry->getLockState() == Entry::LOCKING)
        raiseLock(entry.get(), key);
    else if (undoCopy)
        entry->setLockState(undoCopy->getLockState());
    retryPendingReqs(key);
    if (!undoCopy || undoCopy->isNull()) {
        if (EntryStoreStats* stats = m_host->getStats()) {
            if (entry->getInstanceNum() == 0) {
                ++stats->originalCount;
                --stats->transitionCount;
            } else {
                ++stats->replicaCount;
            }
        }
    }
    result->setEntry(this, entry.get(), false);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::complete(OpResult* result, CompleteReq* req) {
    Core::Tuple* key = req->getKeyTuple();
    if (!key) return Core::Ref<Core::Exception>();
    StoreRequest* inFlight = getSpaceReq(key);
    if (!inFlight || !sameId(inFlight->getRequestId(), req->getRequestId())) return Core::Ref<Core::Exception>();
    Core::Ref<StoreRequest> before = Core::Ref<StoreRequest>::share(inFlight);
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    if (req->isUndoOnFailure())
        if (Core::Ref<Core::Exception> error = undo(result, req->getRequestId(), key)) return framed(error, "complete");
    Core::ResourceId* id = req->getRequestId();
    Core::Ref<Core::Exception> error;
    StoreRequest* was = before.get();
    // A put, the usual request, is told without walking its classes.
    if (Core::isExactly<PutReq>(was))
        error = completePut(result, id, key);
    else if (dynamic_cast<SyncReq*>(was))
        error = completeSync(result, id, key);
    else if (dynamic_cast<PutReq*>(was))
        error = completePut(result, id, key);
    else if (dynamic_cast<TakeReq*>(was))
        error = completeTake(result, id, key);
    else if (dynamic_cast<LockReq*>(was))
        error = completeLock(result, id, key);
    else if (dynamic_cast<UnlockReq*>(was))
        error = completeUnlock(result, id, key);
    else if (dynamic_cast<CommitReq*>(was))
        error = completeCommit(result, id, key);
    else if (dynamic_cast<RollbackReq*>(was))
        error = completeRollback(result, id, key);
    else if (CleanReq* clean = dynamic_cast<CleanReq*>(was))
        error = completeClean(result, id, key, clean->getUpdateEntryId() ? clean->getUpdateEntryId() : clean->getRequestId());
    return framed(error, "complete");
}

Core::Ref<Core::Exception> EntryManager::getForUpdate(OpResult* result, UpdateReq* req) {
    Core::Tuple* key = req->getKeyTuple();
    StoredEntry* entry = key ? getStoredEntry(key) : nullptr;
    result->setEntry(this, entry, false);
    if (!entry) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "getForUpdate");
    if (inTransition(entry)) {
        addPendingReq(key, req);
        return storeError(SpaceErrors::ENTRY_TRANSITION_STATE, "getForUpdate");
    }
    if (req->getEntryId() && !sameId(req->getEntryId(), entry->getEntryId()))
        return storeError(SpaceErrors::ENTRY_MISMATCH, "getForUpdate");
    if (isForeignTransaction(key, req->getTransactionId())) {
        if (req->isLockWait()) addPendingReq(key, req);
        return storeError(SpaceErrors::ENTRY_TRANSACTED, "getForUpdate");
    }
    if (entry->isEvicted() || entry->isNull()) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "getForUpdate");
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::getForUpdate(OpResult* result, UpdateKeyReq* req) {
    Core::Tuple* key = req->getKeyTuple();
    StoredEntry* entry = key ? getStoredEntry(key) : nullptr;
    if (!entry) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "getForUpdate");
    if (inTransition(entry)) {
        addPendingReq(key, req);
        return storeError(SpaceErrors::ENTRY_TRANSITION_STATE, "getForUpdate");
    }
    if (isForeignTransaction(key, req->getTransactionId())) {
        if (req->isLockWait()) addPendingReq(key, req);
        return storeError(SpaceErrors::ENTRY_TRANSACTED, "getForUpdate");
    }
    result->setEntry(this, entry, false);
    if (entry->isEvicted() || entry->isNull()) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "getForUpdate");
    bool match = true;
    if (Core::Ref<Core::Exception> error = filterMatch(match, req->getFilterNode(), entry->getValueTuple(), "getForUpdate"))
        return error;
    if (!match) return storeError(SpaceErrors::ENTRY_MISMATCH, "getForUpdate");
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::updateInPlace(UpdateReq* req, OpResult* result) {
    EntryStoreStats* stats = m_host->getStats();
    if (stats && req->getInstanceNum() == 0) ++stats->putCount;
    Core::Tuple* key = req->getKeyTuple();
    StoredEntry* entry = key ? getStoredEntry(key) : nullptr;
    if (!entry) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "updateInPlace");
    if (!req->getOperation()) return storeError(Core::CoreErrors::NULL_OBJECT, "updateInPlace", false);
    // Under a transaction the key is marked and keeps its value from before
    // the transaction, as a put does, so a rollback undoes the update too.
    if (Core::ResourceId* transactionId = req->getTransactionId()) {
        if (!getTransactionId(key)) {
            Core::Ref<Entry> before = toEntry(entry, getEntryLock(key));
            // The rollback copy needs a value of its own: the update changes
            // the stored tuple in place.
            Core::Ref<Core::Tuple> value =
                entry->getValueTuple() ? Core::ref_cast<Core::Tuple>(entry->getValueTuple()->clone()) : nullptr;
            if (before && value) before->setValueTuple(value.get());
            if (before) setRollbackEntry(before.get());
        }
        setTransactionId(key, transactionId);
    }
    // The entry is filed again under its changed fields.
    const bool indexed = entry->getInstanceNum() == 0 ||
                         (entry->getInstanceNum() != NO_INSTANCE_NUM &&
                          m_host->getFullSpaceDef()->getSpaceDef()->isHostAwareReplication());
    if (indexed) clearIndexes(entry);
    Core::Ref<Core::Exception> error = req->getOperation()->operateInPlace(entry->getValueTuple());
    if (indexed) setIndexes(entry);
    if (error) return framed(error, "updateInPlace");
    result->setEntry(this, entry, false);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

// ---------------------------------------------------------------- take, lock, unlock, clean

Core::Ref<Core::Exception> EntryManager::beginTake(OpResult* result, TakeReq* req) {
    const uint32_t copy = req->getInstanceNum();
    EntryStoreStats* stats = m_host->getStats();
    if (stats && copy == 0) {
        if (req->isDoEvict())
            ++stats->evictCount;
        else if (req->isDoExpire())
            ++stats->expireCount;
        else
            ++stats->takeCount;
        if (req->isDoLock()) ++stats->lockCount;
        if (req->isDoUnlock()) ++stats->unlockCount;
    }
    Core::Tuple* key = req->getKeyTuple();
    Core::Ref<StoredEntry> entry = Core::Ref<StoredEntry>::share(getStoredEntry(key));
    result->setOldEntry(this, entry.get());
    bool madeNow = false;
    if (entry && isResent(entry.get(), req)) {
        result->m_isApplied = inTransition(entry.get());
        return Core::Ref<Core::Exception>();
    }
    if (!entry) {
        if (copy != 0 && !req->isDoTombstone()) return Core::Ref<Core::Exception>();
        if (copy == 0 && req->isDoCompare()) return storeError(SpaceErrors::TUPLE_MISMATCH, "beginTake");
        if (copy == 0 && (!m_isConsistencyCheck || !req->hasLogNum() || req->isRouted()))
            return storeError(SpaceErrors::ENTRY_NOT_FOUND, "beginTake");
        entry = makeTombstone(req, key);
        XQ_LOG(m_moduleName, Core::LogDefs::FINEST,
               "inserting tombstore stored entry: instance=[" << copy << "] log_num=[" << req->getLogNum() << "]");
        if (copy == 0) {
            ownEntry(entry.get());
            req->setDoTombstone(true);
            madeNow = true;
        }
        setStoredEntry(entry.get());
        addConsistencyCheckEntry(entry.get());
        result->setEntry(this, entry.get(), false);
    }
    if (inTransition(entry.get()))
        return pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSITION_STATE, true, "beginTake");
    if (req->getEntryId() && !sameId(req->getEntryId(), entry->getEntryId()))
        return storeError(SpaceErrors::ENTRY_MISMATCH, "beginTake");
    bool match = true;
    if (entry->getValueTuple() && !entry->isNull())
        if (Core::Ref<Core::Exception> error = filterMatch(match, req->getFilterNode(), entry->getValueTuple(), "beginTake"))
            return error;
    if (!match) return storeError(SpaceErrors::ENTRY_MISMATCH, "beginTake");
    if (m_isConsistencyCheck && req->hasLogNum() && !req->isRouted()) {
        const int64_t* logged = getLogNum(key);
        if (logged && *logged > req->getLogNum()) {
            XQ_LOG(m_moduleName, Core::LogDefs::FINE,
                   "take operation outdated: old_log_num=" << *logged << " new_log_num=" << req->getLogNum());
            return storeError(SpaceErrors::OPERATION_OUTDATED, "beginTake");
        }
    }
    if (isForeignTransaction(key, req->getTransactionId()))
        return pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSACTED, req->isLockWait(), "beginTake");
    bool doUnlock = req->isDoUnlock();
    if (entry->getLockState() == Entry::UNLOCKED) doUnlock = false;
    if (entry->getLockState() == Entry::LOCKED) {
        EntryLock* lock = getEntryLock(key);
        if (lock && lock->getLockId() && !holdsLock(req->getLockId(), lock, req))
            return pendAndRefuse(key, req, SpaceErrors::ENTRY_LOCKED, req->isLockWait(), "beginTake");
        if (req->isDoLock() && !(lock && sameId(req->getLockId(), lock->getLockId())))
            return pendAndRefuse(key, req, SpaceErrors::ENTRY_LOCKED, req->isLockWait(), "beginTake");
    }
    if ((entry->isEvicted() && !req->isDoEvict()) || (!entry->isEvicted() && entry->isNull())) {
        if (!madeNow) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "beginTake");
        XQ_LOG(m_moduleName, Core::LogDefs::FINEST,
               "Suppressing entry_not_found exception on replay take req: log_num=" << req->getLogNum());
    }
    if (req->isDoCompare() && !(entry->getValueTuple() && req->getKeyTuple() &&
                                entry->getValueTuple()->isClone(req->getKeyTuple()))) {
        Core::Ref<Core::Exception> error = storeError(SpaceErrors::TUPLE_MISMATCH, "beginTake");
        error->setObject(Core::Ref<Core::Object>::share(entry->getValueTuple()));
        return error;
    }
    if (Core::ResourceId* transactionId = req->getTransactionId()) {
        const bool had = getTransactionId(key) != nullptr;
        setTransactionId(key, transactionId);
        if (!had) setRollbackEntry(toEntry(entry.get(), getEntryLock(key)).get());
        if (result->m_oldEntry) result->m_oldEntry->setTransactionId(transactionId);
    }
    entry->setWriteState(Entry::TAKING);
    beginInFlight(entry.get(), key, req);
    if (req->isDoLock()) {
        if (!getEntryLock(key)) {
            Core::Ref<EntryLock> lock(new EntryLock(req->getLockId(), key, req->getLockTtl()));
            setEntryLock(lock.get());
        }
        entry->setLockState(Entry::LOCKING);
    } else if (doUnlock && entry->getLockState() == Entry::LOCKED) {
        entry->setLockState(Entry::UNLOCKING);
    }
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::completeTake(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key) {
    StoreRequest* inFlight = getSpaceReq(key);
    if (!inFlight || !sameId(inFlight->getRequestId(), requestId)) return Core::Ref<Core::Exception>();
    Core::Ref<TakeReq> take = Core::Ref<TakeReq>::share(dynamic_cast<TakeReq*>(inFlight));
    if (!take) {
        std::ostringstream dump;
        dump << "\n";
        inFlight->streamOut(dump, Core::FORMAT_EXPANDED, 0);
        return Core::Ref<Core::Exception>(new Core::Exception(Core::CoreErrors::BAD_OBJECT,
                                                              Core::StringValue(dump.str()), SOURCE, __LINE__,
                                                              "completeTake"));
    }
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    takeInFlight(result, requestId, key);
    Core::Ref<StoredEntry> entry = Core::Ref<StoredEntry>::share(getStoredEntry(key));
    result->setOldEntry(this, entry.get());
    if (!entry) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "completeTake");
    entry->setWriteState(Entry::NO_WRITE);
    if (m_isConsistencyCheck && take->hasLogNum() && !take->isRouted()) setLogNum(key, take->getLogNum());
    const uint32_t copy = entry->getInstanceNum();
    if (take->isDoEvict() && isSharedNothing()) {
        if (!entry->isEvicted()) {
            Core::Ref<Core::Tuple> cut =
                entry->getValueTuple()->toSubTuple(m_host->getFullSpaceDef()->getIndexFieldDefList());
            updateStoredEntry(entry.get(), cut ? cut.get() : entry->getValueTuple(), true);
        }
    } else {
        const bool wasLive = !entry->isNull();
        entry->setNull(true);
        if (entry->getLockState() == Entry::UNLOCKING)
            lowerLock(entry.get(), key, false);
        else if (entry->getLockState() == Entry::LOCKING)
            raiseLock(entry.get(), key);
        if (!keepEntry(entry.get(), take->isDoTombstone())) dropEntry(entry.get());
        if (wasLive) {
            if (EntryStoreStats* stats = m_host->getStats()) --(copy == 0 ? stats->originalCount : stats->replicaCount);
        }
    }
    // Every complete phase replays what waited on the key, on replicas too:
    // a request pended there would otherwise wait for ever.
    retryPendingReqs(key);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::lockPhase(OpResult* result, SpaceReq* req, Core::ResourceId* lockId,
                                                   Core::ResourceId* transactionId, int64_t lockTtl,
                                                   const Core::StringValue& debugInfo, QueryNode* filter,
                                                   bool isTake) {
    if (EntryStoreStats* stats = m_host->getStats()) ++stats->lockCount;
    Core::Tuple* key = req->getKeyTuple();
    Core::Ref<StoredEntry> entry = Core::Ref<StoredEntry>::share(getStoredEntry(key));
    // Every way out shows the entry as it then is; nothing before the lock
    // is taken changes it, so its copy is made once, on the way out.
    auto answered = [&](Core::Ref<Core::Exception> error) {
        result->setEntry(this, entry.get(), false);
        return error;
    };
    const bool existed = entry != nullptr;
    if (entry && isResent(entry.get(), req)) {
        result->m_isApplied = inTransition(entry.get());
        return answered(Core::Ref<Core::Exception>());
    }
    if (entry && inTransition(entry.get()))
        return answered(pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSITION_STATE, true, "beginLock"));
    if (!entry) {
        entry = makeTombstone(req, key);
        if (req->getInstanceNum() == 0) ownEntry(entry.get());
        setStoredEntry(entry.get());
    }
    if (req->getEntryId() && !sameId(req->getEntryId(), entry->getEntryId()))
        return answered(storeError(SpaceErrors::ENTRY_MISMATCH, "beginLock"));
    bool match = true;
    if (filter && entry->getValueTuple() && !entry->isNull())
        if (Core::Ref<Core::Exception> error = filterMatch(match, filter, entry->getValueTuple(), "beginLock"))
            return answered(error);
    if (!match) return answered(storeError(SpaceErrors::ENTRY_MISMATCH, "beginLock"));
    if (isForeignTransaction(key, transactionId))
        return answered(pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSACTED, req->isLockWait(), "beginLock"));
    EntryLock* held = getEntryLock(key);
    // Re-entrant for the same lock id only.
    if (entry->getLockState() == Entry::LOCKED && !(held && sameId(held->getLockId(), lockId)))
        return answered(pendAndRefuse(key, req, SpaceErrors::ENTRY_LOCKED, req->isLockWait(), "beginLock"));
    if (transactionId) {
        const bool had = getTransactionId(key) != nullptr;
        setTransactionId(key, transactionId);
        if (!had && (existed || isTake)) setRollbackEntry(toEntry(entry.get(), held).get());
    }
    entry->setLockState(Entry::LOCKING);
    beginInFlight(entry.get(), key, req);
    if (!held) {
        Core::Ref<EntryLock> lock(new EntryLock(lockId, key, lockTtl));
        lock->setDebugInfo(debugInfo);
        setEntryLock(lock.get());
    }
    result->setEntry(this, entry.get(), false);
    if (transactionId && result->m_entry) result->m_entry->setTransactionId(transactionId);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::beginLock(OpResult* result, LockReq* req) {
    return lockPhase(result, req, req->getLockId(), req->getTransactionId(), req->getLockTtl(), req->getDebugInfo(),
                     req->getFilterNode(), false);
}

Core::Ref<Core::Exception> EntryManager::beginLock(OpResult* result, TakeReq* req) {
    return lockPhase(result, req, req->getLockId(), req->getTransactionId(), req->getLockTtl(), Core::StringValue(),
                     nullptr, true);
}

Core::Ref<Core::Exception> EntryManager::unlockPhase(OpResult* result, SpaceReq* req, Core::ResourceId* lockId,
                                                     Core::ResourceId* transactionId, bool expiredOnly) {
    if (EntryStoreStats* stats = m_host->getStats()) ++stats->unlockCount;
    Core::Tuple* key = req->getKeyTuple();
    StoredEntry* entry = getStoredEntry(key);
    result->setEntry(this, entry, true);
    if (!entry) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "beginUnlock");
    if (isResent(entry, req)) {
        result->m_isApplied = inTransition(entry);
        return Core::Ref<Core::Exception>();
    }
    if (inTransition(entry)) return pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSITION_STATE, true, "beginUnlock");
    if (req->getEntryId() && !sameId(req->getEntryId(), entry->getEntryId()))
        return storeError(SpaceErrors::ENTRY_MISMATCH, "beginUnlock");
    if (entry->isEvicted()) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "beginUnlock");
    if (isForeignTransaction(key, transactionId))
        return pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSACTED, req->isLockWait(), "beginUnlock");
    if (entry->getLockState() != Entry::LOCKED) return storeError(SpaceErrors::ENTRY_NOT_LOCKED, "beginUnlock");
    EntryLock* lock = getEntryLock(key);
    if (lock && lock->getLockId() && !holdsLock(lockId, lock, req))
        return storeError(SpaceErrors::ENTRY_LOCK_MISMATCH, "beginUnlock", false);
    if (expiredOnly && entry->getInstanceNum() == 0 && lock && !lock->isExpired())
        return storeError(SpaceErrors::ENTRY_LOCK_NOT_EXPIRED, "beginUnlock", false);
    if (transactionId) {
        const bool had = getTransactionId(key) != nullptr;
        setTransactionId(key, transactionId);
        Entry* rollback = had ? getRollbackEntry(key) : nullptr;
        if (had && rollback && sameId(rollback->getEntryId(), entry->getEntryId())) {
            // The transaction only locked the entry: unlocking ends its part.
            clearTransactionId(key);
            clearRollbackEntry(key);
        } else {
            if (!had) setRollbackEntry(toEntry(entry, lock).get());
            if (result->m_entry) result->m_entry->setTransactionId(transactionId);
        }
    }
    entry->setLockState(Entry::UNLOCKING);
    beginInFlight(entry, key, req);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::beginUnlock(OpResult* result, UnlockReq* req) {
    return unlockPhase(result, req, req->getLockId(), req->getTransactionId(), req->isDoExpire());
}

Core::Ref<Core::Exception> EntryManager::beginUnlock(OpResult* result, TakeReq* req) {
    return unlockPhase(result, req, req->getLockId(), req->getTransactionId(), false);
}

Core::Ref<Core::Exception> EntryManager::completeLock(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key) {
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    if (!takeInFlight(result, requestId, key)) return Core::Ref<Core::Exception>();
    StoredEntry* entry = getStoredEntry(key);
    if (entry) {
        raiseLock(entry, key);
        result->setEntry(this, entry, false);
    }
    retryPendingReqs(key);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::completeUnlock(OpResult* result, Core::ResourceId* requestId,
                                                        Core::Tuple* key) {
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    Core::Ref<StoreRequest> taken = takeInFlight(result, requestId, key);
    if (!taken) return Core::Ref<Core::Exception>();
    UnlockReq* unlock = dynamic_cast<UnlockReq*>(taken.get());
    Core::Ref<StoredEntry> entry = Core::Ref<StoredEntry>::share(getStoredEntry(key));
    if (entry) {
        if (entry->isNull())
            result->setOldEntry(this, entry.get());
        else
            result->setEntry(this, entry.get(), false);
        lowerLock(entry.get(), key, unlock && unlock->isDoRelease());
    }
    retryPendingReqs(key);
    if (entry && entry->getLockState() == Entry::UNLOCKED && !keepEntry(entry.get(), false)) dropEntry(entry.get());
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::beginClean(OpResult* result, CleanReq* req) {
    Core::Tuple* key = req->getKeyTuple();
    StoredEntry* entry = key ? getStoredEntry(key) : nullptr;
    result->setEntry(this, entry, false);
    if (!entry) return storeError(SpaceErrors::ENTRY_NOT_FOUND, "beginClean");
    if (inTransition(entry)) return pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSITION_STATE, true, "beginClean");
    entry->setWriteState(Entry::CLEANING);
    beginInFlight(entry, key, req);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::completeClean(OpResult* result, Core::ResourceId* requestId,
                                                       Core::Tuple* key, Core::ResourceId* updateId) {
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    Core::Ref<StoreRequest> taken = takeInFlight(result, requestId, key);
    if (!taken) return Core::Ref<Core::Exception>();
    CleanReq* clean = dynamic_cast<CleanReq*>(taken.get());
    const int32_t kind = clean ? clean->getUpdateType() : 0;
    if (kind == 2)
        cleanPendingPutUpdate(key, updateId);
    else if (kind == 1)
        cleanPendingTakeUpdate(key, updateId);
    Core::Ref<StoredEntry> entry = Core::Ref<StoredEntry>::share(getStoredEntry(key));
    result->setEntry(this, entry.get(), false);
    if (entry) entry->setWriteState(Entry::NO_WRITE);
    retryPendingReqs(key);
    if (entry && entry->isNull()) dropEntry(entry.get());
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

// ---------------------------------------------------------------- commit and rollback

Core::Ref<Core::Exception> EntryManager::endPhase(OpResult* result, SpaceReq* req, Core::ResourceId* transactionId,
                                                  bool commit) {
    const char* function = commit ? "beginCommit" : "beginRollback";
    Core::Tuple* key = req->getKeyTuple();
    StoredEntry* entry = key ? getStoredEntry(key) : nullptr;
    if (commit)
        result->setEntry(this, entry, false);
    else
        result->setOldEntry(this, entry);
    if (!entry) return storeError(SpaceErrors::ENTRY_NOT_FOUND, function);
    // The request carries the stored key onwards.
    if (Core::Ref<Core::Tuple> stored = entry->getValueTuple()->toKeyTuple()) req->setKeyTuple(stored.get());
    key = req->getKeyTuple();
    if (isResent(entry, req)) {
        result->m_isApplied = inTransition(entry);
        return Core::Ref<Core::Exception>();
    }
    if (inTransition(entry)) return pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSITION_STATE, true, function);
    if (req->getEntryId() && !sameId(req->getEntryId(), entry->getEntryId()))
        return storeError(SpaceErrors::ENTRY_MISMATCH, function);
    if (entry->isEvicted()) return storeError(SpaceErrors::ENTRY_NOT_FOUND, function);
    if (!sameId(getTransactionId(key), transactionId))
        return storeError(SpaceErrors::TRANSACTION_ID_MISMATCH, function, false);
    if (commit) {
        if (Entry* rollback = getRollbackEntry(key)) {
            Core::Ref<StoredEntry> before = toStoredEntry(rollback, req->getViewNum(), rollback->getInstanceNum());
            result->setOldEntry(this, before.get());
        }
        if (result->m_entry) result->m_entry->setTransactionId(nullptr);
    }
    if (result->m_oldEntry) result->m_oldEntry->setTransactionId(nullptr);
    entry->setWriteState(Entry::TRANSACTING);
    beginInFlight(entry, key, req);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::beginCommit(OpResult* result, CommitReq* req) {
    return endPhase(result, req, req->getTransactionId(), true);
}

Core::Ref<Core::Exception> EntryManager::beginRollback(OpResult* result, RollbackReq* req) {
    return endPhase(result, req, req->getTransactionId(), false);
}

Core::Ref<Core::Exception> EntryManager::completeCommit(OpResult* result, Core::ResourceId* requestId,
                                                        Core::Tuple* key) {
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    Core::Ref<StoreRequest> taken = takeInFlight(result, requestId, key);
    if (!taken) return Core::Ref<Core::Exception>();
    SpaceReq* commit = dynamic_cast<SpaceReq*>(taken.get());
    Core::Ref<StoredEntry> entry = Core::Ref<StoredEntry>::share(getStoredEntry(key));
    result->setEntry(this, entry.get(), false);
    if (entry) entry->setWriteState(Entry::NO_WRITE);
    Entry* rollback = getRollbackEntry(key);
    if (rollback && entry) {
        Core::Ref<StoredEntry> before =
            toStoredEntry(rollback, commit ? commit->getViewNum() : entry->getViewNum(), entry->getInstanceNum());
        result->setOldEntry(this, before.get());
    } else {
        result->setOldEntry(this, nullptr);
    }
    retryPendingReqs(key);
    clearTransactionId(key);
    clearRollbackEntry(key);
    if (entry && !keepEntry(entry.get(), false)) dropEntry(entry.get());
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::completeRollback(OpResult* result, Core::ResourceId* requestId,
                                                          Core::Tuple* key) {
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    Core::Ref<StoreRequest> taken = takeInFlight(result, requestId, key);
    if (!taken) return Core::Ref<Core::Exception>();
    SpaceReq* rollbackReq = dynamic_cast<SpaceReq*>(taken.get());
    Core::Ref<StoredEntry> removed = Core::Ref<StoredEntry>::share(getStoredEntry(key));
    result->setOldEntry(this, removed.get());
    Core::Ref<EntryLock> lock = takeEntryLock(key);
    clearTransactionId(key);
    uint32_t copy = 0;
    if (removed) {
        removed->setWriteState(Entry::NO_WRITE);
        copy = removed->getInstanceNum();
        if (copy != 0) {
            disownReplicaEntry(removed.get());
        } else {
            disownEntry(removed.get());
            if (lock) clearLockTtl(lock.get());
        }
        clearStoredEntry(key);
    }
    retryPendingReqs(key);
    Core::Ref<Entry> rollback = takeRollbackEntry(key);
    Core::Ref<StoredEntry> restored;
    if (rollback) {
        restored = toStoredEntry(rollback.get(), rollbackReq ? rollbackReq->getViewNum() : 0, copy);
        result->setEntry(this, restored.get(), false);
        setStoredEntry(restored.get());
        if (EntryLock* before = rollback->getEntryLock()) setEntryLock(before);
        if (copy != 0) {
            ownReplicaEntry(restored.get());
        } else {
            ownEntry(restored.get());
            if (EntryLock* back = getEntryLock(key)) setLockTtl(back);
        }
    }
    result->m_isApplied = true;
    if (EntryStoreStats* stats = m_host->getStats()) {
        const bool removedNull = !removed || removed->isNull();
        const bool restoredLive = restored && !restored->isNull();
        if (removed && removedNull && restoredLive) ++(copy == 0 ? stats->originalCount : stats->replicaCount);
        if (removed && !removedNull && !restoredLive) --(copy == 0 ? stats->originalCount : stats->replicaCount);
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::endTransaction(Core::ResourceId* transactionId, bool commit) {
    const char* verb = commit ? "commit" : "rollback";
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, (commit ? "EntryManager::commitTransaction" : "EntryManager::rollbackTransaction"));
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "transaction_id=" << (transactionId ? transactionId->toString() : Core::StringValue("null")));
    if (!m_host->isViewSynched() && transactionId)
        m_transactionOutcomes.insert(idOf(transactionId), commit ? Transaction::COMMITTED : Transaction::ROLLED_BACK);
    std::vector<Core::Ref<Core::Tuple>> keys;
    for (const auto& item : inKeyOrder(m_transactionMap)) {
        if (!sameId(item.second.get(), transactionId)) continue;
        if (m_host->getInstanceNum(item.first->getDigest()) != 0) continue;
        keys.push_back(item.first);
    }
    bool failed = false;
    for (const Core::Ref<Core::Tuple>& key : keys) {
        Core::Ref<Core::Exception> error = endTransaction(transactionId, key.get(), key->getDigest(), commit);
        if (!error) continue;
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
               "failed to " << verb << " transaction: " << error->getLastMsg() << "\n"
                            << transactionId->toString() << "\n"
                            << *key);
        failed = true;
    }
    if (!failed) return Core::Ref<Core::Exception>();
    return Core::Ref<Core::Exception>(new Core::Exception(
        Core::CoreErrors::UNHANDLED_EXCEPTION,
        Core::StringValue(std::string("failed to ") + verb + " transaction: \n" + transactionId->toString().str()), SOURCE,
        __LINE__, commit ? "commitTransaction" : "rollbackTransaction"));
}

Core::Ref<Core::Exception> EntryManager::endTransaction(Core::ResourceId* transactionId, Core::Tuple* key,
                                                        uint64_t digest, bool commit) {
    const char* function = commit ? "commitTransaction" : "rollbackTransaction";
    Core::Ref<Core::ResourceId> requestId;
    if (Core::Ref<Core::Exception> error = m_host->createRequestId(requestId)) return framed(error, function);
    Core::Ref<SpaceReq> req;
    if (commit)
        req = Core::Ref<SpaceReq>(new CommitReq(requestId.get(), key, digest, transactionId));
    else
        req = Core::Ref<SpaceReq>(new RollbackReq(requestId.get(), key, digest, transactionId));
    // Whatever the processing answers is the request processor's to report.
    (void)m_host->process(req.get());
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::commitTransaction(Core::ResourceId* transactionId) {
    return endTransaction(transactionId, true);
}

Core::Ref<Core::Exception> EntryManager::rollbackTransaction(Core::ResourceId* transactionId) {
    return endTransaction(transactionId, false);
}

Core::Ref<Core::Exception> EntryManager::commitTransaction(Core::ResourceId* transactionId, Core::Tuple* key,
                                                           uint64_t digest) {
    return endTransaction(transactionId, key, digest, true);
}

Core::Ref<Core::Exception> EntryManager::rollbackTransaction(Core::ResourceId* transactionId, Core::Tuple* key,
                                                             uint64_t digest) {
    return endTransaction(transactionId, key, digest, false);
}

const int32_t* EntryManager::getTransactionOutcome(Core::ResourceId* transactionId) const {
    return transactionId ? m_transactionOutcomes.find(idOf(transactionId)) : nullptr;
}

Core::Ref<Core::Exception> EntryManager::revisitTransactedEntries() {
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "EntryManager::revisitTransactedEntries");
    Core::TMap<Id, Core::Ref<Transaction>> cache;
    std::vector<std::pair<Core::Ref<Core::Tuple>, Core::Ref<Core::ResourceId>>> commits;
    std::vector<std::pair<Core::Ref<Core::Tuple>, Core::Ref<Core::ResourceId>>> rollbacks;
    TransactionSpace* transactions = m_host->getTransactionSpace();
    for (const auto& item : inKeyOrder(m_transactionMap)) {
        Core::Tuple* key = item.first.get();
        StoredEntry* entry = getStoredEntry(key);
        if (!entry || entry->getWriteState() != Entry::NO_WRITE) continue;
        if (m_host->getInstanceNum(key->getDigest()) != 0) continue;
        Core::ResourceId* id = item.second.get();
        Core::Ref<Transaction>* cached = cache.find(idOf(id));
        Core::Ref<Transaction> transaction;
        if (cached) {
            transaction = *cached;
        } else {
            if (m_host->isTransactionSpace())
                XQ_LOG_CODE("", Core::LogDefs::FATAL, Core::CoreErrors::ASSERTION_FAILURE,
                            "failed _cond=m_components->m_space != m_components->m_spaceManager->getTransactionSpace()");
            if (transactions)
                if (Core::Ref<Core::Exception> error = transactions->getTransaction(transaction, id))
                    return framed(error, "revisitTransactedEntries");
            // Only a record that exists is kept: one that is missing is read
            // again for the next key.
            if (transaction) cache.insert(idOf(id), transaction);
        }
        if (!transaction) continue;
        if (transaction->getState() == Transaction::COMMITTED)
            commits.emplace_back(item.first, Core::Ref<Core::ResourceId>::share(id));
        else if (transaction->getState() == Transaction::ROLLED_BACK)
            rollbacks.emplace_back(item.first, Core::Ref<Core::ResourceId>::share(id));
    }
    for (const auto& item : commits)
        if (Core::Ref<Core::Exception> error =
                commitTransaction(item.second.get(), item.first.get(), item.first->getDigest()))
            return framed(error, "revisitTransactedEntries");
    for (const auto& item : rollbacks)
        if (Core::Ref<Core::Exception> error =
                rollbackTransaction(item.second.get(), item.first.get(), item.first->getDigest()))
            return framed(error, "revisitTransactedEntries");
    return Core::Ref<Core::Exception>();
}

// ---------------------------------------------------------------- synchronisation of copies

Core::Ref<Core::Exception> EntryManager::beginTriggerSync(OpResult* result, TriggerSyncReq* req) {
    Core::Tuple* key = req->getKeyTuple();
    StoredEntry* entry = key ? getStoredEntry(key) : nullptr;
    if (!entry) {
        result->setEntry(this, nullptr, false);
        result->m_isApplied = true;
        return Core::Ref<Core::Exception>();
    }
    if (req->getInstanceNum() == 0) {
        if (isResent(entry, req)) return Core::Ref<Core::Exception>();
        if (entry->getViewNum() >= m_host->getViewNum() || inTransition(entry))
            return storeError(SpaceErrors::ENTRY_ALREADY_SYNCED, "beginTriggerSync");
    } else if (inTransition(entry)) {
        return pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSITION_STATE, true, "beginTriggerSync");
    }
    Core::Ref<StoredEntry> sent = Core::Ref<StoredEntry>::share(entry);
    if (entry->isEvicted()) {
        Core::Ref<Core::Tuple> full;
        if (Core::Ref<Core::Exception> error = readEvictedEntry(full, entry->getFileData()))
            return framed(error, "beginTriggerSync");
        sent = entry->copy();
        sent->setValueTuple(full.get());
        sent->setEvicted(false);
    }
    result->setEntry(this, sent.get(), false);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::beginSync(OpResult* result, SyncReq* req) {
    Entry* carried = req->getEntry();
    Core::Tuple* key = carried ? carried->getValueTuple() : nullptr;
    if (!key) return storeError(Core::CoreErrors::NULL_OBJECT, "beginSync", false);
    const uint32_t copy = req->getInstanceNum();
    const bool bounded = m_host->getFullSpaceDef()->getSpaceDef()->getReplicationCount() != -1;
    const uint32_t highest = static_cast<uint32_t>(m_host->getMaxInstanceNum());
    const uint32_t placed = bounded && copy > highest ? static_cast<uint32_t>(-1) : copy;
    StoredEntry* entry = getStoredEntry(key);
    EntryStoreStats* stats = m_host->getStats();
    if (entry) {
        if (isResent(entry, req)) {
            result->m_isApplied = true;
            result->setEntry(this, entry, true);
            return Core::Ref<Core::Exception>();
        }
        if (inTransition(entry)) return pendAndRefuse(key, req, SpaceErrors::ENTRY_TRANSITION_STATE, true, "beginSync");
        if (copy == 0 && entry->getViewNum() >= m_host->getViewNum())
            return storeError(SpaceErrors::ENTRY_ALREADY_SYNCED, "beginSync");
        const uint32_t previous = entry->getInstanceNum();
        entry->setViewNum(req->getViewNum());
        result->m_prevInstanceNum = static_cast<int32_t>(previous);
        entry->setInstanceNum(placed);
        result->m_doPersist = placed != copy;
        result->setEntry(this, entry, true);
        entry->setWriteState(Entry::SYNCING);
        beginInFlight(entry, key, req);
        EntryLock* lock = getEntryLock(key);
        if (copy == 0 && previous != 0) {
            ownEntry(entry);
            if (lock) setLockTtl(lock);
        } else if (previous == 0 && copy != 0) {
            disownEntry(entry);
            ownReplicaEntry(entry);
            if (lock) clearLockTtl(lock);
        }
        if (SpaceUpdate* waiting = carried->getPendingUpdate()) addPendingUpdate(key, waiting);
        result->m_isApplied = true;
        if (stats) {
            const bool oldCounts = !entry->isNull();
            const bool newCounts = !carried->isNull();
            int64_t* oldPlace = previous == 0 ? &stats->originalCount : &stats->replicaCount;
            int64_t* newPlace = copy == 0 ? &stats->originalCount : &stats->replicaCount;
            if (!(oldCounts && newCounts && oldPlace == newPlace)) {
                if (oldCounts) --*oldPlace;
                if (newCounts) ++*newPlace;
            }
        }
        incrementSyncCounter();
        return Core::Ref<Core::Exception>();
    }
    // A key removed during this change is not brought back.
    if (copy == 0 && !m_host->isViewSynched() && m_syncedKeys.contains(lookupKey(key)))
        return storeError(SpaceErrors::ENTRY_NOT_FOUND, "beginSync");
    Core::Ref<StoredEntry> stored = toStoredEntry(carried, req->getViewNum(), copy);
    if (!stored) return storeError(Core::CoreErrors::NULL_OBJECT, "beginSync", false);
    result->m_prevInstanceNum = static_cast<int32_t>(stored->getInstanceNum());
    stored->setInstanceNum(placed);
    result->setEntry(this, stored.get(), true);
    stored->setWriteState(Entry::SYNCING);
    beginInFlight(stored.get(), key, req);
    if (placed == 0)
        ownEntry(stored.get());
    else if (placed != NO_INSTANCE_NUM)
        ownReplicaEntry(stored.get());
    setStoredEntry(stored.get());
    if (EntryLock* lock = carried->getEntryLock()) {
        setEntryLock(lock);
        if (placed == 0) setLockTtl(lock);
    }
    if (Core::ResourceId* transactionId = carried->getTransactionId()) {
        setTransactionId(key, transactionId);
        result->m_doPersist = false;
    }
    if (Entry* rollback = carried->getRollbackEntry()) {
        setRollbackEntry(rollback);
        result->m_doPersist = true;
        result->m_entry = Core::Ref<Entry>::share(rollback);
    }
    if (SpaceUpdate* waiting = carried->getPendingUpdate()) addPendingUpdate(key, waiting);
    result->m_isApplied = true;
    if (stats && !stored->isNull()) ++(placed == 0 ? stats->originalCount : stats->replicaCount);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::completeSync(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key) {
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    StoreRequest* inFlight = getSpaceReq(key);
    if (!inFlight || !sameId(inFlight->getRequestId(), requestId)) return Core::Ref<Core::Exception>();
    Core::Ref<StoredEntry> entry = Core::Ref<StoredEntry>::share(getStoredEntry(key));
    if (entry) {
        entry->setWriteState(Entry::NO_WRITE);
        if (entry->getInstanceNum() == static_cast<uint32_t>(-1)) {
            result->setOldEntry(this, entry.get());
            (void)eraseEntry(entry);
        } else {
            result->setEntry(this, entry.get(), true);
        }
    }
    Core::Ref<StoreRequest> taken = takeSpaceReq(key);
    if (SpaceReq* sync = dynamic_cast<SpaceReq*>(taken.get())) result->m_request = Core::Ref<SpaceReq>::share(sync);
    result->m_pendingRequest = Core::Ref<SpaceReq>::share(dynamic_cast<SpaceReq*>(taken.get()));
    retryPendingReqs(key);
    result->m_isApplied = true;
    Core::ResourceId* transactionId = result->m_entry ? result->m_entry->getTransactionId() : nullptr;
    if (transactionId && entry && entry->getInstanceNum() == 0 && !m_host->isViewSynched()) {
        if (const int32_t* outcome = getTransactionOutcome(transactionId)) {
            Core::Ref<Core::ResourceId> id = Core::Ref<Core::ResourceId>::share(transactionId);
            if (*outcome == Transaction::COMMITTED)
                (void)commitTransaction(id.get(), key, entry->getDigest());
            else if (*outcome == Transaction::ROLLED_BACK)
                (void)rollbackTransaction(id.get(), key, entry->getDigest());
        }
    }
    return Core::Ref<Core::Exception>();
}

// ---------------------------------------------------------------- dump

void EntryManager::streamOut(std::ostream& out, Core::Format format, int indent) const {
    const std::string tabs(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    int64_t original = 0, replica = 0, evicted = 0, marked = 0, transition = 0, noPersist = 0, transacted = 0;
    if (m_primaryIndex) {
        for (ConstIndexIter it = static_cast<const Index&>(*m_primaryIndex).begin(); !it.isEnd(); it.next()) {
            StoredEntry* entry = it.getValue();
            (entry->getInstanceNum() == 0 ? original : replica)++;
            if (entry->isEvicted()) ++evicted;
            if (entry->isMarkedForEvict()) ++marked;
            if (getTransactionId(entry->getValueTuple())) ++transacted;
            if (inTransition(entry)) ++transition;
            if (!entry->getFileData()) ++noPersist;
        }
    }
    out << tabs << "<EntryManager>\n";
    out << tabs << "\t<module_name> " << m_moduleName << " </module_name>\n";
    out << tabs << "\t<space_req_map_size> " << m_spaceReqMap.size() << " </space_req_map_size>\n";
    out << tabs << "\t<entries_by_handle>\n";
    out << tabs << "\t\t<original_count> " << original << " </original_count>\n";
    out << tabs << "\t\t<replica_count> " << replica << " </replica_count>\n";
    out << tabs << "\t\t<evicted_entry_count> " << evicted << " </evicted_entry_count>\n";
    out << tabs << "\t\t<mem_entry_count> " << (original + replica - evicted) << " </mem_entry_count>\n";
    out << tabs << "\t\t<marked_entry_count> " << marked << " </marked_entry_count>\n";
    out << tabs << "\t\t<transaction_cnt> " << transacted << " </transaction_cnt>\n";
    out << tabs << "\t\t<transition_cnt> " << transition << " </transition_cnt>\n";
    out << tabs << "\t\t<no_persist> " << noPersist << " </no_persist>\n";
    out << tabs << "\t</entries_by_handle>\n";
    out << tabs << "\t<persist_map_size> " << m_persistMap.size() << " </persist_map_size>\n";
    out << tabs << "\t<ttl_map_size> " << m_ttlMap.size() << " </ttl_map_size>\n";
    out << tabs << "\t<key_index>\n";
    out << tabs << "\t\t<size> " << (m_primaryIndex ? m_primaryIndex->size() : 0) << " </size>\n";
    out << tabs << "\t</key_index>\n";
    out << tabs << "\t<entry_list>\n";
    out << tabs << "\t\t<size> " << m_entryList.size() << " </size>\n";
    out << tabs << "\t</entry_list>\n";
    // Requests in progress and pending persists are listed only while few.
    if (m_spaceReqMap.size() <= 99)
        for (const auto& item : inKeyOrder(m_spaceReqMap)) {
            item.second->streamOut(out, static_cast<Core::Format>(1), indent + 2);
            out << "\n";
        }
    out << tabs << "\t<index_map>\n";
    for (auto it = m_indexMap.begin(); it != m_indexMap.end(); ++it) {
        it.value()->streamOut(out, format, indent + 2);
        out << "\n";
    }
    out << tabs << "\t</index_map>\n";
    out << tabs << "\t<locked_entries>\n";
    for (const auto& item : inKeyOrder(m_lockMap)) {
        out << tabs << "\t\t<locked_entry>\n";
        item.first->streamOut(out, format, indent + 3);
        out << "\n";
        item.second->streamOut(out, format, indent + 3);
        out << "\n";
        out << tabs << "\t\t</locked_entry>\n";
    }
    out << tabs << "\t</locked_entries>\n";
    if (m_persistOrder.size() <= 99)
        for (const auto& item : m_persistOrder) {
            out << tabs << "\t\t<pending_persist>\n";
            item.first->streamOut(out, format, indent + 3);
            out << "\n";
            item.second->streamOut(out, format, indent + 3);
            out << "\n";
            out << tabs << "\t\t</pending_persist>\n";
        }
    out << tabs << "</EntryManager>";
}

// ---------------------------------------------------------------- pending updates

void EntryManager::setPendingPersistCount(int64_t count) {
    if (EntryStoreStats* stats = m_host->getStats()) stats->pendingPersistCount = count;
}

void EntryManager::erasePersistKey(Core::Tuple* key) {
    PersistOrder::iterator* pos = m_persistMap.find(lookupKey(key));
    if (!pos) return;
    m_persistOrder.erase(*pos);
    m_persistMap.erase(lookupKey(key));
}

void EntryManager::addPendingUpdate(Core::Tuple* key, StoreUpdate* update) {
    if (!getStoredEntry(key)) return;
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "adding pending update for key " << *key);
    Core::Ref<StoreUpdate> incoming = Core::Ref<StoreUpdate>::share(update);
    PersistOrder::iterator* pos = m_persistMap.find(lookupKey(key));
    if (!pos) {
        m_persistOrder.emplace_back(keyOf(key), incoming);
        m_persistMap.insert(keyOf(key), std::prev(m_persistOrder.end()));
    } else {
        StoreUpdate* waiting = (*pos)->second.get();
        // A waiting update already handed over is replaced unmerged: the new
        // update must describe the change from that write's result.
        if (waiting->getPersistState() != StoreUpdate::PERSISTING) {
            Core::Ref<Entry> oldest;
            if (waiting->getKind() != StoreUpdate::OTHER)
                oldest = Core::Ref<Entry>::share(waiting->getOldEntry());
            if (incoming->getKind() == StoreUpdate::TAKE && !oldest) {
                // A put and a take of a key the persister never held cancel out.
                erasePersistKey(key);
                setPendingPersistCount(static_cast<int64_t>(m_persistOrder.size()));
                return;
            }
            if (incoming->getKind() != StoreUpdate::OTHER) incoming->setOldEntry(oldest.get());
        }
        (*pos)->first = keyOf(key);
        (*pos)->second = incoming;
    }
    setPendingPersistCount(static_cast<int64_t>(m_persistOrder.size()));
}

StoreUpdate* EntryManager::getPendingUpdate(Core::Tuple* key) const {
    const PersistOrder::iterator* pos = m_persistMap.find(lookupKey(key));
    return pos ? (*pos)->second.get() : nullptr;
}

void EntryManager::clearPendingUpdate(Core::Tuple* key) {
    if (!m_persistMap.find(lookupKey(key))) return;
    erasePersistKey(key);
    setPendingPersistCount(static_cast<int64_t>(m_persistOrder.size()));
}

std::vector<Core::Ref<Core::Tuple>> EntryManager::getPersistKeys() const {
    std::vector<Core::Ref<Core::Tuple>> keys;
    for (const auto& item : m_persistOrder) keys.push_back(item.first);
    return keys;
}

void EntryManager::cleanPendingUpdate(Core::Tuple* key, Core::ResourceId* entryId, StoreUpdate::Kind kind) {
    StoreUpdate* update = getPendingUpdate(key);
    if (!update || update->getKind() != kind) return;
    Core::ResourceId* id = update->getEntryId();
    if (!(id == entryId || (id && entryId && id->compare(entryId) == 0))) return;
    XQ_LOG(m_moduleName, Core::LogDefs::FINE, "cleaning update " << *key);
    clearPendingUpdate(key);
}

void EntryManager::cleanPendingPutUpdate(Core::Tuple* key, Core::ResourceId* entryId) {
    cleanPendingUpdate(key, entryId, StoreUpdate::PUT);
}

void EntryManager::cleanPendingTakeUpdate(Core::Tuple* key, Core::ResourceId* entryId) {
    cleanPendingUpdate(key, entryId, StoreUpdate::TAKE);
}

uint64_t EntryManager::getRetryUpdateCount() const {
    uint64_t count = 0;
    for (auto it = m_retryUpdateMap.begin(); it != m_retryUpdateMap.end(); ++it) count += it.value().size();
    return count;
}

bool EntryManager::checkForPendingUpdate(StoreUpdate* update) {
    ++m_persistCount;
    if (m_retryUpdateMap.empty()) return false;
    Core::Ref<Core::Tuple> key;
    if (update->getKind() == StoreUpdate::PUT && update->getNewEntry())
        key = update->getNewEntry()->getValueTuple()->toKeyTuple();
    else if (update->getKind() == StoreUpdate::TAKE && update->getOldEntry())
        key = Core::Ref<Core::Tuple>::share(update->getOldEntry()->getValueTuple());
    if (!key) return false;
    std::vector<Core::Ref<StoreUpdate>>* list = m_retryUpdateMap.find(lookupKey(key.get()));
    if (!list) return false;
    for (auto it = list->begin(); it != list->end(); ++it) {
        StoreUpdate* buffered = it->get();
        if (buffered->getKind() != StoreUpdate::PUT) continue;
        if (update->getKind() == StoreUpdate::TAKE && update->getOldEntry() &&
            update->getOldEntry()->getFileData()) {
            XQ_LOG(m_moduleName, Core::LogDefs::INFO, "This should not happen since previous put is still pending");
            break;
        }
        update->setOldEntry(buffered->getOldEntry());
        list->erase(it);
        if (EntryStoreStats* stats = m_host->getStats()) --stats->pendingPersistCount;
        break;
    }
    if (list->empty()) {
        m_retryUpdateMap.erase(lookupKey(key.get()));
        if (m_retryUpdateMap.empty())
            XQ_LOG(m_moduleName, Core::LogDefs::INFO, "All pending/buffered file writes queued for retry");
    }
    return true;
}

// ---------------------------------------------------------------- outstanding requests

Core::Ref<Core::Exception> EntryManager::scanForOutstandingReqs() {
    int32_t resent = 0;
    for (const auto& item : inKeyOrder(m_spaceReqMap)) {
        StoreRequest* req = item.second.get();
        const int32_t age = req->getAge() + 1;
        req->setAge(age);
        if (age % OUTSTANDING_SPACE_REQ_LIFE != 0) continue;
        if (resent == 0)
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "outstanding requests found, total=" << m_spaceReqMap.size());
        if (Core::Log::isEnabled(m_moduleName, Core::LogDefs::WARNING)) {
            std::ostringstream route;
            if (req->hasRoute()) {
                route << " route=\n";
                req->streamOutRoute(route);
            } else {
                route << " route=none";
            }
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
                   "resending outstanding request, type=" << req->getTypeName() << " age=" << age << route.str());
        }
        req->setRetry(true);
        (void)m_host->post(req, 1);
        if (++resent == MAX_RESEND_PER_SCAN) break;
    }
    return Core::Ref<Core::Exception>();
}

void EntryManager::retryReqs(bool dropped) {
    const std::vector<Core::MemberId> droppedSeeders = m_host->getDroppedSeeders();
    // Posting never runs a request at once, so the map does not change under the walk.
    for (const auto& item : inKeyOrder(m_spaceReqMap)) {
        StoreRequest* req = item.second.get();
        if (!req->hasRoute()) {
            if (dropped)
                XQ_LOG(m_moduleName, Core::LogDefs::FINE,
                       "retryDroppedReqs skip this request as route is null " << *req);
            continue;
        }
        const std::vector<Core::MemberId> route = req->getRouteMembers();
        for (const Core::MemberId& member : droppedSeeders)
            for (const Core::MemberId& hop : route)
                if (hop == member) req->dropFromRoute(member);
        req->setRetry(true);
        if (Core::Ref<Core::Exception> error = m_host->post(req, 1)) {
            XQ_LOG_CODE(m_moduleName, Core::LogDefs::ERROR, Core::CoreErrors::UNHANDLED_EXCEPTION,
                        "\n" << error->toString());
            return;
        }
    }
}

void EntryManager::retryOutstandingReqs() { retryReqs(false); }

void EntryManager::retryDroppedReqs() { retryReqs(true); }

// ---------------------------------------------------------------- persister state and buffering

const char* EntryManager::getPersisterStateAsStr(PersisterState state) {
    switch (state) {
        case ONLINE:
            return "online";
        case OFFLINE:
            return "offline";
    }
    return "unknown persister state";
}

void EntryManager::moveState(PersisterState state) {
    if (state == m_persisterState) return;
    m_persisterState = state;
    if (state == ONLINE)
        m_persistInterval = PERSIST_INTERVAL_ONLINE;
    else if (state == OFFLINE)
        m_persistInterval = PERSIST_INTERVAL_OFFLINE;
}

bool EntryManager::willPersist() const {
    SpaceDef* def = m_host->getFullSpaceDef()->getSpaceDef();
    switch (def->getPersistenceType()) {
        case SpaceDef::SHARED_NOTHING:
            return true;
        case SpaceDef::SHARED_ALL:
            return def->getCachePolicy() != SpaceDef::READ_THROUGH;
        default:
            return false;
    }
}

Core::Ref<Core::Exception> EntryManager::beginPersist(StoredEntry* entry) {
    if (entry) {
        entry->setFileData(nullptr);
        entry->setPersistState(Entry::PERSISTING);
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::scanForPersist() {
    if (!m_persistOrder.empty())
        XQ_LOG(m_moduleName, Core::LogDefs::FINEST,
               getPersisterStateAsStr(m_persisterState) << " persist size=" << m_persistOrder.size());
    const int32_t state = m_host->getSpaceState();
    if (state != -1 && state != 2) return Core::Ref<Core::Exception>();
    StorePersister* persister = m_host->getPersister();
    int32_t handed = 0;
    for (auto it = m_persistOrder.begin(); it != m_persistOrder.end();) {
        auto current = it++;
        Core::Ref<Core::Tuple> key = current->first;
        Core::Ref<StoreUpdate> update = current->second;
        StoredEntry* entry = getStoredEntry(key.get());
        if (!entry) {
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "update for a key that does not exist");
            erasePersistKey(key.get());
            continue;
        }
        if (inTransition(entry) || entry->getInstanceNum() != 0) continue;
        // Later keys wait behind a write handed over and not yet answered.
        if (update->getPersistState() == StoreUpdate::PERSISTING) break;
        if (update->getPersistState() == StoreUpdate::PERSISTED) continue;
        XQ_LOG(m_moduleName, Core::LogDefs::FINER,
               getPersisterStateAsStr(m_persisterState) << " persisting update, type=" << update->getTypeName()
                                                        << " key_tuple=\n"
                                                        << *key);
        update->setPersistState(StoreUpdate::PERSISTING);
        if (persister) {
            if (update->getKind() == StoreUpdate::PUT)
                (void)persister->persistPut(update.get());
            else if (update->getKind() == StoreUpdate::TAKE)
                (void)persister->persistTake(update.get());
        }
        // While offline, one update per run probes the persister.
        if (m_persisterState == OFFLINE) break;
        if (++handed == MAX_REPLAY_COUNT) break;
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::flushPersistMap(int64_t count) {
    if (m_retryUpdateMap.empty()) return Core::Ref<Core::Exception>();
    XQ_LOG(m_moduleName, Core::LogDefs::FINEST,
           getPersisterStateAsStr(m_persisterState) << " persist size=" << m_retryUpdateMap.size());
    StorePersister* persister = m_host->getPersister();
    if (persister && persister->isSuspended()) return Core::Ref<Core::Exception>();
    int64_t handed = 0;
    bool reached = false;
    while (!m_retryUpdateMap.empty() && !reached) {
        auto first = m_retryUpdateMap.begin();
        Key key = first.key();
        std::vector<Core::Ref<StoreUpdate>>& list = *m_retryUpdateMap.find(key);
        while (!list.empty()) {
            Core::Ref<StoreUpdate> update = list.front();
            if (persister) {
                if (update->getKind() == StoreUpdate::PUT)
                    (void)persister->asyncPersistPut(update.get());
                else if (update->getKind() == StoreUpdate::TAKE)
                    (void)persister->asyncPersistTake(update.get());
            }
            ++handed;
            list.erase(list.begin());
            if (EntryStoreStats* stats = m_host->getStats()) --stats->pendingPersistCount;
            if (count != -1 && handed == count) {
                reached = true;
                break;
            }
        }
        if (list.empty()) m_retryUpdateMap.erase(key);
    }
    if (reached) XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "scanned : " << handed);
    if (m_retryUpdateMap.empty())
        XQ_LOG(m_moduleName, Core::LogDefs::INFO, "All pending/buffered file writes queued for retry");
    m_persistCount += handed;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::scanForSNPersist() {
    return framed(flushPersistMap(MAX_REPLAY_COUNT), "scanForSNPersist");
}

Core::Ref<Core::Exception> EntryManager::completeAsyncPersist(Core::Tuple* key, Core::ResourceId* entryId,
                                                              Core::Exception* error) {
    if (m_host->getFullSpaceDef()->getSpaceDef()->getPersistenceType() != SpaceDef::SHARED_ALL)
        XQ_LOG_CODE("", Core::LogDefs::FATAL, Core::CoreErrors::ASSERTION_FAILURE,
                    "failed _cond=m_components->m_fullSpaceDef->getPersistenceType() == "
                    "SpaceDef::PERSISTENCE_SHARED_ALL");
    if (!error) moveState(ONLINE);
    StoreUpdate* update = getPendingUpdate(key);
    if (!update) return Core::Ref<Core::Exception>();
    Core::ResourceId* id = update->getEntryId();
    if (!(id == entryId || (id && entryId && id->compare(entryId) == 0))) return Core::Ref<Core::Exception>();
    update->setPersistState(StoreUpdate::PERSISTED);
    Core::Ref<Core::ResourceId> requestId;
    (void)m_host->createRequestId(requestId);
    Core::Ref<StoreClean> clean(new StoreClean());
    clean->requestId = requestId;
    clean->key = Core::Ref<Core::Tuple>::share(key);
    clean->digest = key->getDigest();
    clean->entryId = Core::Ref<Core::ResourceId>::share(id);
    clean->kind = update->getKind() == StoreUpdate::PUT ? StoreClean::PUT : StoreClean::TAKE;
    clean->protocolLife = DEFAULT_PROTOCOL_LIFE;
    clean->spaceLife = DEFAULT_SPACE_LIFE;
    (void)m_host->process(clean.get());
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::completeSyncPersist(Core::FileData* record, StoredEntry* entry) {
    if (!entry) return Core::Ref<Core::Exception>();
    if (entry->getPersistState() == Entry::PERSISTING) {
        entry->setFileData(record);
        entry->setPersistState(Entry::PERSISTED);
    } else {
        XQ_LOG(m_moduleName, Core::LogDefs::FINEST,
               "Entry not in PERSISTING state " << static_cast<const void*>(entry->getEntryId()));
    }
    return Core::Ref<Core::Exception>();
}

void EntryManager::updatePersistFailCount(Core::Exception* error) {
    if (!error || error->getLastCause() == SpaceErrors::PERSISTER_OFFLINE) return;
    if (++m_persistFailCount % 1000 == 0)
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "one or more persistence failures " << error->toString());
}

Core::Ref<Core::Exception> EntryManager::readEvictedEntry(Core::Ref<Core::Tuple>& tuple, Core::FileData* record) {
    tuple = Core::Ref<Core::Tuple>();
    if (Core::Ref<Core::Exception> error = m_host->readEntry(record, tuple)) return framed(error, "readEvictedEntry");
    if (!tuple)
        return Core::Ref<Core::Exception>(
            new Core::Exception(SpaceErrors::ENTRY_NOT_PERSISTED, SOURCE, __LINE__, "readEvictedEntry"));
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::load(Core::Ref<StoredEntry>& stored, const LoadRequest& req) {
    stored = Core::Ref<StoredEntry>();
    EntryStoreStats* stats = m_host->getStats();
    if (stats && req.instanceNum == 0) {
        ++stats->putCount;
        if (req.doLock) ++stats->lockCount;
        if (req.doUnlock) ++stats->unlockCount;
    }
    if (getStoredEntry(req.tuple.get()) && isSharedNothing() && req.forLoading && !req.isExempt)
        return Core::Ref<Core::Exception>(
            new Core::Exception(SpaceErrors::ENTRY_ALREADY_EXISTS, SOURCE, __LINE__, "load", true));
    Core::ResourceId* entryId = req.entryId ? req.entryId.get() : req.requestId.get();
    Core::Ref<StoredEntry> entry(new StoredEntry(entryId, req.tuple.get(), req.instanceNum, req.viewNum, req.ttl));
    entry->setLoaded(req.isLoaded);
    entry->setWriteState(Entry::NO_WRITE);
    entry->setRequestId(req.originRequestId ? req.originRequestId.get() : req.requestId.get());
    if (isSharedNothing() && isLru()) {
        // Only the indexed fields stay in memory; the rest is read back from the data store.
        Core::Ref<Core::Tuple> cut = req.tuple->toSubTuple(m_host->getFullSpaceDef()->getIndexFieldDefList());
        if (cut) entry->setValueTuple(cut.get());
        entry->setEvicted(true);
        entry->setMarkedForEvict(false);
    }
    if (req.instanceNum == 0)
        ownEntry(entry.get());
    else if (req.instanceNum != NO_INSTANCE_NUM)
        ownReplicaEntry(entry.get());
    setStoredEntry(entry.get());
    if (stats) ++(req.instanceNum == 0 ? stats->originalCount : stats->replicaCount);
    stored = entry;
    return Core::Ref<Core::Exception>();
}

// ---------------------------------------------------------------- redistribution and consistency

bool EntryManager::keepsSyncCounters() const {
    if (!m_host || !m_host->getStats()) return false;
    const Core::StringValue& name = m_host->getFullSpaceDef()->getSpaceDef()->getSpaceName();
    return !(name.length() > 0 && name.c_str()[0] == '$');
}

void EntryManager::resetSyncCounters() {
    if (!keepsSyncCounters()) return;
    EntryStoreStats* stats = m_host->getStats();
    stats->syncCounter = 0;
    stats->syncKeyCount = m_primaryIndex ? static_cast<int64_t>(m_primaryIndex->size()) : 0;
}

void EntryManager::incrementSyncCounter() {
    if (keepsSyncCounters() && !m_host->isViewSynched()) ++m_host->getStats()->syncCounter;
}

Core::Ref<Core::Exception> EntryManager::completeViewSync() {
    m_syncedKeys.clear();
    resetSyncCounters();
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::completeTriggerSync(bool& applied, Core::ResourceId* requestId,
                                                             Core::Tuple* key) {
    applied = false;
    StoreRequest* req = getSpaceReq(key);
    if (!req || !requestId || !req->getRequestId() || req->getRequestId()->compare(requestId) != 0)
        return Core::Ref<Core::Exception>();
    Core::Ref<Core::Tuple> keep = Core::Ref<Core::Tuple>::share(key);
    // The entry leaves its role's structures first, so that no index,
    // expiry or eviction trace outlives it.
    if (StoredEntry* entry = getStoredEntry(key)) {
        Core::Ref<StoredEntry> held = Core::Ref<StoredEntry>::share(entry);
        if (entry->getInstanceNum() == 0)
            disownEntry(entry);
        else
            disownReplicaEntry(entry);
    }
    clearStoredEntry(key);
    m_syncedKeys.insert(keyOf(key));
    takeSpaceReq(key);
    retryPendingReqs(key);
    applied = true;
    return Core::Ref<Core::Exception>();
}

int32_t EntryManager::verifyInstance() const {
    int32_t mismatches = 0;
    for (ConstIndexIter it = static_cast<const Index&>(*m_primaryIndex).begin(); !it.isEnd(); it.next()) {
        StoredEntry* entry = it.getValue();
        const uint32_t expected = m_host->getInstanceNum(entry->getDigest());
        if (expected == entry->getInstanceNum() && expected != NO_INSTANCE_NUM) continue;
        XQ_LOG(m_moduleName, Core::LogDefs::INFO,
               "failed expected instance=" << expected << " found=" << entry->getInstanceNum());
        ++mismatches;
    }
    return mismatches;
}

void EntryManager::setConsistencyCheck(bool on) {
    m_isConsistencyCheck = on;
    if (on) return;
    Core::TVector<Key> keys;
    for (auto it = m_consistencyCheckMap.begin(); it != m_consistencyCheckMap.end(); ++it) keys.push_back(it.key());
    for (uint64_t i = 0; i < keys.size(); ++i) {
        StoredEntry* entry = getStoredEntry(keys[i].get());
        if (!entry || keepEntry(entry, false)) continue;
        Core::Ref<StoredEntry> held = Core::Ref<StoredEntry>::share(entry);
        if (entry->getInstanceNum() == 0)
            disownEntry(entry);
        else
            disownReplicaEntry(entry);
        clearStoredEntry(keys[i].get());
    }
    m_consistencyCheckMap.clear();
}

void EntryManager::setLogNum(Core::Tuple* key, int64_t logNum) { m_consistencyCheckMap.insert(keyOf(key), logNum); }

const int64_t* EntryManager::getLogNum(Core::Tuple* key) const { return m_consistencyCheckMap.find(lookupKey(key)); }

void EntryManager::addConsistencyCheckEntry(StoredEntry* entry) {
    m_consistencyCheckList.push_back(Core::Ref<StoredEntry>::share(entry));
}

Core::Ref<Core::Exception> EntryManager::clearConsistencyCheckMap() {
    if (!m_consistencyCheckList.empty())
        XQ_LOG(m_moduleName, Core::LogDefs::FINE,
               "expiring remote site consistency check map entries: size=[" << m_consistencyCheckList.size() << "]");
    for (const Core::Ref<StoredEntry>& entry : m_consistencyCheckList) {
        Core::Tuple* key = entry->getValueTuple();
        const int64_t* logNum = m_consistencyCheckMap.find(lookupKey(key));
        if (!logNum) continue;
        XQ_LOG(m_moduleName, Core::LogDefs::FINE,
               "removing expired consistency check map entry: log_num=[" << *logNum << "]");
        if (entry->getInstanceNum() == 0)
            disownEntry(entry.get());
        else
            disownReplicaEntry(entry.get());
        // A newer entry filed under the key since stays.
        if (getStoredEntry(key) == entry.get()) clearStoredEntry(key);
        m_consistencyCheckMap.erase(lookupKey(key));
    }
    m_consistencyCheckList.clear();
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::collectSpaceStats() {
    return framed(m_host->takeStatsSnapshot(), "collectSpaceStats");
}

// ---- Queries and reads ----

namespace {

Core::Ref<Core::Exception> spaceError(const Core::StringValue& code, const char* function) {
    return Core::Ref<Core::Exception>(new Core::Exception(code, SOURCE, __LINE__, function));
}

void raiseGetCount(EntryStoreStats* stats, int64_t by = 1) {
    if (stats) stats->getCount += by;
}

void countQuery(EntryStoreStats* stats) {
    if (stats) ++stats->queryCount;
}

}  // namespace

// ---------------------------------------------------------------- sync walk

namespace {

// Wrap-around order of view numbers: n is older than m when m is ahead.
bool isViewNumOlder(uint32_t n, uint32_t m) {
    if (n == m) return false;
    return m > n ? m - n < 0x80000000u : n - m >= 0x80000000u;
}

}  // namespace

Core::TupleDef* EntryManager::getTupleDef() const {
    return m_host ? m_host->getFullSpaceDef()->getTupleDef() : nullptr;
}

bool EntryManager::isHiddenFrom(StoredEntry* entry, Core::ResourceId* reader) const {
    // Most walks meet no open transaction: skip hashing the key then.
    if (m_transactionMap.size() == 0) return false;
    Core::ResourceId* owner = getTransactionId(entry->getValueTuple());
    if (!owner) return false;
    // Without a record here the transaction counts as still open: its id is
    // kept on the key only until it ends.
    if (TransactionSpace* transactions = m_host->getTransactionSpace()) {
        Core::Ref<Transaction> record;
        if (!transactions->getTransaction(record, owner) && record &&
            record->getState() != Transaction::UNCOMMITTED)
            return false;
    }
    return !reader || reader->compare(owner) != 0;
}

bool EntryManager::isOwnedReplica(const StoredEntry* entry) const {
    return !m_host->getDroppedSeeders().empty() && m_host->getInstanceNum(entry->getDigest()) == 0;
}

Core::Ref<Core::Exception> EntryManager::prepareStatement(Core::Ref<QueryStmt>& stmt, const Core::StringValue& filter,
                                                          const char* function) const {
    Core::Ref<QueryParser> parser(new QueryParser(m_moduleName));
    Core::Ref<QueryStmt> parsed;
    if (Core::Ref<Core::Exception> error = parser->parse(parsed, filter)) return framed(error, function);
    if (Core::Ref<Core::Exception> error = parsed->initialize()) return framed(error, function);
    FullSpaceDef* def = m_host->getFullSpaceDef();
    if (Core::Ref<Core::Exception> error = parsed->verify(def->getTupleDef(), def->getKeyDef()))
        return framed(error, function);
    stmt = parsed;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::query(Core::Ref<ResultSet>& rs, Core::Ref<QueryStats>& stats, QueryReq* req,
                                               Core::ResourceId* transactionId, uint32_t instanceNum, QueryStmt* stmt,
                                               long rowBound, long limit) {
    countQuery(m_host->getStats());
    const bool addressed =
        m_host->getFullSpaceDef()->getSpaceDef()->getDistributionPolicy() == SpaceDef::ADDRESSED;
    Core::Ref<Core::Exception> error = stmt->getResultSet(
        rs, stats, this, m_host->getLocalMember(), m_host->getQueryStatsSpace(),
        m_host->getFullSpaceDef()->getSpaceDef()->getSpaceName(), req ? req->getRequestId() : nullptr,
        req ? req->getParentRequestId() : nullptr, transactionId, rowBound, limit, instanceNum, addressed,
        m_host->getStats());
    if (error) return framed(error, "query");
    if (Core::Log::isEnabled(m_moduleName, Core::LogDefs::FINER)) {
        std::ostringstream text;
        rs->streamOut(text, Core::FORMAT_COMPACT, 0);
        XQ_LOG(m_moduleName, Core::LogDefs::FINER, text.str());
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::getEntries(Core::Object* out, uint32_t instanceNum,
                                                    Core::Ref<QueryStats>& stats, const Core::StringValue& filter,
                                                    Core::ResourceId* requestId) {
    countQuery(m_host->getStats());
    Core::Ref<QueryStmt> stmt;
    if (Core::Ref<Core::Exception> error = prepareStatement(stmt, filter, "getEntries")) return error;
    Core::Ref<QueryResult> plan;
    if (Core::Ref<Core::Exception> error =
            stmt->getQueryResult(plan, stats, this, m_host->getLocalMember(), m_host->getQueryStatsSpace(),
                                 m_host->getFullSpaceDef()->getSpaceDef()->getSpaceName(), "Get Entries",
                                 requestId, nullptr))
        return framed(error, "getEntries");
    Core::Collection* list = dynamic_cast<Core::Collection*>(out);
    Core::Map* map = list ? nullptr : dynamic_cast<Core::Map*>(out);
    plan->init();
    while (plan->hasNext()) {
        StoredEntry* entry = plan->next();
        if (!entry || entry->getWriteState() != Entry::NO_WRITE) continue;
        if (instanceNum != ResultSet::ALL_INSTANCES && instanceNum != entry->getInstanceNum()) continue;
        // A plan only narrows the candidates (a scan narrows nothing): the
        // filter itself decides unless the plan answered it whole.
        if (plan->needsEval()) {
            if (entry->isNull()) continue;
            Core::Value answer(false);
            const Core::TupleAdapter adapter(entry->getValueTuple(), nullptr, false, entry->getTtl());
            if (stmt->eval(answer, adapter) || answer.getType() != Core::TYPE_BOOL || !answer.getBool()) continue;
        }
        if (list)
            list->insert(Core::Value(entry));
        else if (map)
            map->insert(Core::Value(entry), Core::Value(static_cast<uint32_t>(1)));
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::getEntryHandlesCount(long& count, Core::ResourceId* requestId,
                                                              Core::ResourceId* parentRequestId,
                                                              uint32_t instanceNum, const Core::StringValue& filter) {
    countQuery(m_host->getStats());
    Core::Ref<QueryStmt> stmt;
    if (Core::Ref<Core::Exception> error = prepareStatement(stmt, filter, "getEntryHandlesCount")) return error;
    const bool addressed =
        m_host->getFullSpaceDef()->getSpaceDef()->getDistributionPolicy() == SpaceDef::ADDRESSED;
    return framed(stmt->getResultSetSize(count, this, m_host->getLocalMember(), m_host->getQueryStatsSpace(),
                                         m_host->getFullSpaceDef()->getSpaceDef()->getSpaceName(), requestId,
                                         parentRequestId, nullptr, instanceNum, addressed),
                  "getEntryHandlesCount");
}

Core::Ref<Core::Exception> EntryManager::explainQuery(Core::Ref<Core::Map>& plan, uint32_t,
                                                      const Core::StringValue& filter, Core::ResourceId* requestId,
                                                      Core::ResourceId* parentRequestId) {
    Core::Ref<QueryStmt> stmt;
    if (Core::Ref<Core::Exception> error = prepareStatement(stmt, filter, "explainQuery")) return error;
    Core::Ref<QueryResult> result;
    Core::Ref<QueryStats> stats;
    QueryStatsSpace* statsSpace = m_host->getQueryStatsSpace();
    if (Core::Ref<Core::Exception> error =
            stmt->getQueryResult(result, stats, this, m_host->getLocalMember(), statsSpace,
                                 m_host->getFullSpaceDef()->getSpaceDef()->getSpaceName(), "Explain", requestId,
                                 parentRequestId))
        return framed(error, "explainQuery");
    if (!stats)
        XQ_LOG_CODE(m_moduleName, Core::LogDefs::ERROR, Core::CoreErrors::ASSERTION_FAILURE,
                    "failed _cond=queryStats != NULL");
    else if (statsSpace)
        statsSpace->takeQueryStats(stats.get(), QueryStats::COMPLETED);
    Core::StringValue scanType, indexName;
    result->populateStatsInfo(scanType, indexName);
    Core::Ref<Core::HashMap> answer(new Core::HashMap());
    answer->insert(Core::Value("scan_type"), Core::Value(scanType.c_str()));
    answer->insert(Core::Value("index_name"), Core::Value(indexName.c_str()));
    answer->insert(Core::Value("estimate_cost"), Core::Value(static_cast<int64_t>(result->getSize())));
    plan = answer;
    return Core::Ref<Core::Exception>();
}

void EntryManager::getExtreme(Core::Value& result, const Core::StringValue& fieldName, bool greatest) const {
    if (!m_primaryIndex) return;
    for (ConstIndexIter it = static_cast<const Index*>(m_primaryIndex.get())->begin(); !it.isEnd(); it.next()) {
        const Core::Value value = it.getValue()->getValueTuple()->getValueByName(fieldName);
        // An entry without the field has no say in the answer.
        if (value.isNone()) continue;
        const int64_t c = result.isNone() ? 0 : value.compare(result);
        if (result.isNone() || (greatest ? c > 0 : c < 0)) result = value;
    }
}

void EntryManager::getMin(Core::Value& result, const Core::StringValue& fieldName) const {
    getExtreme(result, fieldName, false);
}

void EntryManager::getMax(Core::Value& result, const Core::StringValue& fieldName) const {
    getExtreme(result, fieldName, true);
}

void EntryManager::getTupleSize(unsigned long& totalSize, unsigned long& count) const {
    totalSize = 0;
    count = m_primaryIndex ? m_primaryIndex->size() : 0;
    if (!m_primaryIndex) return;
    for (ConstIndexIter it = static_cast<const Index*>(m_primaryIndex.get())->begin(); !it.isEnd(); it.next())
        totalSize += it.getValue()->getValueTuple()->getImageSize();
}

void EntryManager::touchEntry(StoredEntry* entry) {
    auto* pos = m_entryListPos.find(idOf(entry->getEntryId()));
    if (!pos) {
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "eviction list had error but is now fixed");
        return;
    }
    m_entryList.splice(m_entryList.end(), m_entryList, *pos);
}

Core::Ref<Core::Exception> EntryManager::checkGetFilter(GetReq* req, Core::Tuple* tuple, int64_t ttl,
                                                        const char* function) const {
    QueryNode* filter = req->getFilterNode();
    if (!filter) return Core::Ref<Core::Exception>();
    Core::Value answer;
    const Core::TupleAdapter adapter(tuple, nullptr, false, ttl);
    if (Core::Ref<Core::Exception> error = filter->visit(adapter, answer)) return framed(error, function);
    if (!answer.getBool()) return spaceError(SpaceErrors::ENTRY_MISMATCH, function);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::get(OpResult* result, GetReq* req) {
    if (!req->isAnswered()) raiseGetCount(m_host->getStats());
    Core::Tuple* key = req->getKeyTuple();
    StoredEntry* stored = getStoredEntry(key);
    result->setEntry(this, stored, req->isIncludeNull());
    if (!stored) return spaceError(SpaceErrors::ENTRY_NOT_FOUND, "get");
    if (inTransition(stored)) {
        Core::Ref<StoreSpaceReq> pended(new StoreSpaceReq(req));
        addPendingReq(stored->getValueTuple(), createClone(pended.get()).get());
        return spaceError(SpaceErrors::ENTRY_TRANSITION_STATE, "get");
    }
    if (isHiddenFrom(stored, req->getTransactionId())) {
        Entry* committed = getRollbackEntry(stored->getValueTuple());
        if (!committed || committed->isNull()) return spaceError(SpaceErrors::ENTRY_NOT_FOUND, "get");
        result->m_entry = Core::Ref<Entry>::share(committed);
    }
    Entry* form = result->m_entry.get();
    if (req->getEntryId() && form && form->getEntryId() && req->getEntryId()->compare(form->getEntryId()) != 0)
        return spaceError(SpaceErrors::ENTRY_MISMATCH, "get");
    if (stored->isEvicted()) return spaceError(SpaceErrors::ENTRY_NOT_FOUND, "get");
    if (stored->isNull() && !form) return spaceError(SpaceErrors::ENTRY_NOT_FOUND, "get");
    if (form)
        if (Core::Ref<Core::Exception> error = checkGetFilter(req, form->getValueTuple(), form->getTtl(), "get"))
            return error;
    // Reads count as use: eviction goes by least recent use, reads included.
    if (isLru() && stored->getInstanceNum() == 0) touchEntry(stored);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::localGet(OpResult* result, GetReq* req) {
    Core::Tuple* key = req->getKeyTuple();
    StoredEntry* stored = getStoredEntry(key);
    if (stored && isHiddenFrom(stored, req->getTransactionId())) {
        Entry* committed = getRollbackEntry(stored->getValueTuple());
        if (!committed || committed->isNull()) return spaceError(SpaceErrors::ENTRY_NOT_FOUND, "localGet");
        result->m_entry = Core::Ref<Entry>::share(committed);
        if (req->getEntryId() && committed->getEntryId() &&
            req->getEntryId()->compare(committed->getEntryId()) != 0)
            return spaceError(SpaceErrors::ENTRY_MISMATCH, "localGet");
        return checkGetFilter(req, committed->getValueTuple(), committed->getTtl(), "localGet");
    }
    result->setEntry(this, stored, false);
    if (!stored) return spaceError(SpaceErrors::ENTRY_NOT_FOUND, "localGet");
    if (inTransition(stored)) return spaceError(SpaceErrors::ENTRY_TRANSITION_STATE, "localGet");
    if (req->getEntryId() && stored->getEntryId() && req->getEntryId()->compare(stored->getEntryId()) != 0)
        return spaceError(SpaceErrors::ENTRY_MISMATCH, "localGet");
    if (stored->isEvicted() || stored->isNull()) return spaceError(SpaceErrors::ENTRY_NOT_FOUND, "localGet");
    if (Core::Ref<Core::Exception> error =
            checkGetFilter(req, stored->getValueTuple(), stored->getTtl(), "localGet"))
        return error;
    raiseGetCount(m_host->getStats());
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::syncGet(OpResult* result, SyncGetReq* req) {
    raiseGetCount(m_host->getStats());
    StoredEntry* stored = getStoredEntry(req->getKeyTuple());
    if (!stored) return spaceError(SpaceErrors::ENTRY_NOT_FOUND, "syncGet");
    if (inTransition(stored)) return spaceError(SpaceErrors::ENTRY_TRANSITION_STATE, "syncGet");
    Core::Ref<Entry> form;
    if (!stored->isEvicted()) {
        form = toEntry(stored);
    } else {
        Core::Ref<Core::Tuple> value;
        if (Core::Ref<Core::Exception> error = readEvictedEntry(value, stored->getFileData())) {
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING, error->toString());
            form = toEntry(stored);
        } else {
            Core::Ref<StoredEntry> copy = stored->copy();
            copy->setValueTuple(value.get());
            form = toEntry(copy.get(), getEntryLock(stored->getValueTuple()));
            if (Core::Ref<Core::Exception> evictError = evictEntry(stored)) return framed(evictError, "syncGet");
        }
    }
    form->setRollbackEntry(getRollbackEntry(stored->getValueTuple()));
    result->setEntry(stored, form.get());
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::cursorGet(Core::Ref<UniqueTupleList>& batch, int32_t& versionId,
                                                   Core::Ref<QueryStats>& stats, const Core::StringValue& queryKind,
                                                   UniqueTuple* position, int32_t positionVersion, QueryStmt* stmt,
                                                   Core::ResourceId* transactionId, long batchSize,
                                                   Core::ResourceId* requestId, Core::ResourceId* parentRequestId) {
    versionId = -1;
    Core::Ref<QueryResult> plan;
    if (Core::Ref<Core::Exception> error =
            stmt->getQueryResult(plan, stats, this, m_host->getLocalMember(), m_host->getQueryStatsSpace(),
                                 m_host->getFullSpaceDef()->getSpaceDef()->getSpaceName(), queryKind, requestId,
                                 parentRequestId))
        return framed(error, "cursorGet");
    const bool ascending = stmt->isAscending();
    Index* index = m_primaryIndex.get();
    IndexIter start, stop;
    bool stepStartBack = false;  // descending: start one before an end position
    if (IndexScanResult* scan = dynamic_cast<IndexScanResult*>(plan.get())) {
        index = scan->getIndex();
        start = ascending ? scan->getStart() : scan->getEnd();
        stop = ascending ? scan->getEnd() : scan->getStart();
        if (!ascending) {
            stepStartBack = true;
            stop.prev();
        }
    } else if (ComputedResult* computed = dynamic_cast<ComputedResult*>(plan.get())) {
        computed->init();
        index = computed->getIndex();
        start = ascending ? computed->getBegin() : computed->getEnd();
        stop = ascending ? computed->getEnd() : computed->getBegin();
        if (!ascending) {
            stepStartBack = true;
            stop.prev();
        }
    } else if (TableScanResult* table = dynamic_cast<TableScanResult*>(plan.get())) {
        index = table->getIndex();
        start = ascending ? table->getStart() : table->getEnd();
        stop = table->getEnd();
        stepStartBack = !ascending;
    } else {
        start = ascending ? index->begin() : index->end();
        stop = index->end();
        stepStartBack = !ascending;
    }
    if (stepStartBack && start == index->end()) start.prev();

    IndexIter current;
    if (position && positionVersion == index->getVersionId())
        current = ascending ? index->findNext(position) : index->findPrevious(position);
    else
        current = start;
    versionId = index->getVersionId();
    batch = new UniqueTupleList();
    if (current.isEnd() || current == stop) return Core::Ref<Core::Exception>();

    Core::StringList* selectList = stmt->getSelectList();
    int64_t scanned = 0;
    while (true) {
        ++scanned;
        if (scanned % ResultSet::ABORT_POLL_INTERVAL == 0 && stats && stats->isAbort()) break;
        StoredEntry* entry = current.getValue();
        bool take = entry->getInstanceNum() == 0 || isOwnedReplica(entry);
        Core::Ref<Core::Tuple> tuple;
        Core::ResourceId* entryId = entry->getEntryId();
        if (take && isHiddenFrom(entry, transactionId)) {
            Entry* committed = getRollbackEntry(entry->getValueTuple());
            if (!committed || committed->isNull()) {
                take = false;
            } else {
                tuple = Core::Ref<Core::Tuple>::share(committed->getValueTuple());
                entryId = committed->getEntryId();
            }
        } else if (take && entry->isNull()) {
            take = false;
        } else if (take) {
            tuple = Core::Ref<Core::Tuple>::share(entry->getValueTuple());
            if (entry->isEvicted()) {
                Core::Ref<Core::Tuple> value;
                if (Core::Ref<Core::Exception> error = readEvictedEntry(value, entry->getFileData()))
                    XQ_LOG(m_moduleName, Core::LogDefs::FINEST, error->toString());
                else
                    tuple = value;
            }
        }
        if (take) {
            Core::Value answer;
            const Core::TupleAdapter adapter(tuple.get(), nullptr, false, entry->getTtl());
            if (Core::Ref<Core::Exception> error = stmt->eval(answer, adapter)) return framed(error, "cursorGet");
            if (answer.getBool()) {
                Core::Ref<Core::Tuple> row =
                    selectList && selectList->size() > 0 ? tuple->toSubTuple(selectList) : tuple;
                Core::Ref<UniqueTuple> unique(
                    new UniqueTuple(row.get(), entryId, entry->getTtl(), false, entry->getInstanceNum()));
                batch->add(unique.get());
            }
        }
        if (ascending)
            current.next();
        else
            current.prev();
        if (static_cast<long>(batch->size()) == batchSize || current == stop || current.isEnd()) break;
    }
    if (scanned > MAX_QUERY_SIZE && !position)
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
               "Large query, scanned_count=" << scanned << ", filter = [" << stmt->getQueryText() << "] ");
    raiseGetCount(m_host->getStats(), static_cast<int64_t>(batch->size()));
    return Core::Ref<Core::Exception>();
}

bool EntryManager::isEntrySynced(Core::Ref<Core::Vector>& seeders, Core::Tuple* key) {
    StoredEntry* entry = getStoredEntry(key);
    seeders = m_host->getSyncSeeders(entry ? entry->getDigest() : key->getDigest());
    if (m_syncedKeys.contains(lookupKey(key))) return true;
    if (entry && (inTransition(entry) || !isViewNumOlder(entry->getViewNum(), m_host->getAcceptedViewNum())))
        return true;
    if (seeders) {
        for (uint64_t i = 0; i < seeders->size(); ++i) {
            const Node* node = dynamic_cast<const Node*>(seeders->getValueByPos(i)->getObject());
            if (!node || node->getPeerState() != SpaceMemberDescriptor::seeder_state) return false;
        }
    }
    incrementSyncCounter();
    return true;
}

Core::Ref<Core::Exception> EntryManager::nextSyncEntry(Core::Ref<Entry>& entry, Core::Ref<Core::Vector>& seeders) {
    entry = Core::Ref<Entry>();
    seeders = Core::Ref<Core::Vector>();
    // Copies arriving while the walk waits for its answers may grow the
    // index, which leaves the cursor behind: the walk starts over, passing
    // over what it already sent (now current or still in transition), so
    // that no entry is left out.
    if (m_isSyncWalking && m_syncCursor.getHolder() && !m_syncCursor.isValid())
        m_syncCursor = m_primaryIndex->begin();
    while (!m_syncCursor.isEnd()) {
        Core::Ref<StoredEntry> stored = Core::Ref<StoredEntry>::share(m_syncCursor.getValue());
        // Moved on first: nothing below may leave the walk on this entry.
        m_syncCursor.next();
        if (inTransition(stored.get())) continue;
        Core::Tuple* key = stored->getValueTuple();
        if (isEntrySynced(seeders, key)) continue;
        Core::Ref<Core::Tuple> full;
        if (stored->isEvicted()) {
            if (Core::Ref<Core::Exception> error = readEvictedEntry(full, stored->getFileData())) {
                XQ_LOG(m_moduleName, Core::LogDefs::FINEST,
                       "sync walk passes over an entry it cannot read back: " << error->getLastMsg());
                continue;
            }
        }
        entry = toEntry(stored.get());
        if (!entry) {
            seeders = Core::Ref<Core::Vector>();
            return Core::Ref<Core::Exception>(new Core::Exception(Core::CoreErrors::OUT_OF_MEMORY, SOURCE, __LINE__,
                                                                  "nextSyncEntry"));
        }
        if (full) {
            entry->setValueTuple(full.get());
            // Read back for the walk only: the store keeps it evicted.
            if (Core::Ref<Core::Exception> error = evictEntry(stored.get())) return framed(error, "nextSyncEntry");
        }
        return Core::Ref<Core::Exception>();
    }
    seeders = Core::Ref<Core::Vector>();
    m_isSyncWalking = false;
    resetSyncCounters();
    return Core::Ref<Core::Exception>();
}

// ---------------------------------------------------------------- persist answers

Core::Ref<Core::Exception> EntryManager::completeAsyncPersist(Core::Tuple* key, Core::FileData* record,
                                                              Core::ResourceId* entryId, uint64_t digest,
                                                              uint64_t hash) {
    if (!isSharedNothing())
        XQ_LOG_CODE("", Core::LogDefs::FATAL, Core::CoreErrors::ASSERTION_FAILURE,
                    "failed _cond=m_components->m_fullSpaceDef->getPersistenceType() == "
                    "SpaceDef::PERSISTENCE_SHARED_NOTHING");
    --m_persistCount;
    if (m_persistCount == 0 && m_retryUpdateMap.empty())
        if (StorePersister* persister = m_host->getPersister()) (void)persister->tryReset();
    StoredEntry* entry = key ? getStoredEntry(key) : nullptr;
    // Matched by value: a copied id of the same version is the same version.
    const bool sameVersion = entry && entry->getEntryId() && entryId && entry->getEntryId()->compare(entryId) == 0;
    if (sameVersion) {
        if (entry->getPersistState() != Entry::PERSISTING) {
            XQ_LOG(m_moduleName, Core::LogDefs::FINEST,
                   "Entry not in PERSISTING state" << static_cast<const void*>(entry->getEntryId()));
        } else if (record) {
            // Without a record the write is still to be retried: the entry
            // stays persisting until the retry tells where its record lies.
            entry->setFileData(record);
            entry->setPersistState(Entry::PERSISTED);
        }
        return Core::Ref<Core::Exception>();
    }
    if (!record || record->getPos() == -1) return Core::Ref<Core::Exception>();
    // The record belongs to a version that is gone: remove it again.
    Core::Ref<Entry> gone(new Entry());
    gone->setValueTuple(key);
    gone->setFileData(record);
    gone->setEntryId(entryId);
    gone->setDigest(digest);
    gone->setHash(hash);
    Core::Ref<TakeUpdate> take(new TakeUpdate());
    take->setOldEntry(gone.get());
    StorePersister* persister = m_host->getPersister();
    if (!persister) return Core::Ref<Core::Exception>();
    return framed(persister->persistTake(take.get()), "completeAsyncPersist");
}

void EntryManager::handlePersistException(Core::Exception* error) {
    PersistReq* req = error ? dynamic_cast<PersistReq*>(error->getObject().get()) : nullptr;
    SpaceUpdate* update = req ? req->getUpdate() : nullptr;
    if (!req || !update) {
        XQ_LOG_CODE("", Core::LogDefs::FATAL, Core::CoreErrors::ASSERTION_FAILURE, "failed _cond=persistReq != NULL");
        return;
    }
    Core::Ref<SpaceUpdate> held = Core::Ref<SpaceUpdate>::share(update);
    Entry* entry = update->getKind() == StoreUpdate::PUT ? update->getNewEntry() : update->getOldEntry();
    if (entry) entry->setTupleDef(m_host->getFullSpaceDef()->getTupleDef());
    Core::Tuple* key = entry ? entry->getValueTuple() : nullptr;
    SpaceDef* def = m_host->getFullSpaceDef()->getSpaceDef();
    const Core::StringValue cause = error->getLastCause();
    if (def->getPersistenceType() == SpaceDef::SHARED_NOTHING) {
        handlePersistException(cause, update);
    } else if (def->getPersistenceType() == SpaceDef::SHARED_ALL &&
               def->getPersistencePolicy() == SpaceDef::PERSISTENCE_ASYNC) {
        if (cause == SpaceErrors::PERSISTER_OFFLINE) {
            moveState(OFFLINE);
            StoreUpdate* waiting = key ? getPendingUpdate(key) : nullptr;
            Core::ResourceId* id = waiting ? waiting->getEntryId() : nullptr;
            if (!id || !update->getEntryId() || id->compare(update->getEntryId()) != 0) return;
            // Written again once the persister is back.
            waiting->setPersistState(StoreUpdate::PERSIST);
        } else {
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "persist error " << error->getLastMsg());
            if (key) (void)completeAsyncPersist(key, update->getEntryId(), error);
        }
    }
    updatePersistFailCount(error);
}

void EntryManager::handlePersistException(const Core::StringValue&, StoreUpdate* update) {
    Core::Ref<StoreUpdate> buffered;
    Core::Ref<Core::Tuple> key;
    if (update && update->getKind() == StoreUpdate::PUT && update->getNewEntry()) {
        Entry* fresh = update->getNewEntry();
        Entry* old = update->getOldEntry();
        if (!fresh->getFileData()) {
            buffered = Core::Ref<StoreUpdate>::share(update);
            if (fresh->getValueTuple()) key = fresh->getValueTuple()->toKeyTuple();
        } else if (old && old->getFileData() && old->getFileData()->getPos() != -1) {
            // The new record exists; what failed is the removal of the old one.
            Core::Ref<TakeUpdate> take(new TakeUpdate());
            take->setOldEntry(old);
            buffered = take;
            key = Core::Ref<Core::Tuple>::share(old->getValueTuple());
        }
        (void)completeAsyncPersist(fresh->getValueTuple(), fresh->getFileData(), fresh->getEntryId(),
                                   fresh->getDigest(), fresh->getHash());
    } else if (update && update->getKind() == StoreUpdate::TAKE && update->getOldEntry()) {
        Entry* old = update->getOldEntry();
        if (old->getFileData() && old->getFileData()->getPos() != -1) {
            buffered = Core::Ref<StoreUpdate>::share(update);
            key = Core::Ref<Core::Tuple>::share(old->getValueTuple());
        }
    }
    if (buffered && key) {
        std::vector<Core::Ref<StoreUpdate>>* list = m_retryUpdateMap.find(lookupKey(key.get()));
        if (!list) {
            if (m_retryUpdateMap.empty())
                XQ_LOG(m_moduleName, Core::LogDefs::INFO,
                       "Seeder experiencing disk write failure, buffering for retry later");
            m_retryUpdateMap.insert(keyOf(key.get()), std::vector<Core::Ref<StoreUpdate>>());
            list = m_retryUpdateMap.find(lookupKey(key.get()));
        }
        list->push_back(buffered);
    }
    if (EntryStoreStats* stats = m_host->getStats()) ++stats->pendingPersistCount;
}

// ---------------------------------------------------------------- operation-result forms

Core::Ref<Core::Exception> EntryManager::undo(OpResult* result, Core::ResourceId* requestId, Core::Tuple* key) {
    Core::Ref<StoreRequest> completed;
    Core::Ref<Core::Exception> error = undo(completed, requestId, key);
    if (completed) {
        result->m_pendingRequest = Core::Ref<SpaceReq>::share(dynamic_cast<SpaceReq*>(completed.get()));
        result->m_isApplied = true;
    }
    return error;
}

Core::Ref<Core::Exception> EntryManager::beginPersist(const OpResult* result) {
    return beginPersist(result ? result->m_storedEntry.get() : nullptr);
}

Core::Ref<Core::Exception> EntryManager::load(OpResult* result, PutReq* req) {
    LoadRequest fields;
    fields.requestId = Core::Ref<Core::ResourceId>::share(req->getRequestId());
    fields.entryId = Core::Ref<Core::ResourceId>::share(req->getEntryId());
    fields.originRequestId = Core::Ref<Core::ResourceId>::share(req->getEntryRequestId());
    fields.tuple = Core::Ref<Core::Tuple>::share(req->getTuple());
    fields.instanceNum = req->getInstanceNum();
    fields.viewNum = req->getViewNum();
    fields.ttl = req->getTtl();
    fields.isLoaded = req->isLoad();
    fields.forLoading = req->isForLoading();
    fields.isExempt = req->isDoOverwrite();
    fields.doLock = req->isDoLock();
    fields.doUnlock = req->isDoUnlock();
    if (!fields.tuple || !fields.requestId)
        return Core::Ref<Core::Exception>(new Core::Exception(Core::CoreErrors::NULL_OBJECT, SOURCE, __LINE__, "load"));
    Core::Ref<StoredEntry> stored;
    if (Core::Ref<Core::Exception> error = load(stored, fields)) return error;
    result->setEntry(this, stored.get(), false);
    result->m_isApplied = true;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> EntryManager::completeTriggerSync(OpResult* result, Core::ResourceId* requestId,
                                                             Core::Tuple* key) {
    bool applied = false;
    Core::Ref<Core::Exception> error = completeTriggerSync(applied, requestId, key);
    if (applied) result->m_isApplied = true;
    return error;
}
