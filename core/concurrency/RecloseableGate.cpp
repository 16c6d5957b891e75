#include "core/concurrency/RecloseableGate.h"

#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"

namespace Core {

RecloseableGate::RecloseableGate() : m_mutex(new Mutex()), m_prepared(0), m_waiting(0), m_generation(0) {}

RecloseableGate::~RecloseableGate() { m_mutex = nullptr; }

void RecloseableGate::prepareWait() {
    LockGuard guard(m_mutex.get());
    ++m_prepared;
}

void RecloseableGate::cancelWait() {
    LockGuard guard(m_mutex.get());
    --m_prepared;
}

Ref<Exception> RecloseableGate::wait(int32_t timeout) {
    LockGuard guard(m_mutex.get());
    ++m_waiting;
    // Released means a broadcast happened since this thread came in; a wake-up
    // without one waits again, and a time-out that races a broadcast is still a
    // release (the broadcaster has already cleared this thread's counts).
    const uint64_t generation = m_generation;
    for (;;) {
        const int timedOut = m_cond.wait(m_mutex.get(), timeout);
        if (m_generation != generation) return nullptr;
        if (timedOut != 0) break;
    }
    --m_waiting;
    --m_prepared;
    return XQ_ERROR(CoreErrors::SIGNAL_TIMEOUT, StringValue());
}

void RecloseableGate::broadcast() {
    for (;;) {
        m_mutex->lock();
        if (m_prepared == m_waiting) break;
        m_mutex->unlock();
        Thread::sleep(0);
    }
    m_waiting = 0;
    m_prepared = 0;
    ++m_generation;
    m_cond.broadcast();
    m_mutex->unlock();
}

int64_t RecloseableGate::getPrepared() const {
    LockGuard guard(m_mutex.get());
    return m_prepared;
}

int64_t RecloseableGate::getWaiting() const {
    LockGuard guard(m_mutex.get());
    return m_waiting;
}

}  // namespace Core
