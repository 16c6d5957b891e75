// Space updates that reach a member listening to the space without holding
// the key (or a remote client): the local listeners hear of them, and a
// member passes them on to the remote clients attached to it.

#include "common/space/listener/Listener.h"
#include "common/space/listener/ListenerManager.h"
#include "common/space/main/Entry.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/ResponseProcessor.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/View.h"
#include "common/space/main/message/LockUpdate.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/UnlockUpdate.h"

bool ResponseProcessor::updateCopy(uint64_t hash, bool& seeded, int32_t& copyNum) const {
    seeded = false;
    copyNum = Listener::NO_INSTANCE_NUM;
    if (isRemoteClient()) return true;
    NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr;
    LocalNode* local = nodes ? nodes->getLocalNode() : nullptr;
    if (!local) return false;
    SpaceDef* def = m_components->m_spaceDef.get();
    if (def && def->getDistributionPolicy() == SpaceDef::ADDRESSED) {
        seeded = true;
        copyNum = 0;
        return true;
    }
    if (View* view = nodes->getView()) {
        copyNum = static_cast<int32_t>(view->getInstanceNum(local, hash));
        seeded = copyNum != Listener::NO_INSTANCE_NUM;
    }
    return true;
}

void ResponseProcessor::passOnUpdate(SpaceUpdate* update) {
    if (isRemoteClient()) return;
    if (NodeManager* nodes = m_components ? m_components->m_nodeManager : nullptr)
        (void)nodes->sendSpaceUpdateToRemoteClients(update);
}

namespace {

// Not a node of the space yet: updates are not for this member.
bool isNodeOrClient(SpaceComponents* c, bool remoteClient) {
    return remoteClient || (c && c->m_nodeManager && c->m_nodeManager->getLocalNode());
}

}  // namespace

Core::Ref<Core::Exception> ResponseProcessor::process(PutUpdate* message) {
    if (host() && host()->getTupleDef()) message->setTupleDef(host()->getTupleDef());
    Entry* entry = message->getNewEntry();
    bool seeded = false;
    int32_t copyNum = Listener::NO_INSTANCE_NUM;
    if (!updateCopy(entry ? entry->getHash() : 0, seeded, copyNum)) return nullptr;
    if (ListenerManager* listeners = m_components->m_listenerManager)
        listeners->notifyPut(entry, message->getOldEntry(), seeded, copyNum);
    passOnUpdate(message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(TakeUpdate* message) {
    // A clear's takes are silent everywhere.
    if (message->isDoClear()) return nullptr;
    Entry* entry = message->getOldEntry();
    bool seeded = false;
    int32_t copyNum = Listener::NO_INSTANCE_NUM;
    if (!updateCopy(entry ? entry->getHash() : 0, seeded, copyNum)) return nullptr;
    if (ListenerManager* listeners = m_components->m_listenerManager) {
        if (message->isDoEvict())
            listeners->notifyEvict(entry, seeded, copyNum);
        else if (message->isDoExpire())
            listeners->notifyExpire(entry, seeded, copyNum);
        else
            listeners->notifyTake(entry, seeded, copyNum);
    }
    passOnUpdate(message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(LockUpdate* message) {
    if (!isNodeOrClient(m_components.get(), isRemoteClient())) return nullptr;
    if (ListenerManager* listeners = m_components->m_listenerManager) listeners->notifyLock(message->getEntry());
    passOnUpdate(message);
    return nullptr;
}

Core::Ref<Core::Exception> ResponseProcessor::process(UnlockUpdate* message) {
    if (!isNodeOrClient(m_components.get(), isRemoteClient())) return nullptr;
    Entry* entry = message->getEntry();
    if (ListenerManager* listeners = m_components->m_listenerManager)
        listeners->notifyUnlock(entry ? entry->getEntryId() : nullptr);
    passOnUpdate(message);
    return nullptr;
}
