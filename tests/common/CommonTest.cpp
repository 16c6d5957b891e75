#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ftw.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Common.h"
#include "common/CommonErrors.h"
#include "common/ConfigFile.h"
#include "common/DebugPort.h"
#include "common/cli/Cli.h"
#include "common/metaspace/MetaspaceManager.h"
#include "common/space/main/MemberDef.h"
#include "common/watchdog/Watchdog.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/base/Msg.h"
#include "core/system/Log.h"
#include "core/system/System.h"
#include "support/CaptureIo.h"

using Core::LogDefs;
using Core::Ref;
using Core::StringValue;

namespace {

// The process context lives for the whole test program; whichever test
// creates it, its thread must not outlive the tests.
class StopCommonThread : public ::testing::Environment {
public:
    void TearDown() override {
        if (Common* common = Common::m_instance.load()) {
            common->stopPoller();
            common->setEnablePerformanceMonitor(false);
        }
    }
};
::testing::Environment* const g_stopCommonThread =
    ::testing::AddGlobalTestEnvironment(new StopCommonThread());

using TestLog::CaptureIo;

// Registers a capture with the system logger for the life of a test.
class LogCapture {
public:
    explicit LogCapture(LogDefs::Level level) : m_io(new CaptureIo()) {
        m_logger = Core::System::instance()->getSysLogger();
        // The modules that the process context would add.
        for (const char* module : {"", "common"}) m_logger->addModule(StringValue(module));
        m_logger->addIoObject(m_io.get(), level);
    }
    ~LogCapture() { m_logger->removeIoObject(m_io.get()); }
    CaptureIo* operator->() const { return m_io.get(); }
    // Everything logged before this call has reached the capture.
    void flush(const StringValue& module) {
        static std::atomic<int> number{0};
        const std::string marker = "flush-marker-" + std::to_string(++number);
        XQ_LOG(module, LogDefs::FATAL, marker);
        ASSERT_TRUE(m_io->waitFor(marker));
    }

private:
    Core::SysLogger* m_logger;
    Ref<CaptureIo> m_io;
};

// ---- The process context -------------------------------------------------------

// What a process that has not used the context yet gets from its first call;
// an empty answer when everything is in place.
std::string firstUse() {
    if (Common::m_instance.load()) return "created before its first use";
    ::setenv("XQ_DATA_STORE", "/data/store", 1);
    Common* common = Common::instance();
    if (!common || common != Common::m_instance.load()) return "no context";
    if (Common::instance() != common) return "a second context";
    if (!common->m_metaspaceManager || !common->m_cli || !common->m_debug || !common->m_config ||
        !common->m_monitor)
        return "a part is missing";
    Core::SysLogger* logger = Core::System::instance()->getSysLogger();
    for (const char* module : {"", "common", "transport", "jni", "watchdog"})
        if (logger->getLevel(StringValue(module)) == -2)
            return std::string("no log module '") + module + "'";
    if (Watchdog::instance()->getName() != "watchdog") return "no watchdog";
    if (common->m_config->size() != 1 ||
        *common->m_config->getValue(Core::Value(Common::XQ_DATA_STORE)) !=
            Core::Value("/data/store"))
        return "the process configuration is not the environment's";
    if (!common->getPoller() || !common->getPoller()->isRunning()) return "no Common thread";
    if (common->getPoller()->getPath() != ConfigFile::FILE_NAME) return "another file polled";
    if (common->isEnablePerformanceMonitor()) return "the monitor runs";
    if (common->m_debug->isEnabled() || common->m_debug->isDisabled()) return "the debug port moved";
    for (const char* subject : {"gmp.metaspace.authentication", "metaspace.remote.authentication"})
        if (!Core::Msg::isSensitive(Core::Value(subject), nullptr, 0))
            return std::string("frames of ") + subject + " may be dumped";
    return "";
}

TEST(CommonTest, TheFirstUseCreatesTheContextWithItsPartsAndLogModules) {
    // A fresh process, so that no other test has used the context before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problem = firstUse();
            std::cerr << problem << std::endl;
            ::_exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CommonTest, ThreadsRacingToTheFirstUseGetOneContext) {
    std::vector<Common*> seen(8, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            seen[i] = Common::instance();
        });
    go = true;
    for (std::thread& t : threads) t.join();
    for (Common* common : seen) EXPECT_EQ(common, Common::m_instance.load());
    EXPECT_NE(Common::instance()->m_metaspaceManager, nullptr);
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/xq-common-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~TempDir() {
        if (!m_path.empty())
            nftw(m_path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) {
                return ::remove(p);
            }, 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string write(const std::string& name, const std::string& text, mode_t mode) const {
        const std::string path = m_path + "/" + name;
        std::ofstream(path, std::ios::trunc) << text;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

private:
    std::string m_path;
};

TEST(CommonTest, TheCommonThreadAppliesTheLinesForItsProcessName) {
    Common* common = Common::instance();
    const StringValue oldName = common->getProcessName();
    common->setProcessName("common-test-process");
    LogCapture capture(LogDefs::INFO);

    // A bad port is refused by the debug port and reported by the thread; the
    // line for another process is not applied at all.
    TempDir dir;
    const std::string path = dir.write(ConfigFile::FILE_NAME,
                                       "pname common-test-process debug.port abc\n"
                                       "pname other pid 1 debug.port def\n",
                                       0600);
    ASSERT_EQ(common->restartPoller(path, 0, 1), nullptr);
    Ref<ConfigPoller> poller = common->getPoller();
    EXPECT_EQ(poller->getPath(), StringValue(path));
    EXPECT_TRUE(capture->waitFor("[abc] port is invalid"));
    EXPECT_TRUE(poller->waitForCycles(3, 10000));
    common->stopPoller();
    EXPECT_FALSE(poller->isRunning());
    capture.flush("common");
    EXPECT_NE(capture->count(CommonErrors::COMMAND_LINE_ARG_INVALID.str()), 0u);
    EXPECT_EQ(capture->count("[def]"), 0u);
    EXPECT_FALSE(common->m_debug->isEnabled());
    common->setProcessName(oldName);
}

TEST(CommonTest, ThePerformanceMonitorSwitchStartsAndStopsItOnce) {
    Common* common = Common::instance();
    ASSERT_FALSE(common->isEnablePerformanceMonitor());
    LogCapture capture(LogDefs::INFO);
    common->setEnablePerformanceMonitor(true);
    common->setEnablePerformanceMonitor(true);
    EXPECT_TRUE(common->isEnablePerformanceMonitor());
    common->setEnablePerformanceMonitor(false);
    common->setEnablePerformanceMonitor(false);
    EXPECT_FALSE(common->isEnablePerformanceMonitor());
    capture.flush("perfmon");
    EXPECT_EQ(capture->count("Performance Monitor started"), 1u);
    EXPECT_EQ(capture->count("Performance Monitor stopped"), 1u);
}

// ---- The debug port ------------------------------------------------------------

// Counts the consoles that the debug port hands over.
class CountingManager : public Core::IoManager {
public:
    void addIoObject(Core::IoObject*) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_added;
        m_changed.notify_all();
    }
    void removeIoObject(Core::IoObject*) override {}
    Ref<Core::Exception> handleInput(Core::IoObject*, Core::Blob*) override { return nullptr; }
    bool waitForAdded(int count) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_added >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_added = 0;
};

// A socket listening on the loopback port, or -1 when the port is taken.
int listenOn(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint16_t portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Holds count consecutive free loopback ports and returns the first.
uint16_t holdPorts(int count, std::vector<int>& held) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int first = listenOn(0);
        const uint16_t base = portOf(first);
        held.assign(1, first);
        for (int i = 1; i < count && base + i <= 65535; ++i) {
            int fd = listenOn(static_cast<uint16_t>(base + i));
            if (fd < 0) break;
            held.push_back(fd);
        }
        if (static_cast<int>(held.size()) == count) return base;
        for (int fd : held) ::close(fd);
    }
    held.clear();
    return 0;
}

