// The keyed operations of a space: put, get, take, lock, unlock, compares
// and updates of one key, in blocking, asynchronous and member-directed
// form, and the request road they share.

#include <sstream>

#include "common/gmp/Route.h"
#include "common/metaspace/Context.h"
#include "common/metaspace/ContextManager.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/main/Entry.h"
#include "common/space/main/EntryList.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceHost.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/LoadReq.h"
#include "common/space/main/message/LockAck.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/MapAck.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "common/space/main/operation/GetOptions.h"
#include "common/space/main/operation/Operation.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/SpaceOptions.h"
#include "common/space/main/operation/TakeOptions.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/Cast.h"
#include "core/lang/CoreErrors.h"
#include "core/model/InlineRun.h"
#include "core/system/MethodWatch.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* operation) {
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

// An asynchronous form needs someone to hand the outcome to.
Core::Ref<Core::Exception> checkHandler(Core::ObjectHandler* handler, const char* operation) {
    if (handler) return nullptr;
    return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no handler for the answer"), operation);
}

Core::Ref<Route> memberRoute(const Core::MemberId& member) {
    Core::Ref<Route> route(new Route());
    route->pushBack(member);
    route->setFixed(true);
    return route;
}

Core::Tuple* valueOf(Entry* entry, bool nullIsNone) {
    if (!entry || (nullIsNone && entry->isNull())) return nullptr;
    return entry->getValueTuple();
}

}  // namespace

// ---------------------------------------------------------------- the road

Core::Ref<Core::Exception> Space::checkNotOnActor(const char* operation) const {
    SpaceActor* actor = m_spaceActor.get();
    const Core::Ref<Core::Thread>& thread = actor ? actor->getThread() : Core::Ref<Core::Thread>();
    // The actor gives the semaphore this call would wait on.
    if (thread && thread->getId() == Core::Thread::thisThreadId())
        return framed(XQ_ERROR(Core::CoreErrors::BAD_STATE, "blocking call on the space's own actor thread"),
                      operation);
    return nullptr;
}

Core::Lock* Space::getRequestLock() const {
    SpaceHost* host = getSpaceHost();
    return host ? host->getSpaceLock() : nullptr;
}

Core::Ref<SpaceRequest> Space::newRequest(SpaceReq* message, FullSpaceDef* def, bool write, int32_t lockLives,
                                          bool stopwatch, Core::ObjectHandler* handler, Core::Object* closure) {
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    const int32_t protocol =
        toLives(spaceDef ? (write ? spaceDef->getWriteTimeout() : spaceDef->getReadTimeout()) : -1);
    const int32_t space = toLives(spaceDef ? spaceDef->getSpaceWait() : -1);
    Core::Ref<SpaceRequest> request(
        handler ? new SpaceRequest(handler, closure, message, getRequestLock(), protocol, space)
                : new SpaceRequest(message, getRequestLock(), protocol, space));
    request->setLockLives(lockLives);
    request->setRetry(true);
    request->setLocalClient(true);
    if (stopwatch) request->startStopwatch();
    return request;
}

Core::Ref<Core::Exception> Space::send(SpaceRequest* request, int32_t priority, const char* operation) {
    Core::Ref<Core::Exception> err;
    {
        // An idle actor's work runs on this thread, which would only wait
        // meanwhile: the request goes out without waking the actor.
        Core::InlineRun::Scope inlineRun;
        err = postToActor(request, priority, operation);
    }
    if (err) return err;
    // The wait's own outcome says nothing: the response does.
    Core::Object* handler = request->getHandler();
    if (Core::isExactly<Core::Semaphore>(handler) || !dynamic_cast<Core::ObjectHandler*>(handler)) {
        request->block();
        SpaceRequest::releaseLater(request);
    }
    return nullptr;
}

template <class Ack>
Ack* Space::ackOf(SpaceRequest* request, Core::Ref<Core::Exception>& err, const char* operation,
                  Core::TupleDef* tupleDef, bool nackWithoutErrorIsSuccess) {
    SpaceRsp* response = request->getResponse();
    if (!response) {
        err = framed(XQ_ERROR(SpaceErrors::NO_RSP, ""), operation);
        return nullptr;
    }
    if (Ack* ack = Core::fastCast<Ack>(response)) return ack;
    if (auto* nack = dynamic_cast<SpaceNack*>(response)) {
        if (Core::Exception* carried = nack->getException()) {
            err = carried->copy();
            if (tupleDef) {
                Core::Ref<Core::Object> attached = err->getObject();
                auto* tuple = dynamic_cast<Core::Tuple*>(attached.get());
                if (tuple && !tuple->getTupleDef()) tuple->setTupleDef(tupleDef);
            }
            err->trace(XQ_FILE, __LINE__, operation);
            return nullptr;
        }
        if (nackWithoutErrorIsSuccess) return nullptr;
    }
    std::ostringstream dump;
    response->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    err = framed(XQ_ERROR(SpaceErrors::BAD_RSP, "\n" + dump.str()), operation);
    return nullptr;
}

