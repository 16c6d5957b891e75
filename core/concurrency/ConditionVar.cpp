#include "core/concurrency/ConditionVar.h"

#include <cerrno>

#include "core/concurrency/Mutex.h"
#include "core/lang/Assert.h"

namespace Core {

ConditionVar::ConditionVar() {
    pthread_condattr_t attr;
    int error = pthread_condattr_init(&attr);
    XQ_CHECK_ERROR("ConditionVar", error);
    error = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    XQ_CHECK_ERROR("ConditionVar", error);
    error = pthread_cond_init(&m_cond, &attr);
    XQ_CHECK_ERROR("ConditionVar", error);
    error = pthread_condattr_destroy(&attr);
    XQ_CHECK_ERROR("ConditionVar", error);
}

ConditionVar::~ConditionVar() {
    int error = pthread_cond_destroy(&m_cond);
    XQ_CHECK_ERROR("~ConditionVar", error);
}

struct timespec ConditionVar::deadline(int32_t timeout) {
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += timeout / 1000;
    at.tv_nsec += static_cast<long>(timeout % 1000) * 1000000L;
    if (at.tv_nsec > 999999999L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

int ConditionVar::wait(Mutex* mutex, int32_t timeout) {
    if (timeout < WAIT_FOREVER) {
        XQ_ASSERT(timeout >= 0 || timeout == WAIT_FOREVER);
        return -1;
    }
    if (timeout == WAIT_FOREVER) {
        int error = pthread_cond_wait(&m_cond, &mutex->m_mutex);
        XQ_CHECK_ERROR("wait", error);
        return 0;
    }
    struct timespec at = deadline(timeout);
    int error = pthread_cond_timedwait(&m_cond, &mutex->m_mutex, &at);
    if (error == 0) return 0;
    XQ_ASSERT(error == ETIMEDOUT);
    return -1;
}

void ConditionVar::signal() {
    int error = pthread_cond_signal(&m_cond);
    XQ_CHECK_ERROR("signal", error);
}

void ConditionVar::broadcast() {
    int error = pthread_cond_broadcast(&m_cond);
    XQ_CHECK_ERROR("broadcast", error);
}

}  // namespace Core
