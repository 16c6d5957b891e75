// Invocation from the space object: on the owner of a key, on one member, on
// a list of members. The answers come back as InvokeRsp (the invocable ran,
// well or not) or SpaceNack (refused on the way); both are results.

#include <sstream>

#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/InvocationResult.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/InvokeKeyReq.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/InvokeRsp.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/BatchRequest.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/ResourceIdFactory.h"
#include "core/collection/ResultList.h"
#include "core/collection/Tuple.h"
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

Core::Ref<InvocationResult> refusedResult(const Core::MemberId& member, Core::Exception* error) {
    Core::Ref<Core::Exception> copied = error ? error->copy() : nullptr;
    return Core::Ref<InvocationResult>(new InvocationResult(member, nullptr, copied.get()));
}

// The result a single invocation's response stands for; err when the
// response is none of the two kinds.
Core::Ref<InvocationResult> resultOf(SpaceRsp* response, const Core::MemberId& target, Core::Ref<Core::Exception>& err,
                                     const char* operation) {
    if (!response) {
        err = framed(XQ_ERROR(SpaceErrors::NO_RSP, ""), operation);
        return nullptr;
    }
    if (auto* rsp = dynamic_cast<InvokeRsp*>(response)) return Core::Ref<InvocationResult>::share(rsp->getResult());
    if (auto* nack = dynamic_cast<SpaceNack*>(response)) return refusedResult(target, nack->getException());
    err = framed(XQ_ERROR(SpaceErrors::UNEXPECTED_MSG, ""), operation);
    return nullptr;
}

}  // namespace

Core::Ref<Core::ResultList> Space::invocationResults(BatchRequest* batch, const Core::StringValue& logModule) {
    Core::Ref<Core::ResultList> list(new Core::ResultList());
    const std::vector<Core::Ref<SpaceRsp>>& responses = batch->getResults();
    const std::vector<Core::Ref<SpaceReq>>& messages = batch->getItemMessages();
    for (size_t i = 0; i < responses.size(); ++i) {
        auto* message = i < messages.size() ? dynamic_cast<InvokeReq*>(messages[i].get()) : nullptr;
        const Core::MemberId target = message ? message->getMemberId() : Core::MemberId();
        SpaceRsp* response = responses[i].get();
        Core::Ref<InvocationResult> result;
        if (auto* rsp = dynamic_cast<InvokeRsp*>(response)) {
            result = Core::Ref<InvocationResult>::share(rsp->getResult());
        } else if (auto* nack = dynamic_cast<SpaceNack*>(response)) {
            result = refusedResult(target, nack->getException());
        }
        if (!result) {
            // Each member keeps its place: an odd or missing answer is that
            // member's failure, never a gap that shifts the others.
            const std::string type = response ? response->getCommonType().getName() : std::string("none");
            XQ_LOG(logModule, Core::LogDefs::FINEST, "unexpected result, type=" << type);
            Core::Ref<Core::Exception> odd = XQ_ERROR(SpaceErrors::UNEXPECTED_MSG, "unexpected result, type=" + type);
            result = refusedResult(target, odd.get());
        }
        list->push_back(Core::TRef<Core::Object>(Core::Ref<Core::Object>::share(result.get())));
    }
    return list;
}

Core::Ref<Core::Exception> Space::invoke(Core::Ref<InvocationResult>& result, Core::Tuple* key, Core::Map* context,
                                         const Core::StringValue& invocable, int64_t timeoutMs) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3),
           "invoke invocable=" << invocable << " timeout=" << timeoutMs);
    if (!key) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no key"), "invoke");
    XQ_RETURN_IF_ERROR(checkNotOnActor("invoke"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    if (!key->getTupleDef() && def && def->getTupleDef()) key->setTupleDef(def->getTupleDef());
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "invoke"));
    Core::Ref<InvokeKeyReq> message(new InvokeKeyReq(requestId.get(), key, context, invocable, m_name));
    message->setForReady(true);
    Core::Ref<SpaceRequest> request(
        new SpaceRequest(message.get(), getRequestLock(), toLives(timeoutMs), spaceLivesOf(def.get())));
    request->setRetry(true);
    request->setLocalClient(true);
    XQ_RETURN_IF_ERROR(send(request.get(), 2, "invoke"));
    Core::Ref<Core::Exception> err;
    Core::Ref<InvocationResult> got = resultOf(request->getResponse(), Core::MemberId(), err, "invoke");
    if (err) return err;
    result = got;
    return nullptr;
}

Core::Ref<Core::Exception> Space::invokeMember(Core::Ref<InvocationResult>& result, const Core::MemberId& member,
                                               Core::Map* context, const Core::StringValue& invocable,
                                               int64_t timeoutMs) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3),
           "invokeMember invocable=" << invocable << " timeout=" << timeoutMs << " member=" << member.toString());
    XQ_RETURN_IF_ERROR(checkNotOnActor("invokeMember"));
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "invokeMember"));
    Core::Ref<InvokeMemberReq> message(new InvokeMemberReq(requestId.get(), member, context, invocable, m_name));
    Core::Ref<SpaceRequest> request(
        new SpaceRequest(message.get(), getRequestLock(), toLives(timeoutMs), spaceLivesOf(def.get())));
    request->setRetry(false);
    request->setRemoveOnRevisit(false);
    request->setLocalClient(true);
    XQ_RETURN_IF_ERROR(send(request.get(), 2, "invokeMember"));
    Core::Ref<Core::Exception> err;
    Core::Ref<InvocationResult> got = resultOf(request->getResponse(), member, err, "invokeMember");
    if (err) return err;
    result = got;
    return nullptr;
}