// The other sources of the class read these kinds too.
template SpaceAck* Space::ackOf<SpaceAck>(SpaceRequest*, Core::Ref<Core::Exception>&, const char*, Core::TupleDef*,
                                          bool);
template PutAck* Space::ackOf<PutAck>(SpaceRequest*, Core::Ref<Core::Exception>&, const char*, Core::TupleDef*,
                                      bool);
template ObjectAck* Space::ackOf<ObjectAck>(SpaceRequest*, Core::Ref<Core::Exception>&, const char*,
                                            Core::TupleDef*, bool);
template MapAck* Space::ackOf<MapAck>(SpaceRequest*, Core::Ref<Core::Exception>&, const char*, Core::TupleDef*,
                                      bool);
template CursorAck* Space::ackOf<CursorAck>(SpaceRequest*, Core::Ref<Core::Exception>&, const char*,
                                            Core::TupleDef*, bool);

Context* Space::getCallerContext() const {
    ContextManager* contexts = m_components ? m_components->m_contextManager : nullptr;
    return contexts ? contexts->getThreadContext() : nullptr;
}

bool Space::wantsTransactionUpdate(Context* context, bool routed) const {
    if (!routed || !m_components || !m_components->m_isSiteRouted || isSystemSpace()) return false;
    return context && context->getTransactionId();
}

void Space::addTransactionUpdate(Context* context, bool routed, SpaceUpdate* update) {
    if (!wantsTransactionUpdate(context, routed)) return;
    update->setSpaceName(m_name);
    context->addSpaceUpdate(m_name, update);
}

Core::Ref<Core::Exception> Space::makeIds(Core::Ref<Core::ResourceId>& requestId,
                                          Core::Ref<Core::ResourceId>* lockId, FullSpaceDef* def,
                                          const char* operation) {
    ResourceIdFactory* ids = m_idFactory.get();
    if (!ids)
        return framed(XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no identifier factory"), operation);
    Core::Ref<Core::Exception> err = ids->createRequestId(requestId);
    if (err) return framed(err, operation);
    if (lockId) {
        SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
        err = ids->createLockId(*lockId, spaceDef ? spaceDef->getLockScope() : SpaceDef::LOCK_SCOPE_THREAD);
        if (err) return framed(err, operation);
    }
    return nullptr;
}

namespace {

bool lockScoped(FullSpaceDef* def) {
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    return spaceDef && spaceDef->getLockScope() != SpaceDef::LOCK_SCOPE_NONE;
}

int64_t lockTtlOf(FullSpaceDef* def) {
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    return spaceDef ? spaceDef->getLockTtl() : -1;
}

Core::TupleDef* tupleDefOf(FullSpaceDef* def) { return def ? def->getTupleDef() : nullptr; }

}  // namespace

Core::Ref<PutReq> Space::buildPut(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
                                  Core::ResourceId* lockId, const PutOptions& options, FullSpaceDef* def,
                                  bool carryLogNum) {
    Core::Ref<PutReq> put(new PutReq(requestId, tuple, transactionId, lockId, options.m_ttl, lockTtlOf(def),
                                     options.m_filter, options.m_filterTree.get()));
    put->setLoad(options.m_isLoad);
    put->setCheckMiss(!options.m_isLoad);
    put->setDoLock(options.m_doLock);
    put->setDoUnlock(options.m_doUnlock);
    put->setDoForget(options.m_doForget);
    put->setRouted(options.m_isRouted);
    put->setLockWait(options.m_lockWait != 0);
    if (lockScoped(def)) put->setLockScope(true);
    if (options.m_isLoad)
        put->setForLoading(true);
    else
        put->setForReady(true);
    if (carryLogNum && options.m_hasLogNum) {
        put->setHasLogNum(true);
        put->setLogNum(options.m_logNum);
    }
    return put;
}

Core::Ref<TakeReq> Space::buildTake(Core::ResourceId* requestId, Core::Tuple* key, Core::ResourceId* transactionId,
                                    Core::ResourceId* lockId, const TakeOptions& options, FullSpaceDef* def,
                                    bool carryLogNum) {
    Core::Ref<TakeReq> take(new TakeReq(requestId, key, transactionId, lockId, lockTtlOf(def), options.m_filter,
                                        options.m_filterTree.get()));
    take->setDoLock(options.m_doLock);
    take->setDoUnlock(options.m_doUnlock);
    take->setDoForget(options.m_doForget);
    take->setRouted(options.m_isRouted);
    take->setLockWait(options.m_lockWait != 0);
    if (lockScoped(def)) take->setLockScope(true);
    take->setForReady(true);
    if (carryLogNum && options.m_hasLogNum) {
        take->setHasLogNum(true);
        take->setLogNum(options.m_logNum);
    }
    return take;
}

Core::Ref<PutReq> Space::buildComparePut(Core::ResourceId* requestId, Core::Tuple* oldTuple, Core::Tuple* newTuple,
                                         Core::ResourceId* transactionId, Core::ResourceId* lockId,
                                         const PutOptions& options, FullSpaceDef* def, bool carryLogNum) {
    Core::Ref<PutReq> put(new PutReq(requestId, newTuple, oldTuple, transactionId, lockId, options.m_ttl,
                                     lockTtlOf(def), options.m_filter, options.m_filterTree.get()));
    put->setDoCompare(true);
    // The owner answers a compare with no old value.
    put->setDoForget(true);
    put->setLoad(false);
    put->setCheckMiss(true);
    put->setDoLock(options.m_doLock);
    put->setDoUnlock(options.m_doUnlock);
    put->setRouted(options.m_isRouted);
    put->setLockWait(options.m_lockWait != 0);
    if (lockScoped(def)) put->setLockScope(true);
    put->setForReady(true);
    if (carryLogNum && options.m_hasLogNum) {
        put->setHasLogNum(true);
        put->setLogNum(options.m_logNum);
    }
    return put;
}

// ---------------------------------------------------------------- put

Core::Ref<Core::Exception> Space::makePut(Core::Ref<PutReq>& request, Core::Tuple* tuple,
                                          Core::ResourceId* transactionId, PutOptions& options, FullSpaceDef* def,
                                          const char* operation) {
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def);
    if (err) return framed(err, operation);
    Core::Ref<Core::ResourceId> requestId, lockId;
    err = makeIds(requestId, &lockId, def, operation);
    if (err) return framed(err, operation);
    request = buildPut(requestId.get(), tuple, transactionId, lockId.get(), options, def, true);
    return nullptr;
}

