#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/model/ObjectHandler.h"

namespace Core {

// Posts one object to a handler at a fixed level when an interval has passed,
// once or again and again. Expiries are instants of the monotonic clock, so a
// step of the wall clock neither delays nor hastens a timer.
//
//   Ref<Timer> t(new Timer(actor.get(), tick.get(), 1));
//   t->start(500, true);    // tick posted to actor at level 1 every 500 ms
//   ...
//   t->cancel();            // also withdraws a tick still in the actor's queue
//
// An armed timer is kept alive by the timer manager until it fires for the
// last time or is cancelled. The timer thread posts while it holds the
// manager's lock, so the handler must only queue (as a threaded actor does).
class Timer : public Object {
public:
    Timer(ObjectHandler* handler, Object* object, int32_t priority);
    ~Timer() override;

    // Arms the timer ms milliseconds from now (a negative or zero interval is
    // due at once); "timer_already_active" when it is armed already.
    Ref<Exception> start(int32_t ms, bool repeat);
    // The same, counted from a given instant of the monotonic clock, so that
    // several timers can be armed for one instant (they then fire in the
    // order of their start calls).
    Ref<Exception> start(int32_t ms, bool repeat, const struct timespec& from);
    // Disarms the timer and withdraws its object from the handler if still
    // there, under the manager's lock (so the handler's cancelObject must only
    // touch its queue). Harmless on a timer that is not armed.
    void cancel();

    bool isActive() const { return m_active.load(); }
    bool isRepeating() const { return m_repeat != 0; }
    int32_t getInterval() const { return m_interval; }
    int32_t getPriority() const { return m_priority; }
    int64_t getSequence() const { return m_sequence; }
    const Ref<ObjectHandler>& getHandler() const { return m_handler; }
    const Ref<Object>& getObject() const { return m_object; }
    // The armed expiry on the monotonic clock.
    struct timespec getExpiry() const;

    // Due first is less: by expiry, then by arming order.
    int64_t compare(const Object* other) const override;

private:
    friend class TimerManager;

    // Fired by the timer thread with the manager's lock held, after the timer
    // left the set; always null.
    Ref<Exception> onTimer();
    void setExpiry(const struct timespec& from, int32_t ms);

    int64_t m_sequence;
    Ref<ObjectHandler> m_handler;
    Ref<Object> m_object;  // declared after the handler: released first
    int32_t m_priority;
    int32_t m_interval;
    int32_t m_repeat;
    // Changed only under the manager's lock, together with the timer's place
    // in the set; read without it by isActive.
    std::atomic<bool> m_active;
    int64_t m_expirySec;
    int64_t m_expiryNsec;
};

}  // namespace Core
