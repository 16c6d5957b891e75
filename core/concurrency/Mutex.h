#pragma once

#include <pthread.h>

#include "core/concurrency/Lock.h"

namespace Core {

class ConditionVar;

// The one exclusive lock of the system; always recursive.
class Mutex : public Lock {
public:
    Mutex();
    // spinFirst: lock() tries for a moment before it sleeps, for a lock held
    // only for a few instructions by threads that take it often, where a
    // sleep and its wake-up cost far more than the wait.
    explicit Mutex(bool spinFirst);
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() override;
    void unlock() override;

    pthread_mutex_t* native() { return &m_mutex; }

private:
    friend class ConditionVar;
    pthread_mutex_t m_mutex;
    bool m_spinFirst = false;
};

}  // namespace Core
