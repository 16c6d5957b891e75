#include <algorithm>

#include "common/gmp/SpaceGroup.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/message/CursorAllReq.h"
#include "common/space/main/message/CursorReq.h"
#include "common/space/main/message/GetAllEntryCountReq.h"
#include "common/space/main/message/GetEntryCountAck.h"
#include "common/space/main/message/GetEntryCountReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/QueryReq.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/QueryRequest.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/result/CursorNodeState.h"
#include "common/space/query/main/result/CursorNodeStateMap.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/query/main/result/ResultSet.h"
#include "common/space/system/QueryStatsSpace.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"
#include "core/time/Clock.h"

namespace {

constexpr uint32_t NOT_ROUTED = 0xFFFFFFFFu;

bool isSeeding(int32_t peerState) {
    return peerState == SpaceMemberDescriptor::leech_to_seeder_state ||
           peerState == SpaceMemberDescriptor::seeder_state ||
           peerState == SpaceMemberDescriptor::seeder_to_leech_state;
}

void logMissingStats() {
    XQ_LOG(Core::StringValue(), Core::LogDefs::FATAL,
           "[" << Core::CoreErrors::ASSERTION_FAILURE.str() << "] failed _cond=queryStats != NULL");
}

}  // namespace

int64_t RequestProcessor::seederPrefetch(int64_t prefetch, uint64_t seeders) {
    if (seeders == 0 || prefetch == -1) return prefetch;
    int64_t share = prefetch / static_cast<int64_t>(seeders);
    return share == 0 && prefetch != 0 ? 1 : share;
}

int64_t RequestProcessor::seederLimit(int64_t limit, uint64_t seeders, const SpaceDef* def) {
    if (seeders == 0 || limit == -1 || !def || def->getDistributionPolicy() != SpaceDef::DISTRIBUTED ||
        def->getReplicationCount() == -1)
        return limit;
    // Each entry is seen by replication count + 1 seeders, at most all.
    __int128 copies = std::min<__int128>(static_cast<__int128>(def->getReplicationCount()) + 1, seeders);
    __int128 n = seeders;
    __int128 share = (static_cast<__int128>(limit) * copies + n - 1) / n;
    return share < 1 ? 1 : static_cast<int64_t>(share);
}

