#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/concurrency/Thread.h"
#include "core/system/Log.h"
#include "core/system/StdIo.h"
#include "core/system/System.h"

using namespace Core;

// The system object exists once per process, so each test runs in a fresh
// process of its own (a re-executed death test) and reports what it found on
// standard error, exiting 0 when all held.

namespace {

std::atomic<int> g_securityCalls{0};

Ref<Exception> countingSecurityInit() {
    ++g_securityCalls;
    return nullptr;
}

Ref<Exception> failingSecurityInit() {
    ++g_securityCalls;
    return XQ_ERROR(StringValue("security_init_failure"), "libssl missing");
}

class Checks {
public:
    void expect(bool ok, const std::string& what) {
        if (ok) return;
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++m_failures;
    }
    [[noreturn]] void exit() {
        std::fflush(stderr);
        // Without static destructors: the logger threads keep running.
        _exit(m_failures == 0 ? 0 : 1);
    }

private:
    int m_failures = 0;
};

int threadsNamed(const char* name) {
    int count = 0;
    TMap<uint64_t, Ref<Thread>> threads = Thread::dumpThreads();
    for (TMap<uint64_t, Ref<Thread>>::Iter it = threads.begin(); it != threads.end(); ++it)
        if (it.value()->getName() == name) ++count;
    return count;
}

void checkLoggingIsSetUp(Checks& checks, System* system) {
    SysLogger* logger = system->getSysLogger();
    checks.expect(Log::m_logger.load() == static_cast<Logger*>(logger),
                  "the system logger is published");
    checks.expect(Log::m_eventLogger.load() == static_cast<Logger*>(system->getEventLogger()),
                  "the event logger is published");
    checks.expect(logger->getConsoleLevel() == LogDefs::INFO, "console at INFO");
    checks.expect(logger->getLevel(StringValue("security")) == LogDefs::INFO, "module security");
    checks.expect(logger->getLevel(StringValue("perfmon")) == LogDefs::INFO, "module perfmon");
    checks.expect(logger->getAggregateLevel() == LogDefs::INFO, "aggregate INFO");
    checks.expect(logger->ioObjectExists(StdIo::instance()), "the console is registered");
    for (int level = -1; level <= 6; ++level)
        checks.expect(
            !system->getEventLogger()->isLogEnabled("m", static_cast<LogDefs::Level>(level)),
            "no event level before a file, level " + std::to_string(level));
}

void firstCallFromManyThreads() {
    Checks checks;
    checks.expect(Log::m_logger.load() == nullptr && Log::m_eventLogger.load() == nullptr,
                  "no logger before the first call");
    System::m_securityInit.store(&countingSecurityInit);

    constexpr int THREADS = 8;
    std::atomic<int> ready{0};
    std::vector<System*> seen(THREADS, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < THREADS) std::this_thread::yield();
            seen[i] = System::instance();
        });
    for (std::thread& thread : threads) thread.join();

    System* system = seen[0];
    checks.expect(system != nullptr, "an instance");
    for (System* other : seen) checks.expect(other == system, "one instance for every thread");
    checks.expect(System::instance() == system, "a later call returns the same object");
    checks.expect(g_securityCalls.load() == 1, "security started once");
    checkLoggingIsSetUp(checks, system);
    checks.expect(threadsNamed("SysLogger") == 1, "one SysLogger thread");
    checks.expect(threadsNamed("EventLogger") == 1, "one EventLogger thread");
    checks.expect(threadsNamed("StdIo") == 1, "one StdIo thread");
    checks.exit();
}

void securityFailureIsReportedAndSetUpGoesOn() {
    Checks checks;
    System::m_securityInit.store(&failingSecurityInit);
    System* system = System::instance();
    checks.expect(g_securityCalls.load() == 1, "security start-up called");
    checkLoggingIsSetUp(checks, system);
    checks.exit();
}

}  // namespace

TEST(SystemTest, TheFirstCallSetsUpLoggingOnceForAllThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstCallFromManyThreads(), ::testing::ExitedWithCode(0), "");
}

TEST(SystemTest, AFailedSecurityStartUpIsReportedAndTheRestGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(securityFailureIsReportedAndSetUpGoesOn(), ::testing::ExitedWithCode(0),
                "security_init_failure.*libssl missing");
}
