#pragma once

#include <atomic>
#include <cstdint>

namespace Core {

// Sleeping and waking on a 32-bit word. The hand-overs between threads use
// it in place of a condition variable: a thread woken from a condition
// variable takes its mutex back marked as contended, so every hand-over paid
// one more system call on the next unlock. What is handed over travels in
// the word or under the owner's own lock; the futex only sleeps.
class Futex {
public:
    // Sleeps while the word holds expected, at most timeout ms (WAIT_FOREVER:
    // without limit). False only when the time passed (or, after an
    // assertion report, a negative time-out other than WAIT_FOREVER); a
    // wake-up, a changed word or an interrupted sleep give true, and the
    // caller looks again.
    static bool wait(std::atomic<int32_t>* word, int32_t expected, int32_t timeout);
    // Wakes at most count sleepers of the word.
    static void wake(std::atomic<int32_t>* word, int32_t count);
};

}  // namespace Core
