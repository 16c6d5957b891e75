#pragma once

#include <atomic>
#include <cstdint>

namespace Core {

// A short busy wait before a thread sleeps on a condition. A sleep and its
// wake-up cost a few microseconds on bare metal but tens on a virtual
// machine, more than most hand-overs between threads take (a request handed
// to an actor and answered). A waiter that looks for its condition for a
// moment first is usually served without sleeping, and the thread that
// makes the condition true finds nobody to wake. Only a few threads spin at
// once, and none on a single processor, so spinners never take the
// processors from the threads they wait for; a thread whose spins keep
// ending empty (an idle actor between timer ticks, a caller of a slow
// remote request) mostly sleeps at once and tries a spin now and then.
class SpinWait {
public:
    // How long one wait spins at most: some twenty request round trips
    // between processes on one machine. A member serving one of three
    // seeders' keys is asked every third request on average, but the gaps
    // vary: with a spin of a few round trips, one request in twenty or so
    // still found it asleep and waited for its wake-up.
    static constexpr int64_t SPIN_NANOS = 1000000;

    // True once ready() holds; false when the spin ended first or no spin
    // was allowed (the caller then sleeps as before). ready() is called
    // without any lock held and must only read.
    template <class Ready>
    static bool until(Ready ready) {
        if (!worthSpinning() || machineBusy() || !enter()) return false;
        bool done = false;
        const int64_t until = now() + spinNanos();
        for (uint32_t round = 1;; ++round) {
            if (ready()) {
                done = true;
                break;
            }
            pause();
            // The clock is read now and then: it is dearer than a look.
            if ((round & 63) == 0 && now() >= until) break;
            // A thread woken onto this processor must not wait for the spin
            // to end: it is most likely the one that makes ready() true.
            if ((round & 127) == 0) yield();
        }
        leave();
        count(done);
        return done;
    }

    // The number of threads of this process that may spin at once: 3 on eight
    // processors or more (a remote request has three waiters in the
    // requesting process: requester, actor and reader), 2 on four to seven,
    // 1 on two or three, none on one; the environment variable XQ_SPINNERS
    // sets it (0 turns spinning off, e.g. to compare).
    static int32_t maxSpinners();
    // SPIN_NANOS, or what the environment variable XQ_SPIN_NANOS sets.
    static int64_t spinNanos();

private:
    // This thread's record of its last spins.
    static bool worthSpinning();
    // True while more threads are runnable than there are processors (looked
    // up now and then): a spinner would take a processor from a thread with
    // work, and once its own work came it would wait behind the threads it
    // kept waiting, where a sleeper is run at once.
    static bool machineBusy();
    static void count(bool hit);
    static bool enter();
    static void leave();
    static int64_t now();
    static void yield();
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    static std::atomic<int32_t> s_spinners;
};

}  // namespace Core
