// The batch forms of the keyed operations: one child request per input, the
// children handed to the space's actor as one set, one wait for them all,
// and one result item per input in input order.

#include <sstream>
#include <string>

#include "common/gmp/Route.h"
#include "common/metaspace/Context.h"
#include "common/space/ResourceIdFactory.h"
#include "common/space/main/Entry.h"
#include "common/space/main/EntryIdList.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/LockAck.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/operation/GetOptions.h"
#include "common/space/main/operation/GetOptionsList.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/PutOptionsList.h"
#include "common/space/main/operation/SpaceOptions.h"
#include "common/space/main/operation/TakeOptions.h"
#include "common/space/main/request/BatchRequest.h"
#include "core/collection/MemberIdList.h"
#include "core/collection/ResultList.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleList.h"
#include "core/lang/CoreErrors.h"
#include "core/system/MethodWatch.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* operation) {
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

Core::Ref<Core::Exception> nullInput(const char* what, uint64_t index, const char* operation) {
    return framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID,
                           std::string(what) + " is null for index=" + std::to_string(index)),
                  operation);
}

Core::Tuple* valueOf(Entry* entry, bool nullIsNone) {
    if (!entry || (nullIsNone && entry->isNull())) return nullptr;
    return entry->getValueTuple();
}

void append(Core::ResultList* results, Core::Object* item) {
    results->push_back(Core::Ref<Core::Object>::share(item));
}

// The item of a slot that holds no acknowledgement of the expected kind:
// the refusal's error, or an error saying what was there instead, so that
// every input has its item.
void appendFailure(Core::ResultList* results, SpaceRsp* response, Core::TupleDef* tupleDef, uint64_t index) {
    if (!response) {
        Core::Ref<Core::Exception> none =
            XQ_ERROR(SpaceErrors::NO_RSP, "no response for index=" + std::to_string(index));
        append(results, none.get());
        return;
    }
    if (auto* nack = dynamic_cast<SpaceNack*>(response)) {
        Core::Exception* carried = nack->getException();
        if (!carried) {
            append(results, nullptr);
            return;
        }
        Core::Ref<Core::Exception> copy = carried->copy();
        if (tupleDef) {
            Core::Ref<Core::Object> attached = copy->getObject();
            auto* tuple = dynamic_cast<Core::Tuple*>(attached.get());
            if (tuple && !tuple->getTupleDef()) tuple->setTupleDef(tupleDef);
        }
        append(results, copy.get());
        return;
    }
    std::ostringstream dump;
    response->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    Core::Ref<Core::Exception> odd = XQ_ERROR(SpaceErrors::BAD_RSP, "\n" + dump.str());
    append(results, odd.get());
}

Core::Ref<Core::Exception> makeLockId(ResourceIdFactory* ids, Core::Ref<Core::ResourceId>& lockId, FullSpaceDef* def,
                                      const char* operation) {
    if (!ids) return framed(XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no identifier factory"), operation);
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    return framed(ids->createLockId(lockId, spaceDef ? spaceDef->getLockScope() : SpaceDef::LOCK_SCOPE_THREAD),
                  operation);
}

Core::Ref<Route> memberRoute(const Core::MemberId& member) {
    Core::Ref<Route> route(new Route());
    route->pushBack(member);
    route->setFixed(true);
    return route;
}

int32_t sizeOf(BatchRequest* batch) { return batch ? static_cast<int32_t>(batch->getResults().size()) : 0; }

// A batch form takes one options shared by every input, filled in once
// before any request is built, or a list of one options per input, each
// filled in as its input is reached.
template <class Options>
Core::Ref<Core::Exception> sharedDefaults(Options* shared, const Core::StringValue& module, FullSpaceDef* def,
                                          const char* operation) {
    return shared ? framed(shared->updateDefaults(module, def), operation) : nullptr;
}

template <class List>
bool tooFewOptions(bool shared, List* optionsList, uint64_t count) {
    return !shared && count && (!optionsList || optionsList->size() < count);
}

template <class Options, class List>
Core::Ref<Core::Exception> optionsAt(Options*& options, Options* shared, List* optionsList, uint64_t i,
                                     const Core::StringValue& module, FullSpaceDef* def, const char* operation) {
    options = shared;
    if (shared) return nullptr;
    options = &(*optionsList)[i];
    return framed(options->updateDefaults(module, def), operation);
}

}  // namespace

