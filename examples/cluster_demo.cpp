// Three members of metaspace "ms" on 127.0.0.1, each in a process of its
// own: they find each other over a TCP discovery list naming the first one,
// agree on one member list, notice a member killed with SIGKILL and drop
// it, and see a clean leave. The parent starts the members as copies of
// this program ("--member OPTIONS"), reads what they report on pipes, waits
// only on those reports (every wait bounded) and kills the whole group at
// the end, also when something fails.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/Common.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/MemberEvent.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceManager.h"
#include "core/collection/TreeMap.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"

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
    Core::System* system = Core::System::instance();
    if (system->getSysLogger()) system->getSysLogger()->setConsoleLevel(Core::LogDefs::WARNING);
    Ref<Core::Map> config;
    Ref<Core::Exception> err = Common::parseArgs(config, options.c_str());
    Ref<MetaspaceManager> registry(new MetaspaceManager());
    Ref<Metaspace> ms;
    if (!err) err = registry->createMetaspace(ms, config.get(), nullptr);
    Ref<MemberList> list(new MemberList());
    if (!err) {
        Ref<Core::Map> attach(new Core::TreeMap());
        attach->insert(Core::Value("name"), Core::Value("gmp.metaspace.attach_listener"));
        attach->insert(Core::Value("handler"), Core::Value(list.get()));
        err = ms->getGmp()->attachListener(attach.get());
    }
    if (!err) err = ms->join();
    if (err) {
        report("error " + err->getLastCause().str() + " " + err->getRootMsg().str());
        if (ms) ms->leave();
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
            ms->stop();
            ::_exit(0);
        }
        input.append(chunk, static_cast<size_t>(n));
        if (input.find("leave\n") != std::string::npos) break;
    }
    err = ms->leave();
    registry->removeMetaspace(ms->getName());
    report(err ? "error " + err->getLastCause().str() : "left");
    return err ? 1 : 0;
}

// ---- the parent

using Clock = std::chrono::steady_clock;

struct Child {
    std::string name;
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
    std::string pending;
    std::string lastMembers;
};

pid_t g_group = 0;

void killGroup() {
    if (g_group > 0) ::kill(-g_group, SIGKILL);
    g_group = 0;
}

uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool start(Child& c, const std::string& self, const std::string& options) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
    c.pid = ::fork();
    if (c.pid < 0) return false;
    if (c.pid == 0) {
        ::setpgid(0, g_group);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        ::execl(self.c_str(), self.c_str(), "--member", options.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The first member leads the group the others join.
    if (g_group == 0) g_group = c.pid;
    ::setpgid(c.pid, g_group);
    ::close(in[0]);
    ::close(out[1]);
    c.in = in[1];
    c.out = out[0];
    return true;
}

// Waits up to timeoutMs for a line of c that want accepts; shows each line.
template <class Want>
bool waitLine(Child& c, Want want, int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t eol;
        while ((eol = c.pending.find('\n')) != std::string::npos) {
            const std::string line = c.pending.substr(0, eol);
            c.pending.erase(0, eol + 1);
            std::cout << "  [" << c.name << "] " << line << std::endl;
            if (line.compare(0, 8, "members ") == 0) c.lastMembers = line.substr(8);
            if (want(line)) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{c.out, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[512];
        const ssize_t n = ::read(c.out, chunk, sizeof(chunk));
        if (n <= 0) return false;
        c.pending.append(chunk, static_cast<size_t>(n));
    }
}

bool waitMembers(Child& c, const std::string& names, int timeoutMs) {
    if (c.lastMembers == names && c.pending.find("members ") == std::string::npos) return true;
    return waitLine(c, [&](const std::string& l) { return l == "members " + names; }, timeoutMs);
}

int fail(const std::string& what) {
    std::cerr << "cluster demo failed: " << what << std::endl;
    killGroup();
    return 1;
}

int runDemo(const std::string& self) {
    // Joining takes a discovery round or two; a lost member is dropped after
    // the member time-out (3 s here) and a grace period.
    const int WAIT_MS = 60000;
    const uint16_t port = freePort();
    if (port == 0) return fail("no free port on 127.0.0.1");
    const std::string discovery = " -discovery tcp://127.0.0.1:" + std::to_string(port);
    auto options = [&](const std::string& name, uint16_t listen) {
        return "-metaspace ms -name " + name + " -listen tcp://127.0.0.1:" + std::to_string(listen) + discovery +
               " -worker_thread_count 2 -member_timeout 3000";
    };
    std::vector<Child> members(3);
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) members[i].name = names[i];

    std::cout << "starting member a, the discovery node, on 127.0.0.1:" << port << std::endl;
    if (!start(members[0], self, options("a", port))) return fail("cannot start a");
    if (!waitLine(members[0], [](const std::string& l) { return l == "joined"; }, WAIT_MS))
        return fail("a did not join");
    std::cout << "starting members b and c" << std::endl;
    for (int i = 1; i < 3; ++i)
        if (!start(members[i], self, options(names[i], 0))) return fail("cannot start a member");
    for (int i = 1; i < 3; ++i)
        if (!waitLine(members[i], [](const std::string& l) { return l == "joined"; }, WAIT_MS))
            return fail(members[i].name + " did not join");
    for (Child& c : members)
        if (!waitMembers(c, "a,b,c", WAIT_MS)) return fail(c.name + " never saw a,b,c");
    std::cout << "all three members agree on the list a,b,c" << std::endl;

    std::cout << "killing member c with SIGKILL" << std::endl;
    ::kill(members[2].pid, SIGKILL);
    ::waitpid(members[2].pid, nullptr, 0);
    for (int i = 0; i < 2; ++i)
        if (!waitMembers(members[i], "a,b", WAIT_MS)) return fail(members[i].name + " never dropped c");
    std::cout << "the survivors agree on a,b" << std::endl;

    std::cout << "member b leaves" << std::endl;
    if (::write(members[1].in, "leave\n", 6) != 6) return fail("cannot tell b to leave");
    if (!waitLine(members[1], [](const std::string& l) { return l == "left"; }, WAIT_MS))
        return fail("b did not leave");
    if (!waitMembers(members[0], "a", WAIT_MS)) return fail("a never saw b leave");
    std::cout << "a is alone; the demo ends" << std::endl;
    killGroup();
    for (Child& c : members)
        if (c.pid > 0) ::waitpid(c.pid, nullptr, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--member") == 0) return runMember(argv[2]);
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return fail("cannot find this program");
    path[n] = '\0';
    ::signal(SIGPIPE, SIG_IGN);
    return runDemo(path);
}
