// The request processor's writes by key: put, key and in-place updates,
// forwarded requests, misses read back from the persister, and the start of
// a key's synchronisation before a write.

#include "common/space/main/RequestProcessor.h"

#include <string>

#include "common/gmp/Route.h"
#include "common/remote/ProxyResponder.h"
#include "common/site/GlobalSpace.h"
#include "common/site/SiteDef.h"
#include "common/space/main/Entry.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/Node.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/WellKnownIds.h"
#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/CursorAllReq.h"
#include "common/space/main/message/ForwardReq.h"
#include "common/space/main/message/GenericManyReq.h"
#include "common/space/main/message/GetAllEntryCountReq.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TriggerSyncAck.h"
#include "common/space/main/message/TriggerSyncReq.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "core/collection/Vector.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* function) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

bool causeIs(const Core::Ref<Core::Exception>& err, const Core::StringValue& code) {
    return err && err->getLastCause() == code;
}

Core::Ref<Core::Exception> notPersisted(const char* function) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::ENTRY_NOT_PERSISTED, Core::StringValue(""), XQ_FILE, __LINE__, function));
}

}  // namespace

// ---------------------------------------------------------------------------
// Put

Core::Ref<Core::Exception> RequestProcessor::process(PutReq* request) {
    if (!m_host || !m_components) return nullptr;
    bool goOn = false;
    XQ_RETURN_IF_ERROR(enterAsRequester(goOn, request));
    if (!goOn) return nullptr;
    EntryManager* store = m_components->m_entryManager;
    SpaceDef* def = spaceDef();
    if (!store || !def) return XQ_ERROR(SpaceErrors::BAD_REQ, "the space keeps no entries here");
    bool owner = request->getInstanceNum() == 0;
    if (owner) {
        if (Core::Ref<Core::Exception> memory = checkMemoryReject()) return memory;
        SiteDef* site = m_host->getLocalSiteDef();
        if (site && site->isRouted())
            request->setUndoOnFailure(site->getReplicationFailurePolicy() == SiteDef::ROLLBACK_WRITE);
        XQ_RETURN_IF_ERROR(enterAsOwner(goOn, request));
        if (!goOn) return nullptr;
        bool evicting = def->getCapacity() != -1 && def->getEvictionPolicy() == SpaceDef::EVICTION_LRU;
        if (evicting && request->isCheckMiss()) {
            bool waits = false;
            XQ_RETURN_IF_ERROR(readBackBeforeWrite(waits, request, request->getTuple()));
            if (waits) return nullptr;
        }
        // A full space refuses new keys only; a put that carries its log
        // number from another site is refused only when it is routed.
        if (def->getCapacity() != -1 && !evicting && !store->isExist(request->getTuple()) &&
            !store->hasCapacity() && (!request->hasLogNum() || request->isRouted()))
            return Core::Ref<Core::Exception>(
                new Core::Exception(SpaceErrors::CAPACITY_EXCEEDED, XQ_FILE, __LINE__, "process"));
    }

    Core::Ref<OpResult> result(new OpResult(request));
    Core::Ref<Core::Exception> err = store->beginPut(result.get(), request);
    if (err) {
        bool loadingDuplicate = request->isForLoading() && causeIs(err, SpaceErrors::ENTRY_ALREADY_EXISTS) &&
                                def->getPersistenceType() == SpaceDef::SHARED_NOTHING;
        if (loadingDuplicate || causeIs(err, SpaceErrors::ENTRY_MISMATCH)) {
            Core::Ref<SpaceNack> nack(new SpaceNack(request, err.get()));
            sendNack(request, nack.get());
            return nullptr;
        }
        // A key in transition has pended the request, on any member and
        // re-sent or not: it is replayed when the key is free, so it must
        // not go on now as well.
        if (causeIs(err, SpaceErrors::ENTRY_TRANSITION_STATE)) return nullptr;
        if (!request->isRetry()) {
            if (owner) {
                if (causeIs(err, SpaceErrors::ENTRY_LOCKED) || causeIs(err, SpaceErrors::ENTRY_TRANSACTED)) {
                    Core::Ref<SpaceNack> nack(new SpaceNack(request, err.get()));
                    sendNack(request, nack.get());
                    return nullptr;
                }
                return framed(err, "process");
            }
            // A copy never breaks the chain.
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "inconsistency detected\n" << err->toString());
        }
    }
    return framed(routeAppliedPut(request, result.get()), "process");
}