Core::Ref<Core::Exception> Space::put(Core::Ref<Core::Tuple>& old, Core::Tuple* tuple,
                                      Core::ResourceId* transactionId, PutOptions& options) {
    old = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<PutReq> request;
    Core::Ref<Core::Exception> err = makePut(request, tuple, transactionId, options, def.get(), "put");
    if (err) return err;
    return framed(put(old, request.get(), getCallerContext(), options.m_lockWait), "put");
}

Core::Ref<Core::Exception> Space::putAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* tuple,
                                           Core::ResourceId* transactionId, PutOptions& options) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<PutReq> request;
    Core::Ref<Core::Exception> err = makePut(request, tuple, transactionId, options, def.get(), "putAsync");
    if (err) return err;
    return putAsync(handler, closure, request.get(), options.m_lockWait);
}

Core::Ref<Core::Exception> Space::put(Core::Ref<Core::Tuple>& old, const Core::MemberId& member, Core::Tuple* tuple,
                                      int64_t ttl, int64_t lockWait) {
    old = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Context* context = getCallerContext();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "put"));
    Core::Ref<PutReq> request(new PutReq(requestId.get(), tuple, nullptr, nullptr, ttl, lockTtlOf(def.get()),
                                         Core::StringValue(), nullptr));
    request->setRoute(memberRoute(member).get());
    return framed(put(old, request.get(), context, lockWait), "put");
}

Core::Ref<Core::Exception> Space::put(Core::Ref<Core::Tuple>& old, PutReq* request, Context* context,
                                      int64_t lockWait) {
    Core::MethodWatch watch(m_logModule, "put", Core::LogDefs::INFO);
    watch.logArg("lock_wait", Core::Value(lockWait));
    XQ_RETURN_IF_ERROR(checkNotOnActor("put"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), true, toLives(lockWait), true);
    XQ_RETURN_IF_ERROR(send(sent.get(), 2, "put"));
    Core::Ref<Core::Exception> err;
    PutAck* ack = ackOf<PutAck>(sent.get(), err, "put", tupleDefOf(def.get()));
    if (!ack) return err;
    old = Core::Ref<Core::Tuple>::share(valueOf(ack->getOldEntry(), true));
    if (wantsTransactionUpdate(context, request->isRouted())) {
        Core::Ref<PutUpdate> update(new PutUpdate());
        update->setNewEntry(ack->getNewEntry());
        update->setOldEntry(ack->getOldEntry());
        addTransactionUpdate(context, true, update.get());
    }
    return nullptr;
}

Core::Ref<Core::Exception> Space::putAsync(Core::ObjectHandler* handler, Core::Object* closure, PutReq* request,
                                           int64_t lockWait) {
    XQ_RETURN_IF_ERROR(checkHandler(handler, "putAsync"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), true, toLives(lockWait), true, handler, closure);
    return send(sent.get(), 2, "putAsync");
}

Core::Ref<Core::Exception> Space::loadAsync(Core::ObjectHandler* handler, EntryList* entries, uint32_t) {
    XQ_RETURN_IF_ERROR(checkHandler(handler, "loadAsync"));
    Core::MethodWatch watch(m_logModule, "loadAsync", Core::LogDefs::INFO);
    if (!entries || entries->size() == 0) return nullptr;
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, nullptr, "loadAsync"));
    Core::Ref<LoadReq> load(new LoadReq(requestId.get(), entries));
    load->setForLoading(true);
    load->setDoLoad(true);
    Core::Ref<SpaceRequest> sent(
        new SpaceRequest(handler, nullptr, load.get(), getRequestLock(), DEFAULT_PROTOCOL_LIFE, DEFAULT_SPACE_LIFE));
    sent->setRetry(true);
    sent->setLocalClient(true);
    return send(sent.get(), 2, "loadAsync");
}

