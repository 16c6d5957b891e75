#include "common/metaspace/MetaspaceManager.h"

#include "core/concurrency/Lock.h"

MetaspaceManager::MetaspaceManager() : m_lock(new Core::Mutex()) {}

MetaspaceManager::~MetaspaceManager() = default;

Core::Ref<Core::Exception> MetaspaceManager::processPerfData(Core::ProcessInfo* /*info*/,
                                                             Core::Object* context) {
    MetaspaceManager* registry = dynamic_cast<MetaspaceManager*>(context);
    if (!registry) return nullptr;
    Core::LockGuard guard(registry->m_lock.get());
    // No metaspace is ever connected yet: there is nobody to publish to.
    return nullptr;
}
