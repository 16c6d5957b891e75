#include "core/concurrency/Mutex.h"

#include "core/lang/Assert.h"

namespace Core {

namespace {
// Tries of a spinning lock before it sleeps: a few microseconds at most.
constexpr int SPIN_TRIES = 100;
}  // namespace

Mutex::Mutex(bool spinFirst) : Mutex() { m_spinFirst = spinFirst; }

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
    if (m_spinFirst) {
        for (int i = 0; i < SPIN_TRIES; ++i) {
            if (pthread_mutex_trylock(&m_mutex) == 0) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }
    int error = pthread_mutex_lock(&m_mutex);
    XQ_CHECK_ERROR("lock", error);
}

void Mutex::unlock() {
    int error = pthread_mutex_unlock(&m_mutex);
    XQ_CHECK_ERROR("unlock", error);
}

}  // namespace Core