Core::Ref<Core::Exception> Space::backupPut(Core::Tuple*) {
    return framed(XQ_ERROR(SpaceErrors::METHOD_NOT_SUPPORTED, ""), "backupPut");
}

Core::Ref<Core::Exception> Space::backupTake(Core::Tuple*) {
    return framed(XQ_ERROR(SpaceErrors::METHOD_NOT_SUPPORTED, ""), "backupTake");
}

Core::Ref<Core::Exception> Space::recoverAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                               Core::Tuple* tuple, Core::ResourceId* transactionId,
                                               PutOptions& options) {
    Core::MethodWatch watch(m_logModule, "recoverAsync", Core::LogDefs::INFO);
    XQ_RETURN_IF_ERROR(checkHandler(handler, "recoverAsync"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    // An invalid filter is the caller's error, not a put without it.
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "recoverAsync");
    Core::Ref<Core::ResourceId> requestId, lockId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, &lockId, def.get(), "recoverAsync"));
    Core::Ref<PutReq> request(new PutReq(requestId.get(), tuple, transactionId, lockId.get(), options.m_ttl,
                                         lockTtlOf(def.get()), options.m_filter, options.m_filterTree.get()));
    request->setLoad(options.m_isLoad);
    request->setCheckMiss(false);
    request->setDoLock(options.m_doLock);
    request->setDoUnlock(options.m_doUnlock);
    request->setDoForget(true);
    request->setDoReload(false);
    request->setLockWait(options.m_lockWait != 0);
    if (lockScoped(def.get())) request->setLockScope(true);
    request->setForLoading(true);
    request->setRouted(false);
    if (options.m_hasLogNum) {
        request->setHasLogNum(true);
        request->setLogNum(options.m_logNum);
    }
    Core::Ref<SpaceRequest> sent(new SpaceRequest(handler, closure, request.get(), getRequestLock(),
                                                  DEFAULT_PROTOCOL_LIFE, DEFAULT_SPACE_LIFE));
    sent->setLockLives(toLives(options.m_lockWait));
    sent->setRetry(true);
    sent->setLocalClient(true);
    return send(sent.get(), 2, "recoverAsync");
}

// ---------------------------------------------------------------- get

Core::Ref<Core::Exception> Space::get(Core::Ref<Entry>& entry, Core::Tuple* key, Core::ResourceId* transactionId,
                                      GetOptions& options, bool returnNullEntry) {
    entry = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "get");
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "get"));
    Core::Ref<GetReq> request(new GetReq(requestId.get(), key, transactionId, options.m_filter,
                                         options.m_filterTree.get(), options.m_fields.get()));
    request->setForReady(true);
    request->setIncludeNull(returnNullEntry);
    return framed(get(entry, request.get()), "get");
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key,
                                      Core::ResourceId* transactionId, GetOptions& options) {
    tuple = nullptr;
    Core::Ref<Entry> entry;
    XQ_RETURN_IF_ERROR(get(entry, key, transactionId, options, false));
    tuple = Core::Ref<Core::Tuple>::share(valueOf(entry.get(), false));
    return nullptr;
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Entry>& entry, Core::Tuple* key, Core::ResourceId* entryId,
                                      Core::ResourceId* transactionId, GetOptions& options) {
    entry = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "get");
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "get"));
    Core::Ref<GetReq> request(new GetReq(requestId.get(), key, transactionId, options.m_filter,
                                         options.m_filterTree.get(), options.m_fields.get()));
    request->setForReady(true);
    request->setEntryId(entryId);
    return framed(get(entry, request.get()), "get");
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key, Core::ResourceId* entryId,
                                      Core::ResourceId* transactionId, GetOptions& options) {
    tuple = nullptr;
    Core::Ref<Entry> entry;
    XQ_RETURN_IF_ERROR(get(entry, key, entryId, transactionId, options));
    tuple = Core::Ref<Core::Tuple>::share(valueOf(entry.get(), false));
    return nullptr;
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Entry>& entry, const Core::MemberId& member, Core::Tuple* key,
                                      GetOptions& options) {
    return get(entry, member, key, nullptr, options);
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member,
                                      Core::Tuple* key, GetOptions& options) {
    return get(tuple, member, key, nullptr, options);
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Entry>& entry, const Core::MemberId& member, Core::Tuple* key,
                                      Core::ResourceId* entryId, GetOptions& options) {
    entry = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "get");
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "get"));
    Core::Ref<GetReq> request(new GetReq(requestId.get(), key, nullptr, options.m_filter,
                                         options.m_filterTree.get(), options.m_fields.get()));
    request->setEntryId(entryId);
    request->setRoute(memberRoute(member).get());
    return framed(get(entry, request.get()), "get");
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member,
                                      Core::Tuple* key, Core::ResourceId* entryId, GetOptions& options) {
    tuple = nullptr;
    Core::Ref<Entry> entry;
    XQ_RETURN_IF_ERROR(get(entry, member, key, entryId, options));
    tuple = Core::Ref<Core::Tuple>::share(valueOf(entry.get(), false));
    return nullptr;
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key,
                                      Core::ResourceId* transactionId) {
    GetOptions options;
    return get(tuple, key, transactionId, options);
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member,
                                      Core::Tuple* key) {
    GetOptions options;
    return get(tuple, member, key, options);
}

