#include <gtest/gtest.h>

#include <ftw.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"
#include "core/system/EventLogger.h"
#include "core/system/FileIo.h"
#include "core/system/Log.h"
#include "core/system/LogMsg.h"
#include "core/system/MethodWatch.h"

using namespace Core;

namespace {

// ---- A small strict JSON reader: just enough to read an event line back ----

// The members of one object in their order; strings decoded, other values as
// written.
typedef std::vector<std::pair<std::string, std::string>> Members;

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_text(text), m_at(0) {}

    // One object followed by one newline and nothing else.
    bool readLine(Members& members) {
        if (!readObject(members)) return false;
        return m_at + 1 == m_text.size() && m_text[m_at] == '\n';
    }

private:
    void skipBlanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t')) ++m_at;
    }
    bool take(char c) {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool readObject(Members& members) {
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            std::string key, value;
            skipBlanks();
            if (!readString(key) || !take(':') || !readValue(value)) return false;
            members.emplace_back(key, value);
        } while (take(','));
        return take('}');
    }
    bool readValue(std::string& value) {
        skipBlanks();
        if (m_at >= m_text.size()) return false;
        if (m_text[m_at] == '"') return readString(value);
        const size_t start = m_at;
        if (m_text[m_at] == '-') ++m_at;
        while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        value = m_text.substr(start, m_at - start);
        return !value.empty() && value != "-";
    }
    bool readString(std::string& out) {
        if (m_at >= m_text.size() || m_text[m_at] != '"') return false;
        ++m_at;
        while (m_at < m_text.size()) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"') return true;
            if (c < 0x20) return false;  // raw control characters are not allowed
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_at >= m_text.size()) return false;
            const char e = m_text[m_at++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (m_at + 4 > m_text.size()) return false;
                    const unsigned long code =
                        std::strtoul(m_text.substr(m_at, 4).c_str(), nullptr, 16);
                    m_at += 4;
                    if (code >= 0x80) return false;  // the logger escapes only control characters
                    out += static_cast<char>(code);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    const std::string m_text;
    size_t m_at;
};

std::vector<std::string> keysOf(const Members& members) {
    std::vector<std::string> keys;
    for (const auto& member : members) keys.push_back(member.first);
    return keys;
}

std::string valueOf(const Members& members, const std::string& key) {
    for (const auto& member : members)
        if (member.first == key) return member.second;
    return "<missing>";
}

const std::vector<std::string> EVENT_KEYS = {"time", "thread", "level", "module", "method", "msg"};

}  // namespace

TEST(JsonReaderTest, RejectsWhatIsNoEventLine) {
    const char* bad[] = {
        "{\"a\" : \"b\"}",                // no newline
        "{\"a\" : \"b\"}\n{}\n",          // two objects
        "{\"a\" : \"b\" \"c\" : \"d\"}\n",  // no comma
        "{\"a\" : \"b\n\"}\n",            // raw newline in a string
        "{\"a\" : \"b\\q\"}\n",           // unknown escape
        "{\"a\" : \"b}\n",                // open string
    };
    for (const char* line : bad) {
        Members members;
        EXPECT_FALSE(JsonReader(line).readLine(members)) << line;
    }
    Members members;
    ASSERT_TRUE(JsonReader("{\"a\" : \"x\\\"\\\\\\u0001\", \"n\" : -12}\n").readLine(members));
    EXPECT_EQ(members, (Members{{"a", "x\"\\\x01"}, {"n", "-12"}}));
}

// ---- Event lines ----

