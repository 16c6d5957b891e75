#pragma once

#include <cstdint>

#include "core/collection/TRbTree.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Runnable.h"
#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/Object.h"
#include "core/time/Timer.h"

namespace Core {

// The one timer thread of the process ("TimerManager") and the ordered set of
// armed timers. It sleeps until the first expiry or a new arming, then fires
// every timer that is due. Made on first use and never destroyed.
class TimerManager : public Object, public Runnable {
public:
    static TimerManager* instance();

    void start();
    // Gives the timer the next sequence number and adds it to the set (which
    // holds a reference); wakes the thread.
    void startTimer(Timer* timer);
    // Takes the timer out of the set, found by its expiry and sequence number.
    void cancelTimer(Timer* timer);
    // The timer thread's loop; never returns.
    void run() override;

    // The number of armed timers; a momentary value.
    uint64_t getTimerCount() const;
    const Ref<Thread>& getThread() const { return m_thread; }

    // Guards the singleton, the set and every firing pass; recursive, since a
    // firing re-arms through startTimer. Never destroyed.
    static Mutex& m_lock;

private:
    TimerManager();
    ~TimerManager() override;

    Ref<Thread> m_thread;
    TSet<TRef<Timer>> m_timers;
    Ref<Semaphore> m_wakeUp;
    int64_t m_sequence;

    static TimerManager* m_instance;
};

}  // namespace Core
