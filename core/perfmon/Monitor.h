#pragma once

#include <cstdint>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/perfmon/PerfAdmin.h"
#include "core/system/ProcessInfo.h"

namespace Core {

// The performance monitor that the rest of the system holds: samples the own
// process and its host every interval on a thread of its sampler, hands each
// sample to the statistics callback on another thread, and keeps the latest
// sample with a valid CPU load for any thread to read.
//
//   Ref<Monitor> m(new Monitor(&writeStats, version, context, nullptr,
//                              Monitor::DEFAULT_REPORT_MILLISECS));
//   XQ_RETURN_IF_ERROR(m->start());
//   Ref<ProcessInfo> latest;
//   m->getLocalSystemStats(latest);   // null until a sample has a CPU load
//   m->stop();                        // the callback then sees a null record
class Monitor : public Object {
public:
    static const int32_t DEFAULT_REPORT_MILLISECS;
    static const StringValue m_moduleName;

    // Interval 1000 ms, no callbacks: samples are dumped to standard output.
    Monitor();
    Monitor(PerfAdmin::StatsCallback stats, const StringValue& version, Object* context,
            PerfAdmin::DataCallback data, int interval);
    Monitor(PerfAdmin::StatsCallback stats, const StringValue& version, Object* context,
            int interval);
    // The same, sampling the host and the time that platform names.
    Monitor(PerfAdmin::StatsCallback stats, const StringValue& version, Object* context,
            PerfAdmin::DataCallback data, int interval, const PerfAdmin::Platform& platform);
    ~Monitor() override;

    Ref<Exception> start();
    Ref<Exception> stop();
    // The cached sample, null when there is none yet; never fails. Any thread.
    Ref<Exception> getLocalSystemStats(Ref<ProcessInfo>& out);
    int getReportInterval() const { return m_reportInterval; }
    PerfAdmin* getPerfAdmin() const { return m_admin.get(); }

private:
    int32_t m_reportInterval;
    Ref<PerfAdmin> m_admin;
};

}  // namespace Core