TEST(EventLineTest, EveryStringReadsBackAsItWasGiven) {
    struct Case {
        std::string module;
        std::string method;
        std::string message;
    };
    const Case cases[] = {
        {"m", "put", "begin"},
        {"m", "put", "a \"quoted\" word"},
        {"m", "put", "back\\slash and trailing \\"},
        {"m", "put", "line\nbreak\rtab\tbell\x07nul-free\x1f"},
        // Text that tries to close msg and add members of its own.
        {"m", "put", "x\", \"level\" : \"FATAL"},
        {"m\"od", "p\\ut", "\", \"injected\" : \"1\"} {\"x\" : \""},
        {"", "", ""},
        {"caf\xc3\xa9", "put", "\xe2\x82\xac 5"},
    };
    for (const Case& c : cases) {
        Ref<LogMsg> record(new LogMsg(c.module, LogDefs::FINE, LogDefs::EVENT, "", 0,
                                      c.method.c_str(), c.message));
        const std::string line = record->getMsg()->getData();
        Members members;
        ASSERT_TRUE(JsonReader(line).readLine(members)) << line;
        EXPECT_EQ(keysOf(members), EVENT_KEYS) << line;
        EXPECT_EQ(valueOf(members, "level"), "FINE");
        EXPECT_EQ(valueOf(members, "module"), c.module) << line;
        EXPECT_EQ(valueOf(members, "method"), c.method) << line;
        EXPECT_EQ(valueOf(members, "msg"), c.message) << line;
        EXPECT_EQ(valueOf(members, "thread"), std::to_string(record->getThreadId()));
        const std::regex stamp("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
        EXPECT_TRUE(std::regex_match(valueOf(members, "time"), stamp)) << line;
    }
}

TEST(EventLineTest, AnArgumentIsAMemberOfItsOwn) {
    Ref<LogMsg> record(new LogMsg("m", LogDefs::INFO, LogDefs::EVENT, "", 0, "put", "arg"));
    record->setArgument("key\", \"level", "a\"b\\");
    const std::string line = record->getMsg()->getData();
    EXPECT_NE(line.find("\"msg\" : \"arg\", \"key\\\", \\\"level\" : \"a\\\"b\\\\\"}\n"),
              std::string::npos)
        << line;
    Members members;
    ASSERT_TRUE(JsonReader(line).readLine(members)) << line;
    std::vector<std::string> keys = EVENT_KEYS;
    keys.push_back("key\", \"level");
    EXPECT_EQ(keysOf(members), keys);
    EXPECT_EQ(members.back().second, "a\"b\\");
}

// ---- The event logger's files and levels ----

namespace {

class EventFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/xq-events-XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back(0);
        ASSERT_NE(mkdtemp(path.data()), nullptr);
        m_dir = path.data();
        m_logger = new EventLogger();
        ASSERT_EQ(m_logger->start(), nullptr);
        m_saved = Log::m_eventLogger.exchange(m_logger.get());
    }
    void TearDown() override {
        Log::m_eventLogger.store(m_saved);
        m_logger->stop();
        m_files.clear();
        if (!m_dir.empty())
            nftw(m_dir.c_str(),
                 [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
                 16, FTW_DEPTH | FTW_PHYS);
    }

    // An event file as the process context opens it, added at level.
    FileIo* addFile(const std::string& name, LogDefs::Level level) {
        Ref<FileIo> file(new FileIo(m_dir + "/" + name, 1, -1, 1, true));
        EXPECT_EQ(file->openFile(true), nullptr);
        m_logger->addFileIo(file.get(), level);
        m_files.push_back(file);
        return file.get();
    }

    // Stops the logger, which first writes everything queued, and reads the
    // file back as parsed lines.
    std::vector<Members> eventsOf(const std::string& name) {
        m_logger->stop();
        std::ifstream in(m_dir + "/" + name);
        std::vector<Members> events;
        std::string line;
        while (std::getline(in, line)) {
            line += "\n";
            Members members;
            EXPECT_TRUE(JsonReader(line).readLine(members)) << line;
            events.push_back(members);
        }
        return events;
    }

    // Waits until the file holds at least lines lines. Levels are applied
    // when the logger's thread writes a record, so a test that changes them
    // lets the records logged before be written first.
    bool awaitLines(const std::string& name, size_t lines) {
        for (int i = 0; i < 5000; ++i) {
            std::ifstream in(m_dir + "/" + name);
            size_t count = 0;
            for (std::string line; std::getline(in, line);) ++count;
            if (count >= lines) return true;
            Core::Thread::sleep(1);
        }
        return false;
    }

    static std::vector<std::string> messages(const std::vector<Members>& events) {
        std::vector<std::string> out;
        for (const Members& event : events) out.push_back(valueOf(event, "msg"));
        return out;
    }

    std::string m_dir;
    Ref<EventLogger> m_logger;
    Logger* m_saved = nullptr;
    std::vector<Ref<FileIo>> m_files;
};

}  // namespace

