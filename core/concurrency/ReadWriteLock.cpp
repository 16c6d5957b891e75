#include "core/concurrency/ReadWriteLock.h"

#include "core/lang/Assert.h"

namespace Core {

ReadWriteLock::ReadWriteLock() {
    int error = pthread_rwlock_init(&m_rwlock, nullptr);
    XQ_CHECK_ERROR("ReadWriteLock", error);
}

ReadWriteLock::~ReadWriteLock() {
    int error = pthread_rwlock_destroy(&m_rwlock);
    XQ_CHECK_ERROR("~ReadWriteLock", error);
}

void ReadWriteLock::readLock() {
    int error = pthread_rwlock_rdlock(&m_rwlock);
    XQ_CHECK_ERROR("readLock", error);
}

void ReadWriteLock::readUnlock() {
    int error = pthread_rwlock_unlock(&m_rwlock);
    XQ_CHECK_ERROR("readUnlock", error);
}

void ReadWriteLock::writeLock() {
    int error = pthread_rwlock_wrlock(&m_rwlock);
    XQ_CHECK_ERROR("writeLock", error);
}

void ReadWriteLock::writeUnlock() {
    int error = pthread_rwlock_unlock(&m_rwlock);
    XQ_CHECK_ERROR("writeUnlock", error);
}

}  // namespace Core
