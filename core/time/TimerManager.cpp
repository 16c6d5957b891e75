#include "core/time/TimerManager.h"

#include <time.h>

#include <limits>

namespace Core {

Mutex& TimerManager::m_lock = *new Mutex();
TimerManager* TimerManager::m_instance = nullptr;

namespace {

constexpr int64_t NANOS_PER_MILLI = 1000000;

// Milliseconds from now until the instant, rounded up so that a wait that
// ends finds the timer due; 0 when it is due already.
int32_t millisUntil(const struct timespec& at) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nanos = (static_cast<int64_t>(at.tv_sec) - now.tv_sec) * 1000000000 +
                          (static_cast<int64_t>(at.tv_nsec) - now.tv_nsec);
    if (nanos <= 0) return 0;
    const int64_t millis = (nanos + NANOS_PER_MILLI - 1) / NANOS_PER_MILLI;
    return millis > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(millis);
}

bool isDue(const struct timespec& at) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > at.tv_sec || (now.tv_sec == at.tv_sec && now.tv_nsec >= at.tv_nsec);
}

}  // namespace

TimerManager::TimerManager() : m_wakeUp(new Semaphore(0)), m_sequence(0) {}

TimerManager::~TimerManager() = default;

TimerManager* TimerManager::instance() {
    LockGuard guard(m_lock);
    if (!m_instance) {
        m_instance = new TimerManager();
        m_instance->start();
    }
    return m_instance;
}

void TimerManager::start() {
    m_thread = new Thread();
    m_thread->setRunnable(this);
    m_thread->setName("TimerManager");
    // Without the thread timers never fire; there is nobody to tell.
    if (!m_thread->start(1048576, Thread::PRIORITY_NORMAL)) m_thread->detach();
}

void TimerManager::startTimer(Timer* timer) {
    if (timer == nullptr) {
        assertionReport(XQ_FILE, __LINE__, "startTimer", "timer != __null", false, 0);
        return;
    }
    LockGuard guard(m_lock);
    timer->m_sequence = ++m_sequence;
    m_timers.insert(TRef<Timer>(Ref<Timer>::share(timer)));
    m_wakeUp->give();
}

void TimerManager::cancelTimer(Timer* timer) {
    if (timer == nullptr) {
        assertionReport(XQ_FILE, __LINE__, "cancelTimer", "timer != __null", false, 0);
        return;
    }
    LockGuard guard(m_lock);
    m_timers.erase(TRef<Timer>(Ref<Timer>::share(timer)));
}

uint64_t TimerManager::getTimerCount() const {
    LockGuard guard(m_lock);
    return m_timers.size();
}

void TimerManager::run() {
    for (;;) {
        int32_t wait = WAIT_FOREVER;
        {
            LockGuard guard(m_lock);
            if (auto* first = m_timers.first()) wait = millisUntil(first->key()->getExpiry());
        }
        m_wakeUp->tryTake(wait);

        LockGuard guard(m_lock);
        // Timers armed during this pass (a repeating timer re-armed as it
        // fires) wait for the next pass, so every pass ends; their arming has
        // given the semaphore, so that pass follows at once.
        const int64_t lastOfPass = m_sequence;
        while (auto* first = m_timers.first()) {
            Ref<Timer> timer = first->key();
            if (timer->m_sequence > lastOfPass || !isDue(timer->getExpiry())) break;
            m_timers.eraseNode(first);
            timer->onTimer();
        }
    }
}

}  // namespace Core
