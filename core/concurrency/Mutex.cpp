#include "core/concurrency/Mutex.h"

#include "core/lang/Assert.h"

namespace Core {

Mutex::Mutex() {
    pthread_mutexattr_t attr;
    int error = pthread_mutexattr_init(&attr);
    XQ_CHECK_ERROR("Mutex", error);
    error = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    XQ_CHECK_ERROR("Mutex", error);
    error = pthread_mutex_init(&m_mutex, &attr);
    XQ_CHECK_ERROR("Mutex", error);
    error = pthread_mutexattr_destroy(&attr);
    XQ_CHECK_ERROR("Mutex", error);
}

Mutex::~Mutex() {
    int error = pthread_mutex_destroy(&m_mutex);
    XQ_CHECK_ERROR("~Mutex", error);
}

void Mutex::lock() {
    int error = pthread_mutex_lock(&m_mutex);
    XQ_CHECK_ERROR("lock", error);
}

void Mutex::unlock() {
    int error = pthread_mutex_unlock(&m_mutex);
    XQ_CHECK_ERROR("unlock", error);
}

}  // namespace Core
