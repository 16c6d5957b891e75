// The end of a transaction on one key: its commit or rollback begins on
// every copy in route order and the last member completes it. A commit
// publishes the write that becomes visible.

#include "common/space/main/Entry.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/CommitReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/RollbackReq.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/operation/OpResult.h"
#include "core/system/Log.h"

namespace {

constexpr uint32_t REQUESTER = 0xFFFFFFFFu;  // instance number -1

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* function) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

}  // namespace

// The steps a commit and a rollback share: routing from the member that
// starts it, the owner's checks, and the entry store's begin step. goOn is
// false when the request was sent on, pended or dropped.
Core::Ref<Core::Exception> RequestProcessor::beginTransactionEnd(SpaceReq* request, OpResult* result,
                                                                 bool isCommit, bool& goOn) {
    goOn = false;
    if (!m_host) return nullptr;
    if (request->getInstanceNum() == REQUESTER) {
        bool isLocal = false;
        XQ_RETURN_IF_ERROR(routeFromRequester(request, isLocal));
        if (!isLocal) return nullptr;
    }
    if (request->getInstanceNum() == 0) {
        if (dropSpaceReqAsOwner(request)) return nullptr;
        bool started = false;
        XQ_RETURN_IF_ERROR(syncEntry(started, request));
        if (started) return nullptr;
    }
    Core::Ref<Core::Exception> err =
        isCommit ? beginCommit(result, static_cast<CommitReq*>(request))
                 : beginRollback(result, static_cast<RollbackReq*>(request));
    if (err && !request->isRetry()) {
        if (request->getInstanceNum() == 0) {
            // In transition: pended on the key, replayed when it settles.
            if (err->getLastCause() == SpaceErrors::ENTRY_TRANSITION_STATE) return nullptr;
            return err;
        }
        XQ_LOG(m_moduleName, Core::LogDefs::WARNING, "inconsistency detected\n" << err->toString());
    }
    goOn = true;
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(CommitReq* message) {
    Core::Ref<OpResult> result(new OpResult(message));
    bool goOn = false;
    if (Core::Ref<Core::Exception> err = beginTransactionEnd(message, result.get(), true, goOn))
        return framed(err, "process");
    if (!goOn) return nullptr;

    Core::Ref<SpaceUpdate> update;
    Entry* entry = result->m_entry.get();
    if (!entry) {
        if (result->m_oldEntry) {
            Core::Ref<TakeUpdate> take(new TakeUpdate());
            take->setOldEntry(result->m_oldEntry.get());
            update = take;
        }
    } else if (!entry->isLoaded()) {
        // An entry written by a put for loading is never published again.
        Core::Ref<PutUpdate> put(new PutUpdate());
        put->setNewEntry(entry);
        put->setOldEntry(result->m_oldEntry.get());
        update = put;
    }
    if (update && m_components) update->setSpaceName(m_components->m_spaceName);
    result->m_isPivot = isPivot(message);
    result->m_update = update;

    if (result->m_isApplied && update && spaceDef() && spaceDef()->isRouted()) {
        // Once the router has the write, its answer continues the chain
        // (processAsyncResponse); going on here too would forward, complete
        // and publish the commit twice. A hand-off that failed brings no
        // answer, so the chain goes on now.
        auto* put = dynamic_cast<PutUpdate*>(update.get());
        Core::Ref<Core::Exception> err =
            put ? routePut(put, result.get()) : routeTake(static_cast<TakeUpdate*>(update.get()), result.get());
        if (!err) return nullptr;
        result->m_pendingStep = OpResult::NO_STEP;
        XQ_LOG(m_moduleName, Core::LogDefs::FINE, "commit not routed\n" << err->toString());
    }
    return framed(afterRoute(message, result.get()), "process");
}

Core::Ref<Core::Exception> RequestProcessor::process(RollbackReq* message) {
    Core::Ref<OpResult> result(new OpResult(message));
    bool goOn = false;
    if (Core::Ref<Core::Exception> err = beginTransactionEnd(message, result.get(), false, goOn))
        return framed(err, "process");
    if (!goOn) return nullptr;
    bool isLast = false;
    sendToNext(isLast, message);
    if (isLast) completeHere(message);
    return nullptr;
}
