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

// The first steps of a request that is not keyed: where it was issued it is
// checked, dropped while no view is accepted and stamped with the current
// view; at a seeder it is dropped when stale. goOn is false when dropped.
Core::Ref<Core::Exception> admit(RequestProcessor& processor, SpaceReq* request, bool& goOn) {
    goOn = false;
    int32_t instance = static_cast<int32_t>(request->getInstanceNum());
    if (instance == -1) {
        XQ_RETURN_IF_ERROR(processor.checkSpaceReq(request));
        if (processor.dropSpaceReqAsClient(request)) return nullptr;
        RequestHost* host = processor.getRequestHost();
        request->setViewNum(host ? host->getCurrentViewNum() : 0);
        request->setViewNumSet(true);
    } else if (instance == 0 && processor.dropSpaceReqAsOwner(request)) {
        return nullptr;
    }
    goOn = true;
    return nullptr;
}

// Sends every seeder its share, made by make. The asking request is answered
// at once with an empty map, which the shares' answers fill with one count
// per member; local is this member's own share, to run now.
Core::Ref<Core::Exception> fanOutShares(RequestProcessor& processor, SpaceReq* message,
                                               const RequestProcessor::FanOutMaker& make,
                                               Core::Ref<SpaceReq>& local) {
    Core::Ref<Core::TreeMap> counts(new Core::TreeMap());
    Core::Ref<ObjectAck> collecting(new ObjectAck(message, counts.get()));
    return processor.fanOutToSeeders(message, make, collecting.get(), local);
}

// A clear keeps the filter it was given compiled; one given without (or
// never compiled) gets its text compiled here, for this space's tuple and
// key definitions. Clear is a ClearAllReq or a ClearReq.
template <class Clear>
Core::Ref<Core::Exception> compileClearFilter(RequestProcessor& processor, Clear* clear) {
    SpaceFilter* given = clear->getSpaceFilter();
    if (given && given->getQueryStmt()) return nullptr;
    SpaceComponents* components = processor.getComponents();
    EntryManager* store = components ? components->m_entryManager : nullptr;
    FullSpaceDef* def = store ? store->getHost()->getFullSpaceDef() : nullptr;
    Core::TupleDef* tupleDef = def ? def->getTupleDef() : processor.getRequestHost()->getTupleDef();
    Core::Ref<SpaceFilter> compiled(new SpaceFilter(clear->getFilter()));
    XQ_RETURN_IF_ERROR(compiled->initialize(components ? components->m_spaceName : Core::StringValue()));
    XQ_RETURN_IF_ERROR(compiled->validate(tupleDef, def ? def->getKeyDef() : nullptr));
    clear->setSpaceFilter(compiled.get());
    return nullptr;
}

// The record that waits here for one seeder's share of a clear or update-all:
// no time-outs of its own, the parent's lock, timed from now.
Core::Ref<SpaceRequest> shareRecord(SpaceReq* parent, SpaceReq* share) {
    SpaceRequest* record = parent->getSpaceRequest();
    Core::Ref<SpaceRequest> waiting(new SpaceRequest(share, record ? record->getLock() : nullptr,
                                                     SpaceRequest::ETERNAL_LIFE, SpaceRequest::ETERNAL_LIFE));
    waiting->startStopwatch();
    return waiting;
}

}  // namespace

Core::Ref<Core::Exception> RequestProcessor::process(ClearAllReq* message) {
    bool goOn = false;
    Core::Ref<Core::Exception> err = admit(*this, message, goOn);
    if (err || !goOn) return framed(err, "process");
    XQ_RETURN_IF_ERROR(framed(compileClearFilter(*this, message), "process"));
    FanOutMaker make = [message](const Core::MemberId&, Core::ResourceId* id) {
        Core::Ref<ClearReq> share(new ClearReq(id, message, message->getViewNum()));
        return FanOutChild{share, shareRecord(message, share.get())};
    };
    Core::Ref<SpaceReq> local;
    XQ_RETURN_IF_ERROR(framed(fanOutShares(*this, message, make, local), "process"));
    if (!local) return nullptr;
    return framed(process(static_cast<ClearReq*>(local.get())), "process");
}

Core::Ref<Core::Exception> RequestProcessor::process(ClearReq* message) {
    bool goOn = false;
    Core::Ref<Core::Exception> err = admit(*this, message, goOn);
    if (err || !goOn) return framed(err, "process");
    XQ_RETURN_IF_ERROR(framed(compileClearFilter(*this, message), "process"));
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
    bool goOn = false;
    Core::Ref<Core::Exception> err = admit(*this, message, goOn);
    if (err || !goOn) return framed(err, "process");
    FanOutMaker make = [message](const Core::MemberId&, Core::ResourceId* id) {
        Core::Ref<UpdateAllReq> share(new UpdateAllReq(id, message->getUpdateStmt(), message->isInPlace(),
                                                       message->getParentRequestId()));
        return FanOutChild{share, shareRecord(message, share.get())};
    };
    Core::Ref<SpaceReq> local;
    XQ_RETURN_IF_ERROR(framed(fanOutShares(*this, message, make, local), "process"));
    if (!local) return nullptr;
    return framed(processChildUpdateAllReq(static_cast<UpdateAllReq*>(local.get())), "process");
}

Core::Ref<Core::Exception> RequestProcessor::processChildUpdateAllReq(UpdateAllReq* message) {
    bool goOn = false;
    Core::Ref<Core::Exception> err = admit(*this, message, goOn);
    if (err || !goOn) return framed(err, "processChildUpdateAllReq");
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
    if (instance == 0) {
        if (dropSpaceReqAsOwner(message)) return nullptr;
        // A key not yet copied to its new holders is brought in line first;
        // the clean then runs again.
        bool takenOver = false;
        XQ_RETURN_IF_ERROR(framed(syncEntry(takenOver, message), "process"));
        if (takenOver) return nullptr;
    }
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
