#include "core/services/file/Directory.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/lang/CoreErrors.h"
#include "core/services/file/FileErrors.h"
#include "core/services/file/FileManager.h"
#include "core/services/file/FileUtils.h"
#include "core/services/file/OsDir.h"

using Core::Directory;
using Core::FileErrors;
using Core::FileManager;
using Core::FileUtils;
using Core::Ref;
using Core::StringValue;
using Core::TSet;

namespace {

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/xq-dir-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override {
        ::nftw(m_root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
               16, FTW_DEPTH | FTW_PHYS);
    }
    std::string path(const std::string& name) const { return m_root + "/" + name; }
    void touch(const std::string& name) const {
        const int fd = ::open(path(name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    void mkdir(const std::string& name) const { ASSERT_EQ(::mkdir(path(name).c_str(), 0775), 0) << name; }

    // The directory of the data-store examples: two valid store files, an
    // invalid one, a text file, a zero timestamp and a subdirectory.
    void makeStoreFixture(const std::string& dir) const {
        mkdir(dir);
        for (const char* name : {"m1_store_100", "m1_store_300", "m1_store_200.INVALID", "notes.txt", "m1_store_0"})
            touch(dir + "/" + name);
        mkdir(dir + "/old");
    }

    std::string m_root;
};

std::vector<std::string> toVector(const TSet<StringValue>& set) {
    std::vector<std::string> out;
    for (const StringValue& s : set) out.push_back(s.str());
    return out;
}

TEST(FileUtilsTest, NameRules) {
    int32_t version = -1;
    const struct {
        const char* text;
        int32_t version;
    } versions[] = {{"2.0.0", 1}, {"2.0.1", 2}, {"2.0.10", 3}, {" 2.0.0", 3}, {"", 3}};
    for (const auto& c : versions) {
        EXPECT_FALSE(FileUtils::getSNVersion(version, StringValue(c.text)));
        EXPECT_EQ(version, c.version) << '"' << c.text << '"';
    }

    EXPECT_FALSE(FileUtils::isValidFile(StringValue("INVALID")));
    EXPECT_TRUE(FileUtils::isValidFile(StringValue("x.invalid")));
    EXPECT_FALSE(FileUtils::isValidFile(StringValue("x.INVALID.")));
    EXPECT_TRUE(FileUtils::isValidFile(StringValue("")));

    const struct {
        const char* in;
        const char* stripped;
        const char* base;
    } paths[] = {{"/data//", "/data", "data"}, {"/", "/", ""}, {"", "", ""}, {"/a/b/", "/a/b", "b"},
                 {"a//b", "a//b", "b"}};
    for (const auto& c : paths) {
        EXPECT_EQ(FileUtils::stripSlashes(StringValue(c.in)), c.stripped) << c.in;
        EXPECT_EQ(FileUtils::getBaseName(StringValue(c.in)), c.base) << c.in;
    }

    EXPECT_EQ(FileUtils::getFileTimestamp(StringValue("m1_store_900")), "900");
    EXPECT_EQ(FileUtils::getFileTimestamp(StringValue("m1")), "m1");
    EXPECT_EQ(FileUtils::getFileTimestamp(StringValue("a_b_")), "b");
    EXPECT_EQ(FileUtils::getFileTimestamp(StringValue("")), "");
    EXPECT_EQ(FileUtils::compareFileTimestamp(StringValue("x_20"), StringValue("x_3")), 17);
    EXPECT_EQ(FileUtils::compareFileTimestamp(StringValue("x_5.INVALID"), StringValue("x_5")), 0);

    uint64_t stamp = 0;
    EXPECT_TRUE(FileUtils::isTimestamp(StringValue(" 42"), stamp));
    EXPECT_EQ(stamp, 42u);
    for (const char* bad : {"0", "", "4x", "x", "-1", "99999999999999999999", "200.INVALID"})
        EXPECT_FALSE(FileUtils::isTimestamp(StringValue(bad), stamp)) << bad;

    StringValue snap;
    FileUtils::getSnapFile(snap, StringValue("/d/m1"));
    EXPECT_EQ(snap, "/d/m1_snap");
    EXPECT_EQ(FileUtils::getSystemError(2), StringValue("2-") + FileUtils::getErrorString(2));
    EXPECT_FALSE(FileUtils::getErrorString(2).isEmpty());
}

TEST(FileUtilsTest, PathsFromNamesStayUnderTheRoot) {
    StringValue out;
    EXPECT_FALSE(FileUtils::getDirTree(out, StringValue("/data/ms"), StringValue("orders"), StringValue("m1")));
    EXPECT_EQ(out, "/data/ms/orders/m1");
    EXPECT_FALSE(FileUtils::getStoreFile(out, StringValue("/data/ms/orders"), StringValue("m1"), StringValue("m1")));
    EXPECT_EQ(out, "/data/ms/orders/m1/m1_store");
    EXPECT_FALSE(FileUtils::getLoadFile(out, StringValue("d"), StringValue(""), StringValue("m1")));
    EXPECT_EQ(out, "d//m1_load");
    EXPECT_FALSE(FileUtils::getMemberDirectory(out, StringValue("/data/"), StringValue("ms"), StringValue("orders"),
                                               StringValue("m1")));
    EXPECT_EQ(out, "/data/ms/orders/m1");

    const StringValue withNul("a\0b", 3);
    const StringValue refused[] = {StringValue("a/b"), StringValue(".."), StringValue("x..y"), withNul,
                                   StringValue("/abs")};
    for (const StringValue& name : refused) {
        out = StringValue("stale");
        Ref<Core::Exception> err = FileUtils::getDirTree(out, StringValue("/data"), StringValue("ms"), name);
        ASSERT_TRUE(err) << name;
        EXPECT_EQ(err->getRootCause(), Core::CoreErrors::INVALID_ARG);
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(FileUtils::getStoreFile(out, StringValue("/data"), name, StringValue("m1")));
        EXPECT_TRUE(FileUtils::getMemberDirectory(out, StringValue("/data"), name, StringValue("s"), StringValue("m")));
    }
    // "." is a harmless name: the result is still under the root.
    EXPECT_FALSE(FileUtils::getDirTree(out, StringValue("/data"), StringValue("."), StringValue("m1")));

    EXPECT_TRUE(FileUtils::isUnderRoot(StringValue("/data/./a/../b"), StringValue("/data/")));
    EXPECT_FALSE(FileUtils::isUnderRoot(StringValue("/data/a/../../etc"), StringValue("/data")));
    EXPECT_FALSE(FileUtils::isUnderRoot(StringValue("/database/x"), StringValue("/data")));
    EXPECT_FALSE(FileUtils::isUnderRoot(StringValue("rel/../../x"), StringValue("rel")));
    EXPECT_FALSE(FileUtils::isUnderRoot(StringValue("/data/x"), StringValue("data")));
}

TEST_F(DirectoryTest, TimestampsOfFilesMadeInOneSecondDiffer) {
    const StringValue base(path("m1_store"));
    StringValue first = base;
    StringValue second = base;
    FileUtils::addFileTimestamp(first);
    FileUtils::addFileTimestamp(second);
    EXPECT_NE(first, second);
    EXPECT_GT(FileUtils::compareFileTimestamp(second, first), 0);
    uint64_t stamp = 0;
    ASSERT_TRUE(FileUtils::isTimestamp(FileUtils::getFileTimestamp(first), stamp));
    EXPECT_GE(stamp, static_cast<uint64_t>(std::time(nullptr)) - 1);

    // Names already on disk (another process, or one marked invalid since)
    // are passed over.
    const std::string next = base.str() + "_" + std::to_string(stamp + 2);
    touch("m1_store_" + std::to_string(stamp + 2));
    touch("m1_store_" + std::to_string(stamp + 3) + ".INVALID");
    StringValue third = base;
    FileUtils::addFileTimestamp(third);
    EXPECT_NE(third.str(), next);
    EXPECT_GE(FileUtils::compareFileTimestamp(third, StringValue(next)), 2);
}

TEST_F(DirectoryTest, CreateMakesEachLevelOfTheSubPath) {
    Directory dir;
    EXPECT_TRUE(dir.create(StringValue(m_root), StringValue("ms/sp/m1")));
    EXPECT_EQ(dir.getPath(), path("ms/sp/m1"));
    EXPECT_TRUE(Directory::isExists(StringValue(path("ms/sp/m1"))));
    EXPECT_TRUE(dir.create(StringValue(m_root), StringValue("ms/sp/m1")));  // every level exists

    // An empty part ends the walk: later levels are not made.
    EXPECT_TRUE(dir.create(StringValue(m_root), StringValue("a//b")));
    EXPECT_EQ(dir.getPath(), path("a//b"));
    EXPECT_TRUE(Directory::isExists(StringValue(path("a"))));
    EXPECT_FALSE(Directory::isExists(StringValue(path("a/b"))));
    EXPECT_TRUE(dir.create(StringValue(m_root), StringValue("/c")));
    EXPECT_FALSE(Directory::isExists(StringValue(path("c"))));

    EXPECT_FALSE(dir.create(StringValue(path("missing")), StringValue("x")));
    EXPECT_TRUE(dir.create(StringValue(path("missing"))));
    EXPECT_TRUE(Directory::isExists(StringValue(path("missing"))));
}

TEST_F(DirectoryTest, WalkGoesFromNewestToOldestAndEndsExplicitly) {
    makeStoreFixture("m1");
    Directory dir;
    ASSERT_TRUE(dir.create(StringValue(path("m1"))));
    ASSERT_FALSE(dir.read());
    EXPECT_EQ(dir.getFileCount(), 2u);  // 100 and 300 only

    std::vector<std::string> walked;
    StringValue file;
    StringValue previous;
    for (int guard = 0; guard < 10; ++guard) {
        ASSERT_FALSE(dir.getNextFile(file, previous));
        if (file.isEmpty()) break;
        walked.push_back(file.str());
        previous = file;
    }
    EXPECT_EQ(walked, (std::vector<std::string>{path("m1/m1_store_300"), path("m1/m1_store_100")}));

    // A previous that is not in the map, or not a timestamp, ends the walk.
    file = StringValue("stale");
    dir.getNextFile(file, StringValue("m1_store_200"));
    EXPECT_TRUE(file.isEmpty());
    file = StringValue("stale");
    dir.getNextFile(file, StringValue("notes.txt"));
    EXPECT_TRUE(file.isEmpty());

    // Names entered by hand join the walk; a name without a timestamp does not.
    dir.addFile(StringValue("m1_store_200"));
    dir.addFile(StringValue("m1_store"));
    dir.getNextFile(file, StringValue(path("m1/m1_store_300")));
    EXPECT_EQ(file, path("m1/m1_store_200").c_str());

    Directory empty;
    file = StringValue("stale");
    EXPECT_FALSE(empty.getNextFile(file, StringValue()));
    EXPECT_TRUE(file.isEmpty());
}

TEST_F(DirectoryTest, TwoFilesWithOneTimestampKeepOneEntry) {
    mkdir("d");
    touch("d/a_5");
    touch("d/b_5");
    Directory dir;
    ASSERT_TRUE(dir.create(StringValue(path("d"))));
    ASSERT_FALSE(dir.read());
    EXPECT_EQ(dir.getFileCount(), 1u);
}

TEST_F(DirectoryTest, ListingIntoASet) {
    makeStoreFixture("m1");
    TSet<StringValue> all;
    EXPECT_FALSE(Directory::read(all, StringValue(path("m1")), false));
    EXPECT_EQ(toVector(all), (std::vector<std::string>{path("m1/m1_store_100"), path("m1/m1_store_200.INVALID"),
                                                      path("m1/m1_store_300")}));
    TSet<StringValue> valid;
    EXPECT_FALSE(Directory::read(valid, StringValue(path("m1")), true));
    EXPECT_EQ(toVector(valid), (std::vector<std::string>{path("m1/m1_store_100"), path("m1/m1_store_300")}));

    // The stepping read answers the subdirectory and the timestamped files,
    // then the empty name.
    Core::OsDir stream;
    StringValue name;
    std::vector<std::string> stepped;
    for (int guard = 0; guard < 20; ++guard) {
        ASSERT_FALSE(Directory::read(name, stream, StringValue(path("m1"))));
        if (name.isEmpty()) break;
        stepped.push_back(name.str());
    }
    std::sort(stepped.begin(), stepped.end());
    EXPECT_EQ(stepped, (std::vector<std::string>{"m1_store_100", "m1_store_200.INVALID", "m1_store_300", "old"}));
    stream.close();

    Ref<Core::Exception> err = Directory::read(name, stream, StringValue(path("none")));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), FileErrors::DIRECTORY_DOES_NOT_EXIST);
    Directory missing;
    missing.create(StringValue(path("none")), StringValue("x"));
    err = missing.read();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), FileErrors::DIRECTORY_DOES_NOT_EXIST);
}

