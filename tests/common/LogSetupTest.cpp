#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/Common.h"
#include "common/CommonErrors.h"
#include "core/lang/CoreErrors.h"
#include "core/system/FileIo.h"
#include "core/system/Log.h"
#include "core/system/Process.h"
#include "core/system/System.h"
#include "support/CaptureIo.h"

using Core::LogDefs;
using Core::Ref;
using Core::StringValue;

namespace {

const StringValue COMMON_MODULE("common");

using TestLog::CaptureIo;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every test runs in a fresh working directory of its own, because the
// default log names are relative to it, and leaves no output registered.
class LogSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
        m_oldDir = cwd;
        char pattern[] = "/tmp/xq-logsetup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ASSERT_EQ(::chdir(m_dir.c_str()), 0);
        m_logger = Core::System::instance()->getSysLogger();
        m_logger->addModule(COMMON_MODULE);
    }

    void TearDown() override {
        for (const StringValue& name : m_files) m_logger->removeIoObject(m_logger->getFileIoObject(name));
        for (const StringValue& path : m_eventFiles)
            Core::System::instance()->getEventLogger()->setLogLevel(path, LogDefs::DISABLED);
        EXPECT_EQ(::chdir(m_oldDir.c_str()), 0);
        nftw(m_dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) {
            return ::remove(p);
        }, 16, FTW_DEPTH | FTW_PHYS);
    }

    // A file output that the test adds, removed again after it.
    StringValue fileOutput(const std::string& name) {
        m_files.push_back(StringValue(name));
        return StringValue(name);
    }
    Core::FileIo* registered(const StringValue& name) {
        return dynamic_cast<Core::FileIo*>(m_logger->getFileIoObject(name));
    }
    std::string pid() const { return std::to_string(Core::Process::getProcessId()); }

    std::string m_oldDir;
    std::string m_dir;
    Core::SysLogger* m_logger = nullptr;
    std::vector<StringValue> m_files;
    std::vector<StringValue> m_eventFiles;
};

TEST_F(LogSetupTest, DefaultNamesFollowTheProcessIdAndTheWorkingDirectory) {
    EXPECT_EQ(Common::getDefaultLogFileName(), StringValue("xq-" + pid() + ".log"));
    EXPECT_EQ(Common::getDefaultEventLogFileName(), StringValue("xq-events-" + pid() + ".log"));
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(Common::getDefaultLogFileDir(), StringValue(std::string(cwd) + "/log"));
}

TEST_F(LogSetupTest, AFileCountBelowOneIsRefusedBeforeAnythingHappens) {
    for (int32_t count : {0, -5}) {
        const StringValue name = fileOutput("refused.log");
        Ref<Core::Exception> err = Common::enableFileLogging(name, LogDefs::INFO, -1, count, false);
        ASSERT_NE(err, nullptr) << count;
        EXPECT_EQ(err->getRootCause(), CommonErrors::COMMAND_LINE_ARG_INVALID);
        EXPECT_EQ(err->getRootMsg(), StringValue("log file count needs to be greater than 1"));
        EXPECT_EQ(registered(name), nullptr);
        EXPECT_NE(::access("refused.log", F_OK), 0);
    }
    const StringValue name = fileOutput("one.log");
    EXPECT_EQ(Common::enableFileLogging(name, LogDefs::INFO, -1, 1, false), nullptr);
    EXPECT_NE(registered(name), nullptr);
}

