// What the request processing of a space needs to run invocations on this
// member: the space object the invocable is given and the metaspace's
// workers that run it.

#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceWorkerPool.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceHost.h"

Space* SpaceHost::getSpace() const { return m_components ? m_components->m_space : nullptr; }

Core::WorkerPool* SpaceHost::getWorkerPool() const {
    Metaspace* metaspace = m_components ? m_components->m_metaspace : nullptr;
    return metaspace ? metaspace->getWorkerPool() : nullptr;
}