Core::Ref<Core::Exception> Space::getAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* key,
                                           Core::ResourceId* transactionId, GetOptions& options) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "getAsync");
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "getAsync"));
    Core::Ref<GetReq> request(new GetReq(requestId.get(), key, transactionId, options.m_filter,
                                         options.m_filterTree.get(), options.m_fields.get()));
    request->setForReady(true);
    return getAsync(handler, closure, request.get());
}

Core::Ref<Core::Exception> Space::getWait(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key, uint32_t lives) {
    Core::MethodWatch watch(m_logModule, "getWait", Core::LogDefs::INFO);
    XQ_RETURN_IF_ERROR(checkNotOnActor("getWait"));
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, nullptr, "getWait"));
    Core::Ref<GetReq> request(new GetReq(requestId.get(), key, nullptr, Core::StringValue(), nullptr, nullptr));
    request->setForReady(true);
    const int32_t given = static_cast<int32_t>(lives);
    Core::Ref<SpaceRequest> sent(new SpaceRequest(request.get(), getRequestLock(), given, given));
    sent->setRetry(true);
    sent->setLocalClient(true);
    sent->startStopwatch();
    XQ_RETURN_IF_ERROR(send(sent.get(), 2, "getWait"));
    Core::Ref<Core::Exception> err;
    GetAck* ack = ackOf<GetAck>(sent.get(), err, "getWait", nullptr, true);
    if (err) return err;
    if (ack) tuple = Core::Ref<Core::Tuple>::share(valueOf(ack->getEntry(), false));
    return nullptr;
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Entry>& entry, GetReq* request) {
    Core::MethodWatch watch(m_logModule, "get", Core::LogDefs::INFO);
    XQ_RETURN_IF_ERROR(checkNotOnActor("get"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), false, 0, true);
    XQ_RETURN_IF_ERROR(send(sent.get(), 2, "get"));
    Core::Ref<Core::Exception> err;
    GetAck* ack = ackOf<GetAck>(sent.get(), err, "get", nullptr, true);
    if (err) return err;
    if (ack) entry = Core::Ref<Entry>::share(ack->getEntry());
    return nullptr;
}

Core::Ref<Core::Exception> Space::get(Core::Ref<Core::Tuple>& tuple, GetReq* request) {
    Core::Ref<Entry> entry;
    Core::Ref<Core::Exception> err = get(entry, request);
    if (err) return framed(err, "get");
    tuple = Core::Ref<Core::Tuple>::share(valueOf(entry.get(), false));
    return nullptr;
}

Core::Ref<Core::Exception> Space::getAsync(Core::ObjectHandler* handler, Core::Object* closure, GetReq* request) {
    XQ_RETURN_IF_ERROR(checkHandler(handler, "getAsync"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), false, 0, true, handler, closure);
    return send(sent.get(), 2, "getAsync");
}

// ---------------------------------------------------------------- take

Core::Ref<Core::Exception> Space::makeTake(Core::Ref<TakeReq>& request, Core::Tuple* key,
                                           Core::ResourceId* transactionId, TakeOptions& options, FullSpaceDef* def,
                                           const char* operation) {
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def);
    if (err) return framed(err, operation);
    Core::Ref<Core::ResourceId> requestId, lockId;
    err = makeIds(requestId, &lockId, def, operation);
    if (err) return framed(err, operation);
    request = buildTake(requestId.get(), key, transactionId, lockId.get(), options, def, true);
    return nullptr;
}

Core::Ref<Core::Exception> Space::take(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key,
                                       Core::ResourceId* transactionId, TakeOptions& options) {
    tuple = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<TakeReq> request;
    Core::Ref<Core::Exception> err = makeTake(request, key, transactionId, options, def.get(), "take");
    if (err) return err;
    return framed(take(tuple, request.get(), getCallerContext(), options.m_lockWait), "take");
}

Core::Ref<Core::Exception> Space::take(Core::Ref<Core::Tuple>& tuple, Core::Tuple* key, Core::ResourceId* entryId,
                                       Core::ResourceId* transactionId, TakeOptions& options,
                                       uint64_t lockThreadId, uint64_t contextThreadId) {
    tuple = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "take");
    ContextManager* contexts = m_components ? m_components->m_contextManager : nullptr;
    Core::Ref<Context> context = contexts ? contexts->getContext(contextThreadId) : Core::Ref<Context>();
    Core::Ref<Core::ResourceId> requestId, lockId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "take"));
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    err = m_idFactory->createLockId(lockId, spaceDef ? spaceDef->getLockScope() : SpaceDef::LOCK_SCOPE_THREAD,
                                    lockThreadId);
    if (err) return framed(err, "take");
    Core::Ref<TakeReq> request =
        buildTake(requestId.get(), key, transactionId, lockId.get(), options, def.get(), false);
    request->setLockScope(false);
    request->setEntryId(entryId);
    return framed(take(tuple, request.get(), context.get(), options.m_lockWait), "take");
}

