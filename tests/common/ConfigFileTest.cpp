#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/ConfigFile.h"
#include "common/ConfigPoller.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"
#include "core/system/Process.h"
#include "core/system/System.h"
#include "support/CaptureIo.h"

using Core::Ref;
using Core::StringValue;

namespace {

// Records what the lines that apply ask for, in order: "debug(9000)",
// "cli(1)".
class RecordingHandler : public ConfigPoller::Client {
public:
    void applyDebugPort(const StringValue& portText) override {
        calls += std::string(calls.empty() ? "" : " ") + "debug(" + portText.str() + ")";
        if (portText == "9000") debugOn = true;
    }
    void applyCliEnable(bool enable) override {
        calls += std::string(calls.empty() ? "" : " ") + "cli(" + (enable ? "1" : "0") + ")";
        cliOn = enable;
    }
    StringValue getProcessName() const override { return processName; }
    void afterPoll() override { ++polls; }
    bool isPollDone() const override { return debugOn && cliOn; }

    std::string calls;
    StringValue processName;
    bool debugOn = false;
    bool cliOn = false;
    int polls = 0;
};

std::string pidText() { return std::to_string(Core::Process::getProcessId()); }

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/xq-configfile-XXXXXX";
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
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::string write(const std::string& name, const std::string& text, mode_t mode) const {
        const std::string path = file(name);
        std::ofstream(path, std::ios::trunc) << text;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

private:
    std::string m_path;
};

using TestLog::CaptureIo;

// ---- The line applier ---------------------------------------------------------

struct LineCase {
    const char* line;  // "<pid>" stands for this process's id
    const char* processName;
    bool applies;
    const char* calls;
};

TEST(ConfigFileLineTest, LinesApplyByNameOrPidAndHandTheirSwitchesOn) {
    const LineCase cases[] = {
        // Who a line is for.
        {"pid * debug.port 9000", "", true, "debug(9000)"},
        {"pid <pid> cli.enable true", "", true, "cli(1)"},
        {"pid 1 pname agent cli.enable 1", "agent", true, "cli(1)"},
        {"pid <pid> pname other cli.enable TRUE", "agent", true, "cli(1)"},
        {"pname other cli.enable true", "agent", false, ""},
        {"pname agent cli.enable true", "", false, ""},
        {"pid 1 cli.enable true", "agent", false, ""},
        {"pid 0<pid> cli.enable true", "", false, ""},
        {"cli.enable true", "agent", false, ""},
        // Comments: only a "#" in the first column.
        {"# pid * cli.enable true", "", false, ""},
        {"#pid * cli.enable true", "", false, ""},
        {" #x y pid * cli.enable false", "", true, "cli(0)"},
        // Values.
        {"pid * debug.port 9000 cli.enable 0", "", true, "debug(9000) cli(0)"},
        {"cli.enable FALSE debug.port 9000-9010 pid *", "", true, "debug(9000-9010) cli(0)"},
        {"pid * cli.enable yes", "", true, ""},
        {"pid * cli.enable True other.key x", "", true, "cli(1)"},
        {"pid\t* cli.enable true", "", false, ""},
        // A last key without a value is dropped; the pairs before it count.
        {"pid * cli.enable true debug.port", "", true, "cli(1)"},
        {"pid *   debug.port   abc  ", "", true, "debug(abc)"},
    };
    for (const LineCase& c : cases) {
        std::string line = c.line;
        const size_t at = line.find("<pid>");
        if (at != std::string::npos) line.replace(at, 5, pidText());
        RecordingHandler handler;
        EXPECT_EQ(ConfigFile::applyLine(line, c.processName, pidText(), handler), c.applies)
            << "line: " << line;
        EXPECT_EQ(handler.calls, c.calls) << "line: " << line;
    }
}

TEST(ConfigFileLineTest, LinesApplyInFileOrderSoALaterLineWins) {
    RecordingHandler handler;
    const std::string text = "pid * cli.enable true\n\n\n# pid * cli.enable true\n"
                             "pname agent debug.port 9001\npid * cli.enable false\n";
    EXPECT_EQ(ConfigFile::apply(text.c_str(), "agent", pidText(), handler), 3);
    EXPECT_EQ(handler.calls, "cli(1) debug(9001) cli(0)");
    EXPECT_EQ(ConfigFile::apply("", "agent", pidText(), handler), 0);
    EXPECT_EQ(ConfigFile::apply(nullptr, "agent", pidText(), handler), 0);
}

// ---- Ownership and permissions --------------------------------------------------

TEST(ConfigFileReadTest, OnlyAFileOfTheUserThatNobodyElseMayWriteIsRead) {
    TempDir dir;
    const std::string text = "pid * cli.enable true\n";
    struct Case {
        const char* name;
        mode_t mode;
        bool accepted;
    };
    const Case cases[] = {
        {"private", 0600, true},
        {"readable-by-all", 0644, true},
        {"read-only", 0400, true},
        {"group-writable", 0620, false},
        {"world-writable", 0602, false},
        {"writable-by-all", 0666, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, text, c.mode);
        Ref<Core::Blob> content;
        Ref<Core::Exception> err = ConfigFile::read(path, content);
        if (c.accepted) {
            ASSERT_EQ(err, nullptr) << c.name << ": " << err->toString();
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(std::string(content->getData()), text) << c.name;
        } else {
            ASSERT_NE(err, nullptr) << c.name;
            EXPECT_EQ(err->getRootCause(), Core::CoreErrors::PERMISSION_DENIED) << c.name;
            EXPECT_NE(err->getRootMsg().str().find("writable by group or others"),
                      std::string::npos)
                << err->getRootMsg();
            EXPECT_EQ(content, nullptr) << c.name;
        }
    }
}

TEST(ConfigFileReadTest, LinksDirectoriesAndMissingFilesAreNotRead) {
    TempDir dir;
    const std::string target = dir.write("target", "pid * cli.enable true\n", 0600);
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("directory").c_str(), 0700), 0);

    struct Case {
        std::string path;
        const Core::StringValue& cause;
        const char* reason;
    };
    const Case cases[] = {
        {link, Core::CoreErrors::PERMISSION_DENIED, "symbolic link"},
        {dir.file("directory"), Core::CoreErrors::PERMISSION_DENIED, "not a regular file"},
        {dir.file("missing"), Core::CoreErrors::FILE_OPEN_FAILURE, "file_path="},
    };
    for (const Case& c : cases) {
        Ref<Core::Blob> content;
        Ref<Core::Exception> err = ConfigFile::read(c.path, content);
        ASSERT_NE(err, nullptr) << c.path;
        EXPECT_EQ(err->getRootCause(), c.cause) << c.path;
        EXPECT_NE(err->getRootMsg().str().find(c.reason), std::string::npos) << err->getRootMsg();
    }
}

