#include "core/time/Timer.h"

#include <string>

#include "core/system/Log.h"
#include "core/lang/CoreErrors.h"
#include "core/time/TimerManager.h"

namespace Core {

namespace {

constexpr int64_t NANOS_PER_SECOND = 1000000000;

struct timespec monotonicNow() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

}  // namespace

Timer::Timer(ObjectHandler* handler, Object* object, int32_t priority)
    : m_sequence(0),
      m_handler(Ref<ObjectHandler>::share(handler)),
      m_object(Ref<Object>::share(object)),
      m_priority(priority),
      m_interval(0),
      m_repeat(0),
      m_active(false),
      m_expirySec(0),
      m_expiryNsec(0) {
    if (handler == nullptr)
        assertionReport(XQ_FILE, __LINE__, "Timer", "objectHandler != __null", false, 0);
    if (object == nullptr)
        assertionReport(XQ_FILE, __LINE__, "Timer", "object != __null", false, 0);
}

Timer::~Timer() = default;

void Timer::setExpiry(const struct timespec& from, int32_t ms) {
    int64_t sec = static_cast<int64_t>(from.tv_sec) + ms / 1000;
    int64_t nsec = static_cast<int64_t>(from.tv_nsec) + static_cast<int64_t>(ms % 1000) * 1000000;
    if (nsec >= NANOS_PER_SECOND) {
        nsec -= NANOS_PER_SECOND;
        ++sec;
    } else if (nsec < 0) {
        nsec += NANOS_PER_SECOND;
        --sec;
    }
    m_expirySec = sec;
    m_expiryNsec = nsec;
}

struct timespec Timer::getExpiry() const {
    struct timespec at;
    at.tv_sec = static_cast<time_t>(m_expirySec);
    at.tv_nsec = static_cast<long>(m_expiryNsec);
    return at;
}

Ref<Exception> Timer::start(int32_t ms, bool repeat) { return start(ms, repeat, monotonicNow()); }

Ref<Exception> Timer::start(int32_t ms, bool repeat, const struct timespec& from) {
    // A timer without a handler or object is never armed.
    if (!m_handler || !m_object)
        return XQ_ERROR(CoreErrors::NULL_OBJECT, StringValue("timer without handler or object"));
    TimerManager* manager = TimerManager::instance();
    // Under the manager's lock, as cancel and the timer thread: the flag and
    // the timer's place in the set change together, and the expiry (the
    // set's order) is never rewritten while the timer sits in the set.
    LockGuard guard(TimerManager::m_lock);
    bool inactive = false;
    if (!m_active.compare_exchange_strong(inactive, true))
        return XQ_ERROR(CoreErrors::TIMER_ALREADY_ACTIVE, StringValue());
    m_interval = ms;
    setExpiry(from, ms);
    m_repeat = repeat ? 1 : 0;
    manager->startTimer(this);
    return nullptr;
}

void Timer::cancel() {
    Ref<Timer> self = Ref<Timer>::share(this);
    TimerManager* manager = TimerManager::instance();
    LockGuard guard(TimerManager::m_lock);
    manager->cancelTimer(this);
    if (m_handler && m_object) m_handler->cancelObject(m_object.get());
    m_active = false;
}

Ref<Exception> Timer::onTimer() {
    if (m_repeat) {
        // Counted from this firing, so lateness carries into the next period.
        setExpiry(monotonicNow(), m_interval);
        TimerManager::instance()->startTimer(this);
    } else {
        m_active = false;
    }
    Ref<Exception> err = m_handler->handleObject(m_object.get(), m_priority);
    if (err) {
        // Never destroyed: the timer thread may fire while the process exits.
        static const StringValue& module = *new StringValue("common");
        if (Log::isEnabled(module, LogDefs::FINE)) {
            std::string text = "handler rejected timer object, handler_type=";
            text += m_handler->getTypeName();
            text += " object_type=";
            text += m_object->getTypeName();
            Log::write(module, LogDefs::FINE, XQ_FILE, __LINE__, "onTimer", text);
        }
    }
    return nullptr;
}

int64_t Timer::compare(const Object* other) const {
    const Timer* timer = dynamic_cast<const Timer*>(other);
    if (!timer) return Object::compare(other);
    if (m_expirySec != timer->m_expirySec) return m_expirySec - timer->m_expirySec;
    if (m_expiryNsec != timer->m_expiryNsec) return m_expiryNsec - timer->m_expiryNsec;
    return m_sequence - timer->m_sequence;
}

}  // namespace Core
