// The space host's side of the actor's state changes: the state manager's
// record, the node manager's view and the requests that wait for the space.
#include "common/space/main/SpaceHost.h"

#include "common/space/SpaceManager.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/system/SpaceMemberSpace.h"
#include "common/watchdog/WatchedSpace.h"

Core::Ref<Core::Exception> SpaceHost::processSpaceMemberEvent(SpaceMemberEvent* event) {
    SpaceManager* manager = m_components ? m_components->m_spaceManager.get() : nullptr;
    SpaceMemberSpace* records = manager ? manager->getSpaceMemberSpace() : nullptr;
    if (!records) return nullptr;
    XQ_RETURN_IF_ERROR(records->processSpaceMemberEvent(event));
    return nullptr;
}

void SpaceHost::setCurrentSpaceState(SpaceState* state) {
    if (SpaceStateManager* manager = m_components ? m_components->m_stateManager : nullptr)
        manager->setSpaceStateCopy(state);
}

SpaceState* SpaceHost::getCurrentSpaceState() const {
    SpaceStateManager* manager = m_components ? m_components->m_stateManager : nullptr;
    // The manager keeps the record; the actor reads it on its own thread.
    return manager ? manager->getSpaceStateCopy().get() : nullptr;
}

bool SpaceHost::isLocalManager() const {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    return nodes && nodes->isLocalManager();
}

bool SpaceHost::isSynched() const { return isViewSynched(); }

uint64_t SpaceHost::getOutstandingCount() const {
    RequestManager* requests = m_components ? m_components->m_requestManager.get() : nullptr;
    return requests ? requests->size() : 0;
}

void SpaceHost::completeStateRequests() {
    RequestManager* requests = m_components ? m_components->m_requestManager.get() : nullptr;
    if (!requests) return;
    for (const Core::Ref<SpaceRequest>& request : requests->getStateRequests()) {
        Core::Ref<SpaceAck> ack(new SpaceAck(request->getMessage()));
        Core::Ref<Core::Exception> dropped = deliverResponse(ack.get());
    }
}

void SpaceHost::retryWaitingRequests() {
    RequestManager* requests = m_components ? m_components->m_requestManager.get() : nullptr;
    if (requests) Core::Ref<Core::Exception> dropped = requests->revisitRequests();
}

void SpaceHost::removeTimeouts(int32_t group) {
    WatchedSpace* watched = m_components ? m_components->m_watchedSpace.get() : nullptr;
    if (watched && group >= WatchedSpace::GROUP_SPACE && group <= WatchedSpace::GROUP_ROUTE)
        watched->removeRequests(static_cast<WatchedSpace::Group>(group));
}

void SpaceHost::migrateTimeouts(int32_t from, int32_t to) {
    WatchedSpace* watched = m_components ? m_components->m_watchedSpace.get() : nullptr;
    auto valid = [](int32_t g) { return g >= WatchedSpace::GROUP_SPACE && g <= WatchedSpace::GROUP_ROUTE; };
    if (watched && valid(from) && valid(to))
        watched->migrateRequests(static_cast<WatchedSpace::Group>(from), static_cast<WatchedSpace::Group>(to));
}

Core::Ref<Core::Exception> SpaceHost::setNumSeeders(uint32_t count) {
    SpaceStateManager* manager = m_components ? m_components->m_stateManager : nullptr;
    if (manager) XQ_RETURN_IF_ERROR(manager->setNumSeeders(static_cast<int>(count)));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::tryInitial() {
    SpaceStateManager* manager = m_components ? m_components->m_stateManager : nullptr;
    if (manager) XQ_RETURN_IF_ERROR(manager->tryInitial());
    return nullptr;
}
