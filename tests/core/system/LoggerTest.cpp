#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/concurrency/Semaphore.h"
#include "core/lang/Assert.h"
#include "core/lang/CoreErrors.h"
#include "core/system/FileIo.h"
#include "core/system/Log.h"
#include "core/system/LogMsg.h"
#include "core/system/StdIo.h"
#include "core/system/SysLogger.h"

using namespace Core;

namespace {

constexpr int32_t WAIT_MS = 5000;

// An output that keeps what it is given and signals each write. Outputs of
// this class are told apart by name, so a test can register several.
class CaptureIo : public IoObject {
public:
    explicit CaptureIo(const std::string& name, bool failing = false)
        : IoObject(1), m_name(name), m_failing(failing), m_written(new Semaphore(0)) {}

    int64_t compare(const Object* other) const override {
        const CaptureIo* io = dynamic_cast<const CaptureIo*>(other);
        if (!io) return Object::compare(other);
        return m_name.compare(io->m_name);
    }

    Ref<Exception> output(Blob* text) override {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_lines.push_back(text->getData());
            m_blobs.push_back(text);
        }
        m_written->give();
        if (m_failing) return XQ_ERROR(CoreErrors::OS_ERROR, "disk gone");
        return nullptr;
    }

    // Waits for count more writes.
    bool waitFor(int count) {
        for (int i = 0; i < count; ++i)
            if (!m_written->tryTake(WAIT_MS)) return false;
        return true;
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    std::vector<Blob*> blobs() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_blobs;
    }

private:
    std::string m_name;
    bool m_failing;
    Ref<Semaphore> m_written;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<Blob*> m_blobs;
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Renders time stamps in UTC, whatever the machine's zone.
class UtcZone {
public:
    UtcZone() {
        const char* old = std::getenv("TZ");
        m_hadZone = old != nullptr;
        if (old) m_oldZone = old;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone() {
        if (m_hadZone)
            setenv("TZ", m_oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadZone;
    std::string m_oldZone;
};

// 2026-03-01T09:15:02 UTC.
constexpr int64_t STAMP = 1772356502;

}  // namespace

// ---- Records and their rendering ----

TEST(LogMsgTest, RendersEachLevelAndFormatAsTheLineFormats) {
    UtcZone utc;
    struct Case {
        int level;
        LogDefs::Format format;
        const char* module;
        int32_t millis;
        const char* message;
        const char* expected;  // {P}: process id, {T}: thread id
    };
    const Case cases[] = {
        {3, LogDefs::NORMAL, "perfmon", 7, "sampling started",
         "[2026-03-01T09:15:02.007][{P}][{T}][INFO][perfmon] sampling started\n"},
        {2, LogDefs::NORMAL, "perfmon", 7, "sampling stopped",
         "[2026-03-01T09:15:02.007][{P}][{T}][WARNING][perfmon][Monitor:88][start] "
         "sampling stopped\n"},
        {0, LogDefs::NORMAL, "", 0, "x",
         "[2026-03-01T09:15:02.000][{P}][{T}][FATAL][][Monitor:88][start] x\n"},
        {-1, LogDefs::NORMAL, "m", 999, "x",
         "[2026-03-01T09:15:02.999][{P}][{T}][DISABLED][m][Monitor:88][start] x\n"},
        {6, LogDefs::NORMAL, "m", 42, "two\nlines",
         "[2026-03-01T09:15:02.042][{P}][{T}][FINEST][m][Monitor:88][start] two\nlines\n"},
        {7, LogDefs::NORMAL, "m", 1, "x",
         "[2026-03-01T09:15:02.001][{P}][{T}][UNKNOWN][m][Monitor:88][start] x\n"},
        {-2, LogDefs::NORMAL, "m", 1, "x",
         "[2026-03-01T09:15:02.001][{P}][{T}][UNKNOWN][m][Monitor:88][start] x\n"},
        {3, LogDefs::PLAIN, "m", 1, "bare text", "bare text\n"},
        {3, LogDefs::EVENT, "m", 7, "begin",
         "{\"time\" : \"2026-03-01T09:15:02.007\", \"thread\" : {T}, \"level\" : \"INFO\", "
         "\"module\" : \"m\", \"method\" : \"start\", \"msg\" : \"begin\"}\n"},
        {-2, LogDefs::EVENT, "", 7, "x",
         "{\"time\" : \"2026-03-01T09:15:02.007\", \"thread\" : {T}, \"level\" : \"UNKNOWN\", "
         "\"module\" : \"\", \"method\" : \"start\", \"msg\" : \"x\"}\n"},
    };
    for (const Case& c : cases) {
        Ref<LogMsg> record(new LogMsg(c.module, static_cast<LogDefs::Level>(c.level), c.format,
                                      "Monitor", 88, "start", c.message));
        record->setTimeStamp(STAMP, c.millis);
        std::string expected =
            replaceAll(c.expected, "{P}", std::to_string(record->getProcessId()));
        expected = replaceAll(expected, "{T}", std::to_string(record->getThreadId()));
        Blob* text = record->getMsg();
        ASSERT_NE(text, nullptr) << c.expected;
        EXPECT_EQ(text->getLength(), expected.size() + 1) << c.expected;
        EXPECT_EQ(std::string(text->getData()), expected);
    }
}

TEST(LogMsgTest, StampsTheCallerAndRendersOnce) {
    Ref<LogMsg> record(new LogMsg("m", LogDefs::INFO, LogDefs::NORMAL, "F", 1, "f", "text"));
    EXPECT_EQ(record->getProcessId(), static_cast<int64_t>(getpid()));
    EXPECT_EQ(record->getThreadId(), static_cast<int64_t>(Thread::thisThreadId()));
    EXPECT_GE(record->getMilliseconds(), 0);
    EXPECT_LE(record->getMilliseconds(), 999);
    Blob* first = record->getMsg();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(record->getMsg(), first);

    Ref<LogMsg> unknown(new LogMsg("m", LogDefs::INFO, static_cast<LogDefs::Format>(5), "F", 1,
                                   "f", "text"));
    EXPECT_EQ(unknown->getMsg(), nullptr);
}

TEST(LogMsgTest, LongPartsAreNeverCut) {
    const std::string module(200, 'm');
    const std::string message(70000, 'x');
    for (const std::string& text : {std::string("y"), message}) {
        Ref<LogMsg> record(
            new LogMsg(module, LogDefs::WARNING, LogDefs::NORMAL, "F", 1, "f", text));
        Blob* line = record->getMsg();
        ASSERT_NE(line, nullptr);
        const std::string rendered(line->getData());
        EXPECT_EQ(line->getLength(), rendered.size() + 1);
        EXPECT_NE(rendered.find("[" + module + "][F:1][f] " + text + "\n"), std::string::npos);
    }
}

// ---- Module and output levels ----

namespace {

// One line of the logger's levels: each module with its own level and its
// level for the console (c) and the file (f), then the registered levels and
// the aggregate. A missing output reads -1.
std::string levelState(SysLogger& logger, IoObject* console, IoObject* file) {
    std::ostringstream out;
    for (const char* name : {"a", "b", "c", "perfmon"}) {
        const int level = logger.getLevel(StringValue(name));
        if (level == -2) continue;
        out << name << "=" << level << "(c" << logger.getLevel(name, console) << ",f"
            << logger.getLevel(name, file) << ") ";
    }
    out << "| c" << logger.getLevel(console) << " f" << logger.getLevel(file) << " | agg "
        << logger.getAggregateLevel();
    return out.str();
}

}  // namespace

TEST(SysLoggerTest, ModuleLevels) {
    // Not started: level operations need no thread, and nothing reaches the
    // real console.
    Ref<SysLogger> logger(new SysLogger());
    IoObject* console = StdIo::instance();
    Ref<FileIo> file(new FileIo("/nonexistent/xq.log", 1, -1, 1, false));
    Ref<FileIo> samePath(new FileIo("/nonexistent/xq.log", 1, -1, 1, false));
    Ref<CaptureIo> unregistered(new CaptureIo("x"));

    struct Step {
        const char* what;
        std::function<void(SysLogger&)> action;
        const char* state;
    };
    const Step steps[] = {
        {"no module, no output", [](SysLogger&) {}, "| c-1 f-1 | agg -1"},
        {"console at INFO, one module",
         [&](SysLogger& l) {
             l.addIoObject(console, LogDefs::INFO);
             l.addModule("perfmon");
         },
         "perfmon=3(c3,f-1) | c3 f-1 | agg 3"},
        {"file at FINEST after module a",
         [&](SysLogger& l) {
             l.addModule("a");
             l.addIoObject(file.get(), LogDefs::FINEST);
         },
         "a=6(c3,f6) perfmon=6(c3,f6) | c3 f6 | agg 6"},
        {"a later module gets the registered levels", [](SysLogger& l) { l.addModule("b"); },
         "a=6(c3,f6) b=6(c3,f6) perfmon=6(c3,f6) | c3 f6 | agg 6"},
        {"setLevel(level) changes modules only", [](SysLogger& l) { l.setLevel(LogDefs::WARNING); },
         "a=2(c2,f2) b=2(c2,f2) perfmon=2(c2,f2) | c3 f6 | agg 2"},
        {"a module added afterwards still gets the registered levels",
         [](SysLogger& l) { l.addModule("c"); },
         "a=2(c2,f2) b=2(c2,f2) c=6(c3,f6) perfmon=2(c2,f2) | c3 f6 | agg 6"},
        {"adding an existing module changes nothing", [](SysLogger& l) { l.addModule("c"); },
         "a=2(c2,f2) b=2(c2,f2) c=6(c3,f6) perfmon=2(c2,f2) | c3 f6 | agg 6"},
        {"console level everywhere", [](SysLogger& l) { l.setConsoleLevel(LogDefs::FINER); },
         "a=5(c5,f2) b=5(c5,f2) c=6(c5,f6) perfmon=5(c5,f2) | c5 f6 | agg 6"},
        {"one module to FINE", [](SysLogger& l) { l.setLevel("b", LogDefs::FINE); },
         "a=5(c5,f2) b=4(c4,f4) c=6(c5,f6) perfmon=5(c5,f2) | c5 f6 | agg 6"},
        {"unknown module changes nothing", [](SysLogger& l) { l.setLevel("nope", LogDefs::FINE); },
         "a=5(c5,f2) b=4(c4,f4) c=6(c5,f6) perfmon=5(c5,f2) | c5 f6 | agg 6"},
        {"one output of one module",
         [&](SysLogger& l) { l.setLevel("c", file.get(), LogDefs::ERROR); },
         "a=5(c5,f2) b=4(c4,f4) c=5(c5,f1) perfmon=5(c5,f2) | c5 f6 | agg 5"},
        {"unregistered output of a module changes nothing",
         [&](SysLogger& l) { l.setLevel("c", unregistered.get(), LogDefs::FINEST); },
         "a=5(c5,f2) b=4(c4,f4) c=5(c5,f1) perfmon=5(c5,f2) | c5 f6 | agg 5"},
        {"unregistered output changes nothing",
         [&](SysLogger& l) { l.setLevel(unregistered.get(), LogDefs::FINEST); },
         "a=5(c5,f2) b=4(c4,f4) c=5(c5,f1) perfmon=5(c5,f2) | c5 f6 | agg 5"},
        {"file level everywhere", [](SysLogger& l) { l.setFileLevel(LogDefs::FATAL); },
         "a=5(c5,f0) b=4(c4,f0) c=5(c5,f0) perfmon=5(c5,f0) | c5 f0 | agg 5"},
        {"a second file on the same path replaces the first",
         [&](SysLogger& l) { l.addIoObject(samePath.get(), LogDefs::FINE); },
         "a=5(c5,f4) b=4(c4,f4) c=5(c5,f4) perfmon=5(c5,f4) | c5 f4 | agg 5"},
        {"removing a module", [](SysLogger& l) { l.removeModule("a"); },
         "b=4(c4,f4) c=5(c5,f4) perfmon=5(c5,f4) | c5 f4 | agg 5"},
        {"removing the console", [&](SysLogger& l) { l.removeIoObject(console); },
         "b=4(c-1,f4) c=4(c-1,f4) perfmon=4(c-1,f4) | c-1 f4 | agg 4"},
        {"removing the last output", [&](SysLogger& l) { l.removeIoObject(file.get()); },
         "b=-1(c-1,f-1) c=-1(c-1,f-1) perfmon=-1(c-1,f-1) | c-1 f-1 | agg -1"},
    };
    for (const Step& step : steps) {
        step.action(*logger);
        EXPECT_EQ(levelState(*logger, console, file.get()), step.state) << step.what;
    }
}

TEST(SysLoggerTest, EnabledOnlyForAnExistingModuleAtItsLevel) {
    Ref<SysLogger> logger(new SysLogger());
    Ref<CaptureIo> console(new CaptureIo("console"));
    logger->addIoObject(console.get(), LogDefs::INFO);
    logger->addModule("perfmon");
    EXPECT_TRUE(logger->isLogEnabled("perfmon", LogDefs::INFO));
    EXPECT_TRUE(logger->isLogEnabled("perfmon", LogDefs::FATAL));
    EXPECT_FALSE(logger->isLogEnabled("perfmon", LogDefs::FINE));
    EXPECT_FALSE(logger->isLogEnabled("other", LogDefs::ERROR));
    EXPECT_FALSE(logger->isLogEnabled(StringValue(), LogDefs::FATAL));
    EXPECT_EQ(logger->getLevel(StringValue("other")), -2);

    logger->removeIoObject(console.get());
    for (int level = -1; level <= 6; ++level)
        EXPECT_FALSE(logger->isLogEnabled("perfmon", static_cast<LogDefs::Level>(level))) << level;
}

TEST(SysLoggerTest, FindsRegisteredFilesByPath) {
    Ref<SysLogger> logger(new SysLogger());
    Ref<CaptureIo> console(new CaptureIo("console"));
    Ref<FileIo> file(new FileIo("/nonexistent/a.log", 1, -1, 1, false));
    logger->addIoObject(console.get(), LogDefs::INFO);
    logger->addIoObject(file.get(), LogDefs::INFO);
    EXPECT_EQ(logger->getFileIoObject("/nonexistent/a.log"), file.get());
    EXPECT_EQ(logger->getFileIoObject("/nonexistent/a.lo"), nullptr);
    EXPECT_EQ(logger->getFileIoObject("/nonexistent/a.log2"), nullptr);
    EXPECT_TRUE(logger->ioObjectExists(file.get()));
    Ref<FileIo> other(new FileIo("/nonexistent/b.log", 1, -1, 1, false));
    EXPECT_FALSE(logger->ioObjectExists(other.get()));
    EXPECT_EQ(logger->getLevel(other.get()), -1);
}

// ---- Writing records ----

class SysLoggerWriteTest : public ::testing::Test {
protected:
    void SetUp() override { m_logger = new SysLogger(); }
    void TearDown() override { m_logger->stop(); }

    void start() { ASSERT_EQ(m_logger->start(), nullptr); }
    void log(const char* module, LogDefs::Level level, const std::string& text) {
        m_logger->log(module, level, LogDefs::NORMAL, "LoggerTest", 1, "test", text);
    }

    Ref<SysLogger> m_logger;
};

TEST_F(SysLoggerWriteTest, WritesEachRecordOnceToTheOutputsThatTakeItsLevel) {
    Ref<CaptureIo> console(new CaptureIo("console"));
    Ref<CaptureIo> detail(new CaptureIo("detail"));
    m_logger->addIoObject(console.get(), LogDefs::INFO);
    m_logger->addIoObject(detail.get(), LogDefs::FINEST);
    m_logger->addModule("m");
    start();

    log("m", LogDefs::FINE, "fine");
    log("m", LogDefs::WARNING, "warning");
    log("unknown", LogDefs::FATAL, "dropped");
    log("m", LogDefs::INFO, "last");
    ASSERT_TRUE(detail->waitFor(3));
    ASSERT_TRUE(console->waitFor(2));

    const std::vector<std::string> detailLines = detail->lines();
    const std::vector<std::string> consoleLines = console->lines();
    ASSERT_EQ(detailLines.size(), 3u);
    ASSERT_EQ(consoleLines.size(), 2u);
    EXPECT_NE(detailLines[0].find("[FINE][m][LoggerTest:1][test] fine\n"), std::string::npos);
    EXPECT_NE(consoleLines[0].find("[WARNING][m][LoggerTest:1][test] warning\n"),
              std::string::npos);
    EXPECT_NE(consoleLines[1].find("[INFO][m] last\n"), std::string::npos);
    // Rendered once: both outputs were handed the same text.
    EXPECT_EQ(detail->blobs()[1], console->blobs()[0]);
}

TEST_F(SysLoggerWriteTest, QueuedBeforeStartAndDroppedWhenTheModuleWentAway) {
    Ref<CaptureIo> console(new CaptureIo("console"));
    m_logger->addIoObject(console.get(), LogDefs::INFO);
    m_logger->addModule("gone");
    m_logger->addModule("kept");
    log("gone", LogDefs::INFO, "lost");
    log("kept", LogDefs::INFO, "first");
    m_logger->removeModule("gone");
    start();
    log("kept", LogDefs::INFO, "second");
    ASSERT_TRUE(console->waitFor(2));
    const std::vector<std::string> lines = console->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" first\n"), std::string::npos);
    EXPECT_NE(lines[1].find(" second\n"), std::string::npos);
}

TEST_F(SysLoggerWriteTest, AFailingOutputKeepsNeitherTheOthersNorItselfFromRecords) {
    Ref<CaptureIo> broken(new CaptureIo("broken", true));
    Ref<CaptureIo> console(new CaptureIo("console"));
    m_logger->addIoObject(broken.get(), LogDefs::INFO);
    m_logger->addIoObject(console.get(), LogDefs::INFO);
    m_logger->addModule("m");
    start();
    testing::internal::CaptureStderr();
    log("m", LogDefs::INFO, "one");
    log("m", LogDefs::INFO, "two");
    ASSERT_TRUE(console->waitFor(2));
    ASSERT_TRUE(broken->waitFor(2));
    m_logger->stop();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(console->lines().size(), 2u);
    EXPECT_TRUE(m_logger->ioObjectExists(broken.get()));
    EXPECT_NE(err.find("disk gone"), std::string::npos) << err;
}

TEST_F(SysLoggerWriteTest, AStoppedLoggerReportsTheRefusalOnStandardError) {
    start();
    m_logger->stop();
    testing::internal::CaptureStderr();
    log("m", LogDefs::INFO, "late");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(CoreErrors::ACTOR_STOPPED.c_str()), std::string::npos) << err;
}

