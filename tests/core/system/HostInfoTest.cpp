#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/system/NetworkAddress.h"
#include "core/system/ProcFs.h"
#include "core/system/Process.h"
#include "core/system/Processor.h"

namespace {

const std::string kProc = std::string(XQ_TEST_DATA_DIR) + "/proc";

std::string path(const char* name) { return kProc + "/" + name; }

// A fresh directory under the temporary directory, removed with its files.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/xq-hostinfo-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() {
        for (const std::string& f : m_files) unlink(f.c_str());
        rmdir(m_path.c_str());
    }
    std::string write(const char* name, const std::string& bytes) {
        std::string file = m_path + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        m_files.push_back(file);
        return file;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

std::vector<std::string> strings(char** vector) {
    std::vector<std::string> out;
    for (char** p = vector; p && *p; ++p) out.emplace_back(*p);
    return out;
}

}  // namespace

// ---- the own process record ------------------------------------------------------

TEST(ProcFsTest, StatParsesACommandNameHoldingParenthesesAndBlanks) {
    char text[] =
        // Field n holds n, but for the tty.
        "77 (a (b) c) R 4 5 6 1025 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 "
        "30 31 32 33 34 35";
    proc_data p;
    std::memset(&p, 0, sizeof p);
    EXPECT_EQ(1025, stat2proc(text, &p));
    EXPECT_EQ(77, p.pid);
    EXPECT_STREQ("a (b) c", p.cmd);
    EXPECT_EQ('R', p.state);
    EXPECT_EQ(1025, p.tty);
    EXPECT_EQ(4, p.ppid);
    EXPECT_EQ(8, p.tpgid);
    EXPECT_EQ(9u, p.flags);
    EXPECT_EQ(10u, p.min_flt);   // stat 10
    EXPECT_EQ(11u, p.cmin_flt);  // stat 11
    EXPECT_EQ(12u, p.maj_flt);   // stat 12
    EXPECT_EQ(14, p.utime);
    EXPECT_EQ(15, p.stime);
    EXPECT_EQ(20u, p.nlwp);
    EXPECT_EQ(23u, p.vsize);
    EXPECT_EQ(24u, p.rss);
    EXPECT_EQ(31u, p.signal);
    EXPECT_EQ(35u, p.wchan);
}

TEST(ProcFsTest, StatKeepsAtMost39CharactersOfTheCommandName) {
    std::string name(50, 'n');
    std::string line = "1 (" + name + ") S 0 0 0 0";
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    proc_data p;
    std::memset(&p, 0, sizeof p);
    EXPECT_EQ(0, stat2proc(text.data(), &p));
    EXPECT_EQ(std::string(39, 'n'), p.cmd);
    EXPECT_EQ(-1, p.tty);  // tty 0 is stored as -1
}

TEST(ProcFsTest, ReadprocFillsTheRecordFromAProcessDirectory) {
    proc_data p;
    ASSERT_EQ(1, readproc_at(path("self").c_str(), &p));
    EXPECT_EQ(4242, p.pid);
    EXPECT_STREQ("my) prog", p.cmd);
    EXPECT_EQ('S', p.state);
    EXPECT_EQ(-1, p.tty);
    EXPECT_EQ(-1, p.tpgid);
    EXPECT_EQ(300, p.utime);
    EXPECT_EQ(45, p.stime);
    EXPECT_EQ(3u, p.nlwp);
    EXPECT_EQ(123457536u, p.vsize);
    EXPECT_EQ(2500u, p.rss);
    EXPECT_EQ(18446744073709551615ull, p.rss_rlim);
    EXPECT_EQ(65536u, p.blocked);
    EXPECT_EQ(17u, p.sigcatch);
    // statm
    EXPECT_EQ(30141, p.size);
    EXPECT_EQ(2500, p.resident);
    EXPECT_EQ(1200, p.drs);
    // The user is the caller's real user, whatever owns the directory.
    char user[12];
    ASSERT_EQ(1, user_from_uid(user));
    EXPECT_STREQ(user, p.user);
    EXPECT_EQ(std::vector<std::string>({"xq-member", "-metaspace", "ms", "-password", "hunter2",
                                        "-Dsecurity.Secret=abc"}),
              strings(p.cmdline));
    freeprocData(&p);
    EXPECT_EQ(nullptr, p.cmdline);
    freeprocData(nullptr);
}

