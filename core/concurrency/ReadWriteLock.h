#pragma once

#include <pthread.h>

#include "core/concurrency/Lock.h"

namespace Core {

class ReadWriteLock : public SharedLock {
public:
    ReadWriteLock();
    ~ReadWriteLock() override;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void readLock() override;
    void readUnlock() override;
    void writeLock() override;
    void writeUnlock() override;

private:
    pthread_rwlock_t m_rwlock;
};

}  // namespace Core
