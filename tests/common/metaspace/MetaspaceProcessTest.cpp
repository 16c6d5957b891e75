// Members of one metaspace in processes of their own, on 127.0.0.1.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "common/gmp/Gmp.h"
#include "common/gmp/MemberEvent.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceManager.h"
#include "core/collection/TreeMap.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"
#include "tests/common/metaspace/MetaspaceTestSupport.h"
#include "tests/support/ProcessGroup.h"

using Core::Ref;
using namespace MetaspaceTest;

namespace {

const char* const MEMBER_TEST = "MetaspaceMemberProcess.DISABLED_Run";
// What the member writes before each of its report lines; the test
// framework's own lines go to the same output.
const std::string PREFIX = "ms: ";
// Joining takes a discovery round or two (about 5 s each).
const int JOIN_MS = 60000;
const int LIST_MS = 60000;

// Keeps the member list from the membership events, by member id.
class MemberList : public Core::ObjectHandler {
public:
    Ref<Core::Exception> handleObject(Core::Object* object, int32_t) override {
        MemberEvent* event = dynamic_cast<MemberEvent*>(object);
        if (!event || !event->getMemberDescriptor()) return nullptr;
        MemberDescriptor* md = event->getMemberDescriptor();
        std::lock_guard<std::mutex> guard(m_mutex);
        const std::string id = md->getMemberId().toString().str();
        if (event->getEvent() == MemberEvent::remove_member_event)
            m_names.erase(id);
        else
            m_names[id] = md->getMemberName().str();
        ++m_version;
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }

    // The names sorted and comma-separated, and a counter of changes.
    std::string text(uint64_t& version) {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::map<std::string, int> sorted;
        for (const auto& entry : m_names) sorted[entry.second] = 0;
        std::string out;
        for (const auto& entry : sorted) out += (out.empty() ? "" : ",") + entry.first;
        version = m_version;
        return out;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_names;
    uint64_t m_version = 0;
};

void report(const std::string& line) { std::cout << PREFIX << line << std::endl; }

// Reads one line of the standard input; false at its end.
bool readLine(std::string& input, std::string& line) {
    for (;;) {
        const size_t end = input.find('\n');
        if (end != std::string::npos) {
            line = input.substr(0, end);
            input.erase(0, end + 1);
            return true;
        }
        char chunk[256];
        const ssize_t n = ::read(0, chunk, sizeof(chunk));
        if (n <= 0) return false;
        input.append(chunk, static_cast<size_t>(n));
    }
}

// One member, started by the end-to-end tests with this test alone enabled:
// its first input line holds its member options. It joins, reports its
// member list whenever it changes, and leaves on "leave". The end of its
// input (the test went away) ends it at once.
TEST(MetaspaceMemberProcess, DISABLED_Run) {
    std::string input, options;
    if (!readLine(input, options)) GTEST_SKIP() << "run by the end-to-end tests only";
    Core::System* system = Core::System::instance();
    if (system->getSysLogger()) system->getSysLogger()->setConsoleLevel(Core::LogDefs::WARNING);
    Ref<Core::Map> config = memberConfig(options);
    Ref<MetaspaceManager> registry(new MetaspaceManager());
    Ref<Metaspace> ms;
    Ref<Core::Exception> err = registry->createMetaspace(ms, config.get(), nullptr);
    if (err) {
        report("error " + err->getLastCause().str());
        return;
    }
    Ref<MemberList> list(new MemberList());
    Ref<Core::Map> attach(new Core::TreeMap());
    attach->insert(Core::Value("name"), Core::Value("gmp.metaspace.attach_listener"));
    attach->insert(Core::Value("handler"), Core::Value(list.get()));
    ASSERT_FALSE(ms->getGmp()->attachListener(attach.get()));
    err = ms->join();
    if (err) {
        report("error " + err->getLastCause().str());
        ms->leave();
        return;
    }
    report("joined");
    uint64_t shown = 0;
    for (;;) {
        uint64_t version = 0;
        const std::string members = list->text(version);
        if (version != shown) {
            shown = version;
            report("members " + members);
        }
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char chunk[256];
        const ssize_t n = ::read(0, chunk, sizeof(chunk));
        if (n <= 0) {
            ms->stop();
            ::_exit(0);
        }
        input.append(chunk, static_cast<size_t>(n));
        if (input.find("leave\n") != std::string::npos) break;
    }
    err = ms->leave();
    registry->removeMetaspace(ms->getName());
    report(err ? "error " + err->getLastCause().str() : "left");
}

std::string self() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return std::string();
    path[n] = '\0';
    return path;
}

// Members started as this program's member test.
class Members : public TestProcess::ProcessGroup {
public:
    int startMember(const std::string& options) {
        const int i = start(self(), {std::string("--gtest_filter=") + MEMBER_TEST,
                                     "--gtest_also_run_disabled_tests"});
        if (i >= 0 && !send(i, options)) return -1;
        return i;
    }
    bool waitReport(int i, const std::string& report, int timeoutMs) {
        return waitLine(i, [&](const std::string& l) { return l == PREFIX + report; }, nullptr, timeoutMs);
    }
    // Waits until member i's latest member list is names (sorted).
    bool waitMembers(int i, const std::string& names, int timeoutMs) {
        const std::string want = PREFIX + "members " + names;
        drain(i);
        for (auto it = lines(i).rbegin(); it != lines(i).rend(); ++it) {
            if (it->compare(0, PREFIX.size() + 8, PREFIX + "members ") != 0) continue;
            if (*it == want) return true;
            break;
        }
        return waitReport(i, "members " + names, timeoutMs);
    }
};

// Three members of "ms" find each other through a TCP discovery list. One is
// killed and the two others agree that it is gone; one of those leaves
// cleanly and the last one sees itself alone.
TEST(MetaspaceEndToEndTest, ThreeMembersSeeEachOtherThroughAKillAndALeave) {
    const uint16_t port = freePort();
    ASSERT_NE(0, port);
    // A short member time-out lets the survivors drop the killed member soon.
    const std::string timeout = " -member_timeout 3000";
    Members group;
    const int a = group.startMember(memberOptions("ms", "a", port, {port}) + timeout);
    ASSERT_GE(a, 0);
    ASSERT_TRUE(group.waitReport(a, "joined", JOIN_MS)) << "a did not join";
    const int b = group.startMember(memberOptions("ms", "b", 0, {port}) + timeout);
    const int c = group.startMember(memberOptions("ms", "c", 0, {port}) + timeout);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    ASSERT_TRUE(group.waitReport(b, "joined", JOIN_MS)) << "b did not join";
    ASSERT_TRUE(group.waitReport(c, "joined", JOIN_MS)) << "c did not join";
    for (int m : {a, b, c}) ASSERT_TRUE(group.waitMembers(m, "a,b,c", LIST_MS)) << "member " << m;

    group.kill(c);
    EXPECT_EQ(128 + SIGKILL, group.waitExit(c, LIST_MS));
    ASSERT_TRUE(group.waitMembers(a, "a,b", LIST_MS)) << "a";
    ASSERT_TRUE(group.waitMembers(b, "a,b", LIST_MS)) << "b";

    ASSERT_TRUE(group.send(b, "leave"));
    ASSERT_TRUE(group.waitReport(b, "left", LIST_MS)) << "b did not leave";
    EXPECT_EQ(0, group.waitExit(b, LIST_MS));
    ASSERT_TRUE(group.waitMembers(a, "a", LIST_MS)) << "a";
}

}  // namespace