Core::Ref<Core::Exception> Space::take(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member,
                                       Core::Tuple* key, Core::ResourceId* entryId, int64_t lockWait) {
    tuple = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Context* context = getCallerContext();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "take"));
    Core::Ref<TakeReq> request(new TakeReq(requestId.get(), key, nullptr, nullptr, lockTtlOf(def.get()),
                                           Core::StringValue(), nullptr));
    request->setEntryId(entryId);
    request->setRoute(memberRoute(member).get());
    return framed(take(tuple, request.get(), context, lockWait), "take");
}

Core::Ref<Core::Exception> Space::take(Core::Ref<Core::Tuple>& tuple, const Core::MemberId& member,
                                       Core::Tuple* key, int64_t lockWait) {
    return take(tuple, member, key, nullptr, lockWait);
}

Core::Ref<Core::Exception> Space::takeAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* key,
                                            Core::ResourceId* transactionId, TakeOptions& options) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<TakeReq> request;
    Core::Ref<Core::Exception> err = makeTake(request, key, transactionId, options, def.get(), "takeAsync");
    if (err) return err;
    return framed(takeAsync(handler, closure, request.get(), options.m_lockWait), "takeAsync");
}

Core::Ref<Core::Exception> Space::take(Core::Ref<Core::Tuple>& tuple, TakeReq* request, Context* context,
                                       int64_t lockWait) {
    Core::MethodWatch watch(m_logModule, "take", Core::LogDefs::INFO);
    watch.logArg("lock_wait", Core::Value(lockWait));
    XQ_RETURN_IF_ERROR(checkNotOnActor("take"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), true, toLives(lockWait), true);
    XQ_RETURN_IF_ERROR(send(sent.get(), 2, "take"));
    Core::Ref<Core::Exception> err;
    TakeAck* ack = ackOf<TakeAck>(sent.get(), err, "take", tupleDefOf(def.get()));
    if (!ack) return err;
    tuple = Core::Ref<Core::Tuple>::share(request->isDoForget() ? nullptr : valueOf(ack->getEntry(), true));
    if (wantsTransactionUpdate(context, ack->isRouted())) {
        Core::Ref<TakeUpdate> update(new TakeUpdate());
        update->setOldEntry(ack->getEntry());
        addTransactionUpdate(context, true, update.get());
    }
    return nullptr;
}

Core::Ref<Core::Exception> Space::takeAsync(Core::ObjectHandler* handler, Core::Object* closure, TakeReq* request,
                                            int64_t lockWait) {
    XQ_RETURN_IF_ERROR(checkHandler(handler, "takeAsync"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), true, toLives(lockWait), true, handler, closure);
    return send(sent.get(), 2, "takeAsync");
}

// ---------------------------------------------------------------- lock and unlock

namespace {

Core::Ref<LockReq> buildLock(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
                             Core::ResourceId* lockId, FullSpaceDef* def, const Core::StringValue& filter,
                             QueryNode* node, bool forget, int64_t lockWait) {
    Core::Ref<LockReq> request(new LockReq(requestId, tuple, transactionId, lockId, lockTtlOf(def), filter, node));
    request->setDoForget(forget);
    request->setForReady(true);
    request->setLockWait(lockWait != 0);
    return request;
}

Core::Ref<UnlockReq> buildUnlock(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
                                 Core::ResourceId* lockId, int64_t lockWait) {
    Core::Ref<UnlockReq> request(new UnlockReq(requestId, tuple, tuple ? tuple->getDigest() : 0));
    request->setTransactionId(transactionId);
    request->setLockId(lockId);
    request->setDoForget(true);
    request->setDoRelease(false);
    request->setDoExpire(false);
    request->setForReady(true);
    request->setLockWait(lockWait != 0);
    return request;
}

}  // namespace

Core::Ref<Core::Exception> Space::makeLock(Core::Ref<LockReq>& request, Core::Tuple* tuple,
                                           Core::ResourceId* transactionId, bool forget, int64_t lockWait,
                                           const Core::StringValue& filter, const Core::StringValue& debugInfo,
                                           FullSpaceDef* def, const char* operation) {
    Core::Ref<QueryNode> node;
    Core::Ref<Core::Exception> err = SpaceOptions::validateFilter(node, m_logModule, filter, def);
    if (err) return framed(err, operation);
    Core::Ref<Core::ResourceId> requestId, lockId;
    err = makeIds(requestId, &lockId, def, operation);
    if (err) return framed(err, operation);
    request = buildLock(requestId.get(), tuple, transactionId, lockId.get(), def, filter, node.get(), forget,
                        lockWait);
    request->setDebugInfo(debugInfo);
    return nullptr;
}

