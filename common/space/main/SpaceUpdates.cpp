// Updates of one entry at its owner: by an operation, or by a map of field
// values whose string values are expressions of the filter language.

#include "common/metaspace/Context.h"
#include "common/space/main/Entry.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "common/space/main/operation/Operation.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/filter/QueryParser.h"
#include "common/space/query/main/tree/FieldValueNode.h"
#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/Map.h"
#include "core/collection/TupleDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleAdapter.h"
#include "core/lang/CoreErrors.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* operation) {
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

Core::Tuple* valueOf(Entry* entry) { return entry && !entry->isNull() ? entry->getValueTuple() : nullptr; }

// The request of both update forms, blocking and asynchronous.
Core::Ref<UpdateReq> buildUpdate(Core::ResourceId* requestId, Core::Tuple* key, Operation* operation,
                                 Core::ResourceId* transactionId, Core::ResourceId* lockId, const PutOptions& options,
                                 FullSpaceDef* def) {
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    Core::Ref<UpdateReq> request(new UpdateReq(requestId, key, operation, transactionId, lockId, options.m_ttl,
                                               spaceDef ? spaceDef->getLockTtl() : -1));
    request->setDoLock(options.m_doLock);
    request->setDoUnlock(options.m_doUnlock);
    request->setInPlace(options.m_inPlace);
    if (spaceDef && spaceDef->getLockScope() != SpaceDef::LOCK_SCOPE_NONE) request->setLockScope(true);
    request->setRouted(options.m_isRouted);
    request->setLockWait(options.m_lockWait != 0);
    return request;
}

// A stand-in for any stored tuple: each field holds a value of its type, so
// that an expression over the fields computes the type it will store.
Core::Ref<Core::Map> anyTuple(Core::TupleDef* def) {
    Core::Ref<Core::Map> fields(new Core::HashMap());
    for (uint32_t i = 0; def && i < def->getFieldCount(); ++i) {
        Core::FieldDef* field = def->getFieldDef(i);
        if (!field) continue;
        Core::Value sample;
        switch (field->getType()) {
            case Core::FieldDef::FIELD_BOOL:
                sample = Core::Value(false);
                break;
            case Core::FieldDef::FIELD_FLOAT:
            case Core::FieldDef::FIELD_DOUBLE:
                sample = Core::Value(0.0);
                break;
            case Core::FieldDef::FIELD_STRING:
                sample = Core::Value("");
                break;
            case Core::FieldDef::FIELD_BLOB:
            case Core::FieldDef::FIELD_DATETIME:
            case Core::FieldDef::FIELD_NONE:
                continue;
            default:
                sample = Core::Value(int64_t(0));
                break;
        }
        fields->insert(Core::Value::fromString(field->getName()), sample);
    }
    return fields;
}

}  // namespace

Core::Ref<Core::Exception> Space::update(Core::Ref<Core::Tuple>& result, Core::Tuple* key, Operation* operation,
                                         Core::ResourceId* transactionId, PutOptions& options) {
    result = nullptr;
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "update");
    Context* context = getCallerContext();
    Core::Ref<Core::ResourceId> requestId, lockId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, &lockId, def.get(), "update"));
    Core::Ref<UpdateReq> request =
        buildUpdate(requestId.get(), key, operation, transactionId, lockId.get(), options, def.get());
    XQ_RETURN_IF_ERROR(checkNotOnActor("update"));
    Core::Ref<SpaceRequest> sent = newRequest(request.get(), def.get(), true, toLives(options.m_lockWait), false);
    XQ_RETURN_IF_ERROR(send(sent.get(), 2, "update"));
    PutAck* ack = ackOf<PutAck>(sent.get(), err, "update", def ? def->getTupleDef() : nullptr);
    if (!ack) return err;
    result = Core::Ref<Core::Tuple>::share(valueOf(ack->getNewEntry()));
    if (wantsTransactionUpdate(context, request->isRouted())) {
        Core::Ref<PutUpdate> done(new PutUpdate());
        done->setNewEntry(ack->getNewEntry());
        done->setOldEntry(ack->getOldEntry());
        addTransactionUpdate(context, true, done.get());
    }
    return nullptr;
}

Core::Ref<Core::Exception> Space::updateAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* key,
                                              Operation* operation, Core::ResourceId* transactionId,
                                              PutOptions& options) {
    if (!handler) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no handler for the answer"), "updateAsync");
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::Exception> err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "updateAsync");
    Core::Ref<Core::ResourceId> requestId, lockId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, &lockId, def.get(), "updateAsync"));
    Core::Ref<UpdateReq> request =
        buildUpdate(requestId.get(), key, operation, transactionId, lockId.get(), options, def.get());
    Core::Ref<SpaceRequest> sent =
        newRequest(request.get(), def.get(), true, toLives(options.m_lockWait), false, handler, closure);
    return send(sent.get(), 2, "updateAsync");
}

