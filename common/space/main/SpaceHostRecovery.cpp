// The space host's side of loading and recovery: what the actor moves
// when a load ends or a recovery is asked for, over the node manager, the
// entry store, the request processor, the persister companion and the
// metaspace's "$space_state" space.
#include "common/space/main/SpaceHost.h"

#include "common/space/SpaceManager.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/RemoteNode.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/persister/PersisterSpace.h"
#include "common/space/system/SpaceStateSpace.h"
#include "core/system/Log.h"

namespace {

PersisterSpace* persisterOf(SpaceComponents* c) { return c ? c->m_persisterSpace.get() : nullptr; }

}  // namespace

Core::Ref<Core::Exception> SpaceHost::sendRecoverToManager(Core::Map* request) {
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    auto* manager = dynamic_cast<RemoteNode*>(nodes ? nodes->getManager() : nullptr);
    if (!manager || !request) return nullptr;
    MemberDescriptor* md = manager->getMemberDescriptor();
    XQ_LOG(m_moduleName, Core::LogDefs::FINE,
           "Not manager, sending recover to manager " << (md ? md->getMemberName() : Core::StringValue()));
    XQ_RETURN_IF_ERROR(manager->send(Core::Value::fromString(m_moduleName), Core::Value(static_cast<Core::Object*>(request))));
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::afterLoad() {
    if (NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr) nodes->afterLoad();
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::updatePersisterView() {
    if (NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr) nodes->updatePersisterView();
    return nullptr;
}

void SpaceHost::setResetPending(bool on) {
    if (EntryManager* store = m_components ? m_components->m_entryManager : nullptr) store->setResetPending(on);
}

void SpaceHost::clearLoadWarning() {
    if (RequestProcessor* requests = m_components ? m_components->m_requestProcessor : nullptr)
        requests->clearLoadWarning();
}

bool SpaceHost::hasPersisterSpace() const { return persisterOf(m_components) != nullptr; }

void SpaceHost::markPersisterInUse() {
    if (PersisterSpace* persister = persisterOf(m_components)) persister->markInUse();
}

bool SpaceHost::isPersisterInUse() const {
    PersisterSpace* persister = persisterOf(m_components);
    return persister && persister->isInUse();
}

Core::Ref<Core::Exception> SpaceHost::reInitPersister() {
    PersisterSpace* persister = persisterOf(m_components);
    if (!persister) return XQ_ERROR(SpaceErrors::SPACE_NOT_PERSISTED, Core::StringValue());
    XQ_RETURN_IF_ERROR(persister->reInit());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::suspendPersistence() {
    PersisterSpace* persister = persisterOf(m_components);
    if (persister) XQ_RETURN_IF_ERROR(persister->suspend());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::resumePersistence() {
    PersisterSpace* persister = persisterOf(m_components);
    if (persister) XQ_RETURN_IF_ERROR(persister->resume());
    return nullptr;
}

Core::Ref<Core::Exception> SpaceHost::recoverNow(const Core::StringValue& space, int32_t policy, bool keepFiles,
                                                 int32_t quorum, uint32_t viewNum) {
    SpaceManager* manager = m_components ? m_components->m_spaceManager.get() : nullptr;
    // Held for the call: a reset of the member may drop the manager's own
    // reference meanwhile.
    Core::Ref<SpaceStateSpace> held = manager ? manager->holdSpaceStateSpace() : nullptr;
    SpaceStateSpace* states = held.get();
    if (!states) return XQ_ERROR(SpaceErrors::SPACE_NOT_FOUND, "space_name=$space_state");
    XQ_RETURN_IF_ERROR(states->recoverNow(space, policy, keepFiles, quorum, viewNum));
    return nullptr;
}

bool SpaceHost::armRecoveryTimer(Core::Map*, int32_t) { return false; }
