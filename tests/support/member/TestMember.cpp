// A member of metaspace "ms" in a process of its own, for multi-process
// tests. It listens on 127.0.0.1 on a kernel-chosen port, finds the manager
// over a TCP discovery list and reports what happens as lines on standard
// output:
//   listen 127.0.0.1:PORT          once bound
//   joined manager=NAME            the join completed
//   join_failed TEXT               the join failed
//   event KIND NAME                a membership listener event
//   members A,B,C manager=NAME     the member list after each event
//   current members ...            the last member list, on "members"
//   left / leave_failed TEXT       the leave completed or failed
//   bye                            on "quit", before leaving the process
//   space S vN VIEW SEEDER A:PEER,...  after each event of space S, its
//                                  members sorted by name
// Commands, one a line on standard input: "join", "leave", "members",
// "quit"; "space_join S" joins space S as a leech and "seed S" asks to
// become one of its seeders. Like a space layer, the member answers every
// view it is asked to accept or synchronise at once. End of input acts as "quit", so the member never outlives a test
// that died.
//
// Arguments: --name NAME, --discovery LIST (host:port;... or "self": this
// member's own address, so that it becomes manager), --no-join (wait for a
// "join" command), --log LEVEL (0-6, standard error, default 2 or
// XQ_TEST_MEMBER_LOG), and any
// further key=value goes into the configuration.

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "common/ConfigKeys.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/MemberEvent.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceGroup.h"
#include "common/gmp/SpaceGroupEvent.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/Group.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceMember.h"
#include "core/collection/TreeMap.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"
#include "core/system/System.h"

using namespace Core;

namespace {

std::mutex g_out;

void say(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_out);
    std::cout << line << std::endl;
}

class StderrLogger : public Logger {
public:
    explicit StderrLogger(int level) : m_level(level) {}
    bool isLogEnabled(const StringValue&, LogDefs::Level level) const override { return level <= m_level; }
    void log(const StringValue& module, LogDefs::Level level, LogDefs::Format, const char*, int,
             const char* function, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - m_start)
                            .count();
        std::cerr << ms << " " << level << " " << module.str() << " " << (function ? function : "") << " " << text
                  << std::endl;
    }

private:
    int m_level;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// Runs on the membership actor's thread: the group may be read there.
class Reporter : public ObjectHandler {
public:
    explicit Reporter(Gmp* gmp) : m_gmp(gmp) {}
    Ref<Exception> handleObject(Object* object, int32_t) override {
        MemberEvent* e = dynamic_cast<MemberEvent*>(object);
        if (!e) return nullptr;
        say(std::string("event ") + MemberEvent::getEventAsString(e->getEvent()) + " " +
            e->getMemberDescriptor()->getMemberName().str());
        // A removed member is told of before it leaves the list.
        std::string line = membersLine(e->getEvent() == MemberEvent::remove_member_event
                                           ? e->getMemberDescriptor()
                                           : nullptr);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_last = line;
        }
        say(line);
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::string last() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_last.empty() ? std::string("members  manager=") : m_last;
    }

    // After a leave the group is empty and tells no listener.
    void forget() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_last.clear();
    }

    std::string membersLine(MemberDescriptor* removed) const {
        Group* group = m_gmp->getGroup();
        std::string names;
        TreeSet* members = group->getMembers();
        for (CollectionIter it = members->begin(); !it.isEnd(); ++it) {
            MemberDescriptor* md = dynamic_cast<MemberDescriptor*>(it->getObject());
            if (!md || (removed && md->getMemberId() == removed->getMemberId())) continue;
            if (!names.empty()) names += ",";
            names += md->getMemberName().str();
        }
        Member* manager = group->getManager();
        return "members " + names + " manager=" +
               (manager && manager->getDescriptor() ? manager->getDescriptor()->getMemberName().str()
                                                    : std::string());
    }

private:
    Gmp* m_gmp;
    std::mutex m_mutex;
    std::string m_last;
};

// The space layer of every space this member joins: reports each change
// and answers the view changes. Runs on the membership actor's thread.
class SpaceReporter : public ObjectHandler {
public:
    explicit SpaceReporter(Gmp* gmp) : m_gmp(gmp) {}
    Ref<Exception> handleObject(Object* object, int32_t) override {
        SpaceGroupEvent* e = dynamic_cast<SpaceGroupEvent*>(object);
        if (!e) return nullptr;
        SpaceGroup* group = m_gmp->getSpaceProcessor()->getSpaceGroup(e->getSpaceName());
        std::vector<std::string> names;
        if (group) {
            SpaceMemberMap* members = group->getMembers();
            for (auto it = members->begin(); it != members->end(); ++it) {
                SpaceMemberDescriptor* d = it.value()->getSpaceMemberDescriptor();
                names.push_back(d->getMemberDescriptor()->getMemberName().str() + ":" +
                                SpaceMemberDescriptor::getPeerStateAsString(d->getPeerState()));
            }
        }
        std::sort(names.begin(), names.end());
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
        say("space " + e->getSpaceName().str() + " v" + std::to_string(e->getViewNum()) + " " +
            SpaceGroup::getViewStateAsStr(e->getViewState()) + " " +
            SpaceGroup::getSeederStateAsStr(e->getSeederState()) + " " + list);
        if (e->getViewState() == SpaceGroup::view_accepting)
            m_gmp->acceptedView(e->getSpaceName(), e->getViewNum());
        else if (e->getViewState() == SpaceGroup::view_synching)
            m_gmp->syncedView(e->getSpaceName(), e->getViewNum());
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }

private:
    Gmp* m_gmp;
};

Ref<Map> named(const char* name) {
    Ref<Map> map(new TreeMap());
    map->insert(Value("name"), Value(name));
    return map;
}

