#pragma once

#include <cstdint>

#include "common/metaspace/Context.h"
#include "core/collection/TRbTree.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// Binds one transaction context to each application thread of a metaspace,
// by thread id. A binding ends when its thread releases it, binds another
// context, or ends: thread ids are reused, and a new thread must never find
// the open transaction of one that has gone.
class ContextManager : public Core::Object {
public:
    typedef Core::TMap<uint64_t, Core::Ref<Context> > ContextMap;

    ContextManager();
    ~ContextManager() override;

    // Hands out one number of the sequence shared by context ids and
    // transaction numbers.
    uint64_t getNextContextId();
    // The calling thread's context, made and bound when it has none.
    Core::Ref<Context> getContext();
    // The same without the manager's lock after the thread's first call:
    // each thread keeps its own binding beside the shared map, and every
    // change of the binding is made on that thread. The context stays held
    // by the binding, so the pointer lives while the thread keeps it.
    Context* getThreadContext();
    // The context bound to the given thread, or null; makes nothing.
    Core::Ref<Context> getContext(uint64_t threadId);
    // Binds the context to the calling thread in place of the one bound
    // before; null is ignored.
    void acquireContext(Context* context);
    // Unbinds the calling thread's context and returns it; a thread without
    // one gets a new unbound context.
    Core::Ref<Context> releaseContext();

    // How many threads have a context; for tests and dumps.
    uint64_t getBindingCount() const;

    // Drops the binding of an ending thread; called by the thread's exit hook.
    void threadEnded(uint64_t threadId);

private:
    // Makes the exit hook of the calling thread remember this manager.
    void watchThisThread();

    // The calling thread's own copy of its binding.
    void cacheBinding(Context* context);

    Core::Ref<Core::Mutex> m_mutex;
    ContextMap m_contexts;
    uint64_t m_nextContextId;
    // Tells this manager's per-thread bindings from those of a manager
    // that lived at the same address before.
    const uint64_t m_serial;
};
