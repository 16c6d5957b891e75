#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/Object.h"
#include "core/time/Clock.h"

namespace Core {

// A start and a stop time of the monotonic clock, in milliseconds. Not locked:
// one thread owns it.
class Stopwatch : public Object {
public:
    Stopwatch();
    ~Stopwatch() override;

    // "<elased_time> " stop - start " </elased_time>" after indent tabs,
    // whatever the format.
    void streamOut(std::ostream& out, Format format, int indent) const override;

    // Takes the start time and marks the stopwatch running.
    void start();
    // Takes the stop time; a stopwatch that is not running keeps its times.
    void stop();
    bool isRunning() const { return m_running; }
    int64_t getStartTime() const { return m_start; }
    int64_t getStopTime() const { return m_stop; }
    // While running, the time since start; afterwards stop - start.
    int64_t getElapsedTime() const;

private:
    Ref<Clock> m_clock;
    int64_t m_start;
    int64_t m_stop;
    bool m_running;
};

}  // namespace Core