TEST_F(EventFilesTest, NothingIsEnabledUntilAFileIsAdded) {
    for (int level = -1; level <= 6; ++level)
        EXPECT_FALSE(m_logger->isLogEnabled("m", static_cast<LogDefs::Level>(level))) << level;
    {
        MethodWatch watch("m", "put", LogDefs::FATAL);
        EXPECT_FALSE(watch.isEnabled());
    }
    addFile("events.log", LogDefs::INFO);
    EXPECT_TRUE(m_logger->isLogEnabled("any module", LogDefs::INFO));
    EXPECT_FALSE(m_logger->isLogEnabled("any module", LogDefs::FINE));
}

TEST_F(EventFilesTest, FilesAreKeptByPathWithTheirLevels) {
    FileIo* file = addFile("events.log", LogDefs::INFO);
    const StringValue name = file->getFileName();
    EXPECT_TRUE(m_logger->ioObjectExists(name));
    EXPECT_EQ(m_logger->getLogLevel(name), LogDefs::INFO);
    EXPECT_EQ(m_logger->getLogLevel("never added"), -1);
    EXPECT_FALSE(m_logger->ioObjectExists("never added"));

    m_logger->setLogLevel("never added", LogDefs::FINEST);
    EXPECT_EQ(m_logger->getAggregateLevel(), LogDefs::INFO);

    // The same path again: one entry, with the second level.
    addFile("events.log", LogDefs::ERROR);
    EXPECT_EQ(m_logger->getLogLevel(name), LogDefs::ERROR);
    EXPECT_EQ(m_logger->getAggregateLevel(), LogDefs::ERROR);
    MethodWatch("m", "put", LogDefs::ERROR).logArg("k", "v");
    EXPECT_EQ(eventsOf("events.log").size(), 3u);  // written once, not once per add
}

TEST_F(EventFilesTest, ATraceWritesBeginArgumentsAndEnd) {
    addFile("events.log", LogDefs::INFO);
    {
        XQ_METHOD_WATCH(watch, "space", LogDefs::INFO);
        EXPECT_TRUE(watch.isEnabled());
        watch.logArg("key", "a\"b");
        watch.logArg("count", Value(5));
        watch.logArg("name", Value("x\"y"));
    }
    {
        MethodWatch quiet("space", "get", LogDefs::FINE);
        EXPECT_FALSE(quiet.isEnabled());
        quiet.logArg("key", "k");
    }
    const std::vector<Members> events = eventsOf("events.log");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(messages(events), (std::vector<std::string>{"begin", "arg", "arg", "arg", "end"}));
    for (const Members& event : events) {
        EXPECT_EQ(valueOf(event, "method"), "TestBody");
        EXPECT_EQ(valueOf(event, "module"), "space");
        EXPECT_EQ(valueOf(event, "level"), "INFO");
        EXPECT_EQ(valueOf(event, "thread"), valueOf(events[0], "thread"));
    }
    EXPECT_EQ(events[0].size(), 6u);
    EXPECT_EQ(events[1].back(), (std::pair<std::string, std::string>("key", "a\"b")));
    EXPECT_EQ(events[2].back(), (std::pair<std::string, std::string>("count", "5")));
    EXPECT_EQ(events[3].back(), (std::pair<std::string, std::string>("name", "x\"y")));
}

