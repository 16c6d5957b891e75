#include "core/concurrency/Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "core/concurrency/ConditionVar.h"
#include "core/lang/Assert.h"

namespace Core {

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "a futex word is a plain 32-bit word");

bool Futex::wait(std::atomic<int32_t>* word, int32_t expected, int32_t timeout) {
    struct timespec span;
    struct timespec* limit = nullptr;
    if (timeout < WAIT_FOREVER) {
        XQ_ASSERT(timeout >= 0 || timeout == WAIT_FOREVER);
        return false;
    }
    if (timeout != WAIT_FOREVER) {
        span.tv_sec = timeout / 1000;
        span.tv_nsec = static_cast<long>(timeout % 1000) * 1000000L;
        limit = &span;
    }
    // The relative time-out of FUTEX_WAIT runs on the monotonic clock.
    const long r = ::syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAIT_PRIVATE, expected, limit,
                             nullptr, 0);
    return r == 0 || errno != ETIMEDOUT;
}

void Futex::wake(std::atomic<int32_t>* word, int32_t count) {
    (void)::syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace Core
