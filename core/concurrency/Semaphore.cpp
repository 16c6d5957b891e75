#include "core/concurrency/Semaphore.h"

#include "core/lang/CoreErrors.h"

namespace Core {

Semaphore::Semaphore() : m_mutex(new Mutex()), m_count(0) {}

Semaphore::Semaphore(int32_t count) : m_mutex(new Mutex()), m_count(count) {}

// The mutex goes before the condition variable that waits on it.
Semaphore::~Semaphore() { m_mutex = nullptr; }

Ref<Exception> Semaphore::take(int32_t timeout) {
    if (tryTake(timeout)) return nullptr;
    return XQ_ERROR(CoreErrors::SIGNAL_TIMEOUT, StringValue());
}

bool Semaphore::tryTake(int32_t timeout) {
    LockGuard guard(m_mutex.get());
    while (m_count == 0) {
        if (m_cond.wait(m_mutex.get(), timeout) != 0) return false;
    }
    --m_count;
    return true;
}

void Semaphore::give() {
    // Kept alive for the signal: the taker may drop the last reference as
    // soon as the count is raised.
    Ref<Semaphore> self = Ref<Semaphore>::share(this);
    {
        LockGuard guard(m_mutex.get());
        ++m_count;
    }
    // After the unlock: a taker woken while the lock is still held would
    // only sleep again on it.
    m_cond.signal();
}

int32_t Semaphore::getCount() const {
    LockGuard guard(m_mutex.get());
    return m_count;
}

}  // namespace Core