Core::Ref<Core::Exception> RequestProcessor::routeAppliedPut(PutReq* request, OpResult* result) {
    SpaceDef* def = spaceDef();
    Core::Ref<PutUpdate> update(new PutUpdate());
    update->setNewEntry(result->m_entry.get());
    update->setOldEntry(result->m_oldEntry.get());
    update->setSpaceName(m_components->m_spaceName);
    result->m_update = update;
    result->m_isPivot = isPivot(request);
    if (!result->m_isApplied) return framed(afterRoute(request, result), "process");

    SiteDef* site = m_host->getLocalSiteDef();
    bool siteRouted = site && site->isRouted();
    bool owner = request->getInstanceNum() == 0;
    // One member of the chain hands the write on to other sites.
    bool routingMember =
        request->isRouted() &&
        ((def->getReplicationPolicy() == SpaceDef::ASYNC_REPLICATION && owner) ||
         (def->getReplicationPolicy() == SpaceDef::SYNC_REPLICATION && result->m_isPivot));
    if (isTransactionLogSpace()) {
        if (!siteRouted)
            return failHandOff(request, Core::Ref<Core::Exception>(new Core::Exception(
                                            SpaceErrors::SITE_NOT_ROUTED, XQ_FILE, __LINE__, "process")));
        if (request->getTransactionId() || !routingMember) return framed(afterRoute(request, result), "process");
        if (Core::Ref<Core::Exception> err = routeTransactionLog(update.get(), result))
            return failHandOff(request, err);
        if (result->m_oldEntry || site->getReplicationPolicy() == SiteDef::REPLICATION_SYNC) return nullptr;
        return framed(afterRoute(request, result), "process");
    }
    if (isSystemSpace()) return framed(afterRoute(request, result), "process");
    if (!request->hasLogNum() && siteRouted) {
        if (request->getTransactionId()) return framed(afterRoute(request, result), "process");
        if (request->isRouted() && owner) {
            result->m_pendingStep = OpResult::NEXT_LOG_NUM;
            GlobalSpace* counters = m_host->getGlobalSpace();
            Core::Ref<Core::Exception> err =
                counters ? counters->nextLogNumAsync(m_components->m_actor, result)
                         : XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "no global log counter");
            if (err) return failHandOff(request, err);
            return nullptr;
        }
    }
    if (request->getTransactionId() || !routingMember) return framed(afterRoute(request, result), "process");
    Core::Ref<Core::Exception> err;
    if (siteRouted)
        err = logPut(request, update.get(), result);
    else if (def->isRouted())
        err = routePut(update.get(), result);
    else
        return framed(afterRoute(request, result), "process");
    if (err) return failHandOff(request, err);
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::readBackBeforeWrite(bool& waits, SpaceReq* request, Core::Tuple* key) {
    waits = false;
    EntryManager* store = m_components->m_entryManager;
    SpaceDef* def = spaceDef();
    StoredEntry* stored = nullptr;
    bool miss = false;
    Core::Ref<Core::Exception> err = store->isMiss(stored, miss, key, request);
    if (err) {
        // Pended behind the key's write in progress; other failures of the
        // test only mean that nothing is read back.
        waits = causeIs(err, SpaceErrors::ENTRY_TRANSITION_STATE);
        return nullptr;
    }
    if (!miss) return nullptr;
    if (def->getPersistenceType() == SpaceDef::SHARED_NOTHING && stored)
        err = handleMiss(request, stored->getFileData(), stored->getEntryId());
    else if (def->getPersistenceType() == SpaceDef::SHARED_ALL)
        err = handleMiss(request, request->getKeyTuple() ? request->getKeyTuple() : key, request->getDigest());
    else
        err = notPersisted("process");
    if (!err) {
        waits = true;
        return nullptr;
    }
    // What the persister cannot supply is written as if it had not missed.
    if (causeIs(err, SpaceErrors::ENTRY_NOT_PERSISTED)) return nullptr;
    return framed(err, "process");
}