TEST_F(SysLoggerWriteTest, ReportsAnObjectThatIsNoRecord) {
    Ref<CaptureIo> console(new CaptureIo("console"));
    m_logger->addIoObject(console.get(), LogDefs::INFO);
    m_logger->addModule(StringValue());
    Logger* saved = Log::m_logger.exchange(m_logger.get());
    start();
    Ref<Blob> stray(new Blob("x", 2));
    EXPECT_EQ(m_logger->handleObject(stray.get(), 0), nullptr);
    const bool written = console->waitFor(1);
    Log::m_logger.store(saved);
    ASSERT_TRUE(written);
    const std::string line = console->lines()[0];
    EXPECT_NE(line.find("[ERROR][][SysLogger:"), std::string::npos) << line;
    EXPECT_NE(line.find("][processObject] [bad_object] \n"), std::string::npos) << line;
}

TEST_F(SysLoggerWriteTest, ThreadsLoggingTogetherKeepEachThreadsOrder) {
    Ref<CaptureIo> console(new CaptureIo("console"));
    m_logger->addIoObject(console.get(), LogDefs::INFO);
    m_logger->addModule("m");
    start();
    constexpr int THREADS = 4;
    constexpr int RECORDS = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([this, t] {
            // Asked first, as every log statement does, while the levels change.
            for (int i = 0; i < RECORDS; ++i) {
                EXPECT_TRUE(m_logger->isLogEnabled("m", LogDefs::INFO));
                log("m", LogDefs::INFO, std::to_string(t) + ":" + std::to_string(i));
            }
        });
    // Churn on the tables meanwhile: neither the writer nor the threads that
    // ask for a level may trip over it.
    for (int i = 0; i < 50; ++i) {
        m_logger->addModule("churn");
        m_logger->setLevel("m", LogDefs::FINEST);
        m_logger->removeModule("churn");
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(console->waitFor(THREADS * RECORDS));
    int next[THREADS] = {};
    for (const std::string& line : console->lines()) {
        const size_t at = line.rfind("] ");
        const int t = std::atoi(line.c_str() + at + 2);
        const int i = std::atoi(line.c_str() + line.find(':', at) + 1);
        EXPECT_EQ(i, next[t]) << line;
        next[t] = i + 1;
    }
}

// ---- How components log ----

class LogStatementTest : public SysLoggerWriteTest {
protected:
    void SetUp() override {
        SysLoggerWriteTest::SetUp();
        m_console = new CaptureIo("console");
        m_logger->addIoObject(m_console.get(), LogDefs::INFO);
        m_logger->addModule("m");
        m_logger->addModule(StringValue());
        start();
        m_saved = Log::m_logger.exchange(m_logger.get());
    }
    void TearDown() override {
        Log::m_logger.store(m_saved);
        SysLoggerWriteTest::TearDown();
    }

    Ref<CaptureIo> m_console;
    Logger* m_saved = nullptr;
};

TEST_F(LogStatementTest, BuildsTheTextOnlyWhenTheModuleTakesTheLevel) {
    int built = 0;
    auto text = [&built] {
        ++built;
        return "x=5";
    };
    const StringValue module("m");
    XQ_LOG(module, LogDefs::FINE, text());
    XQ_LOG(StringValue("other"), LogDefs::FATAL, text());
    EXPECT_EQ(built, 0);
    const int line = __LINE__ + 1;
    XQ_LOG(module, LogDefs::WARNING, text() << ", y=" << 6);
    XQ_LOG_CODE(module, LogDefs::ERROR, CoreErrors::INVALID_ARG, "name=" << "q");
    EXPECT_EQ(built, 1);
    ASSERT_TRUE(m_console->waitFor(2));
    const std::vector<std::string> lines = m_console->lines();
    const std::string position = "[LoggerTest.cpp:" + std::to_string(line) + "]";
    EXPECT_NE(lines[0].find("[WARNING][m]" + position + "[TestBody] x=5, y=6\n"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("[ERROR][m][LoggerTest.cpp:"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("[TestBody] [invalid_arg] name=q\n"), std::string::npos) << lines[1];
}

TEST_F(LogStatementTest, FailedChecksAreFatalUnderTheEmptyModule) {
    const bool failed = false;
    XQ_ASSERT(failed);
    ASSERT_TRUE(m_console->waitFor(1));
    const std::string line = m_console->lines()[0];
    EXPECT_NE(line.find("[FATAL][][LoggerTest.cpp:"), std::string::npos) << line;
    EXPECT_NE(line.find("[TestBody] [assertion_failure] failed _cond=failed\n"), std::string::npos)
        << line;
}

TEST(LogStatementFallbackTest, WithoutALoggerTheTextGoesToStandardError) {
    Logger* saved = Log::m_logger.exchange(nullptr);
    testing::internal::CaptureStderr();
    XQ_LOG(StringValue("m"), LogDefs::FINEST, "x=" << 5);
    const std::string err = testing::internal::GetCapturedStderr();
    Log::m_logger.store(saved);
    EXPECT_EQ(err, "TestBody x=5\n");
}
