#include "common/watchdog/Watchdog.h"

#include "core/concurrency/Lock.h"
#include "core/system/System.h"

const Core::StringValue Watchdog::NAME("watchdog");
std::atomic<Watchdog*> Watchdog::m_instance{nullptr};
Core::Mutex& Watchdog::m_lock = *new Core::Mutex();

Watchdog::Watchdog() = default;

Watchdog::~Watchdog() = default;

Watchdog* Watchdog::instance() {
    Watchdog* watchdog = m_instance.load();
    if (watchdog) return watchdog;
    Core::LockGuard guard(m_lock);
    watchdog = m_instance.load();
    if (!watchdog) {
        watchdog = new Watchdog();
        // Nobody could act on the error, and the watchdog must exist anyway.
        watchdog->initialize();
        m_instance.store(watchdog);
    }
    return watchdog;
}

Core::Ref<Core::Exception> Watchdog::initialize() {
    m_name = NAME;
    Core::System::instance()->getSysLogger()->addModule(m_name);
    return nullptr;
}
