#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/Exception.h"
#include "core/model/Actor.h"
#include "core/time/Timer.h"

class Watchdog;

// The watchdog's thread: a one-shot timer posts "watchdog.interval", the
// thread scans every watched space and only then arms the timer again, so
// scans never overlap and follow each other by the interval plus the scan.
class WatchdogActor : public Core::Actor {
public:
    WatchdogActor();
    ~WatchdogActor() override;

    // Starts the thread and arms the first scan; no timer when the thread
    // cannot be started.
    Core::Ref<Core::Exception> initialize(Watchdog* watchdog);
    // Stops the thread and disarms the timer, which holds this actor.
    void shutdown();

    void processObject(Core::Object* object) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

private:
    Watchdog* m_watchdog;  // outlives the actor
    Core::Ref<Core::Timer> m_timer;
    int32_t m_interval;
};