Core::Ref<Core::Exception> Space::runBatch(BatchRequest* batch, bool stopwatch, const char* operation) {
    if (!batch || !batch->hasChildRequest()) return nullptr;
    XQ_RETURN_IF_ERROR(checkNotOnActor(operation));
    if (stopwatch) batch->startStopwatch();
    Core::Ref<Core::TreeSet> children = batch->getChildSet();
    XQ_RETURN_IF_ERROR(postToActor(children.get(), 2, operation));
    batch->block();
    return nullptr;
}

// ---------------------------------------------------------------- batch forms

Core::Ref<Core::Exception> Space::putAll(Core::ResultList* results, BatchRequest* batch, Context* context) {
    Core::MethodWatch watch(m_logModule, "putAll", Core::LogDefs::INFO);
    watch.logArg("size", Core::Value(sizeOf(batch)));
    if (!batch) return nullptr;
    XQ_RETURN_IF_ERROR(runBatch(batch, true, "putAll"));
    if (!results) return nullptr;
    const auto& slots = batch->getResults();
    for (uint64_t i = 0; i < slots.size(); ++i) {
        if (auto* ack = dynamic_cast<PutAck*>(slots[i].get())) {
            append(results, valueOf(ack->getOldEntry(), true));
            if (!wantsTransactionUpdate(context, ack->isRouted())) continue;
            Core::Ref<PutUpdate> update(new PutUpdate());
            update->setNewEntry(ack->getNewEntry());
            update->setOldEntry(ack->getOldEntry());
            addTransactionUpdate(context, true, update.get());
        } else {
            appendFailure(results, slots[i].get(), nullptr, i);
        }
    }
    return nullptr;
}

Core::Ref<Core::Exception> Space::takeAll(Core::ResultList* results, BatchRequest* batch, Context* context) {
    Core::MethodWatch watch(m_logModule, "takeAll", Core::LogDefs::INFO);
    watch.logArg("size", Core::Value(sizeOf(batch)));
    if (!batch) return nullptr;
    XQ_RETURN_IF_ERROR(runBatch(batch, true, "takeAll"));
    if (!results) return nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    const auto& slots = batch->getResults();
    for (uint64_t i = 0; i < slots.size(); ++i) {
        if (auto* ack = dynamic_cast<TakeAck*>(slots[i].get())) {
            append(results, valueOf(ack->getEntry(), true));
            if (!wantsTransactionUpdate(context, ack->isRouted())) continue;
            Core::Ref<TakeUpdate> update(new TakeUpdate());
            update->setOldEntry(ack->getEntry());
            addTransactionUpdate(context, true, update.get());
        } else {
            appendFailure(results, slots[i].get(), def ? def->getTupleDef() : nullptr, i);
        }
    }
    return nullptr;
}

namespace {

// getAll, lockAll and unlockAll: the entry's tuple, null entries included.
template <class Ack>
void appendEntries(Core::ResultList* results, BatchRequest* batch) {
    const auto& slots = batch->getResults();
    for (uint64_t i = 0; i < slots.size(); ++i) {
        if (auto* ack = dynamic_cast<Ack*>(slots[i].get()))
            append(results, valueOf(ack->getEntry(), false));
        else
            appendFailure(results, slots[i].get(), nullptr, i);
    }
}

}  // namespace

Core::Ref<Core::Exception> Space::runEntryBatch(Core::ResultList* results, BatchRequest* batch, bool stopwatch,
                                                const char* operation,
                                                void (*appendAll)(Core::ResultList*, BatchRequest*)) {
    Core::MethodWatch watch(m_logModule, operation, Core::LogDefs::INFO);
    watch.logArg("size", Core::Value(sizeOf(batch)));
    if (!batch) return nullptr;
    if (Core::Ref<Core::Exception> err = runBatch(batch, stopwatch, operation)) return framed(err, operation);
    if (results) appendAll(results, batch);
    return nullptr;
}