void release(std::vector<int>& held) {
    for (int fd : held) ::close(fd);
    held.clear();
}

int connectTo(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer closed the connection within a few seconds.
bool closedByPeer(int fd) {
    char buffer[256];
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) <= 0) return false;
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return true;
    }
}

TEST(DebugPortTest, TextsThatAreNoPortOrRangeAreRefusedBeforeAnythingIsMade) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"abc", "[abc] port is invalid"},
        {"90000", "[90000] port is invalid"},
        {"9000 1", "[9000 1] port is invalid"},
        {"", "[] port is invalid"},
        {"-", "[-] port is invalid"},
        {"1-2-3", "[1-2-3] port is invalid"},
        {"9002-9000", "[9002-9000] port range is invalid"},
        {"-9000", "[-9000] port range is invalid"},
        {"9000-x", "[9000-x] port range is invalid"},
        {"70000-*", "[70000-65535] port range is invalid"},
    };
    Ref<CountingManager> manager(new CountingManager());
    Ref<DebugPort> debug(new DebugPort(manager.get()));
    for (const Case& c : cases) {
        Ref<Core::Exception> err = debug->enable(c.text);
        ASSERT_NE(err, nullptr) << c.text;
        EXPECT_EQ(err->getRootCause(), CommonErrors::COMMAND_LINE_ARG_INVALID) << c.text;
        EXPECT_EQ(err->getRootMsg(), StringValue(c.message));
        EXPECT_FALSE(debug->isEnabled());
    }
    EXPECT_EQ(debug->getIoServer()->getTransport(), nullptr);
}

