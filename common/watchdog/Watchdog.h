#pragma once

#include <atomic>

#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The process-wide watchdog of request time-outs. The process context makes
// the first call while it is being created, before any space exists; the
// spaces register with it later. Until then it only has its name and its log
// module.
class Watchdog : public Core::Object {
public:
    // The one watchdog, created and initialised on the first call; an
    // initialisation error is dropped. Never released.
    static Watchdog* instance();

    // Names the watchdog "watchdog" and registers that log module.
    Core::Ref<Core::Exception> initialize();

    const Core::StringValue& getName() const { return m_name; }

    static const Core::StringValue NAME;  // "watchdog"

private:
    Watchdog();
    ~Watchdog() override;

    Core::StringValue m_name;

    static std::atomic<Watchdog*> m_instance;
    // Serialises the first instance(); made when the library is loaded and
    // never destroyed.
    static Core::Mutex& m_lock;
};
