#pragma once

#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace Core {

class Mutex;

// Time-outs are milliseconds: WAIT_FOREVER waits without limit, 0 does not
// wait, a positive value bounds one single wait.
constexpr int32_t WAIT_FOREVER = -1;

// A POSIX condition variable whose timed waits run on the monotonic clock, so
// that setting the wall clock neither stretches nor cuts a time-out. Always a
// member of its owner; not a counted object.
class ConditionVar {
public:
    ConditionVar();
    ~ConditionVar();
    ConditionVar(const ConditionVar&) = delete;
    ConditionVar& operator=(const ConditionVar&) = delete;

    // The mutex is held once by the caller; it is released while waiting and
    // held again on return. 0 when woken (spurious wake-ups included), -1 when
    // the time-out passed, the timed wait failed or the time-out was invalid.
    int wait(Mutex* mutex, int32_t timeout);
    void signal();
    void broadcast();

    // The monotonic instant timeout milliseconds from now (timeout >= 0).
    static struct timespec deadline(int32_t timeout);

private:
    pthread_cond_t m_cond;
};

}  // namespace Core