// ---------------------------------------------------------------------------
// Updates

Core::Ref<Core::Exception> RequestProcessor::putFromUpdate(SpaceReq* update, Core::Tuple* newTuple,
                                                           Core::ResourceId* transactionId, Core::ResourceId* lockId,
                                                           int64_t ttl, int64_t lockTtl) {
    Core::Ref<PutReq> put(
        new PutReq(update->getRequestId(), newTuple, transactionId, lockId, ttl, lockTtl, Core::StringValue(""), nullptr));
    put->setFrom(*update);
    put->setConnection(update->getConnection());
    return framed(process(put.get()), "process");
}

Core::Ref<Core::Exception> RequestProcessor::process(UpdateKeyReq* request) {
    if (!m_host || !m_components) return nullptr;
    bool goOn = false;
    XQ_RETURN_IF_ERROR(enterAsRequester(goOn, request));
    if (!goOn) return nullptr;
    EntryManager* store = m_components->m_entryManager;
    SpaceDef* def = spaceDef();
    if (!store || !def) return XQ_ERROR(SpaceErrors::BAD_REQ, "the space keeps no entries here");
    bool owner = request->getInstanceNum() == 0;
    if (owner) {
        XQ_RETURN_IF_ERROR(enterAsOwner(goOn, request));
        if (!goOn) return nullptr;
    }
    Core::Ref<OpResult> result(new OpResult(request));
    if (owner && def->getCapacity() != -1 && def->getEvictionPolicy() == SpaceDef::EVICTION_LRU) {
        bool waits = false;
        XQ_RETURN_IF_ERROR(readBackBeforeWrite(waits, request, request->getKeyTuple()));
        if (waits) return nullptr;
    }
    Core::Ref<Core::Exception> err = store->getForUpdate(result.get(), request);
    if (causeIs(err, SpaceErrors::ENTRY_TRANSITION_STATE)) return nullptr;
    if (err) return framed(err, "process");
    Core::Tuple* current = result->m_storedEntry ? result->m_storedEntry->getValueTuple() : nullptr;
    FieldValueNodeList* sets = request->getUpdateList();
    if (!current || !sets) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no tuple or no SET list to apply");
    long ttl = static_cast<long>(request->getTtl());
    Core::Ref<Core::Tuple> changed;
    XQ_RETURN_IF_ERROR(sets->visit(changed, current, request->isInPlace(), m_host->getTupleDef(), ttl));
    if (request->isInPlace()) {
        // The stored tuple itself has changed: that is what is answered.
        result->setEntry(store, result->m_storedEntry.get(), false);
        result->m_isApplied = true;
        if (owner) ackPut(request, request->isDoForget(), result.get());
        bool isLast = false;
        sendToNext(isLast, request);
        return nullptr;
    }
    return putFromUpdate(request, changed.get(), request->getTransactionId(), request->getLockId(), ttl,
                         request->getLockTtl());
}