Core::Ref<Core::Exception> Space::getAll(Core::ResultList* results, BatchRequest* batch) {
    return runEntryBatch(results, batch, true, "getAll", appendEntries<GetAck>);
}

Core::Ref<Core::Exception> Space::lockAll(Core::ResultList* results, BatchRequest* batch) {
    return runEntryBatch(results, batch, false, "lockAll", appendEntries<LockAck>);
}

Core::Ref<Core::Exception> Space::unlockAll(Core::ResultList* results, BatchRequest* batch) {
    return runEntryBatch(results, batch, false, "unlockAll", appendEntries<UnlockAck>);
}

// ---------------------------------------------------------------- put

Core::Ref<Core::Exception> Space::putAll(Core::ResultList* results, Core::TupleList* tuples,
                                         Core::ResourceId* transactionId, PutOptions& options) {
    return putEach(results, tuples, transactionId, &options, nullptr);
}

Core::Ref<Core::Exception> Space::putAll(Core::ResultList* results, Core::TupleList* tuples,
                                         Core::ResourceId* transactionId, PutOptionsList* optionsList) {
    return putEach(results, tuples, transactionId, nullptr, optionsList);
}

Core::Ref<Core::Exception> Space::putEach(Core::ResultList* results, Core::TupleList* tuples,
                                          Core::ResourceId* transactionId, PutOptions* shared,
                                          PutOptionsList* optionsList) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    if (Core::Ref<Core::Exception> err = sharedDefaults(shared, m_logModule, def.get(), "putAll")) return err;
    Context* context = getCallerContext();
    Core::Ref<Core::ResourceId> lockId;
    Core::Ref<Core::Exception> lockErr = makeLockId(m_idFactory.get(), lockId, def.get(), "putAll");
    if (lockErr) return framed(lockErr, "putAll");
    const uint64_t count = tuples ? tuples->size() : 0;
    if (tooFewOptions(shared != nullptr, optionsList, count))
        return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "fewer put options than tuples"), "putAll");
    Core::Ref<BatchRequest> batch(new BatchRequest(getRequestLock(), static_cast<int32_t>(count)));
    for (uint64_t i = 0; i < count; ++i) {
        PutOptions* options = nullptr;
        Core::Ref<Core::Exception> err = optionsAt(options, shared, optionsList, i, m_logModule, def.get(), "putAll");
        if (err) return err;
        Core::Tuple* tuple = (*tuples)[i].get();
        if (!tuple) return nullInput("tuple", i, "putAll");
        Core::Ref<Core::ResourceId> requestId;
        Core::Ref<Core::Exception> idErr = makeIds(requestId, nullptr, def.get(), "putAll");
        if (idErr) return framed(idErr, "putAll");
        // One shared options keeps its log number; a list of options drops it.
        Core::Ref<PutReq> put =
            buildPut(requestId.get(), tuple, transactionId, lockId.get(), *options, def.get(), shared != nullptr);
        Core::Ref<SpaceRequest> child = newRequest(put.get(), def.get(), true, toLives(options->m_lockWait), false);
        batch->addItem(static_cast<int32_t>(i), child.get());
    }
    return framed(putAll(results, batch.get(), context), "putAll");
}

Core::Ref<Core::Exception> Space::compareAndPutAll(Core::ResultList* results, Core::TupleList* oldTuples,
                                                   Core::TupleList* newTuples, Core::ResourceId* transactionId,
                                                   PutOptions& options) {
    Core::MethodWatch watch(m_logModule, "compareAndPutAll", Core::LogDefs::INFO);
    return compareAndPutEach(results, oldTuples, newTuples, transactionId, &options, nullptr);
}

Core::Ref<Core::Exception> Space::compareAndPutAll(Core::ResultList* results, Core::TupleList* oldTuples,
                                                   Core::TupleList* newTuples, Core::ResourceId* transactionId,
                                                   PutOptionsList* optionsList) {
    Core::MethodWatch watch(m_logModule, "compareAndPutAll", Core::LogDefs::INFO);
    return compareAndPutEach(results, oldTuples, newTuples, transactionId, nullptr, optionsList);
}

