#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "core/collection/THashTable.h"
#include "core/collection/TRbTree.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Runnable.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// One POSIX thread of the process. While its body runs the thread is in a
// process-wide registry keyed by its id, which also keeps the object alive, so
// an owner may drop its reference to a running thread.
//
//   Ref<Thread> t(new Thread());
//   t->setRunnable(&job);                 // or derive and override run()
//   t->setName("Loader");
//   XQ_RETURN_IF_ERROR(t->start(1048576, Thread::PRIORITY_NORMAL));
//   t->detach();                          // or t->join()
class Thread : public Object, public Runnable {
public:
    enum State : int32_t { IDLE = 0, RUNNING = 1, STOPPED = 2 };

    static constexpr int32_t PRIORITY_LOWEST = 1;
    static constexpr int32_t PRIORITY_LOW = 20;
    static constexpr int32_t PRIORITY_NORMAL = 40;
    static constexpr int32_t PRIORITY_HIGH = 60;
    static constexpr int32_t PRIORITY_HIGHER = 80;
    static constexpr int32_t PRIORITY_HIGHEST = 99;

    Thread();
    ~Thread() override;

    // Set by the owner before start. The runnable is not counted: its owner
    // keeps it alive while the thread runs. Null runs the thread's own run().
    void setRunnable(Runnable* runnable) { m_runnable = runnable; }
    Runnable* getRunnable() const { return m_runnable; }
    void setName(const StringValue& name) { m_name = name; }
    const StringValue& getName() const { return m_name; }

    // Starts a POSIX thread with the stack size in bytes; the priority is not
    // applied (see changePriority). "thread_already_active" when running;
    // "create_thread_failure" when the system refuses the thread, which then
    // leaves the object as it was, unregistered and not running.
    Ref<Exception> start(uint32_t stackSize, uint32_t priority);
    // Waits for the thread to end; "os_error" when it cannot be joined.
    Ref<Exception> join();
    void detach();
    // A hook for classes built on threads; does nothing.
    Ref<Exception> stop();
    void run() override;

    // Sleeps ms milliseconds, resuming after signals.
    static void sleep(int ms);
    // The thread object of the calling thread, or null for a thread that was
    // not started through this class. No reference is given.
    static Thread* thisThread();
    static uint64_t thisThreadId();

    uint64_t getId() const { return m_id.load(); }
    uint64_t getNativeId() const { return m_id.load(); }
    State getState() const { return static_cast<State>(m_state.load()); }
    bool isDetached() const { return m_detached.load(); }
    // The scheduling priority, or -1 when the thread is not running or the
    // system cannot tell.
    int32_t getPriority() const;
    // Sets the priority under the thread's policy, clamped to the policy's
    // range with a warning; "permission_denied" when the system refuses.
    Ref<Exception> changePriority(int priority);

    static const char* getStateAsString(State state);
    // The running threads by id; the caller owns the map, the threads may end.
    static TMap<uint64_t, Ref<Thread>> dumpThreads();

    void streamOut(std::ostream& out, Format format, int indent) const override;
    void streamJson(std::ostream& out, int indent, bool header) const override;

    // Guards the registry and the start, detach and destruction steps. Never
    // destroyed, so detached threads may end while the process exits.
    static Mutex& m_lock;

private:
    static void* enterThread(void* arg);
    void cleanup();
    void detachLocked(const char* function);

    Runnable* m_runnable;
    StringValue m_name;
    std::atomic<uint64_t> m_id;
    std::atomic<int32_t> m_state;
    std::atomic<bool> m_detached;
    std::atomic<bool> m_joined;

    static THashMap<uint64_t, Ref<Thread>>* const m_threads;
};

}  // namespace Core
