// The writes applied to this member's copies, told to the space's local
// listeners. The copy number passed is the one this member holds, so a
// listener of the owner's copy hears each change once in the whole space.

#include "common/space/listener/ListenerManager.h"
#include "common/space/main/Entry.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceHost.h"

namespace {

ListenerManager* listenersOf(SpaceComponents* components) {
    return components ? components->m_listenerManager : nullptr;
}

}  // namespace

bool SpaceHost::runsOnAnyThread() const {
    // The grid's own spaces, companions among them, keep their thread: their
    // work may call an application's persister or router, or wait on
    // another space. A space with a persister may wait for it.
    if (Space::isSystemSpaceName(m_spaceName) || hasPersisterSpace() || hasRouterSpace()) return false;
    ListenerManager* listeners = listenersOf(m_components);
    return !listeners || listeners->size() == 0;
}

void SpaceHost::notifyLocal(SpaceUpdate*, Entry* entry, Entry* oldEntry, uint32_t instance) {
    ListenerManager* listeners = listenersOf(m_components);
    if (!listeners || !entry) return;
    listeners->notifyPut(entry, oldEntry, true, static_cast<int32_t>(instance));
}

void SpaceHost::notifyTaken(TakeKind kind, Entry* taken, uint32_t instance) {
    ListenerManager* listeners = listenersOf(m_components);
    if (!listeners || !taken) return;
    const int32_t copy = static_cast<int32_t>(instance);
    switch (kind) {
        case EXPIRED:
            listeners->notifyExpire(taken, true, copy);
            break;
        case EVICTED:
            listeners->notifyEvict(taken, true, copy);
            break;
        default:
            listeners->notifyTake(taken, true, copy);
            break;
    }
}

void SpaceHost::notifyUnlock(Entry* entry) {
    if (ListenerManager* listeners = listenersOf(m_components))
        listeners->notifyUnlock(entry ? entry->getEntryId() : nullptr);
}

void SpaceHost::notifySeedingChange(Entry* entry, int32_t previous) {
    if (ListenerManager* listeners = listenersOf(m_components)) listeners->notifySeedingChange(entry, previous);
}
