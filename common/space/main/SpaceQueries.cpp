// Reading a space by filter from the space object: every seeder's answer
// gathered by this member's request processing, or this member's entries
// only.

#include <sstream>

#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceDefaults.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/QueryReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/QueryRequest.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* operation) {
    if (err) err->trace(XQ_FILE, __LINE__, operation);
    return err;
}

int32_t spaceLivesOf(FullSpaceDef* def) {
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    return Space::toLives(spaceDef ? spaceDef->getSpaceWait() : -1);
}

// The response as the wanted kind, else the error it stands for.
template <class Ack>
Ack* answerOf(SpaceRequest* request, Core::Ref<Core::Exception>& err, const char* operation) {
    SpaceRsp* response = request->getResponse();
    if (!response) {
        err = framed(XQ_ERROR(SpaceErrors::NO_RSP, ""), operation);
        return nullptr;
    }
    if (auto* ack = dynamic_cast<Ack*>(response)) return ack;
    if (auto* nack = dynamic_cast<SpaceNack*>(response)) {
        err = nack->getException() ? nack->getException()->copy() : XQ_ERROR(SpaceErrors::BAD_RSP, "");
        err->trace(XQ_FILE, __LINE__, operation);
        return nullptr;
    }
    std::ostringstream dump;
    response->streamOut(dump, Core::FORMAT_EXPANDED, 0);
    err = framed(XQ_ERROR(SpaceErrors::BAD_RSP, "\n" + dump.str()), operation);
    return nullptr;
}

// A filter made from text for this space; nothing is sent when it fails.
Core::Ref<Core::Exception> filterOf(Core::Ref<SpaceFilter>& filter, const Core::StringValue& text,
                                    const Core::StringValue& module, const char* operation) {
    filter = Core::Ref<SpaceFilter>(new SpaceFilter(text));
    Core::Ref<Core::Exception> err = filter->initialize(module);
    if (err) return framed(err, operation);
    return nullptr;
}

}  // namespace

Core::Ref<Core::Exception> Space::query(Core::Ref<QueryAckList>& answers, bool& partial,
                                        Core::ResourceId* transactionId, int64_t prefetch, int64_t limit,
                                        uint32_t instanceNum, SpaceFilter* filter, bool forReady) {
    if (!filter) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no filter"), "query");
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3),
           "query prefetch=" << prefetch << " instance_num=" << instanceNum << " filter=" << filter->getFilter()
                             << " limit=" << limit);
    XQ_RETURN_IF_ERROR(checkNotOnActor("query"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "query"));
    Core::Ref<QueryAllReq> message(new QueryAllReq(requestId.get(), filter, prefetch, limit,
                                                   static_cast<int32_t>(instanceNum), transactionId));
    message->setForReady(forReady);
    message->setStreamAcks(true);
    SpaceDef* spaceDef = def ? def->getSpaceDef() : nullptr;
    const int32_t protocol = toLives(spaceDef ? spaceDef->getQueryTimeout() : -1);
    const bool remote = m_components && m_components->m_isRemote;
    Core::Ref<SpaceRequest> request(
        remote ? static_cast<SpaceRequest*>(
                     new QueryRequest(message.get(), getRequestLock(), protocol, spaceLivesOf(def.get())))
               : new SpaceRequest(message.get(), getRequestLock(), protocol, spaceLivesOf(def.get())));
    request->setRetry(true);
    request->setLocalClient(true);
    request->startStopwatch();
    XQ_RETURN_IF_ERROR(send(request.get(), 2, "query"));
    Core::Ref<Core::Exception> err;
    QueryAllAck* ack = answerOf<QueryAllAck>(request.get(), err, "query");
    if (!ack) return err;
    partial = ack->isMayBePartial();
    answers = Core::Ref<QueryAckList>::share(ack->getAcks());
    return nullptr;
}

Core::Ref<Core::Exception> Space::query(Core::Ref<QueryAckList>& answers, bool& partial,
                                        Core::ResourceId* transactionId, int64_t prefetch, int64_t limit,
                                        uint32_t instanceNum, const Core::StringValue& filterText, bool forReady) {
    Core::Ref<SpaceFilter> filter;
    XQ_RETURN_IF_ERROR(filterOf(filter, filterText, m_logModule, "query"));
    return framed(query(answers, partial, transactionId, prefetch, limit, instanceNum, filter.get(), forReady),
                  "query");
}

Core::Ref<Core::Exception> Space::queryLocal(Core::Ref<QueryAck>& answer, Core::ResourceId* transactionId,
                                             int64_t prefetch, int64_t limit, uint32_t instanceNum,
                                             SpaceFilter* filter, bool forReady) {
    if (!filter) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no filter"), "queryLocal");
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3),
           "queryLocal prefetch=" << prefetch << " instance_num=" << instanceNum << " filter=" << filter->getFilter()
                                  << " limit=" << limit);
    XQ_RETURN_IF_ERROR(checkNotOnActor("queryLocal"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "queryLocal"));
    Core::Ref<QueryReq> message(new QueryReq(requestId.get(), filter, prefetch, limit,
                                             static_cast<int32_t>(instanceNum), transactionId, nullptr));
    message->setForReady(forReady);
    // A local query lives the default space time-out, whatever the
    // definition's query time-out says.
    Core::Ref<QueryRequest> request(
        new QueryRequest(message.get(), getRequestLock(), toLives(DEFAULT_SPACE_TIMEOUT), spaceLivesOf(def.get())));
    request->setRetry(true);
    request->setLocalClient(true);
    request->startStopwatch();
    XQ_RETURN_IF_ERROR(send(request.get(), 2, "queryLocal"));
    Core::Ref<Core::Exception> err;
    QueryAck* ack = answerOf<QueryAck>(request.get(), err, "queryLocal");
    if (!ack) return err;
    answer = Core::Ref<QueryAck>::share(ack);
    return nullptr;
}

Core::Ref<Core::Exception> Space::queryLocal(Core::Ref<QueryAck>& answer, Core::ResourceId* transactionId,
                                             int64_t prefetch, int64_t limit, uint32_t instanceNum,
                                             const Core::StringValue& filterText, bool forReady) {
    Core::Ref<SpaceFilter> filter;
    XQ_RETURN_IF_ERROR(filterOf(filter, filterText, m_logModule, "queryLocal"));
    return framed(queryLocal(answer, transactionId, prefetch, limit, instanceNum, filter.get(), forReady),
                  "queryLocal");
}
