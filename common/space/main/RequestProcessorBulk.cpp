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
#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/ClearReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/collection/TreeMap.h"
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

// A clear's filter as the seeders use it: the one given when it was
// compiled, else one compiled here from text for this space's tuple and key
// definitions.
static Core::Ref<Core::Exception> compileFilter(RequestProcessor& processor, Core::Ref<SpaceFilter>& filter,
                                                const Core::StringValue& text) {
    if (filter && filter->getQueryStmt()) return nullptr;
    SpaceComponents* components = processor.getComponents();
    EntryManager* store = components ? components->m_entryManager : nullptr;
    FullSpaceDef* def = store ? store->getHost()->getFullSpaceDef() : nullptr;
    Core::TupleDef* tupleDef = def ? def->getTupleDef() : processor.getRequestHost()->getTupleDef();
    Core::Ref<SpaceFilter> compiled(new SpaceFilter(text));
    XQ_RETURN_IF_ERROR(compiled->initialize(components ? components->m_spaceName : Core::StringValue()));
    XQ_RETURN_IF_ERROR(compiled->validate(tupleDef, def ? def->getKeyDef() : nullptr));
    filter = compiled;
    return nullptr;
}

// The record that waits here for one seeder's share of a clear or update-all:
// no time-outs of its own, the parent's lock, timed from now.
static Core::Ref<SpaceRequest> shareRecord(SpaceReq* parent, SpaceReq* share) {
    SpaceRequest* record = parent->getSpaceRequest();
    Core::Ref<SpaceRequest> waiting(new SpaceRequest(share, record ? record->getLock() : nullptr,
                                                     SpaceRequest::ETERNAL_LIFE, SpaceRequest::ETERNAL_LIFE));
    waiting->startStopwatch();
    return waiting;
}

Core::Ref<Core::Exception> RequestProcessor::process(ClearAllReq* message) {
    int32_t instance = static_cast<int32_t>(message->getInstanceNum());
    if (instance == -1) {
        bool goOn = false;
        Core::Ref<Core::Exception> err = startAtRequester(*this, message, goOn);
        if (err || !goOn) return framed(err, "process");
    } else if (instance == 0 && dropSpaceReqAsOwner(message)) {
        return nullptr;
    }
    Core::Ref<SpaceFilter> filter = Core::Ref<SpaceFilter>::share(message->getSpaceFilter());
    XQ_RETURN_IF_ERROR(framed(compileFilter(*this, filter, message->getFilter()), "process"));
    message->setSpaceFilter(filter.get());
    FanOutMaker make = [message](const Core::MemberId&, Core::ResourceId* id) {
        Core::Ref<ClearReq> share(new ClearReq(id, message, message->getViewNum()));
        return FanOutChild{share, shareRecord(message, share.get())};
    };
    Core::Ref<Core::TreeMap> counts(new Core::TreeMap());
    Core::Ref<ObjectAck> collecting(new ObjectAck(message, counts.get()));
    Core::Ref<SpaceReq> local;
    XQ_RETURN_IF_ERROR(framed(fanOutToSeeders(message, make, collecting.get(), local), "process"));
    if (!local) return nullptr;
    return framed(process(static_cast<ClearReq*>(local.get())), "process");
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
    Core::Ref<SpaceFilter> filter = Core::Ref<SpaceFilter>::share(message->getSpaceFilter());
    XQ_RETURN_IF_ERROR(framed(compileFilter(*this, filter, message->getFilter()), "process"));
    message->setSpaceFilter(filter.get());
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
    if (instance == -1) {
        bool goOn = false;
        Core::Ref<Core::Exception> err = startAtRequester(*this, message, goOn);
        if (err || !goOn) return framed(err, "process");
    }
    FanOutMaker make = [message](const Core::MemberId&, Core::ResourceId* id) {
        Core::Ref<UpdateAllReq> share(new UpdateAllReq(id, message->getUpdateStmt(), message->isInPlace(),
                                                       message->getParentRequestId()));
        return FanOutChild{share, shareRecord(message, share.get())};
    };
    Core::Ref<Core::TreeMap> counts(new Core::TreeMap());
    Core::Ref<ObjectAck> collecting(new ObjectAck(message, counts.get()));
    Core::Ref<SpaceReq> local;
    XQ_RETURN_IF_ERROR(framed(fanOutToSeeders(message, make, collecting.get(), local), "process"));
    if (!local) return nullptr;
    return framed(processChildUpdateAllReq(static_cast<UpdateAllReq*>(local.get())), "process");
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