namespace {

// The batch of one member request per listed member, in list order.
Core::Ref<Core::Exception> fillMemberBatch(BatchRequest* batch, Core::MemberIdList* members, Core::Map* context,
                                           const Core::StringValue& invocable, const Core::StringValue& spaceName,
                                           ResourceIdFactory* ids, Core::Lock* lock, int32_t protocolLives,
                                           int32_t spaceLives, const char* operation) {
    for (size_t i = 0; i < members->size(); ++i) {
        if (!ids) return framed(XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no identifier factory"), operation);
        Core::Ref<Core::ResourceId> requestId;
        Core::Ref<Core::Exception> err = ids->createRequestId(requestId);
        if (err) return framed(err, operation);
        Core::Ref<InvokeMemberReq> message(
            new InvokeMemberReq(requestId.get(), (*members)[i], context, invocable, spaceName));
        Core::Ref<SpaceRequest> child(new SpaceRequest(message.get(), lock, protocolLives, spaceLives));
        child->setRetry(false);
        child->setRemoveOnRevisit(false);
        batch->addItem(static_cast<int32_t>(i), child.get());
    }
    return nullptr;
}

}  // namespace

Core::Ref<Core::Exception> Space::invokeMembers(Core::Ref<Core::ResultList>& results, Core::MemberIdList* members,
                                                Core::Map* context, const Core::StringValue& invocable,
                                                int64_t timeoutMs) {
    XQ_LOG(m_logModule, static_cast<Core::LogDefs::Level>(3),
           "invokeMembers size=" << (members ? members->size() : 0) << " invocable=" << invocable
                                 << " timeout=" << timeoutMs);
    if (!members) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no member list"), "invokeMembers");
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<BatchRequest> batch(new BatchRequest(getRequestLock(), static_cast<int32_t>(members->size())));
    XQ_RETURN_IF_ERROR(fillMemberBatch(batch.get(), members, context, invocable, m_name, m_idFactory.get(),
                                       getRequestLock(), toLives(timeoutMs), spaceLivesOf(def.get()),
                                       "invokeMembers"));
    if (members->empty()) {
        results = Core::Ref<Core::ResultList>(new Core::ResultList());
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(runBatch(batch.get(), false, "invokeMembers"));
    results = invocationResults(batch.get(), m_logModule);
    return nullptr;
}

Core::Ref<Core::Exception> Space::invokeAsync(Core::ObjectHandler* handler, Core::Map* closure, Core::Tuple* key,
                                              Core::Map* context, const Core::StringValue& invocable,
                                              int64_t timeoutMs) {
    if (!key) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no key"), "invokeAsync");
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    if (!key->getTupleDef() && def && def->getTupleDef()) key->setTupleDef(def->getTupleDef());
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "invokeAsync"));
    Core::Ref<InvokeKeyReq> message(new InvokeKeyReq(requestId.get(), key, context, invocable, m_name));
    message->setForReady(true);
    message->setSpace(this);
    Core::Ref<SpaceRequest> request(new SpaceRequest(handler, closure, message.get(), getRequestLock(),
                                                     toLives(timeoutMs), spaceLivesOf(def.get())));
    request->setRetry(true);
    request->setLocalClient(true);
    XQ_RETURN_IF_ERROR(postToActor(request.get(), 2, "invokeAsync"));
    return nullptr;
}

Core::Ref<Core::Exception> Space::invokeMemberAsync(Core::ObjectHandler* handler, Core::Map* closure,
                                                    const Core::MemberId& member, Core::Map* context,
                                                    const Core::StringValue& invocable, int64_t timeoutMs) {
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<Core::ResourceId> requestId;
    XQ_RETURN_IF_ERROR(makeIds(requestId, nullptr, def.get(), "invokeMemberAsync"));
    Core::Ref<InvokeMemberReq> message(new InvokeMemberReq(requestId.get(), member, context, invocable, m_name));
    message->setSpace(this);
    Core::Ref<SpaceRequest> request(new SpaceRequest(handler, closure, message.get(), getRequestLock(),
                                                     toLives(timeoutMs), spaceLivesOf(def.get())));
    request->setRetry(false);
    request->setRemoveOnRevisit(false);
    request->setLocalClient(true);
    XQ_RETURN_IF_ERROR(postToActor(request.get(), 2, "invokeMemberAsync"));
    return nullptr;
}

Core::Ref<Core::Exception> Space::invokeMembersAsync(Core::ObjectHandler* handler, Core::Map* closure,
                                                     Core::MemberIdList* members, Core::Map* context,
                                                     const Core::StringValue& invocable, int64_t timeoutMs) {
    if (!members) return framed(XQ_ERROR(Core::CoreErrors::INVALID_ARG, "no member list"), "invokeMembersAsync");
    Core::Ref<FullSpaceDef> def = getFullSpaceDef();
    Core::Ref<BatchRequest> batch(
        new BatchRequest(handler, closure, getRequestLock(), static_cast<int32_t>(members->size())));
    XQ_RETURN_IF_ERROR(fillMemberBatch(batch.get(), members, context, invocable, m_name, m_idFactory.get(),
                                       getRequestLock(), toLives(timeoutMs), spaceLivesOf(def.get()),
                                       "invokeMembersAsync"));
    batch->setSelfManaged(true);
    if (members->empty()) {
        // Nothing to wait for: the handler hears of the empty batch now.
        batch->acknowledge(m_components ? m_components->m_requestManager.get() : nullptr);
        return nullptr;
    }
    Core::Ref<Core::TreeSet> children = batch->getChildSet();
    XQ_RETURN_IF_ERROR(postToActor(children.get(), 2, "invokeMembersAsync"));
    return nullptr;
}