Core::Ref<Core::Exception> Space::lock(Core::Ref<Core::Tuple>& result, Core::Tuple* tuple,
                                       Core::ResourceId* transactionId, bool forget, int64_t lockWait,
                                       const Core::StringValue& filter, const Core::StringValue& debugInfo) {
    result = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<LockReq> request;
    Core::Ref<Core::Exception> err =
        makeLock(request, tuple, transactionId, forget, lockWait, filter, debugInfo, def.get(), "lock");
    if (err) return err;
    return framed(lock(result, request.get(), lockWait), "lock");
}

Core::Ref<Core::Exception> Space::lock(Core::Ref<Core::Tuple>& result, Core::Tuple* tuple,
                                       Core::ResourceId* entryId, Core::ResourceId* transactionId, bool forget,
                                       int64_t lockWait, uint64_t threadId) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId, lockId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "lock"));
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    Core::Ref<Core::Exception> err = m_idFactory->createLockId(
        lockId, spaceDef ? spaceDef->getLockScope() : SpaceDef::LOCK_SCOPE_THREAD, threadId);
    if (err) return framed(err, "lock");
    Core::Ref<LockReq> request = buildLock(requestId.get(), tuple, transactionId, lockId.get(), def.get(),
                                           Core::StringValue(), nullptr, forget, lockWait);
    request->setEntryId(entryId);
    return framed(lock(result, request.get(), lockWait), "lock");
}

Core::Ref<Core::Exception> Space::lockAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* tuple,
                                            Core::ResourceId* transactionId, bool forget, int64_t lockWait,
                                            const Core::StringValue& filter, const Core::StringValue& debugInfo) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<LockReq> request;
    Core::Ref<Core::Exception> err =
        makeLock(request, tuple, transactionId, forget, lockWait, filter, debugInfo, def.get(), "lockAsync");
    if (err) return err;
    return framed(lockAsync(handler, closure, request.get(), lockWait), "lockAsync");
}

Core::Ref<Core::Exception> Space::lock(Core::Ref<Core::Tuple>& result, LockReq* request, int64_t lockWait) {
    Core::MethodWatch watch(m_logModule, "lock", Core::LogDefs::INFO);
    watch.logArg("lock_wait", Core::Value(lockWait));
    XQ_RETURN_IF_ERROR(checkNotOnActor("lock"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), true, toLives(lockWait), false);
    XQ_RETURN_IF_ERROR(send(sent.get(), 2, "lock"));
    Core::Ref<Core::Exception> err;
    LockAck* ack = ackOf<LockAck>(sent.get(), err, "lock", nullptr);
    if (!ack) return err;
    if (!request->isDoForget()) result = Core::Ref<Core::Tuple>::share(valueOf(ack->getEntry(), false));
    return nullptr;
}

Core::Ref<Core::Exception> Space::lockAsync(Core::ObjectHandler* handler, Core::Object* closure, LockReq* request,
                                            int64_t lockWait) {
    XQ_RETURN_IF_ERROR(checkHandler(handler, "lockAsync"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), true, toLives(lockWait), false, handler, closure);
    return send(sent.get(), 2, "lockAsync");
}

Core::Ref<Core::Exception> Space::unlock(Core::Ref<Core::Tuple>& result, Core::Tuple* tuple,
                                         Core::ResourceId* transactionId, int64_t lockWait) {
    return unlock(result, tuple, nullptr, transactionId, lockWait);
}

Core::Ref<Core::Exception> Space::unlock(Core::Ref<Core::Tuple>& result, Core::Tuple* tuple,
                                         Core::ResourceId* entryId, Core::ResourceId* transactionId,
                                         int64_t lockWait) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId, lockId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, &lockId, def.get(), "unlock"));
    Core::Ref<UnlockReq> request = buildUnlock(requestId.get(), tuple, transactionId, lockId.get(), lockWait);
    request->setEntryId(entryId);
    return framed(unlock(result, request.get()), "unlock");
}

Core::Ref<Core::Exception> Space::unlockAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                              Core::Tuple* tuple, Core::ResourceId* transactionId,
                                              int64_t lockWait) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId, lockId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, &lockId, def.get(), "unlockAsync"));
    Core::Ref<UnlockReq> request = buildUnlock(requestId.get(), tuple, transactionId, lockId.get(), lockWait);
    return framed(unlockAsync(handler, closure, request.get()), "unlockAsync");
}

Core::Ref<Core::Exception> Space::unlock(Core::Ref<Core::Tuple>& result, UnlockReq* request) {
    Core::MethodWatch watch(m_logModule, "unlock", Core::LogDefs::INFO);
    XQ_RETURN_IF_ERROR(checkNotOnActor("unlock"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), true, 0, false);
    XQ_RETURN_IF_ERROR(send(sent.get(), 2, "unlock"));
    Core::Ref<Core::Exception> err;
    UnlockAck* ack = ackOf<UnlockAck>(sent.get(), err, "unlock", nullptr);
    if (!ack) return err;
    if (!request->isDoForget()) result = Core::Ref<Core::Tuple>::share(valueOf(ack->getEntry(), true));
    return nullptr;
}

