#include "core/perfmon/Monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/collection/Map.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"
#include "core/perfmon/MonitorErrors.h"
#include "core/perfmon/PerfAdmin.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"
#include "core/system/ProcFs.h"

using Core::Map;
using Core::Monitor;
using Core::PerfAdmin;
using Core::ProcessInfo;
using Core::Ref;
using Core::StringValue;
using Core::Value;

namespace {

// The fixture host: 4 processors, 4000 kB of memory (1000 pages), the
// interfaces lo and eth0 with traffic and eth1 without.
const std::string kHost = std::string(XQ_TEST_DATA_DIR) + "/proc/host";

// Keeps every record logged, whatever the module and level.
class CaptureLogger : public Core::Logger {
public:
    struct Line {
        std::string module;
        Core::LogDefs::Level level;
        std::string text;
    };
    void log(const StringValue& module, Core::LogDefs::Level level, Core::LogDefs::Format,
             const char*, int, const char*, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.push_back({module.str(), level, text});
    }
    bool isLogEnabled(const StringValue&, Core::LogDefs::Level) const override { return true; }
    std::vector<Line> take() {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<Line> out;
        out.swap(m_lines);
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<Line> m_lines;
};

// The statistics consumer: the context object of the callback below.
class Collector : public Core::Object {
public:
    Collector() : m_arrived(new Core::Semaphore(0)) {}
    std::mutex m_mutex;
    std::vector<Ref<ProcessInfo>> m_samples;
    int m_ends = 0;
    bool m_fail = false;
    Ref<Core::Semaphore> m_arrived;

    // The next sample, waiting for it at most 10 s.
    Ref<ProcessInfo> next() {
        if (!m_arrived->tryTake(10000)) return nullptr;
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_samples.empty() ? nullptr : m_samples[m_taken++];
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_samples.size();
    }

private:
    size_t m_taken = 0;
};

Ref<Core::Exception> collect(ProcessInfo* info, Core::Object* context) {
    Collector* c = dynamic_cast<Collector*>(context);
    {
        std::lock_guard<std::mutex> guard(c->m_mutex);
        if (info)
            c->m_samples.push_back(Ref<ProcessInfo>::share(info));
        else
            ++c->m_ends;
    }
    if (info) c->m_arrived->give();
    if (c->m_fail) return XQ_ERROR(StringValue("space_full"), StringValue("no room for the row"));
    return nullptr;
}

// What the data callback puts into its map, and how often it was told that no
// more samples come.
enum class DataMode { JAVA_VM, OTHER_ORIGIN, FAILS };
std::atomic<DataMode> g_dataMode{DataMode::JAVA_VM};
std::atomic<int> g_dataEnds{0};

Ref<Core::Exception> javaHeap(Map* data) {
    if (!data) {
        ++g_dataEnds;
        return nullptr;
    }
    if (g_dataMode == DataMode::FAILS) {
        data->insert(Value("origin"), Value("JavaVm"));
        data->insert(Value("committedHeap"), Value(int64_t(1)));
        return XQ_ERROR(StringValue("jvm_gone"), StringValue());
    }
    data->insert(Value("origin"), Value(g_dataMode == DataMode::JAVA_VM ? "JavaVm" : "DotNet"));
    data->insert(Value("committedHeap"), Value(int64_t(1000)));
    data->insert(Value("maxHeap"), Value(int64_t(2000)));
    data->insert(Value("usedHeap"), Value(int64_t(500)));
    data->insert(Value("committedNonHeap"), Value(int64_t(30)));
    data->insert(Value("maxNonHeap"), Value(int64_t(40)));
    // usedNonHeap left out: it reads as 0.
    data->insert(Value("finalizingCount"), Value(int32_t(3)));
    return nullptr;
}

// The data callback above that also looks at the sampler's cache, which it
// does while the sampler is between taking a sample and handing it on.
std::atomic<PerfAdmin*> g_sampler{nullptr};
std::atomic<int> g_halfFilledSeen{0};

Ref<Core::Exception> heapWatchingTheCache(Map* data) {
    PerfAdmin* admin = g_sampler.load();
    Ref<ProcessInfo> cached = admin && data ? admin->getCachedProcessInfo() : nullptr;
    if (cached && cached->m_jvmCommHeapSize != 1000) ++g_halfFilledSeen;
    return javaHeap(data);
}

// A process directory whose figures the test sets, a clock it turns, and
// the logger it reads; the platform points the sampler at them.
class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/xq-perfmon-XXXXXX";
        m_dir = mkdtemp(pattern);
        writeFile("cmdline", std::string("xq-member\0-metaspace\0ms\0-password\0hunter2\0", 42));
        writeFile("statm", "900 500 100 5 0 300 0\n");
        setProcess(0, 500);
        m_platform.procDir = kHost;
        m_platform.processDir = m_dir;
        m_platform.mountTable = std::string(XQ_TEST_DATA_DIR) + "/proc/mtab";
        m_platform.wallClock = [this] { return m_micros.load(); };
        m_collector = new Collector();
        Core::Log::m_logger.store(&m_logger);
    }
    void TearDown() override {
        Core::Log::m_logger.store(nullptr);
        for (const char* name : {"stat", "statm", "cmdline"}) unlink((m_dir + "/" + name).c_str());
        rmdir(m_dir.c_str());
    }