TEST(DebugPortTest, APortOpensOnceAndSwitchingItOffClosesItsConsoles) {
    LogCapture capture(LogDefs::INFO);
    std::vector<int> held;
    const uint16_t port = holdPorts(2, held);
    ASSERT_NE(port, 0);
    Ref<CountingManager> manager(new CountingManager());
    Ref<DebugPort> debug(new DebugPort(manager.get()));

    // A port that is taken is an error, and the port stays off.
    Ref<Core::Exception> err = debug->enable(StringValue(std::to_string(port)));
    EXPECT_NE(err, nullptr);
    EXPECT_FALSE(debug->isEnabled());

    release(held);
    ASSERT_EQ(debug->enable(StringValue(std::to_string(port) + "-")), nullptr);
    ASSERT_TRUE(debug->isEnabled());
    EXPECT_EQ(debug->getPort(), port);
    EXPECT_TRUE(capture->waitFor("debug port opened, port=" + std::to_string(port)));

    // Once on, another port changes nothing.
    EXPECT_EQ(debug->enable(StringValue(std::to_string(port + 1))), nullptr);
    EXPECT_EQ(debug->getPort(), port);

    int console = connectTo(port);
    ASSERT_GE(console, 0);
    EXPECT_TRUE(manager->waitForAdded(1));

    EXPECT_EQ(debug->disable(), nullptr);
    EXPECT_TRUE(debug->isDisabled());
    EXPECT_TRUE(closedByPeer(console)) << "a console outlived the switch";
    ::close(console);
    EXPECT_LT(connectTo(port), 0);
    EXPECT_EQ(debug->enable(StringValue(std::to_string(port + 1))), nullptr);
    EXPECT_EQ(connectTo(static_cast<uint16_t>(port + 1)), -1);
}

