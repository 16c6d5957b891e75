#include "core/system/System.h"

#include "core/system/StdIo.h"

namespace Core {

std::atomic<System::SecurityInit> System::m_securityInit{nullptr};
std::atomic<System*> System::m_instance{nullptr};
Mutex& System::m_lock = *new Mutex();

System* System::instance() {
    System* system = m_instance.load(std::memory_order_acquire);
    if (system) return system;
    LockGuard guard(m_lock);
    system = m_instance.load(std::memory_order_relaxed);
    if (!system) {
        system = new System();
        m_instance.store(system, std::memory_order_release);
    }
    return system;
}

System::System() : m_sysLogger(new SysLogger()), m_eventLogger(new EventLogger()) {
    m_sysLogger->setThreadName("SysLogger");
    Ref<Exception> err = m_sysLogger->start();
    if (err) {
        // Every log statement then writes to standard error.
        Log::writeError(err);
    } else {
        m_sysLogger->addIoObject(StdIo::instance(), LogDefs::INFO);
        Log::m_logger.store(m_sysLogger, std::memory_order_release);
    }

    m_eventLogger->setThreadName("EventLogger");
    err = m_eventLogger->start();
    if (err)
        Log::writeError(err);
    else
        Log::m_eventLogger.store(m_eventLogger, std::memory_order_release);

    SecurityInit securityInit = m_securityInit.load();
    if (securityInit) {
        err = securityInit();
        if (err) Log::writeError(err);
    }

    m_sysLogger->addModule("security");
    m_sysLogger->addModule("perfmon");
}

System::~System() = default;

}  // namespace Core
