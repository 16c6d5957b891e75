#include "common/clients/c/CRemoteService.h"

#include "common/clients/common/ApiErrors.h"
#include "common/space/main/message/InvokeKeyReq.h"
#include "common/space/main/message/InvokeMemberReq.h"

namespace {

Core::Ref<Core::Exception> noCallback() {
    return XQ_ERROR(ApiErrors::ARG_INVALID, "callback is not available");
}

}  // namespace

CRemoteService* CRemoteService::instance() {
    // Never released: workers of any metaspace may still hold it at exit.
    static CRemoteService* service = new CRemoteService();
    return service;
}

void CRemoteService::registerInvocable(const std::string& name, Invocable invocable) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (invocable)
        m_invocables[name] = std::move(invocable);
    else
        m_invocables.erase(name);
}

Core::Ref<Core::Exception> CRemoteService::run(Core::Ref<Core::Map>& result, Space* space,
                                               const Core::StringValue& name, Core::Map* context) {
    Invocable invocable;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_invocables.find(name.str());
        if (it != m_invocables.end()) invocable = it->second;
    }
    if (!invocable) return XQ_ERROR(ApiErrors::ARG_INVALID, "invocable not provided for " + name.str());
    // Outside the lock: invocables run on many workers at once.
    Core::Ref<Core::Exception> err = invocable(result, space, context);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> CRemoteService::invoke(Core::Ref<Core::Map>& result, Space* space,
                                                  InvokeMemberReq* request) {
    return run(result, space, request->getInvocable(), request->getContext());
}

Core::Ref<Core::Exception> CRemoteService::invoke(Core::Ref<Core::Map>& result, Space* space,
                                                  InvokeKeyReq* request) {
    return run(result, space, request->getInvocable(), request->getContext());
}

Core::Ref<Core::Exception> CRemoteService::notifySpaceResult(Core::Exception*, Core::Map*) { return noCallback(); }
Core::Ref<Core::Exception> CRemoteService::notifySpaceResult(Core::Tuple*, Core::Map*) { return noCallback(); }
Core::Ref<Core::Exception> CRemoteService::notifySpaceResultList(Core::ResultList*, Core::Map*) {
    return noCallback();
}
Core::Ref<Core::Exception> CRemoteService::notifyInvokeResult(InvocationResult*, Core::Map*) { return noCallback(); }
Core::Ref<Core::Exception> CRemoteService::notifyInvokeResultList(Core::ResultList*, Core::Map*) {
    return noCallback();
}
