// Members of one metaspace in processes of their own, on 127.0.0.1.

#include <gtest/gtest.h>

#include <poll.h>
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
#include "tests/common/metaspace/MemberProcess.h"
#include "tests/common/metaspace/MetaspaceTestSupport.h"

using Core::Ref;
using namespace MetaspaceTest;

namespace {

const char* const MEMBER_TEST = "MetaspaceMemberProcess.DISABLED_Run";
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

void report(const std::string& line) { std::cout << MemberProcess::PREFIX << line << std::endl; }

// One member: joins with the options it was given, reports its member list
// whenever it changes, and leaves on "leave". The end of its input (the test
// went away) ends it at once.
TEST(MetaspaceMemberProcess, DISABLED_Run) {
    const char* options = std::getenv(MemberProcess::OPTIONS_VARIABLE);
    if (!options) GTEST_SKIP() << "run by the end-to-end tests only";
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
    std::string input;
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

// Three members of "ms" find each other through a TCP discovery list; one
// leaves cleanly and the two others agree that it is gone.
TEST(MetaspaceEndToEndTest, ThreeMembersSeeEachOtherAndOneLeaves) {
    const uint16_t port = freePort();
    ASSERT_NE(0, port);
    MemberProcess a, b, c;
    ASSERT_TRUE(a.start(memberOptions("ms", "a", port, {port}), MEMBER_TEST));
    ASSERT_TRUE(a.waitForLine("joined", JOIN_MS)) << "a did not join";
    ASSERT_TRUE(b.start(memberOptions("ms", "b", 0, {port}), MEMBER_TEST));
    ASSERT_TRUE(c.start(memberOptions("ms", "c", 0, {port}), MEMBER_TEST));
    ASSERT_TRUE(b.waitForLine("joined", JOIN_MS)) << "b did not join";
    ASSERT_TRUE(c.waitForLine("joined", JOIN_MS)) << "c did not join";
    for (MemberProcess* m : {&a, &b, &c})
        ASSERT_TRUE(m->waitForMembers("a,b,c", LIST_MS)) << "pid " << m->pid() << " sees " << m->members();

    ASSERT_TRUE(c.send("leave"));
    ASSERT_TRUE(c.waitForLine("left", LIST_MS)) << "c did not leave";
    EXPECT_EQ(0, c.wait(LIST_MS));
    ASSERT_TRUE(a.waitForMembers("a,b", LIST_MS)) << "a sees " << a.members();
    ASSERT_TRUE(b.waitForMembers("a,b", LIST_MS)) << "b sees " << b.members();
}

}  // namespace
