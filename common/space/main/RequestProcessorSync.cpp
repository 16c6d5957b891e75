// Loading and synchronising entries: loads split over the seeders, copies
// carried to their new holders, and membership changes handed on.

#include <map>
#include <string>
#include <vector>

#include "common/gmp/Route.h"
#include "common/space/main/Entry.h"
#include "common/space/main/EntryList.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/PeerChangeProcessor.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/main/message/LoadReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/system/SpaceState.h"
#include "core/collection/HashMap.h"
#include "core/system/Log.h"

namespace {

constexpr uint32_t REQUESTER = 0xFFFFFFFFu;  // instance number -1
constexpr uint32_t NO_COPY = 0xFFFFFFFFu;    // a copy this member gives up
constexpr uint32_t NO_INSTANCE = 0xFFFFFFFEu;  // an entry without a copy number

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* function) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

Core::Ref<Core::HashMap> loadCounts(int64_t failed, int64_t loaded) {
    Core::Ref<Core::HashMap> counts(new Core::HashMap());
    counts->insert(Core::Value("fail_count"), Core::Value(static_cast<long>(failed)));
    counts->insert(Core::Value("load_count"), Core::Value(static_cast<long>(loaded)));
    return counts;
}

}  // namespace

Core::Ref<Core::Exception> RequestProcessor::process(SyncReq* message) {
    if (!m_host) return nullptr;
    bool fromHere = message->getInstanceNum() == REQUESTER;
    if (fromHere) {
        if (Entry* entry = message->getEntry())
            entry->setPendingUpdate(getPendingUpdate(entry->getValueTuple()));
        if (Core::Ref<Core::Exception> err = coherency(message)) return framed(err, "process");
        bool isLocal = false;
        sendToOwner(isLocal, message);
        if (!isLocal) return nullptr;
    } else if (message->getInstanceNum() == 0 && dropSpaceReqAsOwner(message)) {
        return nullptr;
    }

    Core::Ref<OpResult> result(new OpResult(message));
    Core::Ref<Core::Exception> err = beginSync(result.get(), message);
    if (err && !message->isRetry()) {
        if (message->getInstanceNum() == 0) {
            Core::StringValue cause = err->getLastCause();
            if (cause == SpaceErrors::ENTRY_TRANSITION_STATE) return nullptr;
            if (cause == SpaceErrors::ENTRY_ALREADY_SYNCED || cause == SpaceErrors::ENTRY_NOT_FOUND) {
                ackSync(message);
                return nullptr;
            }
            return framed(err, "process");
        }
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
               "inconsistency detected\n\tinstance_num=" << message->getInstanceNum() << "\n"
                                                         << err->toString());
    }

    Core::Ref<SpaceUpdate> update;
    Entry* entry = result->m_entry.get();
    if (entry && entry->getInstanceNum() == NO_COPY) {
        Core::Ref<TakeUpdate> take(new TakeUpdate());
        take->setOldEntry(entry);
        update = take;
    } else if (entry) {
        Core::Ref<PutUpdate> put(new PutUpdate());
        put->setNewEntry(entry);
        put->setOldEntry(result->m_oldEntry.get());
        update = put;
    }
    if (update && m_components) update->setSpaceName(m_components->m_spaceName);

    SpaceDef* def = spaceDef();
    bool sharedNothing = def && def->getPersistenceType() == SpaceDef::SHARED_NOTHING;
    auto persist = [&]() {
        if (auto* put = dynamic_cast<PutUpdate*>(update.get()))
            return persistPutUpdate(put, result.get(), nullptr);
        return persistTakeUpdate(static_cast<TakeUpdate*>(update.get()), result.get(), nullptr);
    };
    bool persistable = result->m_isApplied && update && result->m_doPersist && sharedNothing;
    // A copy the persister could not take ends quietly here: the entry store
    // keeps the failure, and the requester's sync gets no answer.
    if (persistable && def->getPersistencePolicy() == SpaceDef::PERSISTENCE_SYNC && persist()) return nullptr;

    bool isLast = false;
    sendToNext(isLast, message);
    if (isLast) pivotSync(message, result.get());

    if (!result->m_isApplied || !update) return nullptr;
    if (persistable && def->getPersistencePolicy() == SpaceDef::PERSISTENCE_ASYNC && persist()) return nullptr;
    entry->setInstanceNum(message->getInstanceNum());
    m_host->notifySeedingChange(entry, result->m_prevInstanceNum);
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(LoadReq* message) {
    if (message->getRoute()) return framed(processChildLoadReq(message), "process");
    if (!m_host) return nullptr;

    // Every copy of every entry, per seeder, copy number = place on the key's route.
    std::map<Core::MemberId, Core::Ref<EntryList>> shares;
    EntryList* entries = message->getEntryList();
    for (uint64_t i = 0; entries && i < entries->size(); ++i) {
        Entry* entry = entries->get(i);
        Core::Tuple* tuple = entry->getValueTuple();
        uint64_t digest = tuple && tuple->getTupleDef() ? tuple->getDigest() : entry->getDigest();
        uint32_t position = 0;
        for (const RequestHost::Candidate& seeder : m_host->getSeeders(digest)) {
            if (!seeder.isNode || seeder.peerState != SpaceMemberDescriptor::seeder_state) continue;
            Core::Ref<EntryList>& share = shares[seeder.member];
            if (!share) share = Core::Ref<EntryList>(new EntryList());
            Core::Ref<Entry> copy = entry->copy();
            copy->setInstanceNum(position++);
            share->add(copy.get());
        }
    }

    SpaceRequest* batch = message->getSpaceRequest();
    RequestManager* manager = m_components ? m_components->m_requestManager.get() : nullptr;
    for (auto& [seeder, share] : shares) {
        // A child without an id could never be matched with its answer, and
        // the loader would wait for the batch for ever: fail the batch.
        Core::Ref<Core::ResourceId> id;
        Core::Ref<Core::Exception> err = m_host->createRequestId(id);
        if (!err && !id)
            err = XQ_ERROR(SpaceErrors::REQUESTID_NOT_AVAILABLE, "no request id for a load child");
        if (err) return framed(err, "process");
        Core::Ref<LoadReq> child(new LoadReq(id.get(), share.get()));
        child->setDoLoad(true);
        child->setForLoading(true);
        Core::Ref<Route> route(new Route());
        route->pushBack(seeder);
        child->setRoute(route.get());
        // The children share the batch's lock, the space's lock of requests
        // in flight, as their answers complete the batch.
        Core::Ref<SpaceRequest> request(new SpaceRequest(child.get(), batch ? batch->getLock() : nullptr,
                                                         EntryManager::DEFAULT_PROTOCOL_LIFE,
                                                         EntryManager::DEFAULT_SPACE_LIFE));
        if (batch) batch->addChild(request.get());
        if (manager) manager->addRequest(id.get(), request.get());
        if (Core::Ref<Core::Exception> sent = sendTo(seeder, child.get())) return framed(sent, "process");
    }

    Core::Ref<ObjectAck> ack(new ObjectAck(message, loadCounts(0, 0).get()));
    if (batch) batch->acknowledge(ack.get(), manager);
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::processChildLoadReq(LoadReq* request) {
    int64_t failed = 0;
    int64_t loaded = 0;
    EntryList* entries = request->getEntryList();
    for (uint64_t i = 0; entries && i < entries->size(); ++i) {
        Entry* entry = entries->get(i);
        Core::Ref<Core::Exception> err;
        if (request->isDoLoad()) err = loadEntry(request, entry);
        // Replica copies are stored but not counted: over all seeders each
        // entry then counts once, at its owner.
        if (entry->getInstanceNum() != 0) continue;
        if (!err || err->getLastCause() == SpaceErrors::ENTRY_ALREADY_EXISTS)
            ++loaded;
        else
            ++failed;
    }
    Core::ResourceId* id = request->getRequestId();
    if (!id || !m_host) return nullptr;
    int32_t state = m_host->getPeerState(id->getId());
    if (state == RequestHost::NO_NODE_STATE || state == SpaceMemberDescriptor::seeder_to_drop_state)
        return nullptr;
    Core::Ref<ObjectAck> ack(new ObjectAck(request, loadCounts(failed, loaded).get()));
    (void)sendTo(id->getId(), ack.get());
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::loadEntry(SpaceReq* request, Entry* entry) {
    (void)request;
    if (!m_host || !entry) return nullptr;
    SpaceDef* def = spaceDef();
    // An unset time to live takes the space's.
    int64_t ttl = entry->getTtl();
    if (ttl == PutOptions::UNSET) ttl = def ? def->getTtl() : -1;

    Core::Ref<Core::ResourceId> requestId;
    if (Core::Ref<Core::Exception> err = m_host->createRequestId(requestId)) return framed(err, "loadEntry");
    Core::Ref<Core::ResourceId> lockId;
    if (Core::Ref<Core::Exception> err = m_host->createLockId(lockId)) return framed(err, "loadEntry");

    Core::Ref<PutReq> put(new PutReq(requestId.get(), entry->getValueTuple(), nullptr, lockId.get(), ttl,
                                     def ? def->getLockTtl() : -1, Core::StringValue(), nullptr));
    put->setLoad(true);
    put->setLockWait(false);
    put->setForLoading(true);
    put->setRouted(false);
    put->setDoReload(false);
    put->setDoForget(true);
    put->setEntryId(entry->getEntryId());

    uint32_t copy = entry->getInstanceNum();
    if (copy == NO_INSTANCE && !m_badInstanceWarned) {
        m_badInstanceWarned = true;
        XQ_LOG(m_moduleName, Core::LogDefs::ERROR,
               "[" << SpaceErrors::BAD_INSTANCE_NUM.str() << "] loading tuple with bad instance number");
    }
    put->setViewNumSet(true);
    put->setViewNum(getStateViewNum());
    put->setInstanceNum(copy);

    Core::Ref<OpResult> result(new OpResult(put.get()));
    if (Core::Ref<Core::Exception> err = loadPut(result.get(), put.get())) return framed(err, "loadEntry");
    if (!result->m_isApplied) return nullptr;

    Core::Ref<PutUpdate> update(new PutUpdate());
    update->setNewEntry(result->m_entry.get());
    update->setOldEntry(result->m_oldEntry.get());
    if (m_components) update->setSpaceName(m_components->m_spaceName);
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    PersisterSpace* persister = m_components ? m_components->m_persisterSpace.get() : nullptr;
    if (m_host->willPersist() && persister) {
        if (store) (void)store->beginPersist(result.get());
        Core::Ref<Core::Exception> err = persister->asyncPersistPut(update.get());
        // The entry store keeps the failed write; the load goes on.
        if (err && store) store->handlePersistException(err.get());
    }
    // Listening members hear of the owner's copy only; the remote clients
    // and local listeners of every copy.
    m_host->publishUpdate(update.get(), nullptr, copy == 0);
    m_host->notifyLocal(update.get(), result->m_entry.get(), result->m_oldEntry.get(), copy);
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(PeerChangeReq* message) {
    PeerChangeProcessor* peers = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
    if (!peers) return nullptr;
    return framed(peers->processPeerChangeReq(message), "process");
}

Core::Ref<Core::Exception> RequestProcessor::readEntry(Core::Ref<Entry>& entry, Core::Tuple* key) {
    entry = nullptr;
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    StoredEntry* stored = store && key ? store->getStoredEntry(key) : nullptr;
    if (!stored) return nullptr;
    if (!stored->isEvicted()) {
        entry = store->toEntry(stored);
        return nullptr;
    }
    Core::Ref<Core::Tuple> value;
    if (Core::Ref<Core::Exception> err = store->readEvictedEntry(value, stored->getFileData()))
        return framed(err, "readEntry");
    if (!value) return nullptr;
    entry = store->toEntry(stored);
    if (entry) entry->setValueTuple(value.get());
    return nullptr;
}

// The entry store's steps, on the space's own store.

namespace {

EntryManager* storeOf(const Core::Ref<SpaceComponents>& components) {
    return components ? components->m_entryManager : nullptr;
}

}  // namespace

Core::Ref<Core::Exception> RequestProcessor::beginSync(OpResult* result, SyncReq* request) {
    EntryManager* store = storeOf(m_components);
    return store ? store->beginSync(result, request) : nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::beginCommit(OpResult* result, CommitReq* request) {
    EntryManager* store = storeOf(m_components);
    return store ? store->beginCommit(result, request) : nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::beginRollback(OpResult* result, RollbackReq* request) {
    EntryManager* store = storeOf(m_components);
    return store ? store->beginRollback(result, request) : nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::loadPut(OpResult* result, PutReq* request) {
    EntryManager* store = storeOf(m_components);
    return store ? store->load(result, request) : nullptr;
}

SpaceUpdate* RequestProcessor::getPendingUpdate(Core::Tuple* key) const {
    EntryManager* store = storeOf(m_components);
    return store && key ? dynamic_cast<SpaceUpdate*>(store->getPendingUpdate(key)) : nullptr;
}

uint32_t RequestProcessor::getStateViewNum() const {
    SpaceStateManager* states = m_components ? m_components->m_stateManager : nullptr;
    Core::Ref<SpaceState> state = states ? states->getSpaceStateCopy() : nullptr;
    return state ? state->m_viewNum : 0;
}