    void writeFile(const char* name, const std::string& bytes) {
        std::ofstream(m_dir + "/" + name, std::ios::binary) << bytes;
    }
    // The process's stat with this much CPU time (user plus system) and this
    // many resident pages.
    void setProcess(long ticks, unsigned long rssPages) {
        writeFile("stat", "4242 (xq-member) S 1 4242 4242 0 -1 0 0 0 0 0 " +
                              std::to_string(ticks - ticks / 4) + " " + std::to_string(ticks / 4) +
                              " 0 0 20 0 3 0 100 123457536 " + std::to_string(rssPages) +
                              " 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0\n");
    }
    void setSeconds(double seconds) { m_micros = static_cast<int64_t>(seconds * 1000000); }

    Ref<PerfAdmin> makeAdmin(PerfAdmin::StatsCallback stats, PerfAdmin::DataCallback data = nullptr) {
        // An interval no test waits for: samples are asked for by posting the
        // poll message, as the timer would.
        return Ref<PerfAdmin>(new PerfAdmin(stats, "1.2.3", m_collector.get(), data, 3600000, m_platform));
    }
    static void poll(PerfAdmin* admin) {
        Ref<Core::TreeMap> message(new Core::TreeMap());
        message->insert(Value("name"), Value(PerfAdmin::POLL_MESSAGE));
        ASSERT_FALSE(admin->handleObject(message.get(), 0));
    }
    std::vector<std::string> logged(Core::LogDefs::Level level) {
        std::vector<std::string> out;
        for (const auto& line : m_logger.take())
            if (line.level == level && line.module == "perfmon") out.push_back(line.text);
        return out;
    }

    std::string m_dir;
    std::atomic<int64_t> m_micros{0};
    PerfAdmin::Platform m_platform;
    Ref<Collector> m_collector;
    CaptureLogger m_logger;
};

}  // namespace

TEST_F(MonitorTest, HostFiguresAreReadOnceAtConstruction) {
    Ref<PerfAdmin> admin = makeAdmin(&collect);
    EXPECT_EQ(4, admin->getCpuCount());
    EXPECT_EQ(4000 * 1024, admin->getTotalMemory());
    EXPECT_FALSE(admin->getUserName().isEmpty());
    EXPECT_EQ(StringValue(std::to_string(getpid())), admin->getProcessIdText());
    EXPECT_EQ(0u, std::string(admin->getSystemName().c_str()).find("Linux "));
    EXPECT_EQ(StringValue("xq-member -metaspace ms -password **** "), admin->getCommandLine());
}

