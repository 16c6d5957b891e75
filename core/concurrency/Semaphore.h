#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/concurrency/ConditionVar.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Resource.h"

namespace Core {

// The counting semaphore behind every hand-over between threads: a request
// waits on one until the answering thread gives it, an actor's stop waits on
// one, the timer thread sleeps on one.
class Semaphore : public Resource {
public:
    Semaphore();
    explicit Semaphore(int32_t count);
    ~Semaphore() override;

    // Takes one unit, waiting at most timeout ms for each wake-up (WAIT_FOREVER:
    // without limit); "signal_timeout" when none came in time.
    Ref<Exception> take(int32_t timeout) override;
    // The same wait without an error object: true when a unit was taken. For
    // loops that drop the time-out anyway (and may run while the process
    // exits, when the error codes are already gone).
    bool tryTake(int32_t timeout);
    // One unit back; wakes one waiter.
    void give() override;
    // The units available now; a momentary value.
    int32_t getCount() const;

    // Wakes the callers asleep on these semaphores with a wake-up or two
    // here: the first is given half of the rest to pass on when it wakes,
    // and each woken caller wakes half of what it holds in turn. A thread
    // answering many callers at once (a burst of answers read in one pass)
    // then does not pay every wake-up itself. Only a semaphore with a caller asleep
    // without limit (hasForeverSleeper), who is sure to take its unit,
    // carries others' wake-ups; any other is given plainly.
    static void giveAll(std::vector<Ref<Semaphore>> sleepers);
    // A caller waits on this semaphore without limit and is asleep (or about
    // to be): a give costs a system call, and the caller will take it.
    bool hasForeverSleeper() const;

private:
    // What a caller woken by giveAll passes on, once it has its unit.
    void passOn();

    // The units; also the word a waiter sleeps on while it is 0.
    std::atomic<int32_t> m_count;
    // Threads asleep (or about to be) on the count: a give without any
    // makes no system call.
    std::atomic<int32_t> m_sleepers;
    // Sleepers that wait without limit.
    std::atomic<int32_t> m_foreverSleepers;
    // Semaphores the caller woken here wakes in turn (giveAll).
    std::atomic<std::vector<Ref<Semaphore>>*> m_relay;
};

}  // namespace Core