Core::Ref<Core::Exception> Space::compareAndPutEach(Core::ResultList* results, Core::TupleList* oldTuples,
                                                    Core::TupleList* newTuples, Core::ResourceId* transactionId,
                                                    PutOptions* shared, PutOptionsList* optionsList) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> defaultsErr = sharedDefaults(shared, m_logModule, def.get(), "compareAndPutAll");
    if (defaultsErr) return defaultsErr;
    Context* context = getCallerContext();
    Core::Ref<Core::ResourceId> lockId;
    XQ_RETURN_IF_ERROR(makeLockId(m_idFactory.get(), lockId, def.get(), "compareAndPutAll"));
    const uint64_t count = oldTuples ? oldTuples->size() : 0;
    if ((newTuples ? newTuples->size() : 0) != count)
        return framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID, "old and new tuple lists differ in length"),
                      "compareAndPutAll");
    if (tooFewOptions(shared != nullptr, optionsList, count))
        return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "fewer put options than tuples"), "compareAndPutAll");
    Core::Ref<BatchRequest> batch(new BatchRequest(getRequestLock(), static_cast<int32_t>(count)));
    for (uint64_t i = 0; i < count; ++i) {
        PutOptions* options = nullptr;
        Core::Ref<Core::Exception> err =
            optionsAt(options, shared, optionsList, i, m_logModule, def.get(), "compareAndPutAll");
        if (err) return err;
        Core::Tuple* oldTuple = (*oldTuples)[i].get();
        Core::Tuple* newTuple = (*newTuples)[i].get();
        if (!oldTuple && !newTuple)
            return framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID, "both new and old tuple are null"),
                          "compareAndPutAll");
        Core::Ref<Core::ResourceId> requestId;
        XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "compareAndPutAll"));
        if (!newTuple) return framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID, "new tuple is null"), "compareAndPutAll");
        if (oldTuple && oldTuple->compare(newTuple) != 0)
            return framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID,
                                   "compare tuple and new tuple have different keys for index=" + std::to_string(i)),
                          "compareAndPutAll");
        // One shared options keeps its log number; a list of options drops it.
        Core::Ref<PutReq> put = buildComparePut(requestId.get(), oldTuple, newTuple, transactionId, lockId.get(),
                                                *options, def.get(), shared != nullptr);
        Core::Ref<SpaceRequest> child = newRequest(put.get(), def.get(), true, toLives(options->m_lockWait), false);
        batch->addItem(static_cast<int32_t>(i), child.get());
    }
    return framed(putAll(results, batch.get(), context), "compareAndPutAll");
}

// ---------------------------------------------------------------- take, and the children of every locking batch

Core::Ref<Core::Exception> Space::buildLockingBatch(Core::Ref<BatchRequest>& batch, Core::TupleList* tuples,
                                                    FullSpaceDef* def, int64_t lockWait, const char* what,
                                                    const char* operation, const LockingChild& build) {
    // Errors carry the frame of operation, as if raised in it.
    Core::Ref<Core::ResourceId> lockId;
    Core::Ref<Core::Exception> err = makeLockId(m_idFactory.get(), lockId, def, operation);
    if (err) return framed(err, operation);
    const uint64_t count = tuples ? tuples->size() : 0;
    batch = new BatchRequest(getRequestLock(), static_cast<int32_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        Core::Tuple* tuple = (*tuples)[i].get();
        if (!tuple && what) return nullInput(what, i, operation);
        Core::Ref<Core::ResourceId> requestId;
        err = makeIds(requestId, nullptr, def, operation);
        if (err) return framed(err, operation);
        Core::Ref<SpaceReq> message = build(requestId.get(), tuple, lockId.get(), err);
        if (err) return err;
        Core::Ref<SpaceRequest> child = newRequest(message.get(), def, true, toLives(lockWait), false);
        batch->addItem(static_cast<int32_t>(i), child.get());
    }
    return nullptr;
}

Core::Ref<Core::Exception> Space::takeAll(Core::ResultList* results, Core::TupleList* keys,
                                          Core::ResourceId* transactionId, TakeOptions& options) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "takeAll");
    Context* context = getCallerContext();
    Core::Ref<BatchRequest> batch;
    err = buildLockingBatch(
        batch, keys, def.get(), options.m_lockWait, "key", "takeAll",
        [&](Core::ResourceId* requestId, Core::Tuple* key, Core::ResourceId* lockId, Core::Ref<Core::Exception>&) {
            return Core::Ref<SpaceReq>(buildTake(requestId, key, transactionId, lockId, options, def.get(), true));
        });
    if (err) return err;
    return framed(takeAll(results, batch.get(), context), "takeAll");
}

