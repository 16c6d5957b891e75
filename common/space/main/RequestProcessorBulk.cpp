// Clear, clean and update-all on the request processor.

#include <string>

#include "common/space/main/ClearHandler.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/UpdateHandler.h"
#include "common/space/main/message/CleanReq.h"
#include "common/space/main/message/ClearReq.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/system/Log.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* function) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

bool isTransition(const Core::Ref<Core::Exception>& err) {
    return err && err->getRootCause() == SpaceErrors::ENTRY_TRANSITION_STATE;
}

}  // namespace

// The requester's first steps of a request that is not keyed: checked,
// dropped while no view is accepted, stamped with the current view. goOn is
// false when the request is dropped.
static Core::Ref<Core::Exception> startAtRequester(RequestProcessor& processor, SpaceReq* request, bool& goOn) {
    goOn = false;
    XQ_RETURN_IF_ERROR(processor.checkSpaceReq(request));
    if (processor.dropSpaceReqAsClient(request)) return nullptr;
    RequestHost* host = processor.getRequestHost();
    request->setViewNum(host ? host->getCurrentViewNum() : 0);
    request->setViewNumSet(true);
    goOn = true;
    return nullptr;
}

// A clear that arrives without its compiled filter (or with one never
// compiled) compiles the text here, for this space's tuple and key
// definitions.
static Core::Ref<Core::Exception> compileFilter(RequestProcessor& processor, ClearReq* request) {
    SpaceFilter* given = request->getSpaceFilter();
    if (given && given->getQueryStmt()) return nullptr;
    SpaceComponents* components = processor.getComponents();
    EntryManager* store = components ? components->m_entryManager : nullptr;
    FullSpaceDef* def = store ? store->getHost()->getFullSpaceDef() : nullptr;
    Core::TupleDef* tupleDef = def ? def->getTupleDef() : processor.getRequestHost()->getTupleDef();
    Core::Ref<SpaceFilter> filter(new SpaceFilter(request->getFilter()));
    XQ_RETURN_IF_ERROR(filter->initialize(components ? components->m_spaceName : Core::StringValue()));
    XQ_RETURN_IF_ERROR(filter->validate(tupleDef, def ? def->getKeyDef() : nullptr));
    request->setSpaceFilter(filter.get());
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(ClearReq* message) {
    int32_t instance = static_cast<int32_t>(message->getInstanceNum());
    if (instance == -1) {
        bool goOn = false;
        Core::Ref<Core::Exception> err = startAtRequester(*this, message, goOn);
        if (err || !goOn) return framed(err, "process");
    } else if (instance == 0 && dropSpaceReqAsOwner(message)) {
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(framed(compileFilter(*this, message), "process"));
    XQ_RETURN_IF_ERROR(framed(checkMemoryReject(), "process"));
    Core::Ref<ClearHandler> handler(new ClearHandler(this, message));
    return framed(handler->doClear(), "process");
}

Core::Ref<Core::Exception> RequestProcessor::process(UpdateAllReq* message) {
    int32_t instance = static_cast<int32_t>(message->getInstanceNum());
    if (instance == 0) {
        if (dropSpaceReqAsOwner(message)) return nullptr;
        return framed(processChildUpdateAllReq(message), "process");
    }
    return Core::Ref<Core::Exception>(new Core::Exception(SpaceErrors::BAD_REQ, XQ_FILE, __LINE__, "process"));
}

Core::Ref<Core::Exception> RequestProcessor::processChildUpdateAllReq(UpdateAllReq* message) {
    int32_t instance = static_cast<int32_t>(message->getInstanceNum());
    if (instance == -1) {
        bool goOn = false;
        Core::Ref<Core::Exception> err = startAtRequester(*this, message, goOn);
        if (err || !goOn) return framed(err, "processChildUpdateAllReq");
    } else if (instance == 0 && dropSpaceReqAsOwner(message)) {
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(framed(checkMemoryReject(), "processChildUpdateAllReq"));
    Core::Ref<UpdateHandler> handler(new UpdateHandler(this, message));
    return framed(handler->doUpdates(), "processChildUpdateAllReq");
}

Core::Ref<Core::Exception> RequestProcessor::process(CleanReq* message) {
    int32_t instance = static_cast<int32_t>(message->getInstanceNum());
    if (instance == -1) {
        XQ_RETURN_IF_ERROR(framed(checkSpaceReq(message), "process"));
        if (dropSpaceReqAsClient(message)) return nullptr;
        XQ_RETURN_IF_ERROR(framed(coherency(message), "process"));
        bool isLocal = false;
        sendToOwner(isLocal, message);
        if (!isLocal) return nullptr;
        instance = 0;
    }
    if (instance == 0 && dropSpaceReqAsOwner(message)) return nullptr;
    EntryManager* store = m_components ? m_components->m_entryManager : nullptr;
    if (!store) return framed(XQ_ERROR(SpaceErrors::SPACE_NOT_READY, "no entry store"), "process");
    Core::Ref<OpResult> result(new OpResult(message));
    Core::Ref<Core::Exception> err = store->beginClean(result.get(), message);
    if (err && !message->isRetry()) {
        if (instance == 0) {
            // The store pended the clean on its key; it runs again from there.
            if (isTransition(err)) return nullptr;
            return framed(err, "process");
        }
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "inconsistency detected\n" << err->toString());
    }
    bool isLast = false;
    sendToNext(isLast, message);
    if (instance == 0 && isFirstMemberAck()) ackClean(message, result.get());
    if (isLast) pivotClean(message, result.get());
    return nullptr;
}
