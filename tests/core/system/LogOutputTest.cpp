#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"
#include "core/system/FileIo.h"
#include "core/system/StdIo.h"
#include "core/system/SysLogger.h"

using namespace Core;

namespace {

// A fresh directory for the test's files, removed with them at the end.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/xq-logoutput-XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back(0);
        ASSERT_NE(mkdtemp(path.data()), nullptr);
        m_dir = path.data();
    }
    void TearDown() override {
        if (!m_dir.empty())
            nftw(m_dir.c_str(),
                 [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
                 16, FTW_DEPTH | FTW_PHYS);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    static bool exists(const std::string& file) { return ::access(file.c_str(), F_OK) == 0; }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void write(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    static Ref<Blob> text(const std::string& line) {
        return Ref<Blob>(new Blob(line.c_str(), line.size() + 1));
    }

    std::string m_dir;
};

// Record k of a rotation case: 59 times the k-th letter and a newline.
std::string record(int k) { return std::string(59, static_cast<char>('a' + k)) + "\n"; }

// The records a file holds, as their letters ("ab": records a and b).
std::string letters(const std::string& contents) {
    std::string out;
    for (size_t at = 0; at + 60 <= contents.size(); at += 60) out += contents[at];
    if (contents.size() % 60) out += "?";
    return out;
}

}  // namespace

// ---- File outputs ----

using FileIoTest = TempDirTest;

TEST_F(FileIoTest, RotatesBySizeAndCount) {
    struct Case {
        const char* what;
        int32_t limit;
        int32_t count;
        bool append;
        int records;
        // Contents of name, name.1, name.2, ... ("-": absent), by record letters.
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"no limit", -1, 2, false, 3, {"abc", "-"}},
        {"the record crossing the limit stays in the old file", 100, 2, false, 3, {"c", "ab", "-"}},
        {"exactly at the limit switches", 120, 2, false, 3, {"c", "ab", "-"}},
        {"the oldest beyond the count is deleted", 100, 2, false, 7, {"g", "ef", "cd", "-"}},
        {"count 3 shifts three and then deletes", 100, 3, false, 10, {"", "ij", "gh", "ef", "-"}},
        {"count 0 only empties the file", 100, 0, false, 3, {"c", "-"}},
        {"count 0 with append keeps the file", 100, 0, true, 3, {"abc", "-"}},
        {"count 1 with append", 100, 1, true, 5, {"e", "cd", "-"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = path("case" + std::to_string(n++) + ".log");
        Ref<FileIo> file(new FileIo(name, 1, c.limit, c.count, c.append));
        ASSERT_EQ(file->openFile(true), nullptr) << c.what;
        for (int k = 0; k < c.records; ++k) ASSERT_EQ(file->output(text(record(k)).get()), nullptr);
        for (size_t i = 0; i < c.files.size(); ++i) {
            const std::string numbered = i == 0 ? name : name + "." + std::to_string(i);
            if (c.files[i] == "-")
                EXPECT_FALSE(exists(numbered)) << c.what << ": " << numbered;
            else
                EXPECT_EQ(letters(contents(numbered)), c.files[i]) << c.what << ": " << numbered;
        }
    }
}

TEST_F(FileIoTest, AFreshObjectReplacesTheFirstOldFileOfAnEarlierRun) {
    const std::string name = path("restart.log");
    write(name + ".1", "old run\n");
    write(name + ".2", "older run\n");
    Ref<FileIo> file(new FileIo(name, 1, 10, 2, false));
    ASSERT_EQ(file->openFile(true), nullptr);
    ASSERT_EQ(file->output(text("0123456789\n").get()), nullptr);
    EXPECT_EQ(contents(name + ".1"), "0123456789\n");
    EXPECT_EQ(contents(name + ".2"), "older run\n");
    EXPECT_EQ(contents(name), "");
}

TEST_F(FileIoTest, OpensCreatesKeepsOrEmpties) {
    const std::string missing = path("missing.log");
    Ref<FileIo> absent(new FileIo(missing, 1, -1, 1, true));
    Ref<Exception> err = absent->openFile(false);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->getLastCause(), CoreErrors::FILE_OPEN_FAILURE);
    EXPECT_EQ(err->getLastMsg(), StringValue("file_path=" + missing));
    EXPECT_FALSE(exists(missing));
    // Not open: writes nothing and reports nothing.
    EXPECT_EQ(absent->output(text("x\n").get()), nullptr);
    EXPECT_FALSE(exists(missing));

    struct Case {
        bool create;
        bool append;
        const char* after;
    };
    const Case cases[] = {
        {true, true, "old\nnew\n"}, {true, false, "new\n"}, {false, false, "old\nnew\n"}};
    for (const Case& c : cases) {
        const std::string name = path("existing.log");
        write(name, "old\n");
        Ref<FileIo> file(new FileIo(name, 1, -1, 1, c.append));
        ASSERT_EQ(file->openFile(c.create), nullptr);
        ASSERT_EQ(file->output(text("new\n").get()), nullptr);
        EXPECT_EQ(contents(name), c.after) << c.create << c.append;
    }
}

TEST_F(FileIoTest, CreatesFilesOwnerOnly) {
    const mode_t old = umask(0);
    const std::string name = path("private.log");
    Ref<FileIo> file(new FileIo(name, 1, -1, 1, false));
    Ref<Exception> err = file->openFile(true);
    umask(old);
    ASSERT_EQ(err, nullptr);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileIoTest, ReadsTheRestOfTheFileOnce) {
    const std::string name = path("ten.txt");
    write(name, "0123456789");
    Ref<FileIo> file(new FileIo(name, 1, -1, 1, true));
    ASSERT_EQ(file->openFile(false), nullptr);
    Ref<Blob> first = file->read();
    ASSERT_EQ(first->getLength(), 11u);
    EXPECT_EQ(std::string(first->getData(), 10), "0123456789");
    EXPECT_EQ(first->getData()[10], 0);
    Ref<Blob> second = file->read();
    ASSERT_EQ(second->getLength(), 1u);
    EXPECT_EQ(second->getData()[0], 0);
}

namespace {

class RecordingHandler : public InputHandler {
public:
    Ref<Exception> handleInput(IoObject*, Blob* line) override {
        m_lines.push_back(std::string(line->getData(), line->getLength()));
        Ref<Exception> err = m_fail ? XQ_ERROR(CoreErrors::INVALID_ARG, "bad line") : nullptr;
        // Last: the waiting test may go on at once.
        m_received->give();
        return err;
    }
    std::vector<std::string> m_lines;
    Ref<Semaphore> m_received{new Semaphore(0)};
    bool m_fail = false;
};

}  // namespace

TEST_F(FileIoTest, ReadToInputHandsTheFileToTheHandlerOnce) {
    const std::string name = path("policy.txt");
    write(name, "a=1\nb=2\n");
    RecordingHandler handler;
    Ref<FileIo> file(new FileIo(name, 1, -1, 1, true));
    ASSERT_EQ(file->openFile(false), nullptr);
    EXPECT_EQ(file->readToInput(), nullptr);  // no handler yet: the text goes nowhere
    file = new FileIo(name, 1, -1, 1, true);
    ASSERT_EQ(file->openFile(false), nullptr);
    file->setInputHandler(&handler);
    handler.m_fail = true;
    Ref<Exception> err = file->readToInput();
    ASSERT_EQ(handler.m_lines.size(), 1u);
    EXPECT_EQ(handler.m_lines[0], std::string("a=1\nb=2\n", 9));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->getRootCause(), CoreErrors::INVALID_ARG);
    bool framed = false;
    for (const Ref<ExceptionFrame>& frame : err->getTrace())
        framed = framed || frame->getFunction() == "readToInput";
    EXPECT_TRUE(framed) << err->toString();
}