Core::Ref<Core::Exception> Space::compareAndTakeAll(Core::ResultList* results, Core::TupleList* oldTuples,
                                                    Core::ResourceId* transactionId, TakeOptions& options) {
    Core::MethodWatch watch(m_logModule, "compareAndTakeAll", Core::LogDefs::INFO);
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "compareAndTakeAll");
    Context* context = getCallerContext();
    Core::Ref<BatchRequest> batch;
    err = buildLockingBatch(
        batch, oldTuples, def.get(), options.m_lockWait, nullptr, "compareAndTakeAll",
        [&](Core::ResourceId* requestId, Core::Tuple* oldTuple, Core::ResourceId* lockId,
            Core::Ref<Core::Exception>& nullErr) {
            if (!oldTuple) {
                nullErr = framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID, "old tuple is null"), "compareAndTakeAll");
                return Core::Ref<SpaceReq>();
            }
            return Core::Ref<SpaceReq>(
                buildCompareTake(requestId, oldTuple, transactionId, lockId, options, def.get()));
        });
    if (err) return err;
    return framed(takeAll(results, batch.get(), context), "compareAndTakeAll");
}

// ---------------------------------------------------------------- get

Core::Ref<Core::Exception> Space::getAll(Core::ResultList* results, Core::TupleList* keys,
                                         Core::ResourceId* transactionId, GetOptions& options) {
    return getEach(results, keys, transactionId, &options, nullptr);
}

Core::Ref<Core::Exception> Space::getAll(Core::ResultList* results, Core::TupleList* keys,
                                         Core::ResourceId* transactionId, GetOptionsList* optionsList) {
    return getEach(results, keys, transactionId, nullptr, optionsList);
}

Core::Ref<Core::Exception> Space::getEach(Core::ResultList* results, Core::TupleList* keys,
                                          Core::ResourceId* transactionId, GetOptions* shared,
                                          GetOptionsList* optionsList) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    if (Core::Ref<Core::Exception> err = sharedDefaults(shared, m_logModule, def.get(), "getAll")) return err;
    const uint64_t count = keys ? keys->size() : 0;
    if (tooFewOptions(shared != nullptr, optionsList, count))
        return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "fewer get options than keys"), "getAll");
    Core::Ref<BatchRequest> batch(new BatchRequest(getRequestLock(), static_cast<int32_t>(count)));
    for (uint64_t i = 0; i < count; ++i) {
        GetOptions* options = nullptr;
        Core::Ref<Core::Exception> err = optionsAt(options, shared, optionsList, i, m_logModule, def.get(), "getAll");
        if (err) return err;
        Core::Tuple* key = (*keys)[i].get();
        if (!key) return nullInput("key", i, "getAll");
        Core::Ref<Core::ResourceId> requestId;
        Core::Ref<Core::Exception> idErr = makeIds(requestId, nullptr, def.get(), "getAll");
        if (idErr) return framed(idErr, "getAll");
        Core::Ref<GetReq> get(new GetReq(requestId.get(), key, transactionId, options->m_filter,
                                         options->m_filterTree.get(), options->m_fields.get()));
        get->setForReady(true);
        Core::Ref<SpaceRequest> child = newRequest(get.get(), def.get(), false, 0, false);
        batch->addItem(static_cast<int32_t>(i), child.get());
    }
    return framed(getAll(results, batch.get()), "getAll");
}

Core::Ref<Core::Exception> Space::getAll(Core::ResultList* results, Core::TupleList* keys, EntryIdList* entryIds,
                                         Core::ResourceId* transactionId, bool loadOnMiss, Core::StringList* fields) {
    return getByIdEach(results, nullptr, keys, entryIds, transactionId, loadOnMiss, fields);
}