Core::Ref<Core::Exception> Space::getUpdateKeyRequest(Core::Ref<SpaceRequest>& request, Core::Tuple* key,
                                                      Core::Map* fields, Core::ResourceId* transactionId,
                                                      PutOptions& options, Core::ObjectHandler* handler,
                                                      Core::Object* closure) {
    Core::Ref<FieldValueNodeList> assignments(new FieldValueNodeList());
    Core::Ref<QueryParser> parser(new QueryParser(m_logModule));
    if (fields) {
        const Core::Map* map = fields;
        for (Core::MapConstIter it = map->begin(); it != map->end(); ++it) {
            const Core::Value* name = it.key();
            const Core::Value* value = it.value();
            if (!name || name->getType() != Core::TYPE_STRING)
                return framed(XQ_ERROR(SpaceErrors::TUPLE_INVALID, "field name is not a string"),
                              "getUpdateKeyRequest");
            Core::Ref<QueryNode> node;
            if (value && value->getType() == Core::TYPE_STRING) {
                // The text is an expression whose result is stored.
                Core::Ref<Core::Exception> err = parser->parse(node, Core::StringValue(value->getString()->c_str()));
                if (err) return framed(err, "getUpdateKeyRequest");
            } else {
                node = new LiteralNode(m_logModule, value ? *value : Core::Value());
            }
            Core::Ref<FieldValueNode> assignment(new FieldValueNode(Core::StringValue(name->getString()->c_str()), node.get()));
            assignments->append(assignment.get());
        }
    }
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::TupleDef* tupleDef = def ? def->getTupleDef() : nullptr;
    Core::Ref<Core::Map> sample = anyTuple(tupleDef);
    Core::Ref<Core::Exception> err =
        assignments->validate(Core::TupleAdapter(nullptr, sample.get()), tupleDef, options.m_inPlace);
    if (err) return framed(err, "getUpdateKeyRequest");
    err = options.updateDefaults(m_logModule, def.get());
    if (err) return framed(err, "getUpdateKeyRequest");
    Core::Ref<Core::ResourceId> requestId, lockId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, &lockId, def.get(), "getUpdateKeyRequest"));
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    Core::Ref<UpdateKeyReq> message(new UpdateKeyReq(requestId.get(), key, assignments.get(), transactionId,
                                                     lockId.get(), options.m_inPlace, options.m_ttl,
                                                     spaceDef ? spaceDef->getLockTtl() : -1, options.m_filter,
                                                     options.m_filterTree.get()));
    message->setDoLock(options.m_doLock);
    message->setDoUnlock(options.m_doUnlock);
    message->setDoForget(options.m_doForget);
    if (spaceDef && spaceDef->getLockScope() != SpaceDef::LOCK_SCOPE_NONE) message->setLockScope(true);
    message->setLockWait(options.m_lockWait != 0);
    message->setForReady(true);
    request = newRequest(message.get(), def.get(), true, toLives(options.m_lockWait), true, handler, closure);
    return nullptr;
}

Core::Ref<Core::Exception> Space::update(Core::Ref<Core::Tuple>& result, Core::Tuple* key, Core::Map* fields,
                                         Core::ResourceId* transactionId, PutOptions& options) {
    result = nullptr;
    Core::Ref<SpaceRequest> request;
    Core::Ref<Core::Exception> err = getUpdateKeyRequest(request, key, fields, transactionId, options);
    if (err) return framed(err, "update");
    XQ_RETURN_IF_ERROR(checkNotOnActor("update"));
    XQ_RETURN_IF_ERROR(send(request.get(), 2, "update"));
    PutAck* ack = ackOf<PutAck>(request.get(), err, "update", nullptr);
    if (!ack) return err;
    result = Core::Ref<Core::Tuple>::share(valueOf(ack->getOldEntry()));
    return nullptr;
}

Core::Ref<Core::Exception> Space::updateAsync(Core::ObjectHandler* handler, Core::Object* closure, Core::Tuple* key,
                                              Core::Map* fields, Core::ResourceId* transactionId,
                                              PutOptions& options) {
    if (!handler) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no handler for the answer"), "updateAsync");
    Core::Ref<SpaceRequest> request;
    Core::Ref<Core::Exception> err =
        getUpdateKeyRequest(request, key, fields, transactionId, options, handler, closure);
    if (err) return framed(err, "updateAsync");
    return send(request.get(), 2, "updateAsync");
}
