// The reads a member serves from its own store without changing it: the
// sync-get of one key's whole state, the local entries a filter selects,
// one page of a sorted cursor, and the report of large and slow queries.

#include <string>

#include "common/gmp/metaspace/Member.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/EntryStoreHost.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/CursorReq.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetEntriesReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SyncGetReq.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/system/QueryStatsSpace.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"
#include "core/time/Clock.h"

namespace {

Core::Ref<Core::Exception> framed(Core::Ref<Core::Exception> err, const char* function) {
    if (err && !err->isNoTrace()) err->trace(XQ_FILE, __LINE__, function);
    return err;
}

bool causedBy(const Core::Ref<Core::Exception>& err, const Core::StringValue& code) {
    return err && err->getLastCause() == code;
}

Core::Ref<Core::Exception> noStore(const char* function) {
    return Core::Ref<Core::Exception>(
        new Core::Exception(Core::CoreErrors::BAD_STATE, "no entry store", XQ_FILE, __LINE__, function));
}

// Requests this member makes for itself and serves itself; one that arrives
// from elsewhere is refused.
Core::Ref<Core::Exception> refuseArrived(const char* what, const char* function) {
    std::string text = std::string(what) + " is served only on the member that makes it";
    return Core::Ref<Core::Exception>(
        new Core::Exception(SpaceErrors::UNEXPECTED_MSG, text.c_str(), XQ_FILE, __LINE__, function));
}

void noStatsRecord() {
    XQ_LOG(Core::StringValue(), Core::LogDefs::FATAL,
           "[" << Core::CoreErrors::ASSERTION_FAILURE.str() << "] failed _cond=queryStats != NULL");
}

}  // namespace

int64_t RequestProcessor::currentTimeMillis() const { return Core::Clock::getTime(); }

QueryStatsSpace* RequestProcessor::queryStatsSpace() const {
    EntryManager* store = entryStore();
    EntryStoreHost* host = store ? store->getHost() : nullptr;
    return host ? host->getQueryStatsSpace() : nullptr;
}

// A sync-get hands out a key's whole state, another transaction's rollback
// copy included, and forces data-store reads: only this member's own are
// served.
Core::Ref<Core::Exception> RequestProcessor::process(SyncGetReq* request) {
    if (request->getConnection()) return refuseArrived("sync get", "process");
    EntryManager* store = entryStore();
    if (!m_host || !store) return noStore("process");
    if (static_cast<int32_t>(request->getInstanceNum()) == -1) {
        XQ_RETURN_IF_ERROR(coherency(static_cast<GetReq*>(request)));
        bool isLocal = false;
        sendToOwner(isLocal, request);
        if (!isLocal) return nullptr;
    }
    Core::Ref<OpResult> result(new OpResult(request));
    Core::Ref<Core::Exception> err = store->syncGet(result.get(), request);
    // The key in transition: the request waits for its time-out or re-send.
    if (causedBy(err, SpaceErrors::ENTRY_TRANSITION_STATE)) return nullptr;
    if (err) return framed(err, "process");
    Core::Ref<GetAck> ack(new GetAck(request, result->m_entry.get(), result->m_isLoadedOnMiss));
    return framed(sendSpaceRsp(ack.get(), request->getConnection()), "process");
}