TEST(ProcFsTest, ReadprocOfAMissingDirectoryGivesAClearedRecord) {
    proc_data p;
    std::memset(&p, 0x5A, sizeof p);
    EXPECT_EQ(0, readproc_at(path("no-such-process").c_str(), &p));
    EXPECT_EQ(nullptr, p.cmdline);
    EXPECT_EQ(0u, p.nlwp);
    EXPECT_STREQ("", p.user);

    // A directory without a stat file is no process either.
    std::memset(&p, 0x5A, sizeof p);
    EXPECT_EQ(0, readproc_at(path("host/net").c_str(), &p));
    EXPECT_EQ(nullptr, p.cmdline);
}

TEST(ProcFsTest, ReadprocReadsTheRunningProcess) {
    proc_data p;
    ASSERT_EQ(1, readproc(&p));
    EXPECT_EQ(getpid(), p.pid);
    EXPECT_GE(p.nlwp, 1u);
    EXPECT_GT(p.rss, 0u);
    ASSERT_NE(nullptr, p.cmdline);
    EXPECT_NE(nullptr, std::strstr(p.cmdline[0], "test_core_system"));
    freeprocData(&p);
    EXPECT_EQ(getpid(), Core::Process::getProcessId());
    EXPECT_GE(Core::Processor::getProcessorCount(), 1);
}

TEST(ProcFsTest, StringVectorOfACommandLine) {
    TempDir dir;
    struct Case {
        std::string bytes;
        std::vector<std::string> expected;
    } cases[] = {
        {std::string("a\0bc\0\0d\0", 8), {"a", "bc", "", "d"}},
        // A last string without its NUL still ends the vector.
        {std::string("one\0two", 7), {"one", "two"}},
        // Longer than one read chunk: the pieces are joined.
        {std::string(3000, 'x') + std::string("\0y\0", 3), {std::string(3000, 'x'), "y"}},
        // Exactly one chunk long.
        {std::string(2046, 'z') + std::string("\0", 1), {std::string(2046, 'z')}},
    };
    for (const Case& c : cases) {
        dir.write("cmdline", c.bytes);
        char** v = file2strvec(dir.path().c_str(), "cmdline");
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(c.expected, strings(v));
        // The array starts at the first multiple of 8 after the data.
        const uintptr_t data = reinterpret_cast<uintptr_t>(v[0]);
        EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(v) - data) % 8);
        std::free(v[0]);
    }
    dir.write("empty", "");
    EXPECT_EQ(nullptr, file2strvec(dir.path().c_str(), "empty"));
    EXPECT_EQ(nullptr, file2strvec(dir.path().c_str(), "missing"));
}

// ---- host memory, load and files -------------------------------------------------

TEST(ProcFsTest, MeminfoConvertsKilobytesAndDerivesTheUsedFigures) {
    mem_data m;
    ASSERT_EQ(1, meminfo_at(path("host/meminfo").c_str(), &m));
    EXPECT_EQ(4000ull * 1024, m.figures[MEM_MAIN_TOTAL]);
    EXPECT_EQ(1000ull * 1024, m.figures[MEM_MAIN_FREE]);
    EXPECT_EQ(3000ull * 1024, m.figures[MEM_MAIN_USED]);
    EXPECT_EQ(0ull, m.figures[MEM_MAIN_SHARED]);  // no MemShared line
    EXPECT_EQ(200ull * 1024, m.figures[MEM_MAIN_BUFFERS]);
    // "SwapCached:" is not "Cached:": words are matched whole.
    EXPECT_EQ(300ull * 1024, m.figures[MEM_MAIN_CACHED]);
    EXPECT_EQ(2048ull * 1024, m.figures[MEM_SWAP_TOTAL]);
    EXPECT_EQ(48ull * 1024, m.figures[MEM_SWAP_USED]);

    TempDir dir;
    // A last line without a line end still counts.
    std::string file = dir.write("meminfo", "MemTotal: 2048 kB");
    ASSERT_EQ(1, meminfo_at(file.c_str(), &m));
    EXPECT_EQ(2097152ull, m.figures[MEM_MAIN_TOTAL]);

    std::memset(&m, 0x5A, sizeof m);
    EXPECT_EQ(1, meminfo_at(path("missing").c_str(), &m));
    for (unsigned long long f : m.figures) EXPECT_EQ(0ull, f);

    EXPECT_GT(read_total_main(&m), 0);
}

