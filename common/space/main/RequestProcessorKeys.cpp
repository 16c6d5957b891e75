// The handlers that read or claim one key: get, take, lock, unlock and the
// cancel of a lock wait, on the member that issues them and on every member
// of their route.

#include <string>

#include "common/gmp/Route.h"
#include "common/site/GlobalSpace.h"
#include "common/site/SiteDef.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/StoredEntry.h"
#include "common/space/main/message/CancelAck.h"
#include "common/space/main/message/CancelReq.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/message/UnlockUpdate.h"
#include "common/space/main/operation/OpResult.h"
#include "core/collection/StringList.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

constexpr int32_t REQUESTER = -1;

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* function) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

Core::Ref<Core::Exception> failure(const Core::StringValue& code, const char* function) {
    return Core::Ref<Core::Exception>(new Core::Exception(code, XQ_FILE, __LINE__, function));
}

bool causedBy(const Core::Ref<Core::Exception>& err, const Core::StringValue& code) {
    return err && err->getLastCause() == code;
}

int32_t placeOf(const SpaceReq* request) { return static_cast<int32_t>(request->getInstanceNum()); }

// The store is part of every member's space; a processor without one has
// not been set up.
Core::Ref<Core::Exception> noStore(const char* function) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(Core::CoreErrors::BAD_STATE, "no entry store", XQ_FILE, __LINE__, function));
}

}  // namespace

EntryManager* RequestProcessor::entryStore() const {
    return m_components ? m_components->m_entryManager : nullptr;
}

bool RequestProcessor::isStaleView(uint32_t viewNum) const {
    if (!m_host || viewNum == UINT32_MAX) return false;
    uint32_t current = m_host->getCurrentViewNum();
    uint32_t behind = current - viewNum;
    return viewNum != current && behind < 0x80000000u;
}

