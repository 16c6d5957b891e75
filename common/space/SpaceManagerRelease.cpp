// Letting go of every space when the manager's owner goes.

#include "common/space/SpaceManager.h"

#include <algorithm>
#include <vector>

#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Lock.h"

void SpaceManager::releaseSpaces() {
    std::vector<Core::Ref<Space>> spaces;
    {
        Core::LockGuard guard(m_spacesLock.get());
        for (Core::MapIter it = m_spaces->begin(); it != m_spaces->end(); ++it)
            if (Space* space = dynamic_cast<Space*>(it.value()->getObject()))
                spaces.push_back(Core::Ref<Space>::share(space));
        m_spaces->clear();
    }
    // A user space files its statistics with "$space_stats" as it stops, so
    // the system spaces go last.
    std::stable_sort(spaces.begin(), spaces.end(), [](const Core::Ref<Space>& a, const Core::Ref<Space>& b) {
        return passOf(a.get()) < passOf(b.get());
    });
    // Stopping waits for each actor, so it runs outside the registry lock;
    // a space stopped before is left as it is.
    for (const Core::Ref<Space>& space : spaces)
        if (space->getSpaceActor() && space->getComponents()->m_actor) (void)space->stop();
    clearSystemSpaces();
    m_systemSpacesCreated = false;
}
