#include "common/remote/RemoteClientManager.h"

#include "common/metaspace/Metaspace.h"

Core::Ref<Core::Exception> RemoteClientManager::initialize(Metaspace* metaspace) {
    m_metaspaceName = metaspace ? metaspace->getName() : Core::StringValue();
    m_initialized = true;
    return nullptr;
}