Core::Ref<Core::Exception> RequestProcessor::process(GetEntriesReq* request) {
    if (request->getConnection()) return refuseArrived("get entries", "process");
    EntryManager* store = entryStore();
    if (!m_host || !store) return noStore("process");
    Core::Ref<QueryStats> stats;
    Core::Object* container = request->getContainer();
    XQ_RETURN_IF_ERROR(store->getEntries(container, request->getEntryInstanceNum(), stats, request->getFilter(),
                                         request->getRequestId()));
    if (!stats) noStatsRecord();
    if (SpaceRequest* issued = request->getSpaceRequest()) {
        Core::Ref<ObjectAck> ack(new ObjectAck(request, container));
        issued->acknowledge(ack.get(), m_components ? m_components->m_requestManager.get() : nullptr);
    }
    QueryStatsSpace* statsSpace = queryStatsSpace();
    if (stats && statsSpace) XQ_RETURN_IF_ERROR(statsSpace->takeQueryStats(stats.get(), QueryStats::COMPLETED));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(CursorReq* request) {
    EntryManager* store = entryStore();
    if (!m_host || !store) return noStore("process");
    const int32_t place = static_cast<int32_t>(request->getInstanceNum());
    if (place == -1) {
        XQ_RETURN_IF_ERROR(checkSpaceReq(request));
        if (dropSpaceReqAsClient(request)) return nullptr;
        request->setViewNumSet(true);
        request->setViewNum(m_host->getCurrentViewNum());
    }
    if (place == 0 && dropSpaceReqAsOwner(request)) return nullptr;
    const Core::MemberId& seeder = request->getMemberId();
    ResponseHost::NodeKind kind = m_host->getNodeKind(seeder);
    if (kind == ResponseHost::NO_NODE)
        return Core::Ref<Core::Exception>(
            new Core::Exception(SpaceErrors::PEER_NOT_FOUND, XQ_FILE, __LINE__, "process"));
    if (seeder != m_host->getLocalMemberId()) {
        if (kind != ResponseHost::MEMBER_NODE) return nullptr;
        request->setViewNumSet(true);
        request->setInstanceNum(0);
        request->setViewNum(m_host->getCurrentViewNum());
        return framed(m_host->sendObject(seeder, kind, m_moduleName, request), "process");
    }

    const int64_t start = currentTimeMillis();
    // A filter compiled elsewhere is not trusted: one that arrived is
    // compiled again from its text, against this member's definition.
    Core::Ref<SpaceFilter> filter = Core::Ref<SpaceFilter>::share(request->getSpaceFilter());
    if (!filter || request->getConnection() || !filter->getQueryStmt()) {
        EntryStoreHost* storeHost = store->getHost();
        FullSpaceDef* def = storeHost ? storeHost->getFullSpaceDef() : nullptr;
        filter = new SpaceFilter(request->getFilter());
        XQ_RETURN_IF_ERROR(filter->initialize(m_components ? m_components->m_spaceName : Core::StringValue()));
        XQ_RETURN_IF_ERROR(filter->validate(def ? def->getTupleDef() : nullptr, def ? def->getKeyDef() : nullptr));
    }
    Core::Ref<UniqueTupleList> page;
    int32_t versionId = -1;
    Core::Ref<QueryStats> stats;
    XQ_RETURN_IF_ERROR(store->cursorGet(page, versionId, stats, "Cursor", request->getLastTuple(),
                                        request->getVersionId(), filter->getQueryStmt(),
                                        request->getTransactionId(), static_cast<long>(request->getPrefetch()),
                                        request->getRequestId(), request->getParentRequestId()));
    if (!stats) noStatsRecord();
    if (stats && stats->isAbort()) {
        Core::Ref<Core::Exception> cancelled(
            new Core::Exception(SpaceErrors::REQUEST_CANCELLED, XQ_FILE, __LINE__, "process"));
        Core::Ref<SpaceNack> nack(new SpaceNack(request, cancelled.get()));
        return framed(sendSpaceRsp(nack.get(), request->getConnection()), "process");
    }
    Core::Ref<CursorAck> ack(new CursorAck(request, page.get(), m_host->getCurrentViewNum(), versionId));
    if (stats) stats->setStatus(QueryStats::SENDING_RESPONSE);
    XQ_RETURN_IF_ERROR(sendSpaceRsp(ack.get(), request->getConnection()));
    QueryStatsSpace* statsSpace = queryStatsSpace();
    if (stats && statsSpace) (void)statsSpace->takeQueryStats(stats.get(), QueryStats::COMPLETED);
    logLargeQuery(request->getConnection(), request->getFilter(), page ? page->size() : 0,
                  static_cast<unsigned long>(start));
    return nullptr;
}

void RequestProcessor::logLargeQuery(Core::Connection* connection, const Core::StringValue& filter,
                                     unsigned long matchCount, unsigned long startTime) {
    Core::Ref<Core::Object> context = connection ? connection->getContext() : Core::Ref<Core::Object>();
    auto* member = dynamic_cast<Member*>(context.get());
    if (matchCount > MAX_QUERY_SIZE) {
        if (member)
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
                   "large query from client " << member->getInfo().str() << ", match_count=" << matchCount
                                              << ", filter=[" << filter.str() << "] ");
        else
            XQ_LOG(m_moduleName, Core::LogDefs::WARNING,
                   "large query from local client, match_count=" << matchCount << ", filter=[" << filter.str()
                                                                 << "] ");
    }
    const uint64_t now = static_cast<uint64_t>(currentTimeMillis());
    const uint64_t elapsed = now - static_cast<uint64_t>(startTime);
    if (elapsed < LONG_QUERY_MS) return;
    if (m_largeQueryLogTime != 0 && now - m_largeQueryLogTime < LONG_QUERY_LOG_INTERVAL_MS) {
        ++m_largeQueryCount;
        return;
    }
    if (member)
        XQ_LOG(m_moduleName, Core::LogDefs::INFO,
               "long executed query from client " << member->getInfo().str() << " , query_time=" << elapsed
                                                  << " ms, filter=[" << filter.str() << "] "
                                                  << ", query_count=" << m_largeQueryCount);
    else
        XQ_LOG(m_moduleName, Core::LogDefs::INFO,
               "long executed query from local client, query_time=" << elapsed << " ms, filter=["
                                                                     << filter.str() << "] "
                                                                     << ", query_count=" << m_largeQueryCount);
    m_largeQueryLogTime = now;
    m_largeQueryCount = 0;
}
