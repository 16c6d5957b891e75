#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/collection/Map.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"
#include "core/model/Actor.h"
#include "core/system/ProcessInfo.h"
#include "core/time/Timer.h"

namespace Core {

// The sampler of the performance monitor: an actor whose thread takes one
// sample of the own process and its host at every timer expiry, caches the
// latest one with a valid CPU load and posts each to its dispatcher, a second
// actor that hands it to the statistics callback, so that a slow consumer
// never delays the sampling.
//
// The host figures that do not change (processor count, system name,
// command line, total memory, user, process id) are read once, at
// construction.
class PerfAdmin : public Actor {
public:
    // Receives every sample and the context object; a null record means that
    // no more samples come.
    typedef Ref<Exception> (*StatsCallback)(ProcessInfo* info, Object* context);
    // Fills the map with figures from outside the process's own files (the
    // Java binding's heap); a null map means that no more samples come.
    typedef Ref<Exception> (*DataCallback)(Map* data);

    // Where the sampler reads the host and the time; the defaults are the
    // running system's.
    struct Platform {
        // Root of the proc file system: stat, meminfo and net/dev under it.
        std::string procDir = "/proc";
        // The process's own directory; empty for procDir/<own process id>.
        std::string processDir;
        std::string mountTable = "/etc/mtab";
        // Wall-clock time in microseconds since the epoch; empty for the
        // system clock.
        std::function<int64_t()> wallClock;
    };

    // Delivers the samples on a thread of its own.
    class DataDispatcher : public Actor {
    public:
        // The admin is not counted: it owns the dispatcher and stops it before
        // it goes.
        explicit DataDispatcher(PerfAdmin* admin);
        ~DataDispatcher() override;
        void processObject(Object* object) override;
        // No more samples: both callbacks are told with a null argument.
        void processStop(Stop* stop) override;

    private:
        friend class PerfAdmin;
        void rearm();
        PerfAdmin* m_admin;
    };

    static const char* const POLL_MESSAGE;    // "performance.poller_timeout"
    static const char* const SAMPLE_MESSAGE;  // "performance.perf_data"
    // The groups of the periodic sample: memory, CPU and network.
    static constexpr int32_t PERIODIC_INFO = ProcessInfo::INFO_MEMORY | ProcessInfo::INFO_CPU |
                                             ProcessInfo::INFO_NETWORK;

    // Interval 0: start arms no timer.
    PerfAdmin();
    PerfAdmin(StatsCallback stats, const StringValue& version, Object* context,
              DataCallback data, int interval);
    PerfAdmin(StatsCallback stats, const StringValue& version, Object* context, int interval);
    PerfAdmin(StatsCallback stats, const StringValue& version, Object* context,
              DataCallback data, int interval, const Platform& platform);
    ~PerfAdmin() override;

    // Creates the locks, timer and dispatcher and reads the host figures
    // that do not change; always null (figures it cannot read stay empty).
    Ref<Exception> init();
    // "monitor_error" when construction found neither a user nor a
    // processor; otherwise arms the timer and starts the dispatcher and the
    // sampler. A stopped admin may be started again.
    Ref<Exception> start() override;
    // Cancels the timer, stops the sampler, then the dispatcher (which
    // delivers what is queued and tells the callbacks). The cached sample
    // stays; the next CPU load is computed afresh.
    Ref<Exception> stop() override;
    // Takes the periodic sample for each poll message; other objects are
    // ignored. On the sampler's thread.
    void processObject(Object* object) override;

    // One sample of the groups asked for (ProcessInfo::InfoType bits) into a
    // new record; cached unless a CPU load was asked and none could be
    // computed. Never fails.
    Ref<Exception> getProcessInfo(Ref<ProcessInfo>& out, int32_t types);
    Ref<ProcessInfo> getCachedProcessInfo();
    void setCachedProcessInfo(ProcessInfo* info);

    // The gathering steps of a sample. createPlatformInfo reads a fresh
    // process record (a proc_data image without its cmdline vector; cleared
    // when the process cannot be read); the others read the record's
    // process record or the host files and never fail.
    Ref<Blob> createPlatformInfo();
    Ref<Exception> getProcessThreadCount(ProcessInfo* info);
    Ref<Exception> getProcessCpuLoad(ProcessInfo* info, unsigned long& lastTime,
                                     unsigned long& lastTicks, long& sampleCount);
    Ref<Exception> getProcessMemory(ProcessInfo* info);
    Ref<Exception> getTimestamp(ProcessInfo* info);
    Ref<Exception> getDiskInfo(ProcessInfo* info);
    Ref<Exception> getNetworkInfo(ProcessInfo* info);
    void getProcessUser();
    void getProcessId();

    // The command line as the statistics publish it: every argument followed
    // by one blank, with the value of every secret-bearing option masked (see
    // the source for the rule).
    static StringValue buildCommandLine(char* const* argv);

    StatsCallback getStatsCallback() const { return m_statsCallback; }
    DataCallback getDataCallback() const { return m_dataCallback; }
    Object* getContext() const { return m_context.get(); }
    int getInterval() const { return m_interval; }
    int32_t getCpuCount() const { return m_cpuCount; }
    int64_t getTotalMemory() const { return m_totalMemory; }
    const StringValue& getSystemName() const { return m_systemName; }
    const StringValue& getUserName() const { return m_userName; }
    const StringValue& getProcessIdText() const { return m_processId; }
    const StringValue& getCommandLine() const { return m_commandLine; }
    DataDispatcher* getDispatcher() const { return m_dispatcher.get(); }

private:
    class PollForwarder;

    // Back to created after a stop, so that the actor's thread can start again.
    void rearm();
    // One sample into a new record, not cached; whether it may be cached (it
    // has a CPU load, or none was asked for).
    bool takeSample(Ref<ProcessInfo>& out, int32_t types);
    std::string processDir() const;
    uint64_t wallClockMicros() const;

    StringValue m_version;
    Ref<Timer> m_timer;
    DataCallback m_dataCallback;
    StatsCallback m_statsCallback;
    Ref<Object> m_context;
    int m_interval;
    long m_sampleCount;
    unsigned long m_lastTime;
    unsigned long m_lastTicks;
    int64_t m_totalMemory;
    StringValue m_systemName;
    StringValue m_userName;
    StringValue m_processId;
    int32_t m_cpuCount;
    StringValue m_commandLine;
    Ref<Mutex> m_startLock;
    Ref<Mutex> m_cacheLock;
    Ref<ProcessInfo> m_cached;
    Ref<DataDispatcher> m_dispatcher;
    Ref<Object> m_pollMessage;
    Ref<ObjectHandler> m_forwarder;
    Platform m_platform;
};

}  // namespace Core
