#include "common/space/main/SliceHandler.h"

#include <sstream>
#include <string>

#include "common/space/main/EntryManager.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceReqList.h"
#include "common/space/main/SliceWait.h"
#include "common/space/main/message/ClearAck.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/system/QueryStatsSpace.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* function) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

}  // namespace

SliceHandler::SliceHandler(RequestProcessor* processor, SpaceReq* request, const char* name)
    : m_processor(Core::Ref<RequestProcessor>::share(processor)),
      m_request(Core::Ref<SpaceReq>::share(request)),
      m_name(name) {}

SliceHandler::~SliceHandler() = default;

Core::Ref<Core::Exception> SliceHandler::runSlices() {
    bool again = true;
    while (again) {
        again = false;
        XQ_RETURN_IF_ERROR(runSlice(again));
    }
    return nullptr;
}

Core::Ref<Core::Exception> SliceHandler::runSlice(bool& again) {
    again = false;
    if (m_done) return nullptr;
    SpaceComponents* components = m_processor->getComponents();
    EntryManager* store = components ? components->m_entryManager : nullptr;
    if (!store) return XQ_ERROR(SpaceErrors::SPACE_NOT_READY, "no entry store");
    Core::Ref<UniqueTupleList> batch;
    int32_t version = -1;
    Core::Ref<QueryStats> stats;
    const int64_t start = m_processor->currentTimeMillis();
    Core::Ref<Core::Exception> err =
        store->cursorGet(batch, version, stats, getQueryKind(), m_position.get(), m_positionVersion,
                         getStatement(), nullptr, SLICE_SIZE, m_request->getRequestId(), getFurtherId());
    if (err) return framed(err, "runSlice");
    m_processor->logLargeQuery(m_request->getConnection(), getStatementText(), batch ? batch->size() : 0,
                               static_cast<unsigned long>(start));
    if (!stats) {
        XQ_LOG_CODE(Core::StringValue(), Core::LogDefs::FATAL, Core::CoreErrors::ASSERTION_FAILURE.str(),
                    "failed _cond=queryStats != NULL");
    } else if (QueryStatsSpace* space = store->getHost()->getQueryStatsSpace()) {
        (void)space->takeQueryStats(stats.get(), QueryStats::COMPLETED);
    }
    uint64_t found = batch ? batch->size() : 0;
    if (stats && stats->isAbort()) {
        m_done = true;
        Core::Ref<Core::Exception> cancelled = XQ_ERROR(SpaceErrors::REQUEST_CANCELLED, "query aborted");
        Core::Ref<SpaceNack> nack(new SpaceNack(m_request.get(), cancelled.get()));
        return framed(m_processor->sendSpaceRsp(nack.get(), m_request->getConnection()), "runSlice");
    }
    if (found == 0) {
        m_done = true;
        return framed(answer(true), "runSlice");
    }
    m_position = Core::Ref<UniqueTuple>::share(batch->get(found - 1));
    m_positionVersion = version;
    m_sliceCount = found;
    m_outstanding = 0;
    // Writes are counted as they are handed over: a hand-over that fails
    // part-way leaves only the writes that will be answered outstanding.
    // The slice's answer goes once they have all finished.
    m_inSlice = true;
    for (uint64_t i = 0; i < found; ++i) {
        err = handOver(batch->get(i));
        if (err) break;
    }
    m_inSlice = false;
    if (err) return framed(err, "runSlice");
    // Every write finished during the hand-over: nothing else will start the
    // next slice.
    if (m_outstanding == 0) {
        XQ_RETURN_IF_ERROR(framed(answer(false), "runSlice"));
        again = true;
    }
    return nullptr;
}