TEST(DebugPortTest, ARangeOpensItsFirstFreePort) {
    struct Case {
        int taken;         // ports held from the start of the range
        const char* high;  // the range's upper end: an offset or "*"
        int opened;        // the offset that opens
    };
    const Case cases[] = {{2, "2", 2}, {0, "2", 0}, {1, "*", 1}};
    for (const Case& c : cases) {
        std::vector<int> held;
        const uint16_t base = holdPorts(3, held);
        ASSERT_NE(base, 0);
        for (int i = 2; i >= c.taken; --i) {
            ::close(held[i]);
            held.pop_back();
        }
        const std::string high =
            std::string(c.high) == "*" ? "*" : std::to_string(base + std::atoi(c.high));
        Ref<CountingManager> manager(new CountingManager());
        Ref<DebugPort> debug(new DebugPort(manager.get()));
        ASSERT_EQ(debug->enable(StringValue(std::to_string(base) + "-" + high)), nullptr);
        EXPECT_TRUE(debug->isEnabled());
        EXPECT_EQ(debug->getPort(), base + c.opened) << "taken " << c.taken;
        release(held);
    }
}

TEST(DebugPortTest, ARangeWithoutAFreePortLeavesThePortOffForALaterTry) {
    LogCapture capture(LogDefs::FINE);
    std::vector<int> held;
    const uint16_t base = holdPorts(2, held);
    ASSERT_NE(base, 0);
    const std::string range = std::to_string(base) + "-" + std::to_string(base + 1);
    Ref<CountingManager> manager(new CountingManager());
    Ref<DebugPort> debug(new DebugPort(manager.get()));

    EXPECT_EQ(debug->enable(StringValue(range)), nullptr);
    EXPECT_FALSE(debug->isEnabled());
    EXPECT_TRUE(capture->waitFor("could not find any available port, range=" + range));

    release(held);
    EXPECT_EQ(debug->enable(StringValue(range)), nullptr);
    EXPECT_TRUE(debug->isEnabled());
    EXPECT_EQ(debug->getPort(), base);
}

// ---- Configuration built for the process context ---------------------------------

TEST(CommonTest, AMemberDefinitionNamesTheProcessOnlyWhenItsConfigurationIsBuilt) {
    Common* common = Common::instance();
    const StringValue oldName = common->getProcessName();
    Ref<MemberDef> good(new MemberDef("m", "tcp://h:1", "tcp://h:2"));
    good->setProcessName("built-process");
    Ref<Core::Map> config;
    ASSERT_EQ(Common::createConfig(config, "ms", good.get(), nullptr), nullptr);
    EXPECT_EQ(common->getProcessName(), StringValue("built-process"));

    Ref<MemberDef> bad(new MemberDef("m", "udp://h:1", "tcp://h:2"));
    bad->setProcessName("refused-process");
    Ref<Core::Exception> err = Common::createConfig(config, "ms", bad.get(), nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->getRootMsg(), StringValue("listen=udp://h:1"));
    EXPECT_EQ(common->getProcessName(), StringValue("built-process"));
    common->setProcessName(oldName);
}

// What the options do to the process: a fresh one, so that its debug port is
// neither on nor off for good when the test starts.
std::string debugPortFromOptions() {
    std::vector<int> held;
    const uint16_t port = holdPorts(1, held);
    if (port == 0) return "no free port";
    const std::string text = "-worker_thread_count 4 -xq.debug.port " + std::to_string(port);

    // A port that cannot be opened fails nothing, and leaves the port off.
    Ref<Core::Map> config;
    Ref<Core::Exception> err = Common::parseArgs(config, text.c_str());
    if (err) return "a taken port failed the options: " + err->toString();
    if (config->getValue(Core::Value(Common::PROCESS_DEBUG_PORT))->getUint16() != port)
        return "the port is not in the configuration";
    Common* common = Common::instance();
    if (common->m_debug->isEnabled()) return "a taken port was opened";

    // Once free, the same options switch it on at once.
    release(held);
    err = Common::parseArgs(config, text.c_str());
    if (err) return "the options failed: " + err->toString();
    if (!common->m_debug->isEnabled() || common->m_debug->getPort() != port)
        return "the debug port was not switched on";
    int console = connectTo(port);
    if (console < 0) return "nothing listens on the debug port";
    ::close(console);
    return "";
}

TEST(CommonTest, OptionsSwitchTheProcessDebugPortOnWithoutFailingOnIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problem = debugPortFromOptions();
            std::cerr << problem << std::endl;
            ::_exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