TEST_F(MonitorTest, CpuLoadFromTwoSamplesAndTheCache) {
    Ref<PerfAdmin> admin = makeAdmin(&collect);
    ASSERT_FALSE(admin->start());

    // The first sample has no load: delivered, not cached.
    setSeconds(100.007);
    setProcess(1000, 500);
    poll(admin.get());
    Ref<ProcessInfo> first = m_collector->next();
    ASSERT_TRUE(first);
    EXPECT_EQ(-1, first->m_processCpuLoad);
    EXPECT_FALSE(admin->getCachedProcessInfo());

    // What every sample carries.
    EXPECT_EQ(StringValue("1.2.3"), first->m_xqVersion);
    EXPECT_EQ(StringValue("xq-member -metaspace ms -password **** "), first->m_cmdName);
    EXPECT_EQ(4, first->m_cpuCount);
    EXPECT_EQ(3, first->m_threadCount);
    EXPECT_EQ(500 * 4096, first->m_resMemSize);
    EXPECT_EQ(123457536, first->m_pageSize);
    EXPECT_DOUBLE_EQ(50, first->m_memLoad);
    EXPECT_EQ(0, first->m_peakResMemSize);
    EXPECT_TRUE(first->m_processRecord);
    EXPECT_TRUE(first->m_memberId.isEmpty());
    // Milliseconds without leading zeros.
    const std::string stamp = first->m_timestamp.str();
    EXPECT_EQ(":7", stamp.substr(stamp.size() - 2));
    EXPECT_EQ(21u, stamp.size());
    // Interfaces with traffic only; the periodic sample takes no disks.
    ASSERT_EQ(2u, first->m_nicInfoMap->size());
    EXPECT_EQ(10u, (*first->m_nicInfoMap->find("eth0"))->getIn());
    EXPECT_EQ(20u, (*first->m_nicInfoMap->find("eth0"))->getOut());
    EXPECT_TRUE(first->m_nicInfoMap->find("lo"));
    EXPECT_TRUE(first->m_diskInfoMap->empty());

    // A second sample within the same second has no load either.
    setSeconds(100.9);
    setProcess(1100, 500);
    poll(admin.get());
    Ref<ProcessInfo> second = m_collector->next();
    ASSERT_TRUE(second);
    EXPECT_EQ(-1, second->m_processCpuLoad);
    EXPECT_FALSE(admin->getCachedProcessInfo());

    // 200 ticks over 2 seconds on 4 processors: 25 per cent.
    setSeconds(102.5);
    setProcess(1300, 500);
    poll(admin.get());
    Ref<ProcessInfo> third = m_collector->next();
    ASSERT_TRUE(third);
    EXPECT_DOUBLE_EQ(25, third->m_processCpuLoad);
    EXPECT_EQ(third, admin->getCachedProcessInfo());

    // Stopping tells the consumer; the cache stays.
    ASSERT_FALSE(admin->stop());
    EXPECT_EQ(1, m_collector->m_ends);
    EXPECT_EQ(third, admin->getCachedProcessInfo());

    // After a restart the load is computed afresh.
    ASSERT_FALSE(admin->start());
    setSeconds(110);
    setProcess(5000, 500);
    poll(admin.get());
    Ref<ProcessInfo> fourth = m_collector->next();
    ASSERT_TRUE(fourth);
    EXPECT_EQ(-1, fourth->m_processCpuLoad);
    EXPECT_EQ(third, admin->getCachedProcessInfo());
    ASSERT_FALSE(admin->stop());
    EXPECT_EQ(2, m_collector->m_ends);
}

TEST_F(MonitorTest, MemoryWarningFrom80To100PerCent) {
    Ref<PerfAdmin> admin = makeAdmin(&collect);
    struct {
        unsigned long pages;  // of the host's 1000
        const char* warning;
    } cases[] = {
        {799, nullptr},
        {800, "High process memory usage [80 %]"},
        {1000, "High process memory usage [100 %]"},
        {1001, nullptr},
    };
    for (const auto& c : cases) {
        setProcess(0, c.pages);
        ASSERT_FALSE(admin->start());
        poll(admin.get());
        // Stopping delivers what is queued: the sample has been handled.
        ASSERT_FALSE(admin->stop());
        std::vector<std::string> warnings = logged(Core::LogDefs::WARNING);
        if (c.warning)
            EXPECT_EQ(std::vector<std::string>{c.warning}, warnings) << c.pages;
        else
            EXPECT_TRUE(warnings.empty()) << c.pages << ": " << warnings.front();
    }
    EXPECT_EQ(4u, m_collector->count());
}

