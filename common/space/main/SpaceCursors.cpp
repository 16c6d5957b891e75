// Sorted-cursor pages, this member's matching entries and the size of its
// tuples, read through the space object.

#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/CursorAllReq.h"
#include "common/space/main/message/CursorReq.h"
#include "common/space/main/message/GetEntriesReq.h"
#include "common/space/main/message/MapAck.h"
#include "common/space/main/message/MapReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/result/CursorNodeState.h"
#include "common/space/query/main/result/CursorNodeStateMap.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* operation) {
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

Core::Ref<Core::Exception> noFilter(const char* operation) {
    return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no filter"), operation);
}

// A request that never times out, neither waiting for the space nor for an
// answer: the local member answers it from its own entries.
Core::Ref<SpaceRequest> eternalRequest(SpaceReq* message, Core::Lock* lock) {
    Core::Ref<SpaceRequest> request(
        new SpaceRequest(message, lock, SpaceRequest::ETERNAL_LIFE, SpaceRequest::ETERNAL_LIFE));
    request->setRetry(true);
    request->setLocalClient(true);
    return request;
}

}  // namespace

Core::Ref<Core::Exception> Space::cursorGet(Core::Ref<Core::Map>& pages, CursorNodeStateMap* positions,
                                            SpaceFilter* filter, Core::ResourceId* transactionId, int64_t count,
                                            int32_t entryScope) {
    static const char* const OP = "cursorGet";
    if (!filter) return noFilter(OP);
    XQ_RETURN_IF_ERROR(checkNotOnActor(OP));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), OP));
    Core::Ref<CursorAllReq> message(new CursorAllReq(requestId.get(), positions, filter, transactionId, count));
    message->setEntryScope(entryScope);
    message->setForReady(true);
    Core::Ref<SpaceRequest> request = newRequest(message.get(), def.get(), true, SpaceRequest::NO_LIFE, true);
    XQ_RETURN_IF_ERROR(postToActor(request.get(), 2, OP));
    if (Core::Ref<Core::Exception> waited = request->block()) return framed(waited, OP);
    Core::Ref<Core::Exception> err;
    ObjectAck* ack = ackOf<ObjectAck>(request.get(), err, OP, nullptr);
    if (!ack) return err;
    Core::Map* gathered = dynamic_cast<Core::Map*>(ack->getObject());
    if (!gathered) return framed(XQ_ERROR(SpaceErrors::BAD_RSP, "\nno page map"), OP);
    // The seeders' pages arrive without a schema; the caller reads them
    // with this space's.
    Core::TupleDef* tupleDef = def ? def->getTupleDef() : nullptr;
    for (Core::MapConstIter it = gathered->begin(); it != gathered->end(); ++it)
        if (auto* page = dynamic_cast<CursorAck*>(it.value()->getObject())) page->setTupleDef(tupleDef);
    pages = Core::Ref<Core::Map>::share(gathered);
    return nullptr;
}

Core::Ref<Core::Exception> Space::cursorGet(Core::Ref<CursorAck>& page, CursorNodeState* position, SpaceFilter* filter,
                                            Core::ResourceId* transactionId, int64_t count) {
    static const char* const OP = "cursorGet";
    if (!filter) return noFilter(OP);
    if (!position) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no cursor position"), OP);
    XQ_RETURN_IF_ERROR(checkNotOnActor(OP));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), OP));
    Core::Ref<CursorReq> message(new CursorReq(requestId.get(), nullptr, position, filter, transactionId, count));
    message->setForReady(true);
    Core::Ref<SpaceRequest> request = newRequest(message.get(), def.get(), true, SpaceRequest::NO_LIFE, true);
    XQ_RETURN_IF_ERROR(postToActor(request.get(), 2, OP));
    if (Core::Ref<Core::Exception> waited = request->block()) {
        page = nullptr;
        return framed(waited, OP);
    }
    Core::Ref<Core::Exception> err;
    CursorAck* ack = ackOf<CursorAck>(request.get(), err, OP, nullptr);
    page = Core::Ref<CursorAck>::share(ack);
    if (ack) ack->setTupleDef(def ? def->getTupleDef() : nullptr);
    return err;
}

Core::Ref<Core::Exception> Space::getLocalEntries(Core::Ref<Core::Object>& result, Core::Object* target,
                                                  unsigned int instanceNum, const Core::StringValue& filter) {
    static const char* const OP = "getLocalEntries";
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3),
           "getLocalEntries filter=" << filter << " instance_num=" << instanceNum);
    if (!target) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no target"), OP);
    XQ_RETURN_IF_ERROR(checkNotOnActor(OP));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), OP));
    Core::Ref<GetEntriesReq> message(new GetEntriesReq(requestId.get(), target, filter, instanceNum));
    message->setForReady(false);
    // The walk of the local entries may be long; it is never timed out.
    Core::Ref<SpaceRequest> request = eternalRequest(message.get(), getRequestLock());
    XQ_RETURN_IF_ERROR(send(request.get(), 2, OP));
    Core::Ref<Core::Exception> err;
    ObjectAck* ack = ackOf<ObjectAck>(request.get(), err, OP, nullptr);
    if (!ack) return err;
    result = Core::Ref<Core::Object>::share(ack->getObject());
    return nullptr;
}

Core::Ref<Core::Exception> Space::getTupleSize(Core::Ref<Core::Map>& sizes) {
    static const char* const OP = "getTupleSize";
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3), "getTupleSize");
    XQ_RETURN_IF_ERROR(checkNotOnActor(OP));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), OP));
    Core::Ref<MapReq> message(new MapReq(requestId.get(), Core::StringValue("tuple_size")));
    Core::Ref<SpaceRequest> request = eternalRequest(message.get(), getRequestLock());
    XQ_RETURN_IF_ERROR(send(request.get(), 2, OP));
    Core::Ref<Core::Exception> err;
    MapAck* ack = ackOf<MapAck>(request.get(), err, OP, nullptr);
    if (!ack) return err;
    sizes = Core::Ref<Core::Map>::share(ack->getMap());
    return nullptr;
}