TEST_F(EventFilesTest, LevelsDecideWhichTracesAndWhichFiles) {
    addFile("info.log", LogDefs::INFO);
    FileIo* detail = addFile("detail.log", LogDefs::FINEST);
    MethodWatch("m", "fine", LogDefs::FINE).logArg("k", "1");
    MethodWatch("m", "info", LogDefs::INFO).logArg("k", "2");
    ASSERT_TRUE(awaitLines("detail.log", 6));

    m_logger->setLogLevel(detail->getFileName(), LogDefs::INFO);
    MethodWatch("m", "fineAfterLowering", LogDefs::FINE).logArg("k", "3");
    m_logger->setLogLevel(detail->getFileName(), LogDefs::FINEST);
    MethodWatch("m", "fineAfterRaising", LogDefs::FINE).logArg("k", "4");

    const std::vector<Members> info = eventsOf("info.log");
    const std::vector<Members> all = eventsOf("detail.log");
    std::vector<std::string> infoMethods, allMethods;
    for (const Members& e : info) infoMethods.push_back(valueOf(e, "method"));
    for (const Members& e : all) allMethods.push_back(valueOf(e, "method"));
    EXPECT_EQ(infoMethods, (std::vector<std::string>{"info", "info", "info"}));
    EXPECT_EQ(allMethods, (std::vector<std::string>{"fine", "fine", "fine", "info", "info", "info",
                                                    "fineAfterRaising", "fineAfterRaising",
                                                    "fineAfterRaising"}));
}

namespace {

// Stands in for the event logger: answers as told and keeps the records.
class FakeEventLogger : public Logger {
public:
    void log(const StringValue&, LogDefs::Level, LogDefs::Format, const char*, int, const char*,
             const std::string&) override {}
    bool isLogEnabled(const StringValue&, LogDefs::Level) const override { return m_enabled; }
    void logMsg(LogMsg* record) override { m_records.push_back(Ref<LogMsg>::share(record)); }

    bool m_enabled = false;
    std::vector<Ref<LogMsg>> m_records;
};

}  // namespace

TEST(MethodWatchTest, DecidesOnceAndRetestsBeforeEachEvent) {
    FakeEventLogger fake;
    Logger* saved = Log::m_eventLogger.exchange(&fake);
    {
        // Made while nothing is enabled: stays off when the logger turns on.
        MethodWatch early("m", "early", LogDefs::INFO);
        fake.m_enabled = true;
        early.logArg("k", "lost");

        MethodWatch lowered("m", "lowered", LogDefs::FINE);
        fake.m_enabled = false;
        lowered.logArg("k", "lost");
    }
    Log::m_eventLogger.store(saved);
    ASSERT_EQ(fake.m_records.size(), 1u);
    const LogMsg& begin = *fake.m_records[0];
    EXPECT_EQ(begin.getMessage(), "begin");
    EXPECT_EQ(begin.getFormat(), LogDefs::EVENT);
    EXPECT_EQ(begin.getLevel(), LogDefs::FINE);
    EXPECT_EQ(begin.getModule(), "m");
    EXPECT_STREQ(begin.getFunction(), "lowered");
    EXPECT_STREQ(begin.getFile(), "");
    EXPECT_EQ(begin.getLine(), 0);
}

TEST_F(EventFilesTest, WithoutAnEventLoggerTracesAreOff) {
    Log::m_eventLogger.store(nullptr);
    MethodWatch watch("m", "put", LogDefs::FATAL);
    EXPECT_FALSE(watch.isEnabled());
    watch.logArg("k", Value(1));
}

TEST_F(EventFilesTest, ReportsAnObjectThatIsNoRecord) {
    Logger* saved = Log::m_logger.exchange(nullptr);
    testing::internal::CaptureStderr();
    Ref<Blob> stray(new Blob("x", 2));
    EXPECT_EQ(m_logger->handleObject(stray.get(), 0), nullptr);
    m_logger->stop();
    const std::string err = testing::internal::GetCapturedStderr();
    Log::m_logger.store(saved);
    EXPECT_EQ(err.rfind("processObject [bad_object] \n", 0), 0u) << err;
}
