#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "core/concurrency/Runnable.h"
#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/model/PriorityQueue.h"
#include "core/model/Stop.h"

namespace Core {

// A handler with its own priority queue and thread: posted objects are taken
// from the queue one at a time, by level, and handled on the actor's thread,
// so a concrete actor needs no lock for its own state. Without a thread,
// handleObject runs processObject at once on the caller's thread.
//
//   class Counter : public Actor {
//   public:
//       Counter() : Actor(true, 1048576, NO_LIMIT, 3) { m_threadName = "Counter"; }
//       ~Counter() override { stop(); }
//       void processObject(Object* object) override { ... }   // on the actor's thread
//   };
//   Ref<Counter> c(new Counter());
//   XQ_RETURN_IF_ERROR(c->start());
//   XQ_RETURN_IF_ERROR(c->handleObject(msg.get(), 1));      // post at level 1
//   c->stop();     // level-0 objects queued before it are handled first
//
// Stop an actor before its last reference goes: the loop calls the concrete
// actor's overrides, which are gone once a derived destructor has run.
class Actor : public ObjectHandler, public Runnable {
public:
    enum State : int32_t { CREATED = 0, STARTED = 1, STOPPING = 2, STOPPED = 3 };

    static constexpr uint32_t DEFAULT_STACK_SIZE = 1048576;

    // Threaded, 1 MiB stack, one level without a capacity.
    Actor();
    Actor(bool threaded, uint32_t stackSize);
    Actor(bool threaded, uint32_t stackSize, uint64_t capacity, uint32_t levels);
    ~Actor() override;

    // Makes the actor threaded, creating its queue if it has none.
    void setThreaded();

    // Threaded: queues the object at the level while the actor is created or
    // started ("actor_stopped" from then on, the queue's error when it refuses).
    // Not threaded: processObject on the caller's thread.
    Ref<Exception> handleObject(Object* object, int32_t priority) override;
    // Removes every queued entry of the object.
    void cancelObject(Object* object) override;
    int32_t getDefaultPriority() const override;

    // Starts the thread of a threaded actor (once). When the system refuses the
    // thread, the error comes back and the actor is left created, without a
    // thread, so that stop returns at once.
    virtual Ref<Exception> start();
    // Refuses new objects, queues a Stop at level 0 and waits until the loop
    // has run processStop and ended. A second stop returns at once. Never
    // called on the actor's own thread.
    virtual Ref<Exception> stop();
    // The queue's JSON dump; nothing without a queue.
    void streamJson(std::ostream& out, int indent, bool header) const override;
    // What every concrete actor writes; runs on the actor's thread.
    virtual void processObject(Object* object) = 0;
    virtual void processStop(Stop* stop);
    virtual void processStart();
    // The loop, on the actor's thread.
    void run() override;

    // Orders actors by module name.
    int64_t compare(const Object* other) const override;
    void streamOut(std::ostream& out, Format format, int indent) const override;

    State getState() const { return static_cast<State>(m_state.load()); }
    bool isThreaded() const { return m_threaded; }
    const Ref<PriorityQueue>& getQueue() const { return m_queue; }
    // Replaces the queue; only before start (a worker pool shares one queue
    // among its workers).
    void setQueue(const Ref<PriorityQueue>& queue) { m_queue = queue; }
    const Ref<Thread>& getThread() const { return m_thread; }
    const StringValue& getModuleName() const { return m_moduleName; }
    void setModuleName(const StringValue& name) { m_moduleName = name; }
    const StringValue& getThreadName() const { return m_threadName; }
    void setThreadName(const StringValue& name) { m_threadName = name; }

    // Waits until the loop has ended after taking a Stop, without taking the
    // stop away from other waiters; "signal_timeout" when it has not in time.
    Ref<Exception> waitForStop(int32_t timeout);

protected:
    StringValue m_moduleName;
    // Read by posting threads while the owner and the loop write it.
    std::atomic<int32_t> m_state;
    Ref<Thread> m_thread;
    bool m_threaded;
    uint32_t m_stackSize;
    StringValue m_threadName;
    Ref<Semaphore> m_stopSemaphore;
    Ref<PriorityQueue> m_queue;
    uint64_t m_queueCapacity;
    uint32_t m_queueLevels;
};

}  // namespace Core