std::string textOf(Map* config, const char* key) {
    const Value* v = config->getValue(Value(key));
    return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
}

// Sends a request to the membership actor and waits for it; the error text,
// or empty on success.
std::string run(Gmp* gmp, const char* name) {
    Ref<MetaspaceRequest> request(new MetaspaceRequest(named(name).get()));
    Ref<Exception> err = std::string(name) == "metaspace.join" ? gmp->joinMetaspace(request.get())
                                                               : gmp->leaveMetaspace(request.get());
    if (!err) err = request->block();
    if (err) return err->getLastMsg().str().empty() ? std::string("error") : err->getLastMsg().str();
    Exception* result = dynamic_cast<Exception*>(request->getResponse().get());
    if (!result) return std::string();
    std::string text = result->getLastCause().str() + " " + result->getLastMsg().str();
    return text.empty() ? std::string("error") : text;
}

}  // namespace

int main(int argc, char** argv) {
    // A test that dies takes its members along.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGPIPE, SIG_IGN);
    std::string name, discovery;
    bool joinAtStart = true;
    // XQ_TEST_MEMBER_LOG sets the level for every member of a test run.
    int logLevel = std::getenv("XQ_TEST_MEMBER_LOG") ? std::atoi(std::getenv("XQ_TEST_MEMBER_LOG"))
                                                     : static_cast<int>(LogDefs::WARNING);
    Ref<Map> config(new TreeMap());
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--name" && i + 1 < argc) name = argv[++i];
        else if (arg == "--discovery" && i + 1 < argc) discovery = argv[++i];
        else if (arg == "--log" && i + 1 < argc) logLevel = std::atoi(argv[++i]);
        else if (arg == "--no-join") joinAtStart = false;
        else if (arg.find('=') != std::string::npos) {
            const size_t eq = arg.find('=');
            const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
            // Numbers go in as numbers, the way the configuration reads them.
            char* end = nullptr;
            const long long number = std::strtoll(value.c_str(), &end, 10);
            if (!value.empty() && end && *end == '\0')
                config->insert(Value(key.c_str()), Value(static_cast<int64_t>(number)));
            else
                config->insert(Value(key.c_str()), Value(value.c_str()));
        } else {
            std::cerr << "unknown argument " << arg << std::endl;
            return 2;
        }
    }
    System::instance();
    Log::m_logger.store(new StderrLogger(logLevel));

    config->insert(Value(ConfigKeys::TRANSPORT_LISTEN_URL), Value("tcp://127.0.0.1:0"));
    config->insert(Value(ConfigKeys::GMP_TRANSPORT), Value("tcp"));
    if (!name.empty()) config->insert(Value(ConfigKeys::NODE_NAME), Value(name.c_str()));
    if (!discovery.empty() && discovery != "self")
        config->insert(Value(ConfigKeys::GMP_TRANSPORT_URL), Value(("tcp://" + discovery).c_str()));

    Ref<TcpTransport> transport(new TcpTransport());
    Ref<Dispatcher> dispatcher(new Dispatcher());
    transport->initialize(config.get());
    if (Ref<Exception> err = transport->start()) {
        std::cerr << err->toString() << std::endl;
        return 3;
    }
    int rc = 0;
    {
        Ref<Gmp> gmp(new Gmp("ms"));
        Ref<Reporter> reporter(new Reporter(gmp.get()));
        Ref<SpaceReporter> spaces(new SpaceReporter(gmp.get()));
        if (Ref<Exception> err = gmp->initialize(nullptr, "ms", nullptr, transport.get(),
                                                 dispatcher.get(), config.get())) {
            std::cerr << err->toString() << std::endl;
            gmp->stop();
            transport->stop();
            return 4;
        }
        // The bound address is written back into the configuration.
        std::string listen = textOf(config.get(), ConfigKeys::TRANSPORT_LISTEN_URL);
        if (listen.compare(0, 6, "tcp://") == 0) listen = listen.substr(6);
        if (discovery == "self") {
            // Only now is the port known: the member is its own discovery node.
            config->insert(Value(ConfigKeys::GMP_TRANSPORT_URL), Value(("tcp://" + listen).c_str()));
            const size_t colon = listen.rfind(':');
            gmp->getDiscoveryManager()->addDiscoveryAddress(
                0x7F000001u, static_cast<uint16_t>(std::atoi(listen.substr(colon + 1).c_str())));
        }
        Ref<Map> attach = named("gmp.metaspace.attach_listener");
        attach->insert(Value("handler"), Value(reporter.get()));
        gmp->attachListener(attach.get());
        say("listen " + listen);

        auto join = [&] {
            const std::string err = run(gmp.get(), "metaspace.join");
            if (!err.empty()) {
                say("join_failed " + err);
                return;
            }
            const std::string last = reporter->last();
            say("joined " + last.substr(last.find(" manager=") + 1));
        };
        if (joinAtStart) join();
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "join") {
                join();
            } else if (line == "leave") {
                const std::string err = run(gmp.get(), "metaspace.leave");
                if (err.empty()) reporter->forget();
                say(err.empty() ? std::string("left") : "leave_failed " + err);
            } else if (line.compare(0, 11, "space_join ") == 0) {
                gmp->joinSpace(line.substr(11).c_str(), spaces.get(), 1);
            } else if (line.compare(0, 5, "seed ") == 0) {
                gmp->prepareSeeder(line.substr(5).c_str());
            } else if (line == "members") {
                say("current " + reporter->last());
            } else if (line == "quit") {
                break;
            } else {
                say("unknown_command " + line);
            }
        }
        gmp->stop();
        say("bye");
    }
    transport->stop();
    return rc;
}