Core::Ref<Core::Exception> SliceHandler::handOver(UniqueTuple* row) {
    SpaceComponents* components = m_processor->getComponents();
    SpaceDef* def = components ? components->m_spaceDef.get() : nullptr;
    RequestHost* host = m_processor->getRequestHost();
    if (!def || !host) return XQ_ERROR(SpaceErrors::SPACE_NOT_READY, "no space definition");
    Core::Ref<SpaceReq> write;
    XQ_RETURN_IF_ERROR(buildWrite(write, row, def));
    Core::Ref<SpaceRequest> inFlight(new SpaceRequest(this, nullptr, write.get(), host->getSpaceLock(),
                                                      EntryManager::DEFAULT_PROTOCOL_LIFE,
                                                      EntryManager::DEFAULT_SPACE_LIFE));
    inFlight->setLockLives(SpaceRequest::ETERNAL_LIFE);
    ++m_outstanding;
    if (Core::Ref<Core::Exception> err = host->postToActor(inFlight.get(), 2)) {
        --m_outstanding;
        return framed(err, "handOver");
    }
    // Only a write that is on its way becomes a child: one that never
    // leaves would keep the walk's own request from completing.
    if (SpaceRequest* parent = m_request->getSpaceRequest()) parent->addChild(inFlight.get());
    return nullptr;
}

Core::Ref<Core::Exception> SliceHandler::answer(bool isLast) {
    RequestHost* host = m_processor->getRequestHost();
    Core::MemberId self = host ? host->getLocalMemberId() : Core::MemberId();
    Core::Ref<ClearAck> ack(new ClearAck(m_request.get(), self, m_applied, isLast));
    return m_processor->sendSpaceRsp(ack.get(), m_request->getConnection());
}

Core::Ref<Core::Exception> SliceHandler::processSpaceRequest(SpaceRequest* answered) {
    if (m_done || m_outstanding <= 0) return nullptr;
    // A refusal changed nothing: the owner applies a write before any
    // member acknowledges it.
    if (answered && dynamic_cast<SpaceAck*>(answered->getResponse())) ++m_applied;
    SpaceReq* write = answered ? answered->getMessage() : nullptr;
    if (write && waitForKey(write->getKeyTuple())) return nullptr;
    return framed(finishWrite(), "processSpaceRequest");
}

Core::Ref<Core::Exception> SliceHandler::writeSettled() {
    if (m_done || m_outstanding <= 0) return nullptr;
    return framed(finishWrite(), "writeSettled");
}

bool SliceHandler::waitForKey(Core::Tuple* key) {
    RequestHost* host = m_processor->getRequestHost();
    if (!key || !host || host->isKeyComplete(key)) return false;
    Core::Ref<Core::ResourceId> id;
    // Without an id of its own the wait could be taken for another request:
    // the write is then finished as answered.
    if (host->createRequestId(id) || !id) return false;
    Core::Ref<SpaceReqList> list(new SpaceReqList());
    Core::Ref<SliceWait> wait(new SliceWait(this, id.get()));
    list->put(wait.get());
    host->pendReqs(key, list.get());
    return true;
}

Core::Ref<Core::Exception> SliceHandler::finishWrite() {
    if (--m_outstanding != 0 || m_inSlice) return nullptr;
    Core::Ref<Core::Exception> err = answer(false);
    if (!err) err = runSlices();
    if (err && m_outstanding == 0 && !m_done) {
        // Nothing is left to start another slice and whoever runs this one
        // drops the error: end the walk with it rather than leave the
        // requester waiting.
        m_done = true;
        Core::Ref<SpaceNack> nack(new SpaceNack(m_request.get(), err.get()));
        (void)m_processor->sendSpaceRsp(nack.get(), m_request->getConnection());
    }
    return framed(err, "finishWrite");
}

Core::Ref<Core::Exception> SliceHandler::handleObject(Core::Object* object, int32_t) {
    if (auto* response = dynamic_cast<AsyncResponse*>(object)) {
        if (!response->getSpaceRequest()) {
            std::string text = std::string(m_name) + ": asyncRespnse doesn't contain SpaceRequest";
            return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, text.c_str());
        }
        return framed(processSpaceRequest(response->getSpaceRequest()), "handleObject");
    }
    std::ostringstream text;
    if (object)
        object->streamOut(text, Core::FORMAT_COMPACT, 0);
    else
        text << "null";
    return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, text.str().c_str());
}