// An in-place update travels the route like an in-place key update, so
// every copy applies it: applied at the owner alone, it would be lost with
// the owner.
Core::Ref<Core::Exception> RequestProcessor::process(UpdateReq* request) {
    if (!m_host || !m_components) return nullptr;
    bool goOn = false;
    XQ_RETURN_IF_ERROR(enterAsRequester(goOn, request));
    if (!goOn) return nullptr;
    EntryManager* store = m_components->m_entryManager;
    if (!store) return XQ_ERROR(SpaceErrors::BAD_REQ, "the space keeps no entries here");
    bool owner = request->getInstanceNum() == 0;
    Core::Ref<OpResult> result(new OpResult(request));
    if (owner) {
        XQ_RETURN_IF_ERROR(enterAsOwner(goOn, request));
        if (!goOn) return nullptr;
        // The owner's check pends the update behind a write in progress.
        Core::Ref<Core::Exception> err = store->getForUpdate(result.get(), request);
        if (causeIs(err, SpaceErrors::ENTRY_TRANSITION_STATE)) return nullptr;
        if (err) return framed(err, "process");
    }
    if (request->isInPlace()) {
        Core::Ref<Core::Exception> err = store->updateInPlace(request, result.get());
        if (err && owner) return framed(err, "process");
        if (err) XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "inconsistency detected\n" << err->toString());
        if (!err && result->m_entry)
            if (GlobalSpace* backup = m_host->getBackupSpace())
                XQ_RETURN_IF_ERROR(backup->backupPut(result->m_entry->getValueTuple()));
        if (owner) ackUpdate(request, result.get());
        bool isLast = false;
        sendToNext(isLast, request);
        return nullptr;
    }
    if (!owner) return nullptr;
    Core::Tuple* current = result->m_storedEntry ? result->m_storedEntry->getValueTuple() : nullptr;
    Operation* operation = request->getOperation();
    Core::Ref<Core::Tuple> changed = current && operation ? operation->operate(current) : nullptr;
    if (!changed)
        return Core::Ref<Core::Exception>(
            new Core::Exception(SpaceErrors::TUPLE_MISMATCH, XQ_FILE, __LINE__, "process", true));
    return putFromUpdate(request, changed.get(), request->getTransactionId(), request->getLockId(),
                         request->getTtl(), request->getLockTtl());
}

// ---------------------------------------------------------------------------
// Forwarded requests

// A forwarded request is run only for the remote client whose connection it
// came in on: any other sender could otherwise act in that client's name.
Core::Ref<Core::Exception> RequestProcessor::process(ForwardReq* request) {
    if (!m_host) return nullptr;
    Core::Connection* connection = request->getConnection();
    SpaceReq* inner = request->getForwardedReq();
    Core::MemberId sender;
    bool known = connection && m_host->getConnectionMember(connection, sender);
    auto names = [&sender](SpaceReq* r) { return r && r->getRequestId() && r->getRequestId()->getId() == sender; };
    bool fromClient = known && m_host->getNodeKind(sender) == ResponseHost::REMOTE_CLIENT_NODE && names(request) &&
                      names(inner);
    if (!fromClient) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINE, "forwarded request refused from a sender that is not its client");
        Core::Ref<Core::Exception> refusal(
            new Core::Exception(SpaceErrors::PEER_NOT_INITIALIZED, XQ_FILE, __LINE__, "process"));
        if (!connection) return refusal;
        Core::Ref<SpaceNack> nack(new SpaceNack(request, refusal.get()));
        (void)sendSpaceRsp(nack.get(), connection);
        return nullptr;
    }
    if (dropSpaceReqAsOwner(request)) return nullptr;
    inner->setConnection(connection);
    bool gathers = dynamic_cast<QueryAllReq*>(inner) || dynamic_cast<GetAllEntryCountReq*>(inner) ||
                   dynamic_cast<CursorAllReq*>(inner) || dynamic_cast<ClearAllReq*>(inner) ||
                   dynamic_cast<UpdateAllReq*>(inner) || dynamic_cast<GenericManyReq*>(inner);
    if (!gathers) return framed(processSpaceReq(inner), "process");
    const ForwardReq::Lives& lives = request->getLives();
    const Core::StringValue& spaceName = m_components->m_spaceName;
    Core::Ref<ProxyResponder> responder(new ProxyResponder(spaceName, Core::Value::fromString(spaceName),
                                                           request->getViewNum(), connection));
    Core::Ref<SpaceRequest> inFlight(new SpaceRequest(responder.get(), nullptr, inner, m_host->getSpaceLock(),
                                                      lives.m_protocolLives, lives.m_spaceLives));
    inFlight->setLockLives(lives.m_lockLives);
    inFlight->setRemainingLockLives(lives.m_lockLivesLeft);
    inFlight->setRemainingProtocolLives(lives.m_protocolLivesLeft);
    inFlight->setRemainingSpaceLives(lives.m_spaceLivesLeft);
    inFlight->setIndex(static_cast<int32_t>(lives.m_childIndex));
    inFlight->setRemoveOnRevisit(lives.m_removeOnRevisit);
    inFlight->setLocalClient(lives.m_isLocalClient);
    inFlight->setTried(lives.m_isTried);
    inFlight->setRetryOnChildComplete(lives.m_retryOnChildComplete);
    // Kept by the request manager even when the client's own request was
    // self-managed: nothing else here would hold it while its children answer.
    inFlight->setSelfManaged(false);
    inFlight->setNoStats(true);
    inFlight->setRetry(false);
    return framed(processSpaceRequest(inFlight.get()), "process");
}

