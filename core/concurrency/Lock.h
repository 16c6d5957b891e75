#pragma once

#include "core/lang/Object.h"

namespace Core {

// Exclusive locking, whatever the kind of lock behind it.
class Lock : public Object {
public:
    ~Lock() override = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Read and write locking; the exclusive interface takes the write side.
class SharedLock : public Lock {
public:
    ~SharedLock() override = default;
    void lock() override { writeLock(); }
    void unlock() override { writeUnlock(); }
    virtual void readLock() = 0;
    virtual void readUnlock() = 0;
    virtual void writeLock() = 0;
    virtual void writeUnlock() = 0;
};

// Scope guards; one made from a null pointer does nothing.
class LockGuard {
public:
    explicit LockGuard(Lock& lock) : m_lock(&lock) { m_lock->lock(); }
    explicit LockGuard(Lock* lock) : m_lock(lock) {
        if (m_lock) m_lock->lock();
    }
    ~LockGuard() {
        if (m_lock) m_lock->unlock();
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock* m_lock;
};

class ReadGuard {
public:
    explicit ReadGuard(SharedLock& lock) : m_lock(&lock) { m_lock->readLock(); }
    explicit ReadGuard(SharedLock* lock) : m_lock(lock) {
        if (m_lock) m_lock->readLock();
    }
    ~ReadGuard() {
        if (m_lock) m_lock->readUnlock();
    }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    SharedLock* m_lock;
};

class WriteGuard {
public:
    explicit WriteGuard(SharedLock& lock) : m_lock(&lock) { m_lock->writeLock(); }
    explicit WriteGuard(SharedLock* lock) : m_lock(lock) {
        if (m_lock) m_lock->writeLock();
    }
    ~WriteGuard() {
        if (m_lock) m_lock->writeUnlock();
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    SharedLock* m_lock;
};

}  // namespace Core
