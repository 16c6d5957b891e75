#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>

#include "common/watchdog/TimeoutTarget.h"
#include "common/watchdog/WatchedSpace.h"
#include "common/watchdog/WatchdogActor.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The process-wide watchdog of request time-outs: one WatchedSpace per
// registered space object, scanned by its own thread 50 ms after the
// previous scan ended. The process context makes the first call while it is
// being created, before any space exists; the spaces register with it later.
//
// Entries are kept per space object, not per name: two metaspaces of one
// process both have "$members", and a space re-created under its old name
// must not inherit the entry of the old space, which no longer answers.
class Watchdog : public Core::Object {
public:
    // The one watchdog, created and initialised on the first call; an
    // initialisation error is dropped. Never released.
    static Watchdog* instance();

    // A watchdog of its own, for tests; instance() is the process's.
    Watchdog();
    ~Watchdog() override;

    // Names the watchdog "watchdog", registers that log module, and starts
    // the actor and its first scan.
    Core::Ref<Core::Exception> initialize();

    // The entry of this space object, made on first call. clock gives the
    // wall-clock milliseconds; empty for the real one.
    Core::Ref<WatchedSpace> registerSpace(TimeoutTarget* space,
                                          WatchedSpace::Clock clock = WatchedSpace::Clock());
    // Removes this space object's entry, never another's under its name.
    void unregisterSpace(TimeoutTarget* space);
    // One pass over every registered space; the watchdog's thread.
    void scanForExpiration();

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    const Core::StringValue& getName() const { return m_name; }
    int32_t getInterval() const { return m_interval; }
    WatchdogActor* getActor() const { return m_actor.get(); }
    size_t getSpaceCount() const;

    static const Core::StringValue NAME;  // "watchdog"
    static constexpr int32_t INTERVAL_MS = 50;

private:
    Core::StringValue m_name;
    Core::Ref<WatchdogActor> m_actor;
    Core::Ref<Core::Mutex> m_mutex;
    std::map<TimeoutTarget*, Core::Ref<WatchedSpace>> m_spaces;
    int32_t m_interval;

    static std::atomic<Watchdog*> m_instance;
    // Serialises the first instance(); made when the library is loaded and
    // never destroyed.
    static Core::Mutex& m_lock;
};