TEST_F(FileIoTest, OneOutputPerPath) {
    Ref<FileIo> a(new FileIo(path("x.log"), 1, -1, 1, false));
    Ref<FileIo> sameAsA(new FileIo(path("x.log"), 1, 100, 3, true));
    Ref<FileIo> b(new FileIo(path("x.log.1"), 1, -1, 1, false));
    EXPECT_EQ(a->compare(sameAsA.get()), 0);
    EXPECT_NE(a->compare(b.get()), 0);
    EXPECT_NE(a->compare(StdIo::instance()), 0);
    EXPECT_EQ(a->compare(StdIo::instance()), -StdIo::instance()->compare(a.get()));
}

TEST_F(FileIoTest, ALoggedFileRotatesUnderTheLogger) {
    const std::string name = path("xq.log");
    Ref<FileIo> file(new FileIo(name, 1, 200, 1, false));
    ASSERT_EQ(file->openFile(true), nullptr);
    Ref<SysLogger> logger(new SysLogger());
    logger->addIoObject(file.get(), LogDefs::INFO);
    logger->addModule("m");
    ASSERT_EQ(logger->start(), nullptr);
    for (int i = 0; i < 5; ++i)
        logger->log("m", LogDefs::INFO, LogDefs::NORMAL, "F", 1, "f", std::string(100, 'a' + i));
    // Stopping waits for every record queued before it.
    ASSERT_EQ(logger->stop(), nullptr);
    const std::string current = contents(name);
    const std::string old = contents(name + ".1");
    EXPECT_NE(old.find(std::string(100, 'c')), std::string::npos) << old;
    EXPECT_NE(old.find(std::string(100, 'd')), std::string::npos) << old;
    EXPECT_NE(current.find(std::string(100, 'e')), std::string::npos) << current;
    EXPECT_EQ(current.find(std::string(100, 'd')), std::string::npos) << current;
    EXPECT_FALSE(exists(name + ".2"));
}

