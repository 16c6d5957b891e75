#include "core/services/file/OsFile.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "core/services/file/OsDir.h"
#include "core/services/file/User.h"

using Core::FileAccess;
using Core::FileWritePolicy;
using Core::OsDir;
using Core::OsFile;
using Core::StringValue;
using Core::User;

namespace {

class OsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/xq-osfile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override {
        ::nftw(m_root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
               16, FTW_DEPTH | FTW_PHYS);
    }
    StringValue path(const std::string& name) const { return StringValue(m_root + "/" + name); }
    void put(const std::string& name, const std::string& content) const {
        FILE* f = std::fopen(path(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }

    std::string m_root;
};

const FileWritePolicy ALL_POLICIES[] = {Core::WRITE_NONE, static_cast<FileWritePolicy>(1), Core::WRITE_SYNC,
                                        Core::WRITE_DEFERRED, Core::WRITE_BUFFERED};

TEST_F(OsFileTest, UnopenedHandleAndEmptyRequests) {
    OsFile file;
    char buffer[4] = {};
    EXPECT_EQ(file.read(buffer, 4), 0);
    EXPECT_EQ(file.seek(OsFile::ORIGIN_START, 0), -1);
    EXPECT_EQ(file.sync(), -1);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(file.close(), 0);

    ASSERT_EQ(file.create(path("f"), Core::READ_WRITE, Core::WRITE_DEFERRED), 0);
    EXPECT_EQ(file.write("ab", 0), 0);
    EXPECT_EQ(file.write("ab", -3), 0);
    EXPECT_EQ(file.read(buffer, 0), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(OsFile::getFileSize(path("f")), 0);

    // An access value outside 1 and 2 is refused before the file system is
    // touched, with errno 0.
    EXPECT_EQ(file.openFile(path("f"), static_cast<FileAccess>(3), Core::WRITE_NONE), -1);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(file.create(path("g"), Core::READ_ONLY, Core::WRITE_NONE), -1);
    EXPECT_FALSE(OsFile::isExists(path("g")));
}

TEST_F(OsFileTest, ReadOnlyFilesRefuseWritesUnderEveryPolicy) {
    put("data", "hello");
    for (FileWritePolicy policy : ALL_POLICIES) {
        OsFile file;
        ASSERT_EQ(file.openFile(path("data"), Core::READ_ONLY, policy), 0) << policy;
        char buffer[8] = {};
        EXPECT_EQ(file.read(buffer, 5), 5);
        EXPECT_EQ(std::string(buffer), "hello");
        EXPECT_LT(file.write("x", 1), 1) << policy;
        EXPECT_FALSE(file.isWritable());
        EXPECT_EQ(file.close(), 0);
        EXPECT_EQ(file.sync(), 0);  // nothing to sync on a read-only handle
    }
    OsFile writable;
    ASSERT_EQ(writable.openFile(path("data"), Core::READ_WRITE, Core::WRITE_NONE), 0);
    EXPECT_EQ(writable.write("J", 1), 1);
    EXPECT_EQ(writable.close(), 0);

    // Permission bits that allow reading only still allow READ_ONLY.
    ASSERT_EQ(::chmod(path("data").c_str(), 0400), 0);
    OsFile reader;
    EXPECT_EQ(reader.openFile(path("data"), Core::READ_ONLY, Core::WRITE_NONE), 0);
    EXPECT_EQ(reader.close(), 0);

    OsFile missing;
    EXPECT_EQ(missing.openFile(path("none"), Core::READ_ONLY, Core::WRITE_NONE), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(OsFileTest, CreateMakesPrivateFilesAndTruncatesExistingOnes) {
    const mode_t old = ::umask(022);
    for (FileWritePolicy policy : ALL_POLICIES) {
        const StringValue name = path("new" + std::to_string(policy));
        OsFile file;
        ASSERT_EQ(file.create(name, Core::READ_WRITE, policy), 0);
        EXPECT_EQ(file.write("abc", 3), 3);
        ASSERT_EQ(file.close(), 0);
        struct stat st;
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "policy " << policy;
        EXPECT_EQ(st.st_size, 3);

        // Again over the existing file: length 0, permission bits kept.
        ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
        ASSERT_EQ(file.create(name, Core::READ_WRITE, policy), 0);
        ASSERT_EQ(file.close(), 0);
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    ::umask(old);
}

TEST_F(OsFileTest, BufferedStreamSwitchesBetweenWritingAndReading) {
    OsFile file;
    ASSERT_EQ(file.create(path("s"), Core::READ_WRITE, Core::WRITE_BUFFERED), 0);
    ASSERT_EQ(file.setStreamBuffer(4096), 0);
    EXPECT_EQ(file.write("0123456789", 10), 10);
    EXPECT_EQ(file.size(), 10);
    ASSERT_EQ(file.seek(OsFile::ORIGIN_START, 2), 0);
    char buffer[4] = {};
    EXPECT_EQ(file.read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer), "234");
    // A write straight after a read lands at the current position.
    EXPECT_EQ(file.write("xy", 2), 2);
    ASSERT_EQ(file.seek(OsFile::ORIGIN_START, 0), 0);
    char all[11] = {};
    EXPECT_EQ(file.read(all, 10), 10);
    EXPECT_EQ(std::string(all), "01234xy789");
    EXPECT_EQ(file.read(all, 10), 0);  // end of file
    EXPECT_EQ(file.close(), 0);

    OsFile plain;
    ASSERT_EQ(plain.create(path("p"), Core::READ_WRITE, Core::WRITE_NONE), 0);
    EXPECT_EQ(plain.setStreamBuffer(4096), -1);  // no stream to buffer
    EXPECT_EQ(plain.close(), 0);
}

TEST_F(OsFileTest, AllocateReachesTheLengthAndReturnsToTheOrigin) {
    OsFile file;
    ASSERT_EQ(file.create(path("a"), Core::READ_WRITE, Core::WRITE_NONE), 0);
    EXPECT_EQ(file.allocate(OsFile::ORIGIN_START, 0), 0);
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.allocate(OsFile::ORIGIN_START, 1000), 0);
    EXPECT_EQ(file.size(), 1000);
    EXPECT_EQ(file.tell(), 0);
    EXPECT_EQ(file.allocate(OsFile::ORIGIN_END, 24), 0);
    EXPECT_EQ(file.size(), 1024);
    EXPECT_EQ(file.tell(), 1000);
    EXPECT_EQ(file.close(), 0);
}

TEST_F(OsFileTest, StaticFileOperations) {
    EXPECT_FALSE(OsFile::isExists(path("x")));
    EXPECT_EQ(OsFile::getFileSize(path("x")), 0);
    EXPECT_FALSE(OsFile::remove(path("x")));

    put("a", "aaa");
    put("b", "b");
    EXPECT_FALSE(OsFile::rename(path("a"), path("b"), false));
    EXPECT_EQ(OsFile::getFileSize(path("a")), 3);
    EXPECT_EQ(OsFile::getFileSize(path("b")), 1);
    EXPECT_TRUE(OsFile::rename(path("a"), path("b"), true));
    EXPECT_FALSE(OsFile::isExists(path("a")));
    EXPECT_EQ(OsFile::getFileSize(path("b")), 3);
    EXPECT_TRUE(OsFile::rename(path("b"), path("c"), false));
    EXPECT_TRUE(OsFile::remove(path("c")));
    EXPECT_FALSE(OsFile::isExists(path("c")));

    ASSERT_EQ(OsDir::create(path("d")), 0);
    EXPECT_TRUE(OsFile::isExists(path("d")));  // any kind of file
}

TEST_F(OsFileTest, DirectoryStreamListsEveryEntryThenTheEmptyName) {
    ASSERT_EQ(OsDir::create(path("d")), 0);
    EXPECT_EQ(OsDir::create(path("d")), -1);
    EXPECT_EQ(errno, EEXIST);
    put("d/f1", "");
    ASSERT_EQ(OsDir::create(path("d/sub")), 0);

    OsDir dir;
    EXPECT_EQ(dir.read(), StringValue());  // closed
    ASSERT_EQ(dir.openDirectory(path("d")), 0);
    std::set<std::string> names;
    for (StringValue name = dir.read(); !name.isEmpty(); name = dir.read()) names.insert(name.str());
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "f1", "sub"}));
    dir.rewind();
    EXPECT_FALSE(dir.read().isEmpty());
    EXPECT_EQ(dir.close(), 0);
    EXPECT_EQ(dir.close(), 0);

    EXPECT_EQ(dir.openDirectory(path("d/f1")), -1);
    EXPECT_FALSE(dir.isOpen());
    EXPECT_FALSE(OsDir::isExists(path("d/f1")));
    EXPECT_TRUE(OsDir::isDirectory(path("d/sub")));
    EXPECT_EQ(OsDir::create(path("missing/x")), -1);

    // A directory replaces only an empty directory.
    ASSERT_EQ(OsDir::create(path("e")), 0);
    EXPECT_FALSE(OsDir::rename(path("e"), path("d"), true));
    EXPECT_FALSE(OsDir::rename(path("e"), path("d/sub"), false));
    EXPECT_TRUE(OsDir::rename(path("e"), path("d/sub"), true));
    EXPECT_FALSE(OsDir::isExists(path("e")));
}

TEST_F(OsFileTest, UserAndDirectories) {
    StringValue name;
    int32_t id = 0;
    EXPECT_TRUE(User::getUserName(name, id));
    EXPECT_EQ(id, User::getUserId());
    EXPECT_FALSE(name.isEmpty());

    const char* saved = std::getenv("HOME");
    const std::string home = saved ? saved : "";
    ::setenv("HOME", "", 1);
    EXPECT_TRUE(User::getHomeDirectory().isEmpty());
    ::setenv("HOME", "/somewhere", 1);
    EXPECT_EQ(User::getHomeDirectory(), "/somewhere");
    if (saved)
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(User::getCurrentDirectory(), cwd);
}

}  // namespace