TEST_F(MonitorTest, TheDataCallbackAddsTheJavaHeapOnlyForJavaVm) {
    Ref<PerfAdmin> admin = makeAdmin(&collect, &javaHeap);
    g_dataEnds = 0;
    ASSERT_FALSE(admin->start());

    g_dataMode = DataMode::JAVA_VM;
    poll(admin.get());
    Ref<ProcessInfo> java = m_collector->next();
    ASSERT_TRUE(java);
    EXPECT_EQ(1000, java->m_jvmCommHeapSize);
    EXPECT_EQ(2000, java->m_jvmMaxHeapSize);
    EXPECT_EQ(500, java->m_jvmUsedHeapSize);
    EXPECT_EQ(30, java->m_jvmCommNonHeapSize);
    EXPECT_EQ(40, java->m_jvmMaxNonHeapSize);
    EXPECT_EQ(0, java->m_jvmUsedNonHeapSize);
    EXPECT_EQ(3, java->m_jvmFinalizingCount);

    for (DataMode mode : {DataMode::OTHER_ORIGIN, DataMode::FAILS}) {
        g_dataMode = mode;
        poll(admin.get());
        Ref<ProcessInfo> plain = m_collector->next();
        ASSERT_TRUE(plain);
        EXPECT_EQ(0, plain->m_jvmCommHeapSize);
        EXPECT_EQ(0, plain->m_jvmMaxHeapSize);
        std::ostringstream text;
        plain->streamOut(text, Core::FORMAT_EXPANDED, 0);
        EXPECT_EQ(std::string::npos, text.str().find("<JVM>"));
    }

    ASSERT_FALSE(admin->stop());
    EXPECT_EQ(1, g_dataEnds.load());
    EXPECT_EQ(1, m_collector->m_ends);
}

// Other threads read the cache at any time: it never holds a sample whose
// heap figures are still to come.
TEST_F(MonitorTest, TheCacheNeverHoldsASampleStillBeingFilled) {
    g_dataMode = DataMode::JAVA_VM;
    g_halfFilledSeen = 0;
    Ref<PerfAdmin> admin = makeAdmin(&collect, &heapWatchingTheCache);
    g_sampler = admin.get();
    ASSERT_FALSE(admin->start());
    // A second apart: every sample after the first has a load and is cached.
    for (double seconds : {100.0, 101.0, 102.0}) {
        setSeconds(seconds);
        poll(admin.get());
        ASSERT_TRUE(m_collector->next());
    }
    ASSERT_FALSE(admin->stop());
    g_sampler = nullptr;
    EXPECT_EQ(0, g_halfFilledSeen.load());
    Ref<ProcessInfo> cached = admin->getCachedProcessInfo();
    ASSERT_TRUE(cached);
    EXPECT_EQ(1000, cached->m_jvmCommHeapSize);
}

TEST_F(MonitorTest, AFailingConsumerIsLoggedAtFinestAndSamplingGoesOn) {
    m_collector->m_fail = true;
    Ref<PerfAdmin> admin = makeAdmin(&collect);
    ASSERT_FALSE(admin->start());
    poll(admin.get());
    poll(admin.get());
    ASSERT_TRUE(m_collector->next());
    ASSERT_TRUE(m_collector->next());
    ASSERT_FALSE(admin->stop());
    std::vector<std::string> finest = logged(Core::LogDefs::FINEST);
    ASSERT_EQ(2u, finest.size());
    EXPECT_EQ(0u, finest[0].find("ignoring performance data sample \n"));
    EXPECT_NE(std::string::npos, finest[0].find("space_full"));
    EXPECT_NE(std::string::npos, finest[0].find("no room for the row"));
}

TEST_F(MonitorTest, WithoutAConsumerSamplesAreDumpedToStandardOutput) {
    Ref<PerfAdmin> admin = makeAdmin(nullptr);
    ASSERT_FALSE(admin->start());
    testing::internal::CaptureStdout();
    poll(admin.get());
    poll(admin.get());
    ASSERT_FALSE(admin->stop());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, out.find("\t<ProcessInfo>\n\t\t<SystemName> Linux "));
    const size_t end = out.find("\t</ProcessInfo>\n");
    ASSERT_NE(std::string::npos, end);
    EXPECT_NE(std::string::npos, out.find("\t</ProcessInfo>\n\t<ProcessInfo>\n", end));
    EXPECT_EQ(0, m_collector->m_ends);
}

TEST_F(MonitorTest, AHostWithoutItsStatisticsCannotStart) {
    // No stat file under the proc root, and no process directory.
    m_platform.procDir = std::string(XQ_TEST_DATA_DIR) + "/proc/net";
    m_platform.processDir = m_dir + "/gone";
    Ref<PerfAdmin> admin = makeAdmin(&collect);
    EXPECT_EQ(0, admin->getCpuCount());
    EXPECT_TRUE(admin->getUserName().isEmpty());
    Ref<Core::Exception> err = admin->start();
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::MonitorErrors::MONITOR_ERROR, err->getLastCause());
    EXPECT_EQ(StringValue("Local Performance Monitor is not returning valid data"), err->getLastMsg());

    Ref<Monitor> monitor(new Monitor(&collect, "1.2.3", m_collector.get(), nullptr, 1000, m_platform));
    err = monitor->start();
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::MonitorErrors::MONITOR_ERROR, err->getRootCause());
    EXPECT_TRUE(logged(Core::LogDefs::INFO).empty());
    ASSERT_FALSE(monitor->stop());
}