TEST_F(DirectoryTest, RecursiveListingCoversTheTreeAndSurvivesLinkLoops) {
    mkdir("root");
    mkdir("root/ms");
    mkdir("root/ms/m1");
    touch("root/a_1");
    touch("root/ms/m1/m1_store_7");
    touch("root/ms/m1/m1_store_8.INVALID");
    touch("root/ms/readme");
    // A link back to the top must not make the walk endless.
    ASSERT_EQ(::symlink(path("root").c_str(), path("root/ms/loop_9").c_str()), 0);

    TSet<StringValue> files;
    EXPECT_FALSE(Directory::readRecursive(files, StringValue(path("root"))));
    EXPECT_EQ(toVector(files), (std::vector<std::string>{path("root/a_1"), path("root/ms/m1/m1_store_7")}));

    TSet<StringValue> everything;
    EXPECT_FALSE(Directory::readRecursive(everything, StringValue(path("root")), false));
    EXPECT_EQ(everything.size(), 3u);

    TSet<StringValue> none;
    EXPECT_FALSE(Directory::readRecursive(none, StringValue(path("missing")), true));
    EXPECT_TRUE(none.empty());
}

TEST_F(DirectoryTest, ManagerHandsOutObjectsEvenWhenTheyFail) {
    FileManager manager;
    Ref<Directory> dir;
    Ref<Core::Exception> err = manager.createDirectory(dir, StringValue(path("missing")), StringValue("x"));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), "0");
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->getPath(), path("missing/x"));
    EXPECT_FALSE(manager.createDirectory(dir, StringValue(m_root), StringValue("ms")));
    EXPECT_TRUE(manager.isExists(StringValue(path("ms")), true));

    Ref<Core::File> file;
    err = manager.openFile(file, StringValue(path("nofile")), Core::READ_ONLY, Core::WRITE_NONE);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), FileErrors::FILE_ERROR);
    EXPECT_EQ(err->getRootMsg().str().rfind("2-", 0), 0u) << err->getRootMsg();
    EXPECT_EQ(err->getTraceSize(), 3u);  // the file's frame, openFile, and the short form
    EXPECT_TRUE(file);

    ASSERT_FALSE(manager.createFile(file, StringValue(path("ms/f")), Core::READ_WRITE, Core::WRITE_DEFERRED));
    EXPECT_TRUE(manager.isExists(StringValue(path("ms/f")), false));
    EXPECT_FALSE(manager.isExists(StringValue(path("ms/f")), true));
    EXPECT_FALSE(manager.closeFile(*file));
}

TEST_F(DirectoryTest, CurrentDirectoryFallsBackToHome) {
    const int here = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(here, 0);
    mkdir("gone");
    ASSERT_EQ(::chdir(path("gone").c_str()), 0);
    ASSERT_EQ(::rmdir(path("gone").c_str()), 0);

    const char* saved = std::getenv("HOME");
    const std::string home = saved ? saved : "";
    ::setenv("HOME", "/home/xq", 1);
    EXPECT_EQ(FileUtils::getCurrentDirectory(), "/home/xq");
    ::unsetenv("HOME");
    EXPECT_TRUE(FileUtils::getCurrentDirectory().isEmpty());
    if (saved) ::setenv("HOME", home.c_str(), 1);

    ASSERT_EQ(::fchdir(here), 0);
    ::close(here);
    EXPECT_FALSE(FileUtils::getCurrentDirectory().isEmpty());
}

}  // namespace
