#include "core/model/Actor.h"

#include <ostream>
#include <sstream>

#include "core/concurrency/Futex.h"
#include "core/concurrency/MoreWork.h"
#include "core/model/AfterTurn.h"
#include "core/model/HandOver.h"
#include "core/model/InlineRun.h"
#include "core/system/Log.h"
#include "core/lang/Cast.h"
#include "core/lang/CoreErrors.h"

namespace Core {

Actor::Actor() : Actor(true, DEFAULT_STACK_SIZE, NO_LIMIT, 1) {}

Actor::Actor(bool threaded, uint32_t stackSize) : Actor(threaded, stackSize, NO_LIMIT, 1) {}

Actor::Actor(bool threaded, uint32_t stackSize, uint64_t capacity, uint32_t levels)
    : m_state(CREATED),
      m_threaded(threaded),
      m_stackSize(stackSize),
      m_stopSemaphore(new Semaphore(0)),
      m_queueCapacity(capacity),
      m_queueLevels(levels) {
    if (m_threaded) m_queue = new PriorityQueue(m_queueCapacity, static_cast<int32_t>(m_queueLevels));
}

Actor::~Actor() {
    Ref<Exception> err = Actor::stop();
    if (err && Log::isEnabled(m_moduleName, LogDefs::ERROR)) {
        std::ostringstream text;
        text << "[" << CoreErrors::UNHANDLED_EXCEPTION << "] \n";
        err->streamOut(text, FORMAT_EXPANDED, 0);
        Log::write(m_moduleName, LogDefs::ERROR, XQ_FILE, __LINE__, "~Actor", text.str());
    }
}

void Actor::setThreaded() {
    m_threaded = true;
    if (!m_queue) m_queue = new PriorityQueue(m_queueCapacity, static_cast<int32_t>(m_queueLevels));
}

Ref<Exception> Actor::handleObject(Object* object, int32_t priority) {
    if (!m_threaded) {
        processObject(object);
        return nullptr;
    }
    const int32_t state = m_state.load();
    if (state >= STOPPING) return XQ_ERROR(CoreErrors::ACTOR_STOPPED, StringValue());
    // The delivering thread runs it once it has let go of its locks, and
    // the actor's thread is left asleep. A thread holding the turn then
    // finds it when it gives the turn back, and runs it or wakes the actor.
    if (m_runsInline && state == STARTED && InlineRun::isOpen()) {
        XQ_RETURN_IF_ERROR(m_queue->enqueueQuietly(object, priority));
        InlineRun::defer(this);
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(m_queue->enqueue(object, priority));
    return nullptr;
}

void Actor::cancelObject(Object* object) {
    if (m_queue) m_queue->remove(object);
}

int32_t Actor::getDefaultPriority() const { return 0; }

Ref<Exception> Actor::start() {
    if (!m_threaded) return nullptr;
    if (m_state.load() != CREATED) {
        std::ostringstream msg;
        msg << "state=" << m_state.load();
        return XQ_ERROR(CoreErrors::BAD_STATE, StringValue(msg.str()));
    }
    m_thread = new Thread();
    m_thread->setRunnable(this);
    m_thread->setName(m_threadName);
    m_state = STARTED;
    Ref<Exception> err = m_thread->start(m_stackSize, Thread::PRIORITY_NORMAL);
    if (err) {
        // No loop will ever run: back to created and without a thread, so that
        // stop does not wait for it and objects already queued stay queued.
        m_state = CREATED;
        m_thread = nullptr;
        return XQ_TRACE(err);
    }
    m_thread->detach();
    return nullptr;
}

Ref<Exception> Actor::stop() {
    if (!m_thread) return nullptr;
    int32_t state = STARTED;
    // Only the caller that moves the actor out of started waits for it.
    if (!m_state.compare_exchange_strong(state, STOPPING)) {
        if (state == STOPPING || state == STOPPED) return nullptr;
        std::ostringstream msg;
        msg << "state=" << state;
        return XQ_ERROR(CoreErrors::BAD_STATE, StringValue(msg.str()));
    }
    Ref<Stop> stopObject(new Stop());
    XQ_RETURN_IF_ERROR(m_queue->enqueue(stopObject.get(), 0));
    m_stopSemaphore->take(WAIT_FOREVER);
    return nullptr;
}

Ref<Exception> Actor::waitForStop(int32_t timeout) {
    if (m_state.load() == STOPPED) return nullptr;
    Ref<Exception> err = m_stopSemaphore->take(timeout);
    if (err) return XQ_TRACE(err);
    m_stopSemaphore->give();
    return nullptr;
}

void Actor::processStop(Stop*) {}

void Actor::processStart() {}

void Actor::processQueued(Object* object, PriorityQueue* queue) {
    if (auto* handOver = finalCast<HandOver>(object)) {
        // The application's code may wait on anything, a caller this turn
        // answered included: what the turn holds back goes first.
        AfterTurn::runDeferred();
        handOver->deliver();
        return;
    }
    MoreWork::setQueued(queue->getTotalCount() > 0);
    processObject(object);
    MoreWork::setQueued(false);
}

void Actor::handOver(ObjectHandler* handler, Object* object, int32_t priority) {
    Ref<HandOver> call(new HandOver(handler, object, priority));
    // A queue that refuses leaves the call to this thread: late beats never.
    if (!m_queue || m_queue->enqueue(call.get(), 0)) call->deliver();
}

void Actor::run() {
    // Held by the loop itself: a worker pool may swap the actor's queue.
    Ref<PriorityQueue> queue = m_queue;
    Ref<Object> object;
    Stop* stopObject = nullptr;
    if (!m_runsInline) {
        processStart();
        for (;;) {
            queue->dequeue(object, WAIT_FOREVER);
            if (!object) continue;
            stopObject = finalCast<Stop>(object.get());
            if (stopObject) break;
            processQueued(object.get(), queue.get());
            object = nullptr;
        }
    } else {
        // Turns with the threads that run the work inline: whoever holds the
        // turn takes the objects out of the queue and runs them, so they
        // keep their order. The turn is kept from the Stop on.
        takeTurn();
        processStart();
        giveTurn();
        AfterTurn::Batch afterTurn;
        while (!stopObject) {
            queue->waitForWork(WAIT_FOREVER);
            const int32_t seq = queue->wakeSequence();
            if (!tryTakeTurn()) {
                // The holder looks at the queue again once it lets the turn
                // go, and wakes this thread for what it leaves: waiting on
                // the turn instead would cost it a wake-up each time.
                queue->waitForWake(seq, WAIT_FOREVER);
                continue;
            }
            // The turn is let go now and then, so that what the objects
            // deferred does not wait for a queue that never empties.
            for (uint32_t budget = InlineRun::BUDGET; budget > 0 && queue->tryDequeue(object); --budget) {
                stopObject = finalCast<Stop>(object.get());
                if (stopObject) break;
                processQueued(object.get(), queue.get());
                object = nullptr;
            }
            if (!stopObject) giveTurn();
            afterTurn.run();
        }
    }
    processStop(stopObject);
    object = nullptr;
    // Once the semaphore is given the owner may destroy the actor: nothing of
    // it is touched after that but this reference to the semaphore.
    Ref<Semaphore> stopped = m_stopSemaphore;
    m_state = STOPPED;
    stopped->give();
}

bool Actor::tryTakeTurn() {
    int32_t free = 0;
    return m_turn.compare_exchange_strong(free, 1, std::memory_order_acquire);
}

void Actor::takeTurn() {
    int32_t seen = 0;
    if (m_turn.compare_exchange_strong(seen, 1, std::memory_order_acquire)) return;
    // Marked as waited for, so that the holder wakes this thread.
    if (seen != 2) seen = m_turn.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
        Futex::wait(&m_turn, 2, WAIT_FOREVER);
        seen = m_turn.exchange(2, std::memory_order_acquire);
    }
}

void Actor::giveTurn() {
    if (m_turn.exchange(0, std::memory_order_release) == 2) Futex::wake(&m_turn, 1);
}

namespace {
// Left for the actor's own thread: a Stop ends its loop, and a hand-over is
// what only that thread may do; what follows them waits behind them.
bool forOwnThread(const Object* object) {
    return finalCast<const Stop>(object) || finalCast<const HandOver>(object);
}
}  // namespace

void Actor::runInline(uint32_t budget) {
    if (!m_runsInline || !m_queue) return;
    AfterTurn::Batch afterTurn;
    while (tryTakeTurn()) {
        bool allowed = m_state.load() == STARTED && mayRunInline();
        bool kept = false;
        Ref<Object> object;
        {
            InlineRun::Running running(this);
            while (allowed && budget > 0 && m_queue->tryDequeue(object, &forOwnThread, &kept)) {
                --budget;
                processQueued(object.get(), m_queue.get());
                object = nullptr;
            }
        }
        giveTurn();
        afterTurn.run();
        // Queued while the turn was held by a thread that then found it
        // taken: whoever gives the turn back looks again. The look takes
        // the queue's lock, so it sees any object queued before that thread
        // tried the turn.
        if (!m_queue->hasWork()) return;
        if (!allowed || budget == 0 || kept) {
            m_queue->wake();
            return;
        }
    }
}

int64_t Actor::compare(const Object* other) const {
    const Actor* actor = dynamic_cast<const Actor*>(other);
    if (!actor) return Object::compare(other);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_moduleName.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(actor->m_moduleName.c_str());
    const uint64_t lengthA = m_moduleName.length();
    const uint64_t lengthB = actor->m_moduleName.length();
    const uint64_t shorter = lengthA < lengthB ? lengthA : lengthB;
    for (uint64_t i = 0; i < shorter; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (lengthA == lengthB) return 0;
    return lengthA < lengthB ? -1 : 1;
}

void Actor::streamOut(std::ostream& out, Format format, int indent) const {
    writeIndent(out, indent);
    out << "<Actor>\n";
    writeIndent(out, indent);
    out << "\t<module_name> " << m_moduleName << " </module_name>\n";
    writeIndent(out, indent);
    out << "\t<state> " << m_state.load() << " </state>\n";
    if (m_thread) {
        writeIndent(out, indent);
        out << "\t<thread>\n";
        m_thread->streamOut(out, format, indent + 2);
        out << "\n";
        writeIndent(out, indent);
        out << "\t</thread>\n";
    }
    writeIndent(out, indent);
    out << "\t<queue>\n";
    if (m_queue) m_queue->streamOut(out, format, indent + 2);
    out << "\n";
    writeIndent(out, indent);
    out << "\t</queue>\n";
    writeIndent(out, indent);
    out << "</Actor>";
}

void Actor::streamJson(std::ostream& out, int indent, bool header) const {
    if (m_queue) m_queue->streamJson(out, indent, header);
}

}  // namespace Core