TEST(ProcFsTest, SmallReaders) {
    double up = 0, idle = 0;
    EXPECT_EQ(12345, uptime_at(path("uptime").c_str(), &up, &idle));
    EXPECT_DOUBLE_EQ(12345.67, up);
    EXPECT_DOUBLE_EQ(54321.0, idle);
    EXPECT_EQ(0, uptime_at(path("missing").c_str(), &up, &idle));
    EXPECT_EQ(0, uptime_at(path("host/stat").c_str(), nullptr, nullptr));

    double m1 = 0, m5 = 0, m15 = 0;
    int running = 0, total = 0, last = 0;
    EXPECT_EQ(1, loadavg_at(path("loadavg").c_str(), &m1, &m5, &m15, &running, &total, &last));
    EXPECT_DOUBLE_EQ(0.25, m5);
    EXPECT_EQ(2, running);
    EXPECT_EQ(345, total);
    EXPECT_EQ(6789, last);
    EXPECT_EQ(1, loadavg_at(path("loadavg").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, loadavg_at(path("uptime").c_str(), &m1, &m5, &m15, &running, &total, &last));

    unsigned long stack = 0, data = 0;
    EXPECT_EQ(1, get_stack_and_heap(path("status").c_str(), &stack, &data));
    EXPECT_EQ(132u, stack);
    EXPECT_EQ(812u, data);
    EXPECT_EQ(0, get_stack_and_heap(path("status-no-data").c_str(), &stack, &data));

    TempDir dir;
    long number = 7;
    EXPECT_EQ(1, get_a_single_number(dir.write("n", "4294967297\n").c_str(), &number));
    EXPECT_EQ(1, number);  // cut to 32 bits
    EXPECT_EQ(1, get_a_single_number(dir.write("m", "-12\n").c_str(), &number));
    EXPECT_EQ(-12, number);
    EXPECT_EQ(0, get_a_single_number(path("missing").c_str(), &number));
    EXPECT_EQ(0, number);

    unsigned long a = 9, b = 9;
    std::string two = dir.write("two", "11 22 33\n");
    EXPECT_EQ(0, get_a_triple_number(&two[0], &a, &b));
    EXPECT_EQ(11u, a);
    EXPECT_EQ(22u, b);

    char buf[] = {'a', '\0', 'b', '\0', 'c'};
    nulls2sep(buf, 4, ' ');
    EXPECT_EQ(std::string("a b c"), std::string(buf, 5));

    PROCTAB* table = openproc(0x1000 | 0x200 | 0x1);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(0x1000 | 0x1, table->flags);
    closeproc(table);
}

TEST(ProcFsTest, DisksAreTheDeviceMountsOfTheTable) {
    disk_data d[4];
    ASSERT_EQ(1, getdiskinfo_at(path("mtab").c_str(), d, 4));
    EXPECT_STREQ("/", d[0].name);
    EXPECT_GT(d[0].total, 0u);
    EXPECT_LE(d[0].free, d[0].total);
    // One mount point whose statistics cannot be read spoils the whole call.
    EXPECT_EQ(0, getdiskinfo_at(path("mtab-missing-mount").c_str(), d, 4));
    EXPECT_EQ(0, getdiskinfo_at(path("missing").c_str(), d, 4));
}

// ---- network interfaces ----------------------------------------------------------

TEST(ProcFsTest, GetNextNum) {
    char text[] = "abc12def";
    char* cursor = text;
    long long n = 0;
    ASSERT_EQ(1, get_next_num(&cursor, &n));
    EXPECT_EQ(12, n);
    EXPECT_EQ('d', *cursor);
    EXPECT_EQ(0, get_next_num(&cursor, &n));  // no digit before the end

    char signs[] = "-5";
    cursor = signs;
    ASSERT_EQ(1, get_next_num(&cursor, &n));
    EXPECT_EQ(5, n);

    char twenty[] = "x12345678901234567890 ";
    cursor = twenty;
    EXPECT_EQ(1, get_next_num(&cursor, &n));
    char longer[] = "123456789012345678901";
    cursor = longer;
    EXPECT_EQ(0, get_next_num(&cursor, &n));
}

TEST(ProcFsTest, InterfacesOfTheLongForm) {
    if_data d[8];
    ASSERT_EQ(3, getifdata_at(path("host/net/dev").c_str(), d, 8));
    EXPECT_STREQ("lo", d[0].name);
    EXPECT_STREQ("eth0", d[1].name);
    // Packets, not the byte counts 1000 and 2000.
    EXPECT_EQ(10, d[1].rx_packets);
    EXPECT_EQ(20, d[1].tx_packets);
    // An idle interface is still listed.
    EXPECT_STREQ("eth1", d[2].name);
    EXPECT_EQ(0, d[2].rx_packets);

    ASSERT_EQ(2, getifdata_at(path("host/net/dev").c_str(), d, 2));
    EXPECT_STREQ("eth0", d[1].name);

    ASSERT_EQ(1, getifdata_at(path("net/dev-errors").c_str(), d, 8));
    EXPECT_EQ(10, d[0].rx_packets);
    EXPECT_EQ(3, d[0].rx_errors);
    EXPECT_EQ(4, d[0].rx_frame);
    EXPECT_EQ(20, d[0].tx_packets);
    EXPECT_EQ(5, d[0].tx_errors);
    EXPECT_EQ(6, d[0].collisions);
    EXPECT_EQ(7, d[0].tx_carrier);
}

TEST(ProcFsTest, InterfacesOfTheShortForm) {
    if_data d[2];
    ASSERT_EQ(1, getifdata_at(path("net/dev-short").c_str(), d, 2));
    EXPECT_STREQ("lo", d[0].name);
    EXPECT_EQ(29, d[0].rx_packets);
    EXPECT_EQ(1, d[0].rx_errors);
    EXPECT_EQ(4, d[0].rx_frame);
    EXPECT_EQ(31, d[0].tx_packets);
    EXPECT_EQ(5, d[0].tx_errors);
    EXPECT_EQ(8, d[0].collisions);
    EXPECT_EQ(9, d[0].tx_carrier);
}

TEST(ProcFsTest, AFaultyInterfaceTableGivesNoEntries) {
    if_data d[8];
    for (const char* name : {"net/dev-no-colon", "net/dev-short-line", "net/dev-one-header", "missing"})
        EXPECT_EQ(0, getifdata_at(path(name).c_str(), d, 8)) << name;

    TempDir dir;
    std::string longName = "Inter-|\n face |bytes packets\n " + std::string(64, 'n') +
                           ": 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
    EXPECT_EQ(0, getifdata_at(dir.write("dev", longName).c_str(), d, 8));
}

// ---- network addresses -----------------------------------------------------------

namespace {

// True when this host's own name is in the hosts file, so that looking it up
// never asks a name server.
bool ownNameIsLocal() {
    char name[64];
    if (!getHostName(name, sizeof name)) return false;
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line)) {
        line = line.substr(0, line.find('#'));
        size_t at = 0;
        bool first = true;
        while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
            size_t end = line.find_first_of(" \t", at);
            std::string word = line.substr(at, end == std::string::npos ? end : end - at);
            if (!first && word == name) return true;
            first = false;
            at = end;
        }
    }
    return false;
}

}  // namespace

