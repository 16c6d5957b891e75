// Loading and synchronising entries: loads split over the seeders, copies
// carried to their new holders, trigger-syncs that fetch a key's copy before
// a request may use it, and membership changes handed on.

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
#include "common/space/main/message/LoadReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/TriggerSyncAck.h"
#include "common/space/main/message/TriggerSyncReq.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/request/SpaceRequest.h"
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
            entry->setPendingUpdate(m_host->getPendingUpdate(entry->getValueTuple()));
        if (Core::Ref<Core::Exception> err = coherency(message)) return framed(err, "process");
        bool isLocal = false;
        sendToOwner(isLocal, message);
        if (!isLocal) return nullptr;
    } else if (message->getInstanceNum() == 0 && dropSpaceReqAsOwner(message)) {
        return nullptr;
    }

    Core::Ref<OpResult> result(new OpResult(message));
    Core::Ref<Core::Exception> err = m_host->beginSync(result.get(), message);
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
    put->setViewNum(m_host->getStateViewNum());
    put->setInstanceNum(copy);

    Core::Ref<OpResult> result(new OpResult(put.get()));
    if (Core::Ref<Core::Exception> err = m_host->loadEntry(result.get(), put.get())) return framed(err, "loadEntry");
    if (!result->m_isApplied) return nullptr;

    Core::Ref<PutUpdate> update(new PutUpdate());
    update->setNewEntry(result->m_entry.get());
    update->setOldEntry(result->m_oldEntry.get());
    if (m_components) update->setSpaceName(m_components->m_spaceName);
    if (m_host->willPersist()) {
        (void)m_host->beginPersist(result.get());
        if (Core::Ref<Core::Exception> err = m_host->asyncPersistPut(update.get()))
            m_host->handlePersistException(err.get());
    }
    // Listening members hear of the owner's copy only; the remote clients
    // and local listeners of every copy.
    m_host->publishUpdate(update.get(), nullptr, copy == 0);
    m_host->notifyLocal(update.get(), result->m_entry.get(), result->m_oldEntry.get(), copy);
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::syncEntry(bool& started, SpaceReq* request) {
    started = false;
    if (!m_host || request->isSynced() || m_host->isViewSynced()) return nullptr;
    std::vector<RequestHost::Candidate> seeders;
    if (m_host->isEntrySynced(seeders, request->getKeyTuple())) return nullptr;
    Core::Ref<Route> route(new Route());
    for (const RequestHost::Candidate& seeder : seeders)
        if (seeder.peerState != SpaceMemberDescriptor::seeder_to_drop_state) route->pushBack(seeder.member);
    if (route->size() < 2) return nullptr;

    Core::Ref<Core::ResourceId> id;
    if (Core::Ref<Core::Exception> err = m_host->createRequestId(id)) return framed(err, "syncEntry");
    Core::Ref<TriggerSyncReq> trigger(new TriggerSyncReq(id.get(), request->getKeyTuple()));
    trigger->setPendingReq(request);
    trigger->setRoute(route.get());
    trigger->setInstanceNum(0);
    trigger->setViewNumSet(true);
    trigger->setViewNum(m_host->getCurrentViewNum());
    if (Core::Ref<Core::Exception> err = process(trigger.get())) return framed(err, "syncEntry");
    started = true;
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(TriggerSyncReq* message) {
    if (!m_host) return nullptr;
    auto attachPending = [this](Entry* entry) {
        entry->setPendingUpdate(m_host->getPendingUpdate(entry->getValueTuple()));
    };
    if (message->getInstanceNum() == 0) {
        Core::Ref<OpResult> result(new OpResult(message));
        if (Core::Ref<Core::Exception> err = m_host->beginTriggerSync(result.get(), message))
            return framed(err, "process");
        if (Entry* entry = result->m_entry.get()) {
            entry->setWriteState(Entry::NO_WRITE);
            attachPending(entry);
            Core::Ref<TriggerSyncAck> ack(new TriggerSyncAck(message, entry));
            return framed(m_host->deliverResponse(ack.get()), "process");
        }
        bool isLast = false;
        sendToNext(isLast, message);
        if (isLast) {
            Core::Ref<TriggerSyncAck> ack(new TriggerSyncAck(message, nullptr));
            (void)m_host->deliverResponse(ack.get());
        }
        return nullptr;
    }

    uint32_t current = m_host->getCurrentViewNum();
    uint32_t asked = message->getViewNum();
    if (asked < current && static_cast<int32_t>(current - asked) >= 0) return nullptr;

    Core::Ref<OpResult> result(new OpResult(message));
    if (Core::Ref<Core::Exception> err = m_host->beginTriggerSync(result.get(), message)) {
        if (err->getLastCause() == SpaceErrors::ENTRY_TRANSITION_STATE) {
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
                   "deferring synchronization of entry because it is being updated");
            return nullptr;
        }
        return framed(err, "process");
    }
    bool isLast = false;
    if (Entry* entry = result->m_entry.get()) {
        if (entry->isSyncNull()) sendToNext(isLast, message);
        attachPending(entry);
        Core::Ref<TriggerSyncAck> ack(new TriggerSyncAck(message, entry));
        sendAck(message, ack.get());
        return nullptr;
    }
    sendToNext(isLast, message);
    if (isLast) {
        Core::Ref<TriggerSyncAck> ack(new TriggerSyncAck(message, nullptr));
        sendAck(message, ack.get());
    }
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(PeerChangeReq* message) {
    PeerChangeProcessor* peers = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
    if (!peers) return nullptr;
    return framed(peers->processPeerChangeReq(message), "process");
}

Core::Ref<Core::Exception> RequestProcessor::readEntry(Core::Ref<Entry>& entry, Core::Tuple* key) {
    entry = nullptr;
    if (!m_host) return nullptr;
    Core::Ref<Entry> stored;
    bool evicted = false;
    if (Core::Ref<Core::Exception> err = m_host->findEntry(stored, evicted, key)) return framed(err, "readEntry");
    if (!stored || !evicted) {
        entry = stored;
        return nullptr;
    }
    Core::Ref<Core::Tuple> value;
    if (Core::Ref<Core::Exception> err = m_host->readEvictedValue(value, key)) return framed(err, "readEntry");
    if (!value) return nullptr;
    stored->setValueTuple(value.get());
    entry = stored;
    return nullptr;
}
