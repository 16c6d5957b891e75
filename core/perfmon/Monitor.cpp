#include "core/perfmon/Monitor.h"

#include "core/system/Log.h"

namespace Core {

const int32_t Monitor::DEFAULT_REPORT_MILLISECS = 1000;
const StringValue Monitor::m_moduleName("perf_monitor");

namespace {
const StringValue LOG_MODULE("perfmon");
}

Monitor::Monitor()
    : m_reportInterval(DEFAULT_REPORT_MILLISECS),
      m_admin(new PerfAdmin(nullptr, StringValue(), nullptr, nullptr, DEFAULT_REPORT_MILLISECS)) {}

Monitor::Monitor(PerfAdmin::StatsCallback stats, const StringValue& version, Object* context,
                 PerfAdmin::DataCallback data, int interval)
    : m_reportInterval(interval), m_admin(new PerfAdmin(stats, version, context, data, interval)) {}

Monitor::Monitor(PerfAdmin::StatsCallback stats, const StringValue& version, Object* context,
                 int interval)
    : m_reportInterval(interval), m_admin(new PerfAdmin(stats, version, context, interval)) {}

Monitor::Monitor(PerfAdmin::StatsCallback stats, const StringValue& version, Object* context,
                 PerfAdmin::DataCallback data, int interval, const PerfAdmin::Platform& platform)
    : m_reportInterval(interval),
      m_admin(new PerfAdmin(stats, version, context, data, interval, platform)) {}

Monitor::~Monitor() {
    if (m_admin) m_admin->stop();
}

Ref<Exception> Monitor::start() {
    Ref<Exception> err = m_admin->start();
    if (err) {
        err->trace(XQ_FILE, __LINE__, "start");
        return err;
    }
    XQ_LOG(LOG_MODULE, LogDefs::INFO, "Performance Monitor started");
    return nullptr;
}

Ref<Exception> Monitor::stop() {
    Ref<Exception> err = m_admin->stop();
    if (err) {
        err->trace(XQ_FILE, __LINE__, "stop");
        return err;
    }
    XQ_LOG(LOG_MODULE, LogDefs::INFO, "Performance Monitor stopped");
    return nullptr;
}

Ref<Exception> Monitor::getLocalSystemStats(Ref<ProcessInfo>& out) {
    out = m_admin->getCachedProcessInfo();
    return nullptr;
}

}  // namespace Core
