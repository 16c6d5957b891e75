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

    // Lets a thread that delivers to this actor inside an InlineRun scope run
    // the actor's work itself while the actor is idle, sparing the wake-up
    // of the actor's thread. The actor's objects are still handled one at a
    // time and in order: whoever runs them holds the actor's turn. Set before
    // start.
    void setRunsInline(bool runsInline) { m_runsInline = runsInline; }
    bool runsInline() const { return m_runsInline; }
    // Runs what is queued on the calling thread while the actor is idle and
    // allows it (mayRunInline), at most budget objects; what is left, or
    // refused, goes to the actor's thread.
    void runInline(uint32_t budget);
    // Has the actor's own thread call handler->handleObject(object, priority)
    // before anything else queued: for work run inline that must call out
    // to a handler only the actor's thread may call.
    void handOver(ObjectHandler* handler, Object* object, int32_t priority);
    // A threaded actor only queues.
    bool runsOnAnyThread() const override { return m_threaded; }

protected:
    // Asked by a thread about to run the actor's work inline, holding the
    // turn: an actor whose work may block, or call out to code that expects
    // the actor's own thread, says no.
    virtual bool mayRunInline() const { return true; }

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

private:
    bool tryTakeTurn();
    void takeTurn();
    void giveTurn();
    void processQueued(Object* object, PriorityQueue* queue);

    bool m_runsInline = false;
    // Who runs the actor's objects: 0 nobody, 1 one thread, 2 one thread and
    // the actor's own waiting for it.
    std::atomic<int32_t> m_turn{0};
};

}  // namespace Core
