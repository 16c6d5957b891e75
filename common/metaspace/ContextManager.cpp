#include "common/metaspace/ContextManager.h"

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "core/concurrency/Lock.h"
#include "core/concurrency/Thread.h"

namespace {

// The managers alive in the process. An exit hook may outlive the manager it
// remembers, so it asks here first; a manager leaves the set in its
// destructor, under the same lock, before it goes.
struct LiveManagers {
    std::mutex mutex;
    std::set<ContextManager*> managers;
};

LiveManagers& liveManagers() {
    // Never destroyed: exit hooks of threads may run during process exit.
    static LiveManagers* live = new LiveManagers();
    return *live;
}

// One per thread that ever had a context bound: drops those bindings when
// the thread ends.
struct ThreadExitHook {
    std::vector<ContextManager*> managers;
    ~ThreadExitHook() {
        const uint64_t self = Core::Thread::thisThreadId();
        LiveManagers& live = liveManagers();
        std::lock_guard<std::mutex> guard(live.mutex);
        for (ContextManager* manager : managers)
            if (live.managers.count(manager)) manager->threadEnded(self);
    }
};

thread_local ThreadExitHook t_exitHook;

// Each thread's bindings, by manager serial: a thread uses few metaspaces.
struct ThreadBinding {
    uint64_t serial;
    Core::Ref<Context> context;
};
thread_local std::vector<ThreadBinding> t_bindings;

std::atomic<uint64_t> g_nextSerial{1};

}  // namespace

ContextManager::ContextManager()
    : m_mutex(new Core::Mutex()), m_nextContextId(0), m_serial(g_nextSerial.fetch_add(1)) {
    LiveManagers& live = liveManagers();
    std::lock_guard<std::mutex> guard(live.mutex);
    live.managers.insert(this);
}

ContextManager::~ContextManager() {
    LiveManagers& live = liveManagers();
    std::lock_guard<std::mutex> guard(live.mutex);
    live.managers.erase(this);
}

uint64_t ContextManager::getNextContextId() {
    Core::LockGuard guard(m_mutex.get());
    return m_nextContextId++;
}

Core::Ref<Context> ContextManager::getContext() {
    const uint64_t self = Core::Thread::thisThreadId();
    Core::Ref<Context> context;
    bool made = false;
    {
        Core::LockGuard guard(m_mutex.get());
        if (Core::Ref<Context>* found = m_contexts.find(self)) {
            context = *found;
        } else {
            context = Core::Ref<Context>(new Context(m_nextContextId++));
            m_contexts.insert(self, context);
            made = true;
        }
    }
    if (made) watchThisThread();
    cacheBinding(context.get());
    return context;
}

Context* ContextManager::getThreadContext() {
    for (const ThreadBinding& binding : t_bindings)
        if (binding.serial == m_serial) return binding.context.get();
    return getContext().get();
}

void ContextManager::cacheBinding(Context* context) {
    for (size_t i = 0; i < t_bindings.size(); ++i) {
        if (t_bindings[i].serial != m_serial) continue;
        if (context)
            t_bindings[i].context = Core::Ref<Context>::share(context);
        else
            t_bindings.erase(t_bindings.begin() + static_cast<long>(i));
        return;
    }
    if (context) t_bindings.push_back(ThreadBinding{m_serial, Core::Ref<Context>::share(context)});
}

Core::Ref<Context> ContextManager::getContext(uint64_t threadId) {
    Core::LockGuard guard(m_mutex.get());
    Core::Ref<Context>* found = m_contexts.find(threadId);
    return found ? *found : Core::Ref<Context>();
}

void ContextManager::acquireContext(Context* context) {
    if (!context) return;
    const uint64_t self = Core::Thread::thisThreadId();
    Core::Ref<Context> replaced;
    {
        Core::LockGuard guard(m_mutex.get());
        if (Core::Ref<Context>* found = m_contexts.find(self)) {
            // The old context is released outside the lock.
            replaced = *found;
            *found = Core::Ref<Context>::share(context);
        } else {
            m_contexts.insert(self, Core::Ref<Context>::share(context));
        }
    }
    watchThisThread();
    cacheBinding(context);
}

Core::Ref<Context> ContextManager::releaseContext() {
    const uint64_t self = Core::Thread::thisThreadId();
    cacheBinding(nullptr);
    Core::LockGuard guard(m_mutex.get());
    if (Core::Ref<Context>* found = m_contexts.find(self)) {
        Core::Ref<Context> context = *found;
        m_contexts.erase(self);
        return context;
    }
    return Core::Ref<Context>(new Context(m_nextContextId++));
}

uint64_t ContextManager::getBindingCount() const {
    Core::LockGuard guard(m_mutex.get());
    return m_contexts.size();
}

void ContextManager::threadEnded(uint64_t threadId) {
    Core::Ref<Context> gone;
    Core::LockGuard guard(m_mutex.get());
    if (Core::Ref<Context>* found = m_contexts.find(threadId)) {
        gone = *found;
        m_contexts.erase(threadId);
    }
}

void ContextManager::watchThisThread() {
    std::vector<ContextManager*>& managers = t_exitHook.managers;
    LiveManagers& live = liveManagers();
    std::lock_guard<std::mutex> guard(live.mutex);
    // Forget managers that are gone, so a long-lived thread's list stays as
    // short as the set of metaspaces it uses.
    bool known = false;
    for (size_t i = 0; i < managers.size();) {
        if (!live.managers.count(managers[i])) {
            managers.erase(managers.begin() + static_cast<long>(i));
            continue;
        }
        if (managers[i] == this) known = true;
        ++i;
    }
    if (!known) managers.push_back(this);
}