// ---- The console ----

TEST(StdIoTest, OneConsoleWithItsOwnThread) {
    StdIo* console = StdIo::instance();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(StdIo::instance(), console);
    ASSERT_NE(console->getThread(), nullptr);
    EXPECT_EQ(console->getThread()->getName(), "StdIo");
    EXPECT_EQ(console->getDataType(), 1);
}

TEST(StdIoTest, WritesTheTextUpToItsNul) {
    const char bytes[] = "line one\n\0ignored";
    Ref<Blob> text(new Blob(bytes, sizeof bytes));
    testing::internal::CaptureStdout();
    EXPECT_EQ(StdIo::instance()->output(text.get()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "line one\n");
}

TEST(StdIoTest, ReadsLinesFromStandardInputWhileEnabled) {
    StdIo* console = StdIo::instance();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int savedStdin = dup(STDIN_FILENO);
    ASSERT_GE(savedStdin, 0);
    ASSERT_EQ(dup2(pipeFds[0], STDIN_FILENO), STDIN_FILENO);
    close(pipeFds[0]);

    // Outlives the test: the console's thread may still be returning from it.
    static RecordingHandler& handler = *new RecordingHandler();
    handler.m_lines.clear();
    console->setInputHandler(&handler);
    console->setInputEnabled(true);
    // Backspace takes back a character, carriage returns are dropped, an
    // empty line is a line.
    const char input[] = "ab\bc\r\n\nlast\n";
    ASSERT_EQ(write(pipeFds[1], input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
    bool received = true;
    for (int i = 0; i < 3; ++i) received = received && handler.m_received->tryTake(5000);
    console->setInputEnabled(false);
    // End of input lets the reader see that input is off before the real
    // standard input comes back.
    close(pipeFds[1]);
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    ASSERT_TRUE(received);
    console->setInputHandler(nullptr);
    ASSERT_EQ(handler.m_lines.size(), 3u);
    EXPECT_EQ(handler.m_lines[0], std::string("ac", 3));
    EXPECT_EQ(handler.m_lines[1], std::string("", 1));
    EXPECT_EQ(handler.m_lines[2], std::string("last", 5));
}
