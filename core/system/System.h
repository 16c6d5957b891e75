#pragma once

#include <atomic>

#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/system/EventLogger.h"
#include "core/system/SysLogger.h"

namespace Core {

// The process-wide object that sets up logging. The first instance(), from
// whichever component, starts the "SysLogger" and "EventLogger" threads and
// the console ("StdIo"), registers the console at INFO, publishes both
// loggers through Log and adds the modules "security" and "perfmon". Nothing
// of it is ever stopped or freed.
//
//   SysLogger* logger = System::instance()->getSysLogger();
//   logger->addModule(MODULE);
//   XQ_LOG(MODULE, LogDefs::INFO, "started");
class System {
public:
    // The security start-up the constructor runs, null on success.
    typedef Ref<Exception> (*SecurityInit)();

    // Made on the first call, once also when threads race to it; no caller
    // sees it before its constructor has finished.
    static System* instance();

    // Never fails: a step that fails is written to standard error and the
    // others go on.
    System();
    virtual ~System();

    SysLogger* getSysLogger() const { return m_sysLogger; }
    EventLogger* getEventLogger() const { return m_eventLogger; }

    // The security utilities' start-up, called by the constructor once the
    // loggers run; none until the security library sets it (before the
    // first instance()).
    static std::atomic<SecurityInit> m_securityInit;

    static std::atomic<System*> m_instance;
    // Serialises the first instance(); never destroyed.
    static Mutex& m_lock;

private:
    SysLogger* m_sysLogger;
    EventLogger* m_eventLogger;
};

}  // namespace Core