TEST_F(MonitorTest, TheTimerDrivesTheMonitor) {
    // Every reading of the clock is a second later: each sample has a load.
    m_platform.wallClock = [this] { return m_micros += 1000000; };
    Ref<Monitor> monitor(new Monitor(&collect, "1.2.3", m_collector.get(), nullptr, 5, m_platform));
    EXPECT_EQ(5, monitor->getReportInterval());
    Ref<ProcessInfo> cached;
    ASSERT_FALSE(monitor->getLocalSystemStats(cached));
    EXPECT_FALSE(cached);

    ASSERT_FALSE(monitor->start());
    ASSERT_TRUE(m_collector->next());
    Ref<ProcessInfo> second = m_collector->next();
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(0, second->m_processCpuLoad);
    ASSERT_FALSE(monitor->getLocalSystemStats(cached));
    EXPECT_TRUE(cached);
    ASSERT_FALSE(monitor->stop());
    EXPECT_EQ(1, m_collector->m_ends);

    std::vector<std::string> info = logged(Core::LogDefs::INFO);
    EXPECT_EQ(std::vector<std::string>({"Performance Monitor started", "Performance Monitor stopped"}), info);
    // Nothing is sampled once stopped (the timer would post every 5 ms).
    const size_t samples = m_collector->count();
    while (m_collector->m_arrived->tryTake(0)) {
    }
    EXPECT_FALSE(m_collector->m_arrived->tryTake(30));
    EXPECT_EQ(samples, m_collector->count());
}

TEST_F(MonitorTest, AllGroupsOfTheRunningProcess) {
    Ref<PerfAdmin> admin(new PerfAdmin());
    EXPECT_GE(admin->getCpuCount(), 1);
    EXPECT_GT(admin->getTotalMemory(), 0);
    Ref<ProcessInfo> info;
    ASSERT_FALSE(admin->getProcessInfo(info, ProcessInfo::INFO_MEMORY | ProcessInfo::INFO_DISK |
                                                 ProcessInfo::INFO_NETWORK));
    ASSERT_TRUE(info);
    EXPECT_NE(std::string::npos, info->m_cmdName.str().find("test_core_perfmon"));
    EXPECT_GE(info->m_threadCount, 1);
    EXPECT_GT(info->m_resMemSize, 0);
    EXPECT_GT(info->m_memLoad, 0);
    EXPECT_GE(info->m_pageSize, info->m_resMemSize);
    EXPECT_EQ(-1, info->m_processCpuLoad);
    // Without the CPU group the record is cached at once.
    EXPECT_EQ(info, admin->getCachedProcessInfo());
    const proc_data* record = reinterpret_cast<const proc_data*>(info->m_processRecord->getData());
    EXPECT_EQ(getpid(), record->pid);
    EXPECT_EQ(nullptr, record->cmdline);
}

TEST(CommandLineTest, SecretValuesAreMasked) {
    struct {
        std::vector<const char*> args;
        const char* line;
    } cases[] = {
        {{"xq", "-metaspace", "ms"}, "xq -metaspace ms "},
        {{"xq", "-password", "hunter2", "-name", "m1"}, "xq -password **** -name m1 "},
        {{"xq", "-Password=hunter2"}, "xq -Password=**** "},
        {{"xq", "--db-passwd", "x", "-PWD", "y"}, "xq --db-passwd **** -PWD **** "},
        {{"xq", "-Dsecurity.client_secret=abc", "secret_key=def", "key=value"},
         "xq -Dsecurity.client_secret=**** secret_key=**** key=value "},
        // The option name decides, not the value; a trailing option has none.
        {{"xq", "-listen", "password", "-secret"}, "xq -listen password -secret "},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        EXPECT_EQ(StringValue(c.line), PerfAdmin::buildCommandLine(argv.data())) << c.line;
    }
    EXPECT_EQ(StringValue(""), PerfAdmin::buildCommandLine(nullptr));
}