SiteDef* RequestProcessor::routedLocalSite() const {
    SiteDef* site = m_host ? m_host->getLocalSiteDef() : nullptr;
    return site && site->isRouted() ? site : nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::enterAsRequester(bool& goOn, SpaceReq* request) {
    goOn = true;
    if (placeOf(request) != REQUESTER) return nullptr;
    return routeFromRequester(request, goOn);
}

Core::Ref<Core::Exception> RequestProcessor::enterAsOwner(bool& goOn, SpaceReq* request) {
    goOn = false;
    if (dropSpaceReqAsOwner(request)) return nullptr;
    bool takenOver = false;
    XQ_RETURN_IF_ERROR(syncEntry(takenOver, request));
    goOn = !takenOver;
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::enterChain(bool& goOn, bool& isOwner, SpaceReq* request) {
    XQ_RETURN_IF_ERROR(enterAsRequester(goOn, request));
    isOwner = placeOf(request) == 0;
    if (!goOn || !isOwner) return nullptr;
    return enterAsOwner(goOn, request);
}

Core::Ref<Core::Exception> RequestProcessor::handleRefusal(bool& goOn, SpaceReq* request, bool isOwner,
                                                           Core::Exception* err,
                                                           std::initializer_list<Core::StringValue> answered) {
    goOn = false;
    if (!isOwner) {
        // A copy never breaks the chain.
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "inconsistency detected\n" << err->toString());
        goOn = true;
        return nullptr;
    }
    const Core::StringValue cause = err->getLastCause();
    if (cause == SpaceErrors::ENTRY_TRANSITION_STATE) return nullptr;
    for (const Core::StringValue& code : answered) {
        if (cause != code) continue;
        // A lock wait has left a copy on the key, replayed when it frees.
        Core::Ref<SpaceNack> nack(new SpaceNack(request, err));
        sendNack(request, nack.get());
        return nullptr;
    }
    return framed(Core::Ref<Core::Exception>::share(err), "process");
}

Core::Ref<Core::Exception> RequestProcessor::readBackByType(SpaceReq* request, StoredEntry* stored) {
    SpaceDef* def = spaceDef();
    int32_t type = def ? def->getPersistenceType() : SpaceDef::NO_PERSISTENCE;
    if (type == SpaceDef::SHARED_NOTHING && stored)
        return handleMiss(request, stored->getFileData(), stored->getEntryId());
    if (type == SpaceDef::SHARED_ALL) return handleMiss(request, request->getKeyTuple(), request->getDigest());
    return failure(SpaceErrors::ENTRY_NOT_PERSISTED, "readBackByType");
}

// ---------------------------------------------------------------------------
// Get

Core::Ref<Core::Exception> RequestProcessor::coherency(GetReq* request) {
    if (!m_host) return nullptr;
    request->setViewNumSet(true);
    request->setViewNum(m_host->getCurrentViewNum());
    if (request->getRoute()) return nullptr;
    for (const RequestHost::Candidate& candidate : m_host->getSeeders(request->getDigest())) {
        if (!candidate.isNode) continue;
        Core::Ref<Route> route(new Route());
        route->pushBack(candidate.member);
        request->setRoute(route.get());
        return nullptr;
    }
    return XQ_ERROR(SpaceErrors::NOT_ENOUGH_SEEDERS, "empty route");
}

namespace {

// The answer's entry cut to the asked fields; a copy, as the result may
// share the store's own rollback copy.
void cutToFields(GetReq* request, OpResult* result) {
    Core::StringList* fields = request->getFieldNames();
    if (!fields || fields->size() == 0 || !result->m_entry) return;
    result->m_entry = result->m_entry->copy();
    Core::Tuple* tuple = result->m_entry->getValueTuple();
    if (!tuple) return;
    Core::Ref<Core::Tuple> cut = tuple->toSubTuple(fields);
    if (cut) result->m_entry->setValueTuple(cut.get());
}

bool copiesAreSynchronous(SpaceDef* def) {
    if (!def || def->getReplicationPolicy() != SpaceDef::SYNC_REPLICATION) return false;
    int32_t count = def->getReplicationCount();
    return count > 0 || count == -1;
}

}  // namespace

Core::Ref<Core::Exception> RequestProcessor::process(GetReq* request) {
    EntryManager* store = entryStore();
    if (!m_host || !store) return noStore("process");
    if (placeOf(request) == REQUESTER) {
        XQ_RETURN_IF_ERROR(checkSpaceReq(request));
        if (dropSpaceReqAsClient(request)) return nullptr;
        // A member holding a copy kept in step answers at once; the owner
        // still runs the get but does not answer it again.
        if (!request->getRoute() && copiesAreSynchronous(spaceDef()) && request->getKeyTuple()) {
            Core::Ref<OpResult> local(new OpResult(request));
            if (!store->localGet(local.get(), request)) {
                cutToFields(request, local.get());
                Core::Ref<GetAck> ack(new GetAck(request, local->m_entry.get(), local->m_isLoadedOnMiss));
                XQ_RETURN_IF_ERROR(sendSpaceRsp(ack.get(), request->getConnection()));
                request->setAnswered(true);
            }
        } else if (request->isViewNumSet() && isStaleView(request->getViewNum())) {
            return nullptr;
        }
        XQ_RETURN_IF_ERROR(coherency(request));
        bool isLocal = false;
        sendToOwner(isLocal, request);
        if (!isLocal) return nullptr;
    }
    if (placeOf(request) == 0) {
        if (dropSpaceReqAsOwner(request)) return nullptr;
        bool takenOver = false;
        XQ_RETURN_IF_ERROR(syncEntry(takenOver, request));
        if (takenOver) return nullptr;
    }
    Core::Ref<OpResult> result(new OpResult(request));
    // A get by entry id alone has no key to look up here.
    Core::Ref<Core::Exception> err = request->getKeyTuple()
                                         ? store->get(result.get(), request)
                                         : failure(SpaceErrors::ENTRY_NOT_FOUND, "process");
    if (!err) {
        if (!request->isAnswered()) {
            cutToFields(request, result.get());
            ackGet(request, result.get());
        }
        return nullptr;
    }
    if (causedBy(err, SpaceErrors::ENTRY_TRANSITION_STATE)) return nullptr;
    if (!causedBy(err, SpaceErrors::ENTRY_NOT_FOUND)) return framed(err, "process");
    if (!request->getKeyTuple() && result->m_entry && result->m_entry->getValueTuple()) {
        Core::Ref<Core::Tuple> key = result->m_entry->getValueTuple()->toKeyTuple();
        request->setKeyTuple(key.get());
    }
    StoredEntry* stored = nullptr;
    if (request->getKeyTuple() && isCache() && store->isMiss(stored, request->getKeyTuple(), request)) {
        Core::Ref<Core::Exception> missed = readBackByType(request, stored);
        if (!missed) return nullptr;
        if (!causedBy(missed, SpaceErrors::ENTRY_NOT_PERSISTED)) return framed(missed, "process");
        err = missed;
    }
    // Not here: the next member of a longer route may hold it.
    bool isLast = false;
    sendToNext(isLast, request);
    return isLast ? framed(err, "process") : nullptr;
}

// ---------------------------------------------------------------------------
// Take

Core::Ref<Core::Exception> RequestProcessor::process(TakeReq* request) {
    EntryManager* store = entryStore();
    if (!m_host || !store) return noStore("process");
    bool goOn = false;
    XQ_RETURN_IF_ERROR(enterAsRequester(goOn, request));
    if (!goOn) return nullptr;
    const bool isOwner = placeOf(request) == 0;
    if (isOwner) {
        if (SiteDef* site = routedLocalSite()) {
            if (site->getReplicationFailurePolicy() == SiteDef::CONTINUE_WRITE) request->setUndoOnFailure(false);
            if (site->getReplicationFailurePolicy() == SiteDef::ROLLBACK_WRITE) request->setUndoOnFailure(true);
        }
        XQ_RETURN_IF_ERROR(enterAsOwner(goOn, request));
        if (!goOn) return nullptr;
    }
    Core::Ref<OpResult> result(new OpResult(request));
    Core::Ref<Core::Exception> err = store->beginTake(result.get(), request);
    if (err && !request->isRetry()) {
        if (!isOwner && request->isDoUnlock() && causedBy(err, SpaceErrors::ENTRY_NOT_FOUND)) {
            XQ_LOG(m_moduleName, Core::LogDefs::FINE, "unlocking null key");
            XQ_RETURN_IF_ERROR(store->beginUnlock(result.get(), request));
        } else if (!isOwner || !causedBy(err, SpaceErrors::ENTRY_NOT_FOUND)) {
            XQ_RETURN_IF_ERROR(handleRefusal(
                goOn, request, isOwner, err.get(),
                {SpaceErrors::ENTRY_MISMATCH, SpaceErrors::ENTRY_LOCKED, SpaceErrors::ENTRY_TRANSACTED}));
            if (!goOn) return nullptr;
        } else {
            Core::Tuple* key = request->getKeyTuple();
            StoredEntry* stored = nullptr;
            if (!request->isDoEvict() && key && isCache() && store->isMiss(stored, key, request)) {
                SpaceDef* def = spaceDef();
                bool clearWithoutRead = request->isDoClear() && def &&
                                        def->getPersistenceType() == SpaceDef::SHARED_ALL;
                if (!clearWithoutRead) {
                    // Read back, the take runs again once its entry is here.
                    Core::Ref<Core::Exception> missed = readBackByType(request, stored);
                    if (!missed) return nullptr;
                    err = missed;
                }
            }
            if (request->isDoLock()) {
                XQ_RETURN_IF_ERROR(store->beginLock(result.get(), request));
            } else if (request->isDoUnlock()) {
                XQ_LOG(m_moduleName, Core::LogDefs::FINE, "unlocking null key");
                XQ_RETURN_IF_ERROR(store->beginUnlock(result.get(), request));
            } else {
                return framed(err, "process");
            }
        }
    }
    if (result->m_oldEntry) {
        Core::Ref<TakeUpdate> update(new TakeUpdate());
        update->setOldEntry(result->m_oldEntry.get());
        if (m_components) update->setSpaceName(m_components->m_spaceName);
        update->setDoEvict(request->isDoEvict());
        update->setDoExpire(request->isDoExpire());
        update->setDoClear(request->isDoClear());
        result->m_update = update;
    }
    result->m_isPivot = isPivot(request);
    return framed(continueTake(request, result.get()), "process");
}

Core::Ref<Core::Exception> RequestProcessor::continueTake(TakeReq* request, OpResult* result) {
    auto* update = dynamic_cast<TakeUpdate*>(result->m_update.get());
    if (!result->m_isApplied || !update || isSystemSpace() || request->getTransactionId())
        return afterRoute(request, result);
    SiteDef* site = routedLocalSite();
    const bool isOwner = placeOf(request) == 0;
    if (!request->hasLogNum() && site && request->isRouted() && isOwner) {
        // Continued when the number arrives.
        result->m_pendingStep = OpResult::NEXT_LOG_NUM;
        GlobalSpace* counters = m_host->getGlobalSpace();
        Core::Ref<Core::Exception> err =
            counters ? counters->nextLogNumAsync(m_components->m_actor, result)
                     : XQ_ERROR(SpaceErrors::SITE_NOT_ROUTED, "no global log counter");
        return err ? failHandOff(request, err) : nullptr;
    }
    if (!request->isRouted()) return afterRoute(request, result);
    // One member of the chain hands the take on to other sites: the owner
    // under asynchronous replication, the last member under synchronous.
    SpaceDef* def = spaceDef();
    int32_t policy = def ? def->getReplicationPolicy() : -1;
    bool routes = (policy == SpaceDef::ASYNC_REPLICATION && isOwner) ||
                  (policy == SpaceDef::SYNC_REPLICATION && result->m_isPivot);
    if (!routes) return afterRoute(request, result);
    Core::Ref<Core::Exception> err;
    if (site)
        err = logTake(request, update, result);
    else if (def && def->isRouted())
        err = routeTake(update, result);
    else
        return afterRoute(request, result);
    // Continued by the log's or the router's answer.
    return err ? failHandOff(request, err) : nullptr;
}

// ---------------------------------------------------------------------------
// Lock

Core::Ref<Core::Exception> RequestProcessor::process(LockReq* request) {
    EntryManager* store = entryStore();
    if (!m_host || !store) return noStore("process");
    bool goOn = false;
    bool isOwner = false;
    XQ_RETURN_IF_ERROR(enterChain(goOn, isOwner, request));
    if (!goOn) return nullptr;
    if (isOwner && isCache() && request->getKeyTuple()) {
        StoredEntry* stored = nullptr;
        bool miss = false;
        Core::Ref<Core::Exception> tested = store->isMiss(stored, miss, request->getKeyTuple(), request);
        if (causedBy(tested, SpaceErrors::ENTRY_TRANSITION_STATE)) return nullptr;
        if (!tested && miss) return framed(readBackByType(request, stored), "process");
    }
    Core::Ref<OpResult> result(new OpResult(request));
    Core::Ref<Core::Exception> err = store->beginLock(result.get(), request);
    if (err && !request->isRetry()) {
        XQ_RETURN_IF_ERROR(handleRefusal(goOn, request, isOwner, err.get(),
                                         {SpaceErrors::ENTRY_LOCKED, SpaceErrors::ENTRY_TRANSACTED}));
        if (!goOn) return nullptr;
    }
    bool isLast = false;
    sendToNext(isLast, request);
    if (isOwner && isFirstMemberAck()) ackLock(request, result.get());
    if (isLast) pivotLock(request, result.get());
    return nullptr;
}

// ---------------------------------------------------------------------------
// Unlock

Core::Ref<Core::Exception> RequestProcessor::process(UnlockReq* request) {
    EntryManager* store = entryStore();
    if (!m_host || !store) return noStore("process");
    bool goOn = false;
    bool isOwner = false;
    XQ_RETURN_IF_ERROR(enterChain(goOn, isOwner, request));
    if (!goOn) return nullptr;
    Core::Ref<OpResult> result(new OpResult(request));
    Core::Ref<Core::Exception> err = store->beginUnlock(result.get(), request);
    if (err && !request->isRetry()) {
        XQ_RETURN_IF_ERROR(handleRefusal(goOn, request, isOwner, err.get(), {SpaceErrors::ENTRY_TRANSACTED}));
        if (!goOn) return nullptr;
    }
    bool isLast = false;
    sendToNext(isLast, request);
    if (isOwner && isFirstMemberAck()) ackUnlock(request, result.get());
    if (isLast) pivotUnlock(request, result.get());
    publishUnlock(request, result.get(), isLast);
    return nullptr;
}

void RequestProcessor::publishUnlock(UnlockReq* request, OpResult* result, bool isLast) {
    // Inside a transaction the unlock is the transaction's to publish.
    if (!result->m_isApplied || request->getTransactionId() || !m_host) return;
    Core::Ref<UnlockUpdate> update(new UnlockUpdate());
    update->setEntry(result->m_entry.get());
    if (m_components) update->setSpaceName(m_components->m_spaceName);
    m_host->publishUpdate(update.get(), request->getRoute(), isLast);
    m_host->notifyUnlock(result->m_entry.get());
}

// ---------------------------------------------------------------------------
// Cancel of a lock wait

Core::Ref<Core::Exception> RequestProcessor::process(CancelReq* request) {
    EntryManager* store = entryStore();
    if (!m_host || !store) return noStore("process");
    if (placeOf(request) == REQUESTER) {
        request->setInstanceNum(0);
        Core::MemberId owner;
        if (!getOwner(request, owner)) return nullptr;
        if (owner != m_host->getLocalMemberId()) {
            Core::Ref<Core::Exception> err =
                m_host->sendObject(owner, m_host->getNodeKind(owner), m_moduleName, request);
            if (err) XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "\n" << err->toString());
            return nullptr;
        }
    }
    if (dropSpaceReqAsOwner(request)) return nullptr;
    bool removed = store->cancelReq(request->getCancelledRequestId());
    if (request->isAcknowledged()) return nullptr;
    Core::Ref<CancelAck> ack(new CancelAck(request->getRequestId(), request->getDigest(),
                                           request->getInstanceNum(), request->getViewNum(),
                                           request->getCancelledRequestId(), removed));
    sendAck(request, ack.get());
    if (removed) {
        // A second pass, behind the replays already queued, catches a copy
        // pended again meanwhile; it answers nothing.
        request->setAcknowledged(true);
        (void)m_host->postToActor(request, 1);
    }
    return nullptr;
}