Core::Ref<Core::Exception> RequestProcessor::beginSeederReq(SpaceReq* request, bool& goOn) {
    goOn = false;
    if (!m_host) return nullptr;
    uint32_t instance = request->getInstanceNum();
    if (instance == NOT_ROUTED) {
        XQ_RETURN_IF_ERROR(checkSpaceReq(request));
        if (dropSpaceReqAsClient(request)) return nullptr;
        request->setViewNum(m_host->getCurrentViewNum());
        request->setViewNumSet(true);
    } else if (instance == 0 && dropSpaceReqAsOwner(request)) {
        return nullptr;
    }
    goOn = true;
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::compileFilter(Core::Ref<SpaceFilter>& out, SpaceFilter* compiled,
                                                           const Core::StringValue& text) {
    if (compiled) {
        out = Core::Ref<SpaceFilter>::share(compiled);
        return nullptr;
    }
    Core::Ref<SpaceFilter> filter(new SpaceFilter(text));
    XQ_RETURN_IF_ERROR(filter->initialize(m_moduleName));
    XQ_RETURN_IF_ERROR(filter->validate(m_host ? m_host->getTupleDef() : nullptr,
                                        m_host ? m_host->getKeyIndexDef() : nullptr));
    out = filter;
    return nullptr;
}

namespace {

EntryManager* storeOf(SpaceComponents* components) { return components ? components->m_entryManager : nullptr; }

Core::Ref<Core::Exception> noStore() {
    return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no entry store");
}

}  // namespace

Core::Ref<Core::Exception> RequestProcessor::queryStore(Core::Ref<ResultSet>& rows, Core::Ref<QueryStats>& stats,
                                                        QueryReq* request, SpaceFilter* filter) {
    EntryManager* store = storeOf(m_components.get());
    if (!store) return noStore();
    XQ_RETURN_IF_ERROR(store->query(rows, stats, request, request->getTransactionId(),
                                    static_cast<uint32_t>(request->getEntryInstanceNum()), filter->getQueryStmt(),
                                    request->getPrefetch(), request->getLimit()));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(QueryReq* request) {
    bool goOn = false;
    XQ_RETURN_IF_ERROR(beginSeederReq(request, goOn));
    if (!goOn) return nullptr;
    Core::Ref<SpaceFilter> filter;
    XQ_RETURN_IF_ERROR(compileFilter(filter, request->getSpaceFilter(), request->getFilter()));
    XQ_RETURN_IF_ERROR(checkMemoryReject());
    Core::Ref<ResultSet> rows;
    Core::Ref<QueryStats> stats;
    XQ_RETURN_IF_ERROR(queryStore(rows, stats, request, filter.get()));
    if (!stats)
        logMissingStats();
    else
        stats->setStatus(QueryStats::SENDING_RESPONSE);

    // A caller on this member shares the rows in one answer; an answer that
    // crosses the network goes in bounded pieces.
    SpaceRequest* record = request->getSpaceRequest();
    const bool whole = record && !record->isNoStats();
    const Core::MemberId self = m_host->getLocalMemberId();
    bool cancelled = false;
    for (;;) {
        if (stats && stats->isAbort()) {
            Core::Ref<Core::Exception> why(
                new Core::Exception(SpaceErrors::REQUEST_CANCELLED, XQ_FILE, __LINE__, "process"));
            Core::Ref<SpaceNack> nack(new SpaceNack(request, why.get()));
            XQ_RETURN_IF_ERROR(sendSpaceRsp(nack.get(), request->getConnection()));
            cancelled = true;
            break;
        }
        Core::Ref<QueryAck> ack(new QueryAck(request, rows.get(), self, whole));
        if (!rows || rows->isAtEnd()) ack->setLast(true);
        XQ_RETURN_IF_ERROR(sendSpaceRsp(ack.get(), request->getConnection()));
        if (ack->isLast()) break;
    }
    // A cancelled query is recorded as such, so that the statistics do not
    // show an aborted query as having run to its end.
    QueryStatsSpace* statsSpace = m_host->getQueryStatsSpace();
    if (stats && statsSpace)
        (void)statsSpace->takeQueryStats(stats.get(), cancelled ? QueryStats::ABORTED : QueryStats::COMPLETED);
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(QueryAllReq* request) {
    bool goOn = false;
    XQ_RETURN_IF_ERROR(beginSeederReq(request, goOn));
    if (!goOn) return nullptr;
    Core::Ref<SpaceFilter> filter;
    XQ_RETURN_IF_ERROR(compileFilter(filter, request->getSpaceFilter(), request->getFilter()));
    std::vector<Core::MemberId> seeders = m_host->getSeederMembers();
    const int64_t prefetch = seederPrefetch(request->getPrefetch(), seeders.size());
    const int64_t limit = seederLimit(request->getLimit(), seeders.size(), spaceDef());
    SpaceRequest* record = request->getSpaceRequest();
    const bool noStats = record && record->isNoStats();
    FanOutMaker make = [&](const Core::MemberId&, Core::ResourceId* id) {
        Core::Ref<QueryReq> child(new QueryReq(id, filter.get(), prefetch, limit, request->getEntryInstanceNum(),
                                               request->getTransactionId(), request->getRequestId()));
        // A child never expires by itself: the parent's time-out rules.
        Core::Ref<QueryRequest> waiting(new QueryRequest(child.get(), record->getLock(), SpaceRequest::ETERNAL_LIFE,
                                                         SpaceRequest::ETERNAL_LIFE));
        waiting->setNoStats(noStats);
        return FanOutChild{child, waiting};
    };

    // Without a replica left, a seeder that joins or leaves may not yet hold
    // every entry it answers for.
    bool partial = false;
    uint32_t seederState = m_host->getSeederState();
    if (m_host->getMinReplicaCount() == 0 &&
        (seederState == SpaceGroup::seeder_join || seederState == SpaceGroup::seeder_leave ||
         seederState == SpaceGroup::seeder_join_drop || seederState == SpaceGroup::seeder_leave_drop)) {
        XQ_LOG(m_moduleName, Core::LogDefs::FINE, "query ack results could be partial, will execute twice");
        partial = true;
    }
    Core::Ref<QueryAllAck> collecting(new QueryAllAck(request, partial));
    Core::Ref<SpaceReq> local;
    XQ_RETURN_IF_ERROR(fanOutTo(seeders, request, make, collecting.get(), local));
    if (local) XQ_RETURN_IF_ERROR(process(static_cast<QueryReq*>(local.get())));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(CursorAllReq* request) {
    bool goOn = false;
    XQ_RETURN_IF_ERROR(beginSeederReq(request, goOn));
    if (!goOn) return nullptr;
    Core::Ref<SpaceFilter> filter;
    XQ_RETURN_IF_ERROR(compileFilter(filter, request->getSpaceFilter(), request->getFilter()));
    SpaceRequest* record = request->getSpaceRequest();
    if (!record) return XQ_ERROR(SpaceErrors::UNEXPECTED_MSG, "a request over all seeders needs its local request");
    RequestManager* manager = m_components ? m_components->m_requestManager.get() : nullptr;

    std::vector<Core::MemberId> members;
    if (request->getEntryScope() == 0) {
        members = m_host->getSeederMembers();
    } else if (isSeeding(m_host->getLocalPeerState())) {
        members.push_back(m_host->getLocalMemberId());
    } else {
        // Only seeded entries are asked for and this member seeds none.
        Core::Ref<Core::HashMap> none(new Core::HashMap());
        Core::Ref<ObjectAck> empty(new ObjectAck(request, none.get()));
        record->acknowledge(empty.get(), manager);
        return nullptr;
    }
    SpaceDef* def = spaceDef();
    const int32_t protocolLives = SpaceRequest::toLives(def ? def->getWriteTimeout() : -1);
    const int32_t spaceLives = SpaceRequest::toLives(def ? def->getSpaceWait() : -1);
    CursorNodeStateMap* positions = request->getLastTuples();
    FanOutMaker make = [&](const Core::MemberId& seeder, Core::ResourceId* id) {
        Core::Ref<CursorNodeState> state;
        if (positions) state = Core::Ref<CursorNodeState>::share(positions->get(seeder.toString()));
        if (!state) state = Core::Ref<CursorNodeState>(new CursorNodeState(nullptr, seeder, -1, -1));
        Core::Ref<CursorReq> child(new CursorReq(id, request->getRequestId(), state.get(), filter.get(),
                                                 request->getTransactionId(), request->getPrefetch()));
        Core::Ref<SpaceRequest> waiting(new SpaceRequest(child.get(), record->getLock(), protocolLives, spaceLives));
        waiting->setNoStats(record->isNoStats());
        return FanOutChild{child, waiting};
    };
    Core::Ref<Core::HashMap> pages(new Core::HashMap());
    Core::Ref<ObjectAck> collecting(new ObjectAck(request, pages.get()));
    Core::Ref<SpaceReq> local;
    XQ_RETURN_IF_ERROR(fanOutTo(members, request, make, collecting.get(), local));
    if (local) XQ_RETURN_IF_ERROR(process(static_cast<CursorReq*>(local.get())));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(GetEntryCountReq* request) {
    bool goOn = false;
    XQ_RETURN_IF_ERROR(beginSeederReq(request, goOn));
    if (!goOn) return nullptr;
    EntryManager* store = storeOf(m_components.get());
    if (!store) return noStore();
    long count = 0;
    XQ_RETURN_IF_ERROR(store->getEntryHandlesCount(count, request->getRequestId(), request->getParentRequestId(),
                                                   request->getEntryInstanceNum(), request->getFilter()));
    Core::Ref<GetEntryCountAck> ack(
        new GetEntryCountAck(request, m_host->getLocalMemberId(), static_cast<uint64_t>(count)));
    XQ_RETURN_IF_ERROR(sendSpaceRsp(ack.get(), request->getConnection()));
    return nullptr;
}

Core::Ref<Core::Exception> RequestProcessor::process(GetAllEntryCountReq* request) {
    bool goOn = false;
    XQ_RETURN_IF_ERROR(beginSeederReq(request, goOn));
    if (!goOn) return nullptr;
    // A bad filter is refused here, before any seeder is asked; the children
    // carry the text only.
    if (!request->getFilter().isEmpty()) {
        Core::Ref<SpaceFilter> filter;
        XQ_RETURN_IF_ERROR(compileFilter(filter, nullptr, request->getFilter()));
    }
    SpaceDef* def = spaceDef();
    const int32_t protocolLives = SpaceRequest::toLives(def ? def->getWriteTimeout() : -1);
    const int32_t spaceLives = SpaceRequest::toLives(def ? def->getSpaceWait() : -1);
    SpaceRequest* record = request->getSpaceRequest();
    const uint32_t view = m_host->getCurrentViewNum();
    FanOutMaker make = [&](const Core::MemberId&, Core::ResourceId* id) {
        Core::Ref<GetEntryCountReq> child(new GetEntryCountReq(id, request, view));
        Core::Ref<SpaceRequest> waiting(new SpaceRequest(child.get(), record->getLock(), protocolLives, spaceLives));
        waiting->startStopwatch();
        return FanOutChild{child, waiting};
    };
    Core::Ref<Core::TreeMap> counts(new Core::TreeMap());
    Core::Ref<ObjectAck> collecting(new ObjectAck(request, counts.get()));
    Core::Ref<SpaceReq> local;
    XQ_RETURN_IF_ERROR(fanOutToSeeders(request, make, collecting.get(), local));
    if (local) XQ_RETURN_IF_ERROR(process(static_cast<GetEntryCountReq*>(local.get())));
    return nullptr;
}
