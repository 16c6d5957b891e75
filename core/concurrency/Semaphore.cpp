#include "core/concurrency/Semaphore.h"

#include "core/concurrency/Futex.h"
#include "core/concurrency/SpinWait.h"
#include "core/lang/CoreErrors.h"

namespace Core {

Semaphore::Semaphore() : m_count(0), m_sleepers(0), m_foreverSleepers(0), m_relay(nullptr) {}

Semaphore::Semaphore(int32_t count) : m_count(count), m_sleepers(0), m_foreverSleepers(0), m_relay(nullptr) {}

Semaphore::~Semaphore() {
    // Wake-ups it was to pass on are not lost with it.
    if (std::vector<Ref<Semaphore>>* left = m_relay.exchange(nullptr)) {
        for (Ref<Semaphore>& sem : *left) sem->give();
        delete left;
    }
}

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
    if (takeOne(m_count)) {
        passOn();
        return true;
    }
    if (timeout == 0) return false;
    // A waiter without a limit is mostly one whose answer is on its way: it
    // looks for the unit a moment before it sleeps. Timed waits are sleeps
    // (the timer thread's) and do not spin.
    if (timeout == WAIT_FOREVER &&
        SpinWait::until([this] { return m_count.load(std::memory_order_relaxed) > 0; }) && takeOne(m_count)) {
        passOn();
        return true;
    }
    const bool forever = timeout == WAIT_FOREVER;
    // Counted for as long as this caller waits: it never leaves without a
    // unit, so a relay given to it is run.
    if (forever) m_foreverSleepers.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        // Counted before the count is looked at again, so that a give either
        // sees the sleeper or the sleeper sees its unit (both sequentially
        // consistent).
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        bool woken = true;
        if (m_count.load(std::memory_order_seq_cst) == 0) woken = Futex::wait(&m_count, 0, timeout);
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        if (takeOne(m_count)) {
            if (forever) m_foreverSleepers.fetch_sub(1, std::memory_order_relaxed);
            passOn();
            return true;
        }
        // Each wake-up gets the whole time-out again.
        if (!woken) return false;
    }
}

bool Semaphore::hasForeverSleeper() const {
    return m_foreverSleepers.load(std::memory_order_seq_cst) > 0 && m_count.load(std::memory_order_seq_cst) == 0;
}

void Semaphore::giveAll(std::vector<Ref<Semaphore>> sleepers) {
    // Each pass wakes the first with the second half to pass on and keeps
    // the rest: a woken caller makes a wake-up or two, not a burst's worth.
    size_t from = 0;
    while (from < sleepers.size()) {
        Ref<Semaphore> first = sleepers[from];
        const size_t rest = sleepers.size() - from - 1;
        const size_t keep = from + 1 + rest / 2;
        // Looked at again here: only a caller that is sure to take its unit
        // may carry others' wake-ups.
        if (keep < sleepers.size() && first->hasForeverSleeper()) {
            auto* relay = new std::vector<Ref<Semaphore>>(sleepers.begin() + static_cast<std::ptrdiff_t>(keep),
                                                          sleepers.end());
            sleepers.resize(keep);
            // Published before the unit: the caller that takes the unit sees
            // it. A relay still there (never, with one give per wait) is
            // given here rather than lost.
            if (std::vector<Ref<Semaphore>>* left = first->m_relay.exchange(relay, std::memory_order_acq_rel)) {
                for (Ref<Semaphore>& sem : *left) sem->give();
                delete left;
            }
        }
        first->give();
        ++from;
    }
}

void Semaphore::passOn() {
    if (!m_relay.load(std::memory_order_acquire)) return;
    std::vector<Ref<Semaphore>>* relay = m_relay.exchange(nullptr, std::memory_order_acq_rel);
    if (!relay) return;
    std::vector<Ref<Semaphore>> sleepers;
    sleepers.swap(*relay);
    delete relay;
    giveAll(std::move(sleepers));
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