TEST_F(LogSetupTest, AnEmptyNameLogsEveryModuleToTheDefaultFile) {
    Ref<CaptureIo> capture(new CaptureIo());
    m_logger->addIoObject(capture.get(), LogDefs::FINE);
    const StringValue name = fileOutput(Common::getDefaultLogFileName().str());
    ASSERT_EQ(Common::enableFileLogging(StringValue(), LogDefs::FINE, -1, 1, false), nullptr);
    // The caller's name, before the default, is what the set-up line shows.
    EXPECT_TRUE(capture->waitFor("file=[], level=4, limit=-1, count=1, append=false"));
    m_logger->removeIoObject(capture.get());

    Core::FileIo* file = registered(name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(m_logger->getLevel(file), LogDefs::FINE);
    XQ_LOG(COMMON_MODULE, LogDefs::INFO, "to-the-default-file");
    // The logger writes on its own thread: a second capture at the same
    // level is a barrier that says when the line has been handed out.
    Ref<CaptureIo> barrier(new CaptureIo());
    m_logger->addIoObject(barrier.get(), LogDefs::INFO);
    XQ_LOG(COMMON_MODULE, LogDefs::INFO, "barrier");
    ASSERT_TRUE(barrier->waitFor("barrier"));
    m_logger->removeIoObject(barrier.get());
    EXPECT_NE(fileText(m_dir + "/" + name.str()).find("to-the-default-file"), std::string::npos);
}

TEST_F(LogSetupTest, ANameAlreadyLoggedToOnlyChangesItsLevelAgainAndAgain) {
    const StringValue name = fileOutput(m_dir + "/same.log");
    ASSERT_EQ(Common::enableFileLogging(name, LogDefs::INFO, 1000, 2, false), nullptr);
    Core::FileIo* first = registered(name);
    ASSERT_NE(first, nullptr);

    // Limit, count and append of a later call have no effect.
    ASSERT_EQ(Common::enableFileLogging(name, LogDefs::FINEST, 5000, 7, true), nullptr);
    EXPECT_EQ(registered(name), first);
    EXPECT_EQ(m_logger->getLevel(first), LogDefs::FINEST);
    EXPECT_EQ(first->getLimit(), 1000);
    EXPECT_EQ(first->getCount(), 2);
    EXPECT_FALSE(first->isAppend());

    // Switched off, the output stays registered and comes back as it was.
    EXPECT_EQ(Common::disableFileLogging(), nullptr);
    EXPECT_EQ(registered(name), first);
    EXPECT_EQ(m_logger->getLevel(first), LogDefs::DISABLED);
    ASSERT_EQ(Common::enableFileLogging(name, LogDefs::WARNING, -1, 1, true), nullptr);
    EXPECT_EQ(registered(name), first);
    EXPECT_EQ(m_logger->getLevel(first), LogDefs::WARNING);
}

TEST_F(LogSetupTest, AFileThatCannotBeOpenedAddsNothing) {
    const StringValue name = fileOutput(m_dir + "/missing-dir/x.log");
    Ref<Core::Exception> err = Common::enableFileLogging(name, LogDefs::INFO, -1, 1, false);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->getRootCause(), Core::CoreErrors::FILE_OPEN_FAILURE);
    EXPECT_EQ(registered(name), nullptr);
}

TEST_F(LogSetupTest, EventLoggingDefaultsToTheLogDirectoryAndDescribesItsFile) {
    Core::EventLogger* events = Core::System::instance()->getEventLogger();
    const std::string dir = Common::getDefaultLogFileDir().str();
    const std::string file = Common::getDefaultEventLogFileName().str();
    const StringValue path(dir + "/" + file);
    m_eventFiles.push_back(path);

    Ref<Core::Map> info;
    ASSERT_EQ(Common::enableEventLogging(StringValue(), StringValue(), LogDefs::FINE, info), nullptr);
    struct stat made;
    ASSERT_EQ(::stat(dir.c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);
    EXPECT_TRUE(events->ioObjectExists(path));
    EXPECT_EQ(events->getLogLevel(path), LogDefs::FINE);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size(), 3u);
    EXPECT_EQ(*info->getValue(Core::Value("file_name")), Core::Value(file.c_str()));
    EXPECT_EQ(*info->getValue(Core::Value("directory")), Core::Value(dir.c_str()));
    EXPECT_EQ(*info->getValue(Core::Value("log_level")), Core::Value("FINE"));

    // Again for the same path: only the level changes, the map is left alone.
    Ref<Core::Map> kept = info;
    ASSERT_EQ(Common::enableEventLogging(StringValue(dir), StringValue(file), LogDefs::ERROR, info),
              nullptr);
    EXPECT_EQ(info.get(), kept.get());
    EXPECT_EQ(events->getLogLevel(path), LogDefs::ERROR);
}

TEST_F(LogSetupTest, EventLoggingNamesALevelOutsideTheTableUnknown) {
    const StringValue path(m_dir + "/events.log");
    m_eventFiles.push_back(path);
    Ref<Core::Map> info;
    ASSERT_EQ(Common::enableEventLogging(StringValue(m_dir), StringValue("events.log"),
                                         static_cast<LogDefs::Level>(9), info),
              nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(*info->getValue(Core::Value("log_level")), Core::Value("UNKNOWN"));
}

TEST_F(LogSetupTest, AnEventDirectoryThatCannotBeCreatedIsReported) {
    std::ofstream(m_dir + "/plain") << "a file, not a directory";
    const std::string dir = m_dir + "/plain/log";
    Ref<Core::Map> info;
    Ref<Core::Exception> err =
        Common::enableEventLogging(StringValue(dir), StringValue(), LogDefs::INFO, info);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->getRootCause(), Core::CoreErrors::FILE_OPEN_FAILURE);
    EXPECT_EQ(err->getRootMsg(), StringValue("cannot create directory [" + dir + "]  to output log file"));
    EXPECT_EQ(info, nullptr);
}

}  // namespace