// ---------------------------------------------------------------------------
// Misses read back from the persister

Core::Ref<Core::Exception> RequestProcessor::refill(SpaceReq* waiting, Core::Tuple* tuple, int64_t ttl,
                                                    Core::ResourceId* entryId, bool fromFile) {
    SpaceDef* def = spaceDef();
    Core::Ref<Core::ResourceId> id;
    XQ_RETURN_IF_ERROR(m_host->createRequestId(id));
    Core::Ref<PutReq> put(new PutReq(id.get(), tuple, nullptr, ANY_LOCK_ID, ttl, def ? def->getLockTtl() : 0,
                                     Core::StringValue(""), nullptr));
    // Only brought back into memory: neither persisted again nor published.
    put->setLoad(true);
    put->setCheckMiss(false);
    if (fromFile) {
        put->setDoReload(true);
        put->setEntryId(entryId);
    }
    Core::Ref<SpaceRequest> inFlight(new SpaceRequest(put.get(), m_host->getSpaceLock(),
                                                      SpaceRequest::toLives(def ? def->getWriteTimeout() : 0),
                                                      SpaceRequest::toLives(def ? def->getSpaceWait() : 0)));
    inFlight->setRetry(false);
    inFlight->setLocalClient(true);
    XQ_RETURN_IF_ERROR(processSpaceRequest(inFlight.get()));
    if (dynamic_cast<GetReq*>(waiting)) return nullptr;
    // Run again only once the key is back (or in transition behind the
    // refill): a refill that went elsewhere or was dropped would miss again,
    // and again, without end.
    StoredEntry* stored = nullptr;
    EntryManager* store = m_components->m_entryManager;
    Core::Tuple* key = waiting->getKeyTuple() ? waiting->getKeyTuple() : tuple;
    if (store && store->isMiss(stored, key, waiting)) return notPersisted("handleMiss");
    XQ_RETURN_IF_ERROR(processSpaceReq(waiting));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::handleMiss(SpaceReq* request, Core::FileData* record,
                                                        Core::ResourceId* entryId) {
    if (!m_host || !m_components) return nullptr;
    m_host->countMiss();
    PersisterSpace* persister = m_components->m_persisterSpace.get();
    Core::Ref<Entry> entry;
    if (persister) XQ_RETURN_IF_ERROR(persister->read(entry, record));
    if (!entry || !entry->getValueTuple()) return notPersisted("handleMiss");
    if (auto* get = dynamic_cast<GetReq*>(request)) {
        Core::Ref<OpResult> answer(new OpResult(request));
        answer->m_entry = entry;
        answer->m_isLoadedOnMiss = true;
        ackGet(get, answer.get());
        if (!get->isPutOnMiss()) return nullptr;
    }
    return framed(refill(request, entry->getValueTuple(), entry->getTtl(), entryId, true), "handleMiss");
}

Core::Ref<Core::Exception> RequestProcessor::handleMiss(SpaceReq* request, Core::Tuple* key, uint64_t digest) {
    if (!m_host || !m_components) return nullptr;
    m_host->countMiss();
    PersisterSpace* persister = m_components->m_persisterSpace.get();
    Core::Ref<Core::Tuple> tuple;
    if (persister) XQ_RETURN_IF_ERROR(persister->read(tuple, key, digest));
    if (!tuple) return notPersisted("handleMiss");
    if (auto* get = dynamic_cast<GetReq*>(request)) {
        Core::Ref<OpResult> answer(new OpResult(request));
        answer->m_entry = Entry::createDummyEntry();
        answer->m_entry->setValueTuple(tuple.get());
        answer->m_isLoadedOnMiss = true;
        ackGet(get, answer.get());
        if (!get->isPutOnMiss()) return nullptr;
    }
    SpaceDef* def = spaceDef();
    return framed(refill(request, tuple.get(), def ? def->getTtl() : -1, nullptr, false), "handleMiss");
}

Core::Ref<Core::Exception> RequestProcessor::handleMiss(SpaceReq* request, Core::FileData* record) {
    return framed(handleMiss(request, record, nullptr), "handleMiss");
}

// ---------------------------------------------------------------------------
// A key's synchronisation before a write

Core::Ref<Core::Exception> RequestProcessor::syncEntry(bool& takenOver, SpaceReq* request) {
    takenOver = false;
    if (request->isSynced() || !m_host || m_host->isViewSynched()) return nullptr;
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    Core::Tuple* key = request->getKeyTuple();
    if (!store || !key) return nullptr;
    Core::Ref<Core::Vector> seeders;
    if (store->isEntrySynced(seeders, key)) return nullptr;
    Core::Ref<Route> route(new Route());
    for (uint64_t i = 0; seeders && i < seeders->size(); ++i) {
        const Node* node = dynamic_cast<const Node*>(seeders->getValueByPos(i)->getObject());
        if (!node || node->getPeerState() == SpaceMemberDescriptor::seeder_to_drop_state) continue;
        route->pushBack(node->getMemberDescriptor()->getMemberId());
    }
    if (route->size() < 2) return nullptr;
    Core::Ref<Core::ResourceId> id;
    XQ_RETURN_IF_ERROR(m_host->createRequestId(id));
    Core::Ref<TriggerSyncReq> trigger(new TriggerSyncReq(id.get(), key));
    trigger->setPendingReq(request);
    trigger->setRoute(route.get());
    trigger->setInstanceNum(0);
    trigger->setViewNumSet(true);
    trigger->setViewNum(m_host->getCurrentViewNum());
    XQ_RETURN_IF_ERROR(process(trigger.get()));
    takenOver = true;
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(TriggerSyncReq* request) {
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (!m_host || !store) return nullptr;
    bool starter = request->getInstanceNum() == 0;
    if (!starter) {
        uint32_t current = m_host->getCurrentViewNum();
        uint32_t asked = request->getViewNum();
        if (asked < current && static_cast<int32_t>(current - asked) >= 0) return nullptr;
    }
    Core::Ref<OpResult> result(new OpResult(request));
    Core::Ref<Core::Exception> err = store->beginTriggerSync(result.get(), request);
    if (!starter && causeIs(err, SpaceErrors::ENTRY_TRANSITION_STATE)) {
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "deferring synchronization of entry because it is being updated");
        return nullptr;
    }
    if (err) return framed(err, "process");
    Entry* entry = result->m_entry.get();
    if (entry) {
        if (starter) entry->setWriteState(Entry::NO_WRITE);
        else if (entry->isSyncNull()) {
            bool isLast = false;
            sendToNext(isLast, request);
        }
        StoreUpdate* pending = entry->getValueTuple() ? store->getPendingUpdate(entry->getValueTuple()) : nullptr;
        entry->setPendingUpdate(dynamic_cast<SpaceUpdate*>(pending));
        Core::Ref<TriggerSyncAck> ack(new TriggerSyncAck(request, entry));
        if (starter) return framed(m_host->deliverResponse(ack.get()), "process");
        sendAck(request, ack.get());
        return nullptr;
    }
    bool isLast = false;
    sendToNext(isLast, request);
    if (!isLast) return nullptr;
    Core::Ref<TriggerSyncAck> empty(new TriggerSyncAck(request, nullptr));
    if (starter)
        (void)m_host->deliverResponse(empty.get());
    else
        sendAck(request, empty.get());
    return nullptr;
}
