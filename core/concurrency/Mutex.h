#pragma once

#include <pthread.h>

#include "core/concurrency/Lock.h"

namespace Core {

class ConditionVar;

// The one exclusive lock of the system; always recursive.
class Mutex : public Lock {
public:
    Mutex();
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() override;
    void unlock() override;

    pthread_mutex_t* native() { return &m_mutex; }

private:
    friend class ConditionVar;
    pthread_mutex_t m_mutex;
};

}  // namespace Core