Core::Ref<Core::Exception> Space::unlockAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                              UnlockReq* request) {
    XQ_RETURN_IF_ERROR(checkHandler(handler, "unlockAsync"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<SpaceRequest> sent = newRequest(request, def.get(), true, 0, false, handler, closure);
    return send(sent.get(), 2, "unlockAsync");
}

// ---------------------------------------------------------------- compares

namespace {

// The compare tuple and the new tuple must name the same key.
bool sameKey(Core::Tuple* oldTuple, Core::Tuple* newTuple) {
    return !oldTuple || oldTuple->compare(newTuple) == 0;
}

}  // namespace

Core::Ref<Core::Exception> Space::compareAndPut(Core::Tuple* oldTuple, Core::Tuple* newTuple,
                                                Core::ResourceId* transactionId, PutOptions& options) {
    Core::MethodWatch watch(m_logModule, "compareAndPut", Core::LogDefs::INFO);
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<PutReq> compared;
    Core::Ref<Core::Exception> err =
        makeComparePut(compared, oldTuple, newTuple, transactionId, options, def.get(), "compareAndPut");
    if (err) return err;
    Core::Ref<Core::Tuple> discarded;
    return framed(put(discarded, compared.get(), getCallerContext(), options.m_lockWait), "compareAndPut");
}

Core::Ref<Core::Exception> Space::makeComparePut(Core::Ref<PutReq>& request, Core::Tuple* oldTuple,
                                                 Core::Tuple* newTuple, Core::ResourceId* transactionId,
                                                 PutOptions& options, FullSpaceDef* def, const char* operation) {
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def);
    if (err) return framed(err, operation);
    Core::Ref<Core::ResourceId> requestId, lockId;
    err = makeIds(requestId, &lockId, def, operation);
    if (err) return framed(err, operation);
    if (!newTuple) return framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID, "new tuple is null"), operation);
    if (!sameKey(oldTuple, newTuple))
        return framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID, "compare tuple and new tuple have different keys"),
                      operation);
    request = buildComparePut(requestId.get(), oldTuple, newTuple, transactionId, lockId.get(), options, def, true);
    return nullptr;
}

Core::Ref<Core::Exception> Space::compareAndPutAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                                     Core::Tuple* oldTuple, Core::Tuple* newTuple,
                                                     Core::ResourceId* transactionId, PutOptions& options) {
    Core::MethodWatch watch(m_logModule, "compareAndPutAsync", Core::LogDefs::INFO);
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<PutReq> compared;
    Core::Ref<Core::Exception> err =
        makeComparePut(compared, oldTuple, newTuple, transactionId, options, def.get(), "compareAndPutAsync");
    if (err) return err;
    return framed(putAsync(handler, closure, compared.get(), options.m_lockWait), "compareAndPutAsync");
}

Core::Ref<TakeReq> Space::buildCompareTake(Core::ResourceId* requestId, Core::Tuple* oldTuple,
                                           Core::ResourceId* transactionId, Core::ResourceId* lockId,
                                           const TakeOptions& options, FullSpaceDef* def) {
    Core::Ref<TakeReq> take = buildTake(requestId, oldTuple, transactionId, lockId, options, def, true);
    take->setDoCompare(true);
    take->setDoForget(true);
    return take;
}

Core::Ref<Core::Exception> Space::compareAndTake(Core::Tuple* oldTuple, Core::ResourceId* transactionId,
                                                 TakeOptions& options) {
    Core::MethodWatch watch(m_logModule, "compareAndTake", Core::LogDefs::INFO);
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<TakeReq> request;
    Core::Ref<Core::Exception> err =
        makeCompareTake(request, oldTuple, transactionId, options, def.get(), "compareAndTake");
    if (err) return err;
    Core::Ref<Core::Tuple> removed;
    return framed(take(removed, request.get(), getCallerContext(), options.m_lockWait), "compareAndTake");
}

Core::Ref<Core::Exception> Space::makeCompareTake(Core::Ref<TakeReq>& request, Core::Tuple* oldTuple,
                                                  Core::ResourceId* transactionId, TakeOptions& options,
                                                  FullSpaceDef* def, const char* operation) {
    // An invalid filter is the caller's error, not a take without it.
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def);
    if (err) return framed(err, operation);
    if (!oldTuple) return framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID, "old tuple is null"), operation);
    Core::Ref<Core::ResourceId> requestId, lockId;
    err = makeIds(requestId, &lockId, def, operation);
    if (err) return framed(err, operation);
    request = buildCompareTake(requestId.get(), oldTuple, transactionId, lockId.get(), options, def);
    return nullptr;
}

Core::Ref<Core::Exception> Space::compareAndTakeAsync(Core::ObjectHandler* handler, Core::Object* closure,
                                                      Core::Tuple* oldTuple, Core::ResourceId* transactionId,
                                                      TakeOptions& options) {
    Core::MethodWatch watch(m_logModule, "compareAndTakeAsync", Core::LogDefs::INFO);
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<TakeReq> request;
    Core::Ref<Core::Exception> err =
        makeCompareTake(request, oldTuple, transactionId, options, def.get(), "compareAndTakeAsync");
    if (err) return err;
    return framed(takeAsync(handler, closure, request.get(), options.m_lockWait), "compareAndTakeAsync");
}
