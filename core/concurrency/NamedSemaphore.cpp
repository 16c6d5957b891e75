#include "core/concurrency/NamedSemaphore.h"

#include <fcntl.h>

#include <cerrno>

#include "core/concurrency/ConditionVar.h"
#include "core/lang/CoreErrors.h"

namespace Core {

// The report of a failed system call, with errno as its number.
#define XQ_REPORT_ERRNO(function, condition) \
    ::Core::assertionReport(XQ_FILE, __LINE__, function, condition, true, errno)

NamedSemaphore::NamedSemaphore(const StringValue& name, int32_t count, int32_t /*unused*/)
    : m_osSem(nullptr), m_name(name) {
    // Owner-only: other users of the machine must not take or give it.
    sem_t* sem = sem_open(m_name.c_str(), O_CREAT, 0600, static_cast<unsigned>(count));
    if (sem == SEM_FAILED) {
        XQ_REPORT_ERRNO("NamedSemaphore", "m_osSem != NULL");
        return;
    }
    m_osSem = sem;
}

NamedSemaphore::~NamedSemaphore() {
    if (m_osSem && sem_close(m_osSem) != 0) XQ_REPORT_ERRNO("~NamedSemaphore", "ret == 0");
}

Ref<Exception> NamedSemaphore::take(int32_t timeout) {
    if (timeout < WAIT_FOREVER) {
        XQ_ASSERT(timeout >= 0 || timeout == WAIT_FOREVER);
        timeout = 0;
    }
    if (!m_osSem) return XQ_ERROR(CoreErrors::OBJECT_NOT_INITIALIZED, m_name);
    if (timeout == WAIT_FOREVER) {
        int ret;
        while ((ret = sem_wait(m_osSem)) != 0 && errno == EINTR) {
        }
        if (ret != 0) XQ_REPORT_ERRNO("take", "ret == 0");
        return nullptr;
    }
    // The monotonic deadline keeps a step of the wall clock out of the wait.
    const struct timespec at = ConditionVar::deadline(timeout);
    int ret;
    while ((ret = sem_clockwait(m_osSem, CLOCK_MONOTONIC, &at)) != 0 && errno == EINTR) {
    }
    if (ret == 0) return nullptr;
    if (errno != ETIMEDOUT) XQ_REPORT_ERRNO("take", "errno == ETIMEDOUT");
    return XQ_ERROR(CoreErrors::SIGNAL_TIMEOUT, StringValue());
}

void NamedSemaphore::give() {
    if (!m_osSem) return;
    if (sem_post(m_osSem) != 0) XQ_REPORT_ERRNO("give", "ret == 0");
}

int32_t NamedSemaphore::getCount() const {
    if (!m_osSem) return -1;
    int value = 0;
    if (sem_getvalue(m_osSem, &value) != 0) {
        XQ_REPORT_ERRNO("getCount", "ret == 0");
        return -1;
    }
    return value;
}

}  // namespace Core
