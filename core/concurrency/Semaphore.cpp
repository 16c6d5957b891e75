#include "core/concurrency/Semaphore.h"

#include "core/concurrency/Futex.h"
#include "core/concurrency/SpinWait.h"
#include "core/lang/CoreErrors.h"

namespace Core {

Semaphore::Semaphore() : m_count(0), m_sleepers(0) {}

Semaphore::Semaphore(int32_t count) : m_count(count), m_sleepers(0) {}

Semaphore::~Semaphore() = default;

Ref<Exception> Semaphore::take(int32_t timeout) {
    if (tryTake(timeout)) return nullptr;
    return XQ_ERROR(CoreErrors::SIGNAL_TIMEOUT, StringValue());
}

namespace {

// One unit off a positive count; false when the count is 0.
bool takeOne(std::atomic<int32_t>& count) {
    int32_t units = count.load(std::memory_order_acquire);
    while (units > 0)
        if (count.compare_exchange_weak(units, units - 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    return false;
}

}  // namespace

bool Semaphore::tryTake(int32_t timeout) {
    if (takeOne(m_count)) return true;
    if (timeout == 0) return false;
    // A waiter without a limit is mostly one whose answer is on its way: it
    // looks for the unit a moment before it sleeps. Timed waits are sleeps
    // (the timer thread's) and do not spin.
    if (timeout == WAIT_FOREVER &&
        SpinWait::until([this] { return m_count.load(std::memory_order_relaxed) > 0; }) && takeOne(m_count))
        return true;
    for (;;) {
        // Counted before the count is looked at again, so that a give either
        // sees the sleeper or the sleeper sees its unit (both sequentially
        // consistent).
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        bool woken = true;
        if (m_count.load(std::memory_order_seq_cst) == 0) woken = Futex::wait(&m_count, 0, timeout);
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        if (takeOne(m_count)) return true;
        // Each wake-up gets the whole time-out again.
        if (!woken) return false;
    }
}

void Semaphore::give() {
    // Kept alive for the wake-up: the taker may drop the last reference as
    // soon as the count is raised.
    Ref<Semaphore> self = Ref<Semaphore>::share(this);
    m_count.fetch_add(1, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) > 0) Futex::wake(&m_count, 1);
}

int32_t Semaphore::getCount() const { return m_count.load(std::memory_order_relaxed); }

}  // namespace Core
