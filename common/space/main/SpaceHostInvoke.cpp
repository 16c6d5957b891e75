// Invocations that reach this member run on its metaspace's workers.

#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceWorkerPool.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceHost.h"

Core::WorkerPool* SpaceHost::getWorkerPool() const {
    Metaspace* metaspace = m_components ? m_components->m_metaspace : nullptr;
    return metaspace ? metaspace->getWorkerPool() : nullptr;
}

// The space object the workers run an invocation against.
Space* SpaceHost::getSpace() const { return m_components ? m_components->m_space : nullptr; }
