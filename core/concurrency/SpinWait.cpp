#include "core/concurrency/SpinWait.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace Core {

std::atomic<int32_t> SpinWait::s_spinners{0};

namespace {

// After this many empty spins in a row a thread sleeps at once for the next
// SKIPPED waits, then tries one spin again.
constexpr int32_t MISSES = 4;
constexpr int32_t SKIPPED = 32;

thread_local int32_t t_misses = 0;
thread_local int32_t t_skip = 0;

}  // namespace

bool SpinWait::worthSpinning() {
    if (t_skip == 0) return true;
    --t_skip;
    return false;
}

void SpinWait::count(bool hit) {
    if (hit) {
        t_misses = 0;
        return;
    }
    if (++t_misses < MISSES) return;
    t_misses = MISSES - 1;
    t_skip = SKIPPED;
}

int32_t SpinWait::maxSpinners() {
    static const int32_t limit = [] {
        const char* forced = ::getenv("XQ_SPINNERS");
        if (forced) return ::atoi(forced);
        const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (processors >= 4) return 2;
        return processors >= 2 ? 1 : 0;
    }();
    return limit;
}

bool SpinWait::enter() {
    const int32_t limit = maxSpinners();
    int32_t spinning = s_spinners.load(std::memory_order_relaxed);
    do {
        if (spinning >= limit) return false;
    } while (!s_spinners.compare_exchange_weak(spinning, spinning + 1, std::memory_order_relaxed));
    return true;
}

void SpinWait::leave() { s_spinners.fetch_sub(1, std::memory_order_relaxed); }

int64_t SpinWait::now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace Core
