#pragma once

#include <cstdint>

#include "core/lang/Object.h"

namespace Core {
class Timer;
}

// What a periodic timer posts to its actor on every tick. Made once per timer
// and posted again on each tick; the actor recognises it by its class and
// runs the job its kind names. Never written or sent.
class TimerMsg : public Core::Object {
public:
    // The timer is not counted: its owner keeps it.
    TimerMsg(uint32_t kind, Core::Timer* timer);
    ~TimerMsg() override;

    uint32_t getKind() const { return m_kind; }
    Core::Timer* getTimer() const { return m_timer; }
    void setTimer(Core::Timer* timer) { m_timer = timer; }

private:
    Core::Timer* m_timer;
    uint32_t m_kind;
};
