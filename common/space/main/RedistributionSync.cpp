#include "common/space/main/RedistributionSync.h"

#include "common/gmp/Route.h"
#include "common/space/main/Node.h"
#include "common/space/main/message/SyncReq.h"

namespace {

typedef Core::Ref<Core::Exception> Err;

// The members that must hold the entry, less those being dropped.
Core::Ref<Route> routeOf(const Core::Vector* seeders) {
    Core::Ref<Route> route(new Route());
    if (!seeders) return route;
    for (uint64_t i = 0; i < seeders->size(); ++i) {
        const Core::Value* v = seeders->getValueByPos(i);
        const Node* node = v ? dynamic_cast<const Node*>(v->getObject()) : nullptr;
        if (!node || node->getPeerState() == SpaceMemberDescriptor::seeder_to_drop_state) continue;
        route->pushBack(node->getMemberDescriptor()->getMemberId());
    }
    return route;
}

}  // namespace

RedistributionSync::RedistributionSync(SyncHost* host) : m_host(host) {}

RedistributionSync::~RedistributionSync() = default;

Core::Ref<Core::Exception> RedistributionSync::startSync() {
    m_inFlight.clear();
    m_isSynchedReported = false;
    m_isWalkOver = false;
    m_host->resetSyncWalk();
    if (m_host->isRecoveringSharedNothing()) {
        m_isWalkOver = true;
        if (Err err = reportSynched()) return XQ_TRACE(err);
        return Err();
    }
    if (Err err = continueSync(MAX_IN_FLIGHT)) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> RedistributionSync::continueSync(int count) {
    for (int i = 0; i < count; ++i) {
        Core::Ref<Entry> entry;
        Core::Ref<Core::Vector> seeders;
        if (!m_isWalkOver) {
            if (Err err = m_host->nextSyncEntry(entry, seeders)) return XQ_TRACE(err);
        }
        if (!entry) {
            m_isWalkOver = true;
            if (m_inFlight.size() == 0)
                if (Err err = reportSynched()) return XQ_TRACE(err);
            return Err();
        }
        Core::Ref<Core::ResourceId> id;
        if (Err err = m_host->createRequestId(id)) return XQ_TRACE(err);
        Core::Ref<SyncReq> req(new SyncReq(id.get(), entry.get(), false));
        req->setRoute(routeOf(seeders.get()).get());
        req->setInstanceNum(0xFFFFFFFFu);
        req->setViewNum(m_host->getAcceptedViewNum());
        req->setViewNumSet(true);
        Core::Ref<SpaceRequest> request(new SpaceRequest(req.get(), m_host->getSpaceLock(), SYNC_LIVES, SYNC_LIVES));
        request->setRetry(false);
        request->setLocalClient(true);
        // Counted before processing: a member that answers at once, on this
        // thread, finds its request among those in flight.
        m_inFlight.insert(Core::TRef<Core::ResourceId>(id));
        if (Err err = m_host->processRequest(request.get())) {
            m_inFlight.erase(Core::TRef<Core::ResourceId>(id));
            return XQ_TRACE(err);
        }
    }
    return Err();
}

Core::Ref<Core::Exception> RedistributionSync::syncAnswered(const Core::ResourceId* requestId) {
    if (!requestId) return Err();
    Core::TRef<Core::ResourceId> key(Core::Ref<Core::ResourceId>::share(const_cast<Core::ResourceId*>(requestId)));
    if (!m_inFlight.erase(key)) return Err();
    if (Err err = continueSync(1)) return XQ_TRACE(err);
    return Err();
}

void RedistributionSync::cancelSync() {
    m_host->cancelSyncWalk();
    m_isWalkOver = true;
}

Core::Ref<Core::Exception> RedistributionSync::reportSynched() {
    if (m_isSynchedReported) return Err();
    m_isSynchedReported = true;
    if (Err err = m_host->syncedView(m_host->getAcceptedViewNum())) return XQ_TRACE(err);
    return Err();
}
