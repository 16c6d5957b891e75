// Three members of metaspace "ms" on 127.0.0.1, each in a process of its
// own: they find each other over a TCP discovery list naming the first one,
// agree on one member list, notice a member killed with SIGKILL and drop
// it, and see a clean leave. The parent starts the members as copies of
// this program ("--member OPTIONS"), reads what they report on pipes, waits
// only on those reports (every wait bounded) and kills the whole group at
// the end, also when something fails.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "common/gmp/MemberEvent.h"
#include "examples/ExampleMember.h"

using Core::Ref;

namespace {

// ---- a member

// The member list from the membership events, by member id.
class MemberList : public Core::ObjectHandler {
public:
    Ref<Core::Exception> handleObject(Core::Object* object, int32_t) override {
        auto* event = dynamic_cast<MemberEvent*>(object);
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

    // The names, sorted and comma-separated; version counts the changes.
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

void report(const std::string& line) { std::cout << line << std::endl; }

// Joins with the options, reports "joined" and every new member list, and
// leaves on "leave"; the end of its input (the parent is gone) ends it.
int runMember(const std::string& options) {
    Ref<MemberList> list(new MemberList());
    Example::Member member;
    const std::string failure = member.join(options, list.get());
    if (!failure.empty()) {
        report("error " + failure);
        return 1;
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
            member.metaspace()->stop();
            ::_exit(0);
        }
        input.append(chunk, static_cast<size_t>(n));
        if (input.find("leave\n") != std::string::npos) break;
    }
    const std::string left = member.leave();
    report(left.empty() ? "left" : "error " + left);
    return left.empty() ? 0 : 1;
}

// ---- the parent

Example::Children* g_children = nullptr;

bool waitMembers(int i, const std::string& names, int timeoutMs) {
    return g_children->waitLine(i, [&](const std::string& l) { return l == "members " + names; }, nullptr,
                                timeoutMs);
}

int fail(const std::string& what) {
    std::cerr << "cluster demo failed: " << what << std::endl;
    if (g_children) g_children->killAll();
    return 1;
}

int runDemo(const std::string& self) {
    // Joining takes a discovery round or two; a lost member is dropped after
    // the member time-out (3 s here) and a grace period.
    const int WAIT_MS = 60000;
    const uint16_t port = Example::freePort();
    if (port == 0) return fail("no free port on 127.0.0.1");
    auto options = [&](const std::string& name, uint16_t listen) {
        return Example::memberOptions("ms", name, listen, port) + " -member_timeout 3000";
    };
    Example::Children members(true);
    g_children = &members;
    const char* names[] = {"a", "b", "c"};
    auto joined = [](const std::string& l) { return l == "joined"; };

    std::cout << "starting member a, the discovery node, on 127.0.0.1:" << port << std::endl;
    if (members.start("a", self, {"--member", options("a", port)}) < 0) return fail("cannot start a");
    if (!members.waitLine(0, joined, nullptr, WAIT_MS)) return fail("a did not join");
    std::cout << "starting members b and c" << std::endl;
    for (int i = 1; i < 3; ++i)
        if (members.start(names[i], self, {"--member", options(names[i], 0)}) < 0)
            return fail("cannot start a member");
    for (int i = 1; i < 3; ++i)
        if (!members.waitLine(i, joined, nullptr, WAIT_MS)) return fail(members.name(i) + " did not join");
    for (int i = 0; i < 3; ++i)
        if (!waitMembers(i, "a,b,c", WAIT_MS)) return fail(members.name(i) + " never saw a,b,c");
    std::cout << "all three members agree on the list a,b,c" << std::endl;

    std::cout << "killing member c with SIGKILL" << std::endl;
    members.kill(2, SIGKILL);
    members.waitExit(2, WAIT_MS);
    for (int i = 0; i < 2; ++i)
        if (!waitMembers(i, "a,b", WAIT_MS)) return fail(members.name(i) + " never dropped c");
    std::cout << "the survivors agree on a,b" << std::endl;

    std::cout << "member b leaves" << std::endl;
    if (!members.send(1, "leave")) return fail("cannot tell b to leave");
    if (!members.waitLine(1, [](const std::string& l) { return l == "left"; }, nullptr, WAIT_MS))
        return fail("b did not leave");
    if (!waitMembers(0, "a", WAIT_MS)) return fail("a never saw b leave");
    std::cout << "a is alone; the demo ends" << std::endl;
    members.killAll();
    g_children = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--member") == 0) return runMember(argv[2]);
    const std::string self = Example::selfPath();
    if (self.empty()) return fail("cannot find this program");
    ::signal(SIGPIPE, SIG_IGN);
    return runDemo(self);
}