TEST(ConfigFileReadTest, AFileOfAnotherUserIsNotRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    TempDir dir;
    const std::string path = dir.write("theirs", "pid * cli.enable true\n", 0600);
    ASSERT_EQ(::chown(path.c_str(), 1, 1), 0);
    Ref<Core::Blob> content;
    Ref<Core::Exception> err = ConfigFile::read(path, content);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->getRootCause(), Core::CoreErrors::PERMISSION_DENIED);
    EXPECT_NE(err->getRootMsg().str().find("not owned by the process's user"), std::string::npos);
}

// ---- The poller ---------------------------------------------------------------

TEST(ConfigPollerTest, PollsUntilTheClientIsDoneAndThenEndsByItself) {
    TempDir dir;
    // The first cycle opens the port only; the file then changes and the
    // second cycle switches input on, after which nothing is left to do.
    const std::string path = dir.write(ConfigFile::FILE_NAME, "pid * debug.port 9000\n", 0600);
    RecordingHandler client;
    Ref<ConfigPoller> poller(new ConfigPoller(&client, path, 0, 1));
    ASSERT_EQ(poller->start(), nullptr);
    ASSERT_TRUE(poller->waitForCycles(1, 10000));
    dir.write(ConfigFile::FILE_NAME, "pid * debug.port 9000 cli.enable true\n", 0600);

    // Returns once the thread has ended by itself.
    poller->waitForCycles(UINT64_MAX, 10000);
    ASSERT_FALSE(poller->isRunning());
    const uint64_t cycles = poller->getCycleCount();
    EXPECT_GE(cycles, 2u);
    EXPECT_EQ(client.polls, static_cast<int>(cycles));
    EXPECT_TRUE(client.isPollDone());
    poller->stop();
    EXPECT_EQ(poller->getCycleCount(), cycles);
    EXPECT_NE(poller->start(), nullptr) << "a poller runs once";
}

TEST(ConfigPollerTest, StopEndsTheFirstDelayAtOnce) {
    TempDir dir;
    const std::string path = dir.write(ConfigFile::FILE_NAME, "pid * cli.enable true\n", 0600);
    RecordingHandler client;
    Ref<ConfigPoller> poller(new ConfigPoller(&client, path, 600000, 600000));
    ASSERT_EQ(poller->start(), nullptr);
    EXPECT_TRUE(poller->isRunning());
    poller->stop();
    EXPECT_FALSE(poller->isRunning());
    EXPECT_EQ(poller->getCycleCount(), 0u);
    EXPECT_EQ(client.calls, "");
    poller->stop();  // again: nothing to do
}

TEST(ConfigPollerTest, AnInsecureFileIsReportedOnceAndIgnoredUntilFixed) {
    static const StringValue MODULE("common");
    Core::SysLogger* logger = Core::System::instance()->getSysLogger();
    logger->addModule(MODULE);
    Ref<CaptureIo> capture(new CaptureIo());
    logger->addIoObject(capture.get(), Core::LogDefs::WARNING);

    TempDir dir;
    const std::string path = dir.write(ConfigFile::FILE_NAME, "pid * cli.enable true\n", 0666);
    RecordingHandler client;
    Ref<ConfigPoller> poller(new ConfigPoller(&client, path, 0, 0));
    poller->pollOnce();
    poller->pollOnce();
    poller->pollOnce();
    XQ_LOG(MODULE, Core::LogDefs::WARNING, "insecure-file-test-marker");
    ASSERT_TRUE(capture->waitFor("insecure-file-test-marker"));
    EXPECT_EQ(capture->count("configuration file ignored"), 1u);
    EXPECT_EQ(client.calls, "");

    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    poller->pollOnce();
    EXPECT_EQ(client.calls, "cli(1)");
    logger->removeIoObject(capture.get());
}

}  // namespace