Core::Ref<Core::Exception> Space::getAll(Core::ResultList* results, Core::MemberIdList* members,
                                         Core::TupleList* keys, EntryIdList* entryIds,
                                         Core::ResourceId* transactionId, Core::StringList* fields) {
    // A get from a given member loads a miss, as a get does by default.
    return getByIdEach(results, members, keys, entryIds, transactionId, true, fields);
}

Core::Ref<Core::Exception> Space::getByIdEach(Core::ResultList* results, Core::MemberIdList* members,
                                              Core::TupleList* keys, EntryIdList* entryIds,
                                              Core::ResourceId* transactionId, bool loadOnMiss,
                                              Core::StringList* fields) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    const uint64_t count = members ? members->size() : keys ? keys->size() : 0;
    if (members && count && (!keys || keys->size() < count || !entryIds || entryIds->size() < count))
        return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "fewer keys or entry ids than members"), "getAll");
    if (!members && count && (!entryIds || entryIds->size() < count))
        return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "fewer entry ids than keys"), "getAll");
    Core::Ref<BatchRequest> batch(new BatchRequest(getRequestLock(), static_cast<int32_t>(count)));
    for (uint64_t i = 0; i < count; ++i) {
        Core::Tuple* key = (*keys)[i].get();
        if (!key) return nullInput("key", i, "getAll");
        Core::Ref<Core::ResourceId> requestId;
        Core::Ref<Core::Exception> idErr = makeIds(requestId, nullptr, def.get(), "getAll");
        if (idErr) return framed(idErr, "getAll");
        Core::Ref<GetReq> get(new GetReq(requestId.get(), key, transactionId, Core::StringValue(), nullptr, fields));
        get->setForReady(true);
        get->setEntryId((*entryIds)[i].get());
        get->setPutOnMiss(loadOnMiss);
        if (members) get->setRoute(memberRoute((*members)[i]).get());
        Core::Ref<SpaceRequest> child = newRequest(get.get(), def.get(), false, 0, false);
        batch->addItem(static_cast<int32_t>(i), child.get());
    }
    return framed(getAll(results, batch.get()), "getAll");
}

// ---------------------------------------------------------------- lock and unlock

Core::Ref<Core::Exception> Space::lockAll(Core::ResultList* results, Core::TupleList* tuples,
                                          Core::ResourceId* transactionId, bool forget, int64_t lockWait,
                                          const Core::StringValue& filter) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<QueryNode> node;
    Core::Ref<Core::Exception> err = SpaceOptions::validateFilter(node, m_logModule, filter, def.get());
    if (err) return framed(err, "lockAll");
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    Core::Ref<BatchRequest> batch;
    err = buildLockingBatch(
        batch, tuples, def.get(), lockWait, "tuple", "lockAll",
        [&](Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* lockId, Core::Ref<Core::Exception>&) {
            Core::Ref<LockReq> lock(new LockReq(requestId, tuple, transactionId, lockId,
                                                spaceDef ? spaceDef->getLockTtl() : -1, filter, node.get()));
            lock->setDoForget(forget);
            lock->setForReady(true);
            lock->setLockWait(lockWait != 0);
            return Core::Ref<SpaceReq>(lock);
        });
    if (err) return err;
    return framed(lockAll(results, batch.get()), "lockAll");
}

Core::Ref<Core::Exception> Space::unlockAll(Core::ResultList* results, Core::TupleList* tuples,
                                            Core::ResourceId* transactionId, int64_t lockWait) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<BatchRequest> batch;
    Core::Ref<Core::Exception> err = buildLockingBatch(
        batch, tuples, def.get(), lockWait, "tuple", "unlockAll",
        [&](Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* lockId, Core::Ref<Core::Exception>&) {
            Core::Ref<UnlockReq> unlock(new UnlockReq(requestId, tuple, tuple->getDigest()));
            unlock->setTransactionId(transactionId);
            unlock->setLockId(lockId);
            unlock->setDoForget(true);
            unlock->setDoRelease(false);
            unlock->setDoExpire(false);
            unlock->setForReady(true);
            unlock->setLockWait(lockWait != 0);
            return Core::Ref<SpaceReq>(unlock);
        });
    if (err) return err;
    return framed(unlockAll(results, batch.get()), "unlockAll");
}
