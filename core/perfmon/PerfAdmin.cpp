#include "core/perfmon/PerfAdmin.h"

#include <strings.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <time.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <iostream>
#include <sstream>

#include "core/collection/TreeMap.h"
#include "core/concurrency/Lock.h"
#include "core/lang/String.h"
#include "core/perfmon/MonitorErrors.h"
#include "core/system/Log.h"
#include "core/system/ProcFs.h"
#include "core/system/Process.h"

namespace Core {

const char* const PerfAdmin::POLL_MESSAGE = "performance.poller_timeout";
const char* const PerfAdmin::SAMPLE_MESSAGE = "performance.perf_data";

namespace {

const StringValue LOG_MODULE("perfmon");
// The proc file system counts resident memory in pages of this size.
constexpr int64_t PAGE_BYTES = 4096;
constexpr int MAX_DISKS = 20;
constexpr int MAX_INTERFACES = 30;

// The object as a message map when its "name" is exactly name, else null.
Map* messageNamed(Object* object, const char* name) {
    Map* map = dynamic_cast<Map*>(object);
    if (!map) return nullptr;
    const String* text = map->getValue(Value("name"))->getString();
    return text && std::strcmp(text->c_str(), name) == 0 ? map : nullptr;
}

const proc_data* recordOf(const ProcessInfo* info) {
    const Blob* blob = info->m_processRecord.get();
    if (!blob || blob->getLength() < sizeof(proc_data)) return nullptr;
    return reinterpret_cast<const proc_data*>(blob->getData());
}

// Whether an option or key of this name carries a secret.
bool isSecretName(const char* name, size_t length) {
    static const char* const words[] = {"password", "passwd", "pwd", "secret"};
    for (const char* word : words) {
        const size_t n = std::strlen(word);
        for (size_t i = 0; i + n <= length; ++i)
            if (strncasecmp(name + i, word, n) == 0) return true;
    }
    return false;
}

}  // namespace

// The timer's handler: forwards the poll message to the admin without
// holding a reference to it, so that the admin's own timer does not keep the
// admin alive. The admin cancels the timer before it goes.
class PerfAdmin::PollForwarder : public ObjectHandler {
public:
    explicit PollForwarder(PerfAdmin* admin) : m_admin(admin) {}
    Ref<Exception> handleObject(Object* object, int32_t priority) override {
        return m_admin->handleObject(object, priority);
    }
    void cancelObject(Object* object) override { m_admin->cancelObject(object); }
    int32_t getDefaultPriority() const override { return 0; }

private:
    PerfAdmin* m_admin;
};

// ---- the dispatcher ------------------------------------------------------------

PerfAdmin::DataDispatcher::DataDispatcher(PerfAdmin* admin) : m_admin(admin) {
    m_threadName = "PerfDispatcher";
    m_moduleName = LOG_MODULE;
}

PerfAdmin::DataDispatcher::~DataDispatcher() = default;

void PerfAdmin::DataDispatcher::rearm() {
    if (getState() != STOPPED) return;
    m_thread = nullptr;
    m_state = CREATED;
}

void PerfAdmin::DataDispatcher::processObject(Object* object) {
    Map* message = messageNamed(object, SAMPLE_MESSAGE);
    if (!message) return;
    ProcessInfo* info = dynamic_cast<ProcessInfo*>(message->getValue(Value("data"))->getObject());

    StatsCallback stats = m_admin->getStatsCallback();
    if (stats) {
        Ref<Exception> err = stats(info, m_admin->getContext());
        if (err && Log::isEnabled(LOG_MODULE, LogDefs::FINEST)) {
            std::ostringstream text;
            text << "ignoring performance data sample \n";
            err->streamOut(text, FORMAT_EXPANDED, 0);
            Log::write(LOG_MODULE, LogDefs::FINEST, XQ_FILE, __LINE__, __func__, text.str());
        }
    } else if (info) {
        // The dump ends without a line end; one is added so that samples do
        // not run together.
        std::ostringstream text;
        info->streamOut(text, FORMAT_EXPANDED, 1);
        text << '\n';
        std::cout << text.str() << std::flush;
    }

    if (info && info->m_memLoad >= 80 && info->m_memLoad <= 100)
        XQ_LOG(LOG_MODULE, LogDefs::WARNING, "High process memory usage [" << info->m_memLoad << " %]");
}

void PerfAdmin::DataDispatcher::processStop(Stop*) {
    StatsCallback stats = m_admin->getStatsCallback();
    if (stats) stats(nullptr, m_admin->getContext());
    DataCallback data = m_admin->getDataCallback();
    if (data) data(nullptr);
}

// ---- set-up --------------------------------------------------------------------

PerfAdmin::PerfAdmin() : PerfAdmin(nullptr, StringValue(), nullptr, nullptr, 0, Platform()) {}

PerfAdmin::PerfAdmin(StatsCallback stats, const StringValue& version, Object* context,
                     DataCallback data, int interval)
    : PerfAdmin(stats, version, context, data, interval, Platform()) {}

PerfAdmin::PerfAdmin(StatsCallback stats, const StringValue& version, Object* context,
                     int interval)
    : PerfAdmin(stats, version, context, nullptr, interval, Platform()) {}

PerfAdmin::PerfAdmin(StatsCallback stats, const StringValue& version, Object* context,
                     DataCallback data, int interval, const Platform& platform)
    : m_version(version),
      m_dataCallback(data),
      m_statsCallback(stats),
      m_context(Ref<Object>::share(context)),
      m_interval(interval),
      m_sampleCount(0),
      m_lastTime(0),
      m_lastTicks(0),
      m_totalMemory(0),
      m_cpuCount(0),
      m_platform(platform) {
    m_threadName = "PerfAdmin";
    m_moduleName = LOG_MODULE;
    init();
}

PerfAdmin::~PerfAdmin() {
    // The actors' loops call into this object: they end before it goes.
    stop();
}

std::string PerfAdmin::processDir() const {
    if (!m_platform.processDir.empty()) return m_platform.processDir;
    return m_platform.procDir + "/" + std::to_string(Process::getProcessId());
}

uint64_t PerfAdmin::wallClockMicros() const {
    if (m_platform.wallClock) return static_cast<uint64_t>(m_platform.wallClock());
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
}

StringValue PerfAdmin::buildCommandLine(char* const* argv) {
    // The value of an option or key whose name speaks of a password or a
    // secret never leaves the process: "-opt value" masks the argument after
    // the option, "-opt=value" and "key=value" the text after the "=".
    static const char* const MASK = "****";
    std::string line;
    bool maskNext = false;
    for (char* const* arg = argv; arg && *arg; ++arg) {
        const char* text = *arg;
        const char* eq = std::strchr(text, '=');
        if (maskNext) {
            line += MASK;
            maskNext = false;
        } else if (eq && isSecretName(text, static_cast<size_t>(eq - text))) {
            line.append(text, static_cast<size_t>(eq - text) + 1);
            line += MASK;
        } else {
            line += text;
            if (!eq && text[0] == '-' && isSecretName(text, std::strlen(text))) maskNext = true;
        }
        line += ' ';
    }
    return StringValue(line);
}

Ref<Exception> PerfAdmin::init() {
    m_startLock = new Mutex();
    m_cacheLock = new Mutex();

    Ref<TreeMap> poll(new TreeMap());
    poll->insert(Value("name"), Value(POLL_MESSAGE));
    m_pollMessage = poll;
    m_forwarder = new PollForwarder(this);
    m_timer = new Timer(m_forwarder.get(), m_pollMessage.get(), 0);
    m_dispatcher = new DataDispatcher(this);

    // The per-processor lines cpu0, cpu1, ... of the host's statistics; the
    // summary line "cpu " is not one of them.
    const std::string statPath = m_platform.procDir + "/stat";
    FILE* stat = std::fopen(statPath.c_str(), "re");
    if (!stat) return nullptr;
    char piece[32];
    bool lineStart = true;
    int32_t cpus = 0;
    while (std::fgets(piece, sizeof piece, stat)) {
        if (lineStart && std::strncmp(piece, "cpu", 3) == 0 && piece[3] != ' ') ++cpus;
        lineStart = std::strchr(piece, '\n') != nullptr;
    }
    std::fclose(stat);
    m_cpuCount = cpus;

    proc_data record;
    readproc_at(processDir().c_str(), &record);
    m_commandLine = buildCommandLine(record.cmdline);
    freeprocData(&record);

    struct utsname names;
    if (uname(&names) == 0)
        m_systemName = StringValue(std::string("Linux ") + names.release + " " + names.machine);

    mem_data memory;
    meminfo_at((m_platform.procDir + "/meminfo").c_str(), &memory);
    m_totalMemory = static_cast<int64_t>(memory.figures[MEM_MAIN_TOTAL]);

    getProcessUser();
    getProcessId();
    return nullptr;
}

void PerfAdmin::getProcessUser() {
    proc_data record;
    readproc_at(processDir().c_str(), &record);
    m_userName = StringValue(record.user);
    freeprocData(&record);
}

void PerfAdmin::getProcessId() { m_processId = StringValue(static_cast<long>(Process::getProcessId())); }

// ---- lifecycle -----------------------------------------------------------------

void PerfAdmin::rearm() {
    if (getState() != STOPPED) return;
    m_thread = nullptr;
    m_state = CREATED;
}

Ref<Exception> PerfAdmin::start() {
    LockGuard guard(m_startLock.get());
    if (m_userName.isEmpty() && m_cpuCount == 0)
        return Ref<Exception>(new Exception(MonitorErrors::MONITOR_ERROR,
                                            "Local Performance Monitor is not returning valid data",
                                            XQ_FILE, __LINE__, "start"));
    rearm();
    m_dispatcher->rearm();
    // A timer without an interval would fire without pause.
    if (m_interval > 0) m_timer->start(m_interval, true);
    Ref<Exception> err = m_dispatcher->start();
    if (!err) err = Actor::start();
    if (err) {
        err->trace(XQ_FILE, __LINE__, "start");
        return err;
    }
    return nullptr;
}

Ref<Exception> PerfAdmin::stop() {
    LockGuard guard(m_startLock.get());
    if (m_timer) m_timer->cancel();
    Ref<Exception> err = Actor::stop();
    if (!err && m_dispatcher) err = m_dispatcher->stop();
    if (err) {
        err->trace(XQ_FILE, __LINE__, "stop");
        return err;
    }
    m_sampleCount = 0;
    return nullptr;
}

// ---- sampling ------------------------------------------------------------------

void PerfAdmin::processObject(Object* object) {
    if (!messageNamed(object, POLL_MESSAGE)) return;

    // Cached only once the virtual machine's figures are in: a reader of the
    // cache on another thread never sees the record still being written.
    Ref<ProcessInfo> info;
    const bool cacheable = takeSample(info, PERIODIC_INFO);

    if (m_dataCallback) {
        Ref<TreeMap> data(new TreeMap());
        Ref<Exception> err = m_dataCallback(data.get());
        const String* origin = err ? nullptr : data->getValue(Value("origin"))->getString();
        if (origin && std::strcmp(origin->c_str(), "JavaVm") == 0) {
            info->m_jvmCommHeapSize = data->getValue(Value("committedHeap"))->getInt64();
            info->m_jvmMaxHeapSize = data->getValue(Value("maxHeap"))->getInt64();
            info->m_jvmUsedHeapSize = data->getValue(Value("usedHeap"))->getInt64();
            info->m_jvmCommNonHeapSize = data->getValue(Value("committedNonHeap"))->getInt64();
            info->m_jvmMaxNonHeapSize = data->getValue(Value("maxNonHeap"))->getInt64();
            info->m_jvmUsedNonHeapSize = data->getValue(Value("usedNonHeap"))->getInt64();
            info->m_jvmFinalizingCount = data->getValue(Value("finalizingCount"))->getInt32();
        }
    }

    if (cacheable) setCachedProcessInfo(info.get());

    Ref<TreeMap> sample(new TreeMap());
    sample->insert(Value("name"), Value(SAMPLE_MESSAGE));
    sample->insert(Value("data"), Value(info));
    m_dispatcher->handleObject(sample.get(), 0);
}

Ref<Exception> PerfAdmin::getProcessInfo(Ref<ProcessInfo>& out, int32_t types) {
    if (takeSample(out, types)) setCachedProcessInfo(out.get());
    return nullptr;
}

bool PerfAdmin::takeSample(Ref<ProcessInfo>& out, int32_t types) {
    Ref<ProcessInfo> info(new ProcessInfo());
    out = info;
    info->m_xqVersion = m_version;
    info->m_processRecord = createPlatformInfo();
    info->m_userName = m_userName;
    info->m_procId = m_processId;
    info->m_cpuCount = m_cpuCount;
    info->m_sysName = m_systemName;
    info->m_cmdName = m_commandLine;

    getProcessThreadCount(info.get());
    getTimestamp(info.get());
    if (types & ProcessInfo::INFO_DISK) getDiskInfo(info.get());
    if (types & ProcessInfo::INFO_NETWORK) getNetworkInfo(info.get());
    if (types & ProcessInfo::INFO_MEMORY) getProcessMemory(info.get());
    if (types & ProcessInfo::INFO_CPU) {
        getProcessCpuLoad(info.get(), m_lastTime, m_lastTicks, m_sampleCount);
        // The first sample, or a second one within the same second, has no
        // load; the cache keeps the last sample that has one.
        if (info->m_processCpuLoad < 0) return false;
    }
    return true;
}

Ref<ProcessInfo> PerfAdmin::getCachedProcessInfo() {
    LockGuard guard(m_cacheLock.get());
    return m_cached;
}

void PerfAdmin::setCachedProcessInfo(ProcessInfo* info) {
    LockGuard guard(m_cacheLock.get());
    if (m_cached.get() != info) m_cached = Ref<ProcessInfo>::share(info);
}

Ref<Blob> PerfAdmin::createPlatformInfo() {
    proc_data record;
    readproc_at(processDir().c_str(), &record);
    // The image outlives the vector: it keeps no pointer into freed memory.
    freeprocData(&record);
    return Ref<Blob>(new Blob(&record, sizeof record));
}

Ref<Exception> PerfAdmin::getProcessThreadCount(ProcessInfo* info) {
    const proc_data* record = recordOf(info);
    if (record) info->m_threadCount = static_cast<int64_t>(record->nlwp);
    return nullptr;
}

Ref<Exception> PerfAdmin::getProcessCpuLoad(ProcessInfo* info, unsigned long& lastTime,
                                            unsigned long& lastTicks, long& sampleCount) {
    const proc_data* record = recordOf(info);
    const unsigned long ticks =
        record ? static_cast<unsigned long>(record->utime + record->stime) : 0;
    const unsigned long now = static_cast<unsigned long>(wallClockMicros() / 1000000u);
    if (sampleCount == 0 || now == lastTime) {
        info->m_processCpuLoad = -1;
    } else if (lastTime != 0) {
        // Ticks of 1/100 s over seconds and processors: the percentage of all
        // processors. Without a processor count the load is taken over one.
        const double cpus = m_cpuCount > 0 ? m_cpuCount : 1;
        info->m_processCpuLoad = static_cast<double>(static_cast<uint64_t>(ticks - lastTicks)) /
                                 static_cast<double>(static_cast<uint64_t>(now - lastTime)) / cpus;
    }
    lastTime = now;
    lastTicks = ticks;
    ++sampleCount;
    return nullptr;
}

Ref<Exception> PerfAdmin::getProcessMemory(ProcessInfo* info) {
    const proc_data* record = recordOf(info);
    if (!record) return nullptr;
    const int64_t resident = static_cast<int64_t>(record->rss) * PAGE_BYTES;
    info->m_resMemSize = resident;
    info->m_pageSize = static_cast<int64_t>(record->vsize);
    // Without the host's memory figure there is no load to give.
    if (m_totalMemory > 0)
        info->m_memLoad = static_cast<double>(resident) / static_cast<double>(m_totalMemory) * 100;
    return nullptr;
}

Ref<Exception> PerfAdmin::getTimestamp(ProcessInfo* info) {
    const uint64_t micros = wallClockMicros();
    const time_t seconds = static_cast<time_t>(micros / 1000000u);
    struct tm local;
    localtime_r(&seconds, &local);
    char text[21];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S:", &local);
    char millis[16];
    std::snprintf(millis, sizeof millis, "%d", static_cast<int>(micros % 1000000u / 1000u));
    info->m_timestamp = StringValue(std::string(text) + millis);
    return nullptr;
}

Ref<Exception> PerfAdmin::getDiskInfo(ProcessInfo* info) {
    disk_data disks[MAX_DISKS];
    const int n = getdiskinfo_at(m_platform.mountTable.c_str(), disks, MAX_DISKS);
    // Added from the last to the first: the entry listed first wins a name.
    for (int i = n - 1; i >= 0; --i) {
        Ref<DiskInfo> disk(new DiskInfo(StringValue(disks[i].name), disks[i].free, disks[i].total));
        info->addDiskInfo(disk.get());
    }
    return nullptr;
}

Ref<Exception> PerfAdmin::getNetworkInfo(ProcessInfo* info) {
    if_data interfaces[MAX_INTERFACES];
    const int n = getifdata_at((m_platform.procDir + "/net/dev").c_str(), interfaces, MAX_INTERFACES);
    for (int i = n - 1; i >= 0; --i) {
        const if_data& e = interfaces[i];
        // An interface that has moved no packet either way is down or unused.
        if (e.rx_packets == 0 && e.tx_packets == 0) continue;
        Ref<NicInfo> nic(new NicInfo(StringValue(e.name), static_cast<unsigned long>(e.rx_packets),
                                     static_cast<unsigned long>(e.tx_packets)));
        info->addNicInfo(nic.get());
    }
    return nullptr;
}

}  // namespace Core
