#include "core/concurrency/SpinWait.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace Core {

std::atomic<int32_t> SpinWait::s_spinners{0};

namespace {

// After this many empty spins in a row a thread sleeps at once for the next
// SKIPPED waits, then tries one spin again.
constexpr int32_t MISSES = 4;
constexpr int32_t SKIPPED = 32;

thread_local int32_t t_misses = 0;
thread_local int32_t t_skip = 0;
// When this thread last went to sleep without its condition (0: it did
// not), and whether a spin had come first.
thread_local int64_t t_sleptAt = 0;
thread_local bool t_spun = false;

// How often the number of runnable threads is looked up.
constexpr int64_t BUSY_CHECK_NANOS = 10000000;

std::atomic<int64_t> s_busyChecked{0};
std::atomic<bool> s_busy{false};

// /proc/loadavg, opened once and kept: a descriptor opened and closed now
// and then from any spinning thread would come and go under whoever counts
// the process's descriptors.
int loadavg() {
    static const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    return fd;
}

// Opened when the library loads, before anyone counts.
const int s_loadavgAtLoad = loadavg();

// The processors online, read when the library loads: sysconf opens and
// closes a file for it, which a first spin must not do under a count of the
// process's descriptors either.
const long s_processors = ::sysconf(_SC_NPROCESSORS_ONLN);

// The threads of the machine that are running or ready to run, from the
// fourth field ("running/total") of /proc/loadavg; 0 when unreadable.
long runnableThreads() {
    const int fd = loadavg();
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof(text) - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    const char* p = text;
    for (int field = 0; field < 3 && *p; ++field) {
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
    }
    return ::strtol(p, nullptr, 10);
}

}  // namespace

bool SpinWait::worthSpinning() {
    if (t_sleptAt != 0) {
        // Asked again within a spin's length of going to sleep: the work
        // comes about as often as a spin lasts, and a spin would have met
        // it. Only a sleep that lasted longer counts against spinning.
        const bool soon = now() - t_sleptAt < spinNanos();
        t_sleptAt = 0;
        if (soon) {
            t_misses = 0;
            t_skip = 0;
        } else if (t_spun && ++t_misses >= MISSES) {
            t_misses = MISSES - 1;
            t_skip = SKIPPED;
        }
    }
    if (t_skip == 0) return true;
    --t_skip;
    t_sleptAt = now();
    t_spun = false;
    return false;
}

void SpinWait::count(bool hit) {
    if (hit) {
        t_misses = 0;
        return;
    }
    t_sleptAt = now();
    t_spun = true;
}

bool SpinWait::machineBusy() {
    const int64_t t = now();
    int64_t checked = s_busyChecked.load(std::memory_order_relaxed);
    if (t - checked >= BUSY_CHECK_NANOS &&
        s_busyChecked.compare_exchange_strong(checked, t, std::memory_order_relaxed))
        s_busy.store(runnableThreads() > s_processors, std::memory_order_relaxed);
    return s_busy.load(std::memory_order_relaxed);
}

int32_t SpinWait::maxSpinners() {
    static const int32_t limit = [] {
        const char* forced = ::getenv("XQ_SPINNERS");
        if (forced) return ::atoi(forced);
        if (s_processors >= 8) return 3;
        if (s_processors >= 4) return 2;
        return s_processors >= 2 ? 1 : 0;
    }();
    return limit;
}

int64_t SpinWait::spinNanos() {
    static const int64_t nanos = [] {
        const char* forced = ::getenv("XQ_SPIN_NANOS");
        return forced ? static_cast<int64_t>(::atoll(forced)) : SPIN_NANOS;
    }();
    return nanos;
}

bool SpinWait::enter() {
    const int32_t limit = maxSpinners();
    int32_t spinning = s_spinners.load(std::memory_order_relaxed);
    do {
        if (spinning >= limit) return false;
    } while (!s_spinners.compare_exchange_weak(spinning, spinning + 1, std::memory_order_relaxed));
    return true;
}

void SpinWait::yield() { ::sched_yield(); }

void SpinWait::leave() { s_spinners.fetch_sub(1, std::memory_order_relaxed); }

int64_t SpinWait::now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace Core