TEST(NetworkAddressTest, DottedSpecificationsNeedNoLookup) {
    unsigned int addr = 0;
    char address[] = "10.1.2.3";
    ASSERT_EQ(0, getNetworkAddress(address, &addr));
    EXPECT_EQ(0x0A010203u, addr);

    // Everything from the ";" on is ignored.
    char withGroup[] = "10.1.2.3;239.8.8.9";
    addr = 0;
    ASSERT_EQ(0, getNetworkAddress(withGroup, &addr));
    EXPECT_EQ(0x0A010203u, addr);

    char localhost[] = "localhost";
    ASSERT_EQ(0, getNetworkAddress(localhost, &addr));
    EXPECT_EQ(0x7F000001u, addr);
}

TEST(NetworkAddressTest, ValidatedAddressesAreDottedTextOnly) {
    int addr = 5;
    EXPECT_EQ(0, getValidatedNetworkAddress("192.168.1.2", &addr));
    EXPECT_EQ(static_cast<int>(0xC0A80102u), addr);
    addr = 5;
    for (const char* text : {"localhost", "1.2.3", "1.2.3.256", "", "1.2.3.4;x"})
        EXPECT_EQ(-1, getValidatedNetworkAddress(text, &addr)) << text;
    EXPECT_EQ(5, addr);
    EXPECT_EQ(-1, getValidatedNetworkAddress(nullptr, &addr));
}

TEST(NetworkAddressTest, AnEmptySpecificationMeansThisHost) {
    if (!ownNameIsLocal()) GTEST_SKIP() << "this host's name is not in /etc/hosts";
    unsigned int own = 0;
    ASSERT_EQ(0, determineNetworkAddress(&own));
    unsigned int addr = 0;
    char onlyGroup[] = ";239.8.8.9";
    ASSERT_EQ(0, getNetworkAddress(onlyGroup, &addr));
    EXPECT_EQ(own, addr);
    addr = 0;
    ASSERT_EQ(0, getNetworkAddress(nullptr, &addr));
    EXPECT_EQ(own, addr);
    char empty[] = "";
    addr = 0;
    ASSERT_EQ(0, getNetworkAddress(empty, &addr));
    EXPECT_EQ(own, addr);
}
