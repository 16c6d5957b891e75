#pragma once

#include <cstdint>

#include "core/concurrency/ConditionVar.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"

namespace Core {

// Releases a known group of waiting threads at once and closes again. Each
// waiting thread calls prepareWait() and then exactly one of wait() or
// cancelWait(); broadcast() holds back until every announced thread is inside
// wait(), releases them all, and leaves the gate closed for the next round.
class RecloseableGate : public Object {
public:
    RecloseableGate();
    ~RecloseableGate() override;

    void prepareWait();
    void cancelWait();
    // Null when released by a broadcast; "signal_timeout" when the time-out
    // passed first (the thread is then no longer counted).
    Ref<Exception> wait(int32_t timeout);
    void broadcast();

    // Momentary values, for tests and dumps.
    int64_t getPrepared() const;
    int64_t getWaiting() const;

private:
    ConditionVar m_cond;
    Ref<Mutex> m_mutex;
    int64_t m_prepared;
    int64_t m_waiting;
    // Counts broadcasts; a waiter is released when it moves.
    uint64_t m_generation;
};

}  // namespace Core
