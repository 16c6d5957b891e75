// The answers to a write's asynchronous steps: a site-replication log
// number, the log's or the router's answer. They come back to the space's
// actor and continue or undo the write.

#include "common/site/GlobalSpace.h"
#include "common/site/SiteManager.h"
#include "common/site/TransactionLog.h"
#include "common/site/TransactionLogSpace.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/CommitReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/SpaceRequest.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* function) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

Core::Ref<Core::Exception> badObject() {
    return Core::Ref<Core::Exception>(
        new Core::Exception(Core::CoreErrors::BAD_OBJECT, XQ_FILE, __LINE__, "processAsyncResponse"));
}

}  // namespace

Core::Ref<Core::Exception> RequestProcessor::processAsyncResponse(AsyncResponse* response, OpResult* result) {
    SpaceRequest* finished = response ? response->getSpaceRequest() : nullptr;
    if (!finished || !finished->getMessage()) return badObject();
    SpaceRsp* answer = finished->getResponse();
    if (!answer) return badObject();
    SpaceReq* write = result ? result->m_request.get() : nullptr;
    if (!write) return badObject();
    auto* put = dynamic_cast<PutReq*>(write);
    auto* take = dynamic_cast<TakeReq*>(write);

    if (result->m_pendingStep == OpResult::NEXT_LOG_NUM) {
        GlobalSpace* global = m_host ? m_host->getGlobalSpace() : nullptr;
        if (!global)
            return XQ_ERROR(Core::CoreErrors::BAD_STATE, "no global space for the log number");
        int64_t logNum = 0;
        if (Core::Ref<Core::Exception> err = global->extractLogNum(logNum, response))
            return framed(err, "processAsyncResponse");
        if (put) return framed(afterCount(put, result, logNum), "processAsyncResponse");
        if (take) return framed(afterCount(take, result, logNum), "processAsyncResponse");
        return badObject();
    }
    if (result->m_pendingStep != OpResult::ROUTE_ANSWER) return badObject();

    auto* nack = dynamic_cast<SpaceNack*>(answer);
    if (nack && nack->getException()) {
        Core::Ref<Core::Exception> error = nack->getException()->copy();
        Core::StringValue cause = error->getLastCause();
        Core::StringValue text = SpaceErrors::ROUTE_FAILURE;
        if (cause == SpaceErrors::ROUTER_ON_WRITE_FAILURE) {
            // The remote sites refused the write itself: it never stays.
            text = SpaceErrors::ROUTER_ON_WRITE_FAILURE;
            write->setUndoOnFailure(true);
        } else if (cause == SpaceErrors::ROUTER_TIMEOUT) {
            text = SpaceErrors::ROUTER_TIMEOUT;
        }
        if (write->isUndoOnFailure()) {
            (void)undoOp(write, error.get(), text);
            return nullptr;
        }
        if (isTransactionLogSpace()) {
            int64_t logNum = 0;
            if (put) {
                Core::Ref<TransactionLogSpace> own;
                TransactionLogSpace* logs = m_host ? m_host->getTransactionLogSpace() : nullptr;
                if (!logs) {
                    own = Core::Ref<TransactionLogSpace>(new TransactionLogSpace());
                    logs = own.get();
                }
                Core::Ref<TransactionLog> record;
                if (Core::Ref<Core::Exception> err = logs->fromTuple(record, put->getTuple()))
                    return framed(err, "processAsyncResponse");
                logNum = record ? record->getLogNum() : 0;
            }
            if (cause == SpaceErrors::PROTOCOL_TIMEOUT) {
                XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
                       "time out waiting for async response on routing to remote site: logNum=[" << logNum << "] ");
            } else if (cause == SpaceErrors::NOT_ENOUGH_SEEDERS) {
                XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
                       "routers not available on routing to remote site: logNum=[" << logNum << "]: "
                                                                                   << error->getLastMsg().str());
                SiteManager* sites = m_host ? m_host->getSiteManager() : nullptr;
                if (!sites) return XQ_ERROR(Core::CoreErrors::BAD_STATE, "no site manager");
                if (Core::Ref<Core::Exception> err = sites->updateAllFailed())
                    return framed(err, "processAsyncResponse");
            } else {
                XQ_LOG(m_moduleName, Core::LogDefs::ERROR,
                       "[" << Core::CoreErrors::UNHANDLED_EXCEPTION.str() << "] \n" << error->toString());
            }
        } else {
            XQ_LOG(m_moduleName, Core::LogDefs::ERROR,
                   "[" << Core::CoreErrors::UNHANDLED_EXCEPTION.str() << "] \n" << error->toString());
        }
    }

    if (put) return framed(afterRoute(put, result), "processAsyncResponse");
    if (take) return framed(afterRoute(take, result), "processAsyncResponse");
    if (auto* commit = dynamic_cast<CommitReq*>(write))
        return framed(afterRoute(commit, result), "processAsyncResponse");
    return badObject();
}
