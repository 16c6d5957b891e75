#pragma once

// Start-up shared by the example programs. A member side: the options of a
// member of a metaspace on 127.0.0.1 and a metaspace created, joined and
// left through the registry. A parent side: members started as child
// processes in one process group, talked to in lines on pipes, every wait
// bounded, the whole group killed when the parent is done or fails.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <iostream>
#include <string>
#include <vector>

#include "common/Common.h"
#include "common/gmp/Gmp.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceManager.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceMemberDef.h"
#include "core/lang/CoreErrors.h"
#include "common/space/main/SpaceDef.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"
#include "core/collection/TreeMap.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"
#include "core/system/SysLogger.h"
#include "core/system/System.h"
#include "examples/FreePort.h"

namespace Example {

// The options of member name of metaspace ms, listening on 127.0.0.1:listen
// (0: the kernel's choice) and discovering through 127.0.0.1:discovery.
inline std::string memberOptions(const std::string& ms, const std::string& name, uint16_t listen,
                                 uint16_t discovery) {
    return "-metaspace " + ms + " -name " + name + " -listen tcp://127.0.0.1:" + std::to_string(listen) +
           " -discovery tcp://127.0.0.1:" + std::to_string(discovery) + " -worker_thread_count 2";
}

// ---- the member side

// The definition of every space the example programs define: trades of
// "id" (long, the key), "qty" (long) and "note" (string), with the given
// replication. Null when it cannot be built.
inline Core::Ref<FullSpaceDef> tradesDef(const std::string& name, int32_t count,
                                         SpaceDef::ReplicationPolicy policy) {
    using Core::Ref;
    Ref<SpaceDef> sd(new SpaceDef());
    sd->setSpaceName(name.c_str());
    sd->setMinSeeders(1);
    sd->setReplicationCount(count);
    sd->setReplicationPolicy(policy);
    Ref<Core::TupleDef> t(new Core::TupleDef());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("qty", Core::FieldDef::FIELD_LONG, true)).get());
    t->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("note", Core::FieldDef::FIELD_STRING, true)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("$key");
    key->setIndexType(Core::IndexDef::HASH_INDEX);
    key->addFieldName("id");
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    Ref<FullSpaceDef> def(new FullSpaceDef());
    if (def->initialize(sd.get(), t.get(), key.get(), distribution.get(), indexes.get())) return nullptr;
    return def;
}

// Log lines on standard error up to a level, so that standard output holds
// only what a member reports.
class StderrLogger : public Core::Logger {
public:
    explicit StderrLogger(int level) : m_level(level) {}
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level level) const override {
        return level <= m_level;
    }
    void log(const Core::StringValue& module, Core::LogDefs::Level level, Core::LogDefs::Format, const char*, int,
             const char* function, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::cerr << level << " " << module.str() << " " << (function ? function : "") << " " << text << std::endl;
    }

private:
    int m_level;
    std::mutex m_mutex;
};

// Sends the process's log to standard error from now on; the logger lives
// as long as the process.
inline void logToStderr(int level) {
    Core::System::instance();
    Core::Log::m_logger.store(new StderrLogger(level));
}

// A space that keeps no state record, as the grid's own spaces do.
class StatelessSpace : public Space {
public:
    bool isSystemSpace() const override { return true; }
};

// One metaspace joined through its own registry.
class Member {
public:
    ~Member() { leave(); }

    // Console logging at level (the examples keep it to warnings), the
    // options parsed, the metaspace created; a listener, when given, hears
    // the membership events from before the join on. Empty on success, else
    // what failed.
    std::string join(const std::string& options, Core::ObjectHandler* memberListener = nullptr,
                     Core::LogDefs::Level level = Core::LogDefs::WARNING) {
        Core::System* system = Core::System::instance();
        if (system->getSysLogger()) system->getSysLogger()->setConsoleLevel(level);
        Core::Ref<Core::Exception> err = Common::parseArgs(m_config, options.c_str());
        if (err) return "options: " + text(err);
        m_registry = new MetaspaceManager();
        if ((err = m_registry->createMetaspace(m_metaspace, m_config.get(), nullptr)))
            return "metaspace: " + text(err);
        if (memberListener) {
            Core::Ref<Core::Map> attach(new Core::TreeMap());
            attach->insert(Core::Value("name"), Core::Value("gmp.metaspace.attach_listener"));
            attach->insert(Core::Value("handler"), Core::Value(memberListener));
            if ((err = m_metaspace->getGmp()->attachListener(attach.get()))) return "listener: " + text(err);
        }
        if ((err = m_metaspace->join())) {
            m_metaspace->leave();
            m_metaspace = nullptr;
            return "join: " + text(err);
        }
        return std::string();
    }

    // Leaves the metaspace (its spaces first) and forgets it; empty on
    // success or when there is nothing to leave.
    std::string leave() {
        if (!m_metaspace) return std::string();
        Core::Ref<Core::Exception> err = m_metaspace->leave();
        m_registry->removeMetaspace(m_metaspace->getName());
        m_metaspace = nullptr;
        return err ? text(err) : std::string();
    }

    Metaspace* metaspace() const { return m_metaspace.get(); }
    Core::Map* config() const { return m_config.get(); }

    // Joins the defined space name through a space object of its own,
    // registered with the manager, as a seeder or a leech. The object keeps
    // no state record, as the grid's own spaces do, so its readiness
    // follows its seeders alone: the state records of a metaspace are still
    // kept in each member's process, and a space joined by define and join
    // on two members would wait on each for a state only the other sets.
    Core::Ref<Core::Exception> attach(Core::Ref<Space>& out, const std::string& name,
                                      SpaceMemberDef::DistributionRole role) {
        Core::Ref<FullSpaceDef> def;
        Core::Ref<Core::Exception> err = m_metaspace->getSpaceManager()->getFullSpaceDef(def, name.c_str());
        if (!err && !def) err = XQ_ERROR(Core::CoreErrors::INVALID_ARG, "space not defined");
        if (err) return err;
        Core::Ref<Space> space(new StatelessSpace());
        if ((err = space->initialize(name.c_str(), m_metaspace.get(), def.get(), m_metaspace->getGmp(),
                                     m_metaspace->getDispatcher(), m_config.get())))
            return err;
        m_metaspace->getSpaceManager()->addSpace(space.get());
        if (!(err = space->start()) && !(err = space->join()) && role == SpaceMemberDef::SEEDER)
            err = space->toSeeder();
        if (err) {
            m_metaspace->getSpaceManager()->removeSpace(name.c_str());
            space->stop();
            return err;
        }
        out = space;
        return nullptr;
    }
    // Leaves a space attach joined and stops it.
    Core::Ref<Core::Exception> detach(Space* space, SpaceMemberDef::DistributionRole role) {
        Core::Ref<Core::Exception> err = role == SpaceMemberDef::SEEDER ? space->toLeech() : nullptr;
        if (!err) err = space->leave();
        m_metaspace->getSpaceManager()->removeSpace(space->getName());
        space->stop();
        return err;
    }

    // "CODE message" of an error.
    static std::string text(const Core::Ref<Core::Exception>& err) {
        if (!err) return std::string();
        const std::string msg = err->getRootMsg().str();
        return err->getRootCause().str() + (msg.empty() ? "" : " " + msg);
    }

private:
    Core::Ref<Core::Map> m_config;
    Core::Ref<MetaspaceManager> m_registry;
    Core::Ref<Metaspace> m_metaspace;
};

// ---- the parent side

// Members started as copies of a program, all in the process group of the
// first; each reports in lines on its standard output and reads commands on
// its standard input. The group is killed when the object goes.
class Children {
public:
    using Clock = std::chrono::steady_clock;

    explicit Children(bool echo = false) : m_echo(echo) {}
    ~Children() { killAll(); }
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    // Starts program with args as a member named name, its standard error
    // into errorLog when one is named; its index, or -1.
    int start(const std::string& name, const std::string& program, const std::vector<std::string>& args,
              const std::string& errorLog = std::string()) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return -1;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return -1;
        }
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            ::setpgid(0, m_group);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            if (!errorLog.empty()) {
                const int fd = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) ::dup2(fd, 2);
            }
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        // The first member leads the group the others join.
        if (m_group == 0) m_group = pid;
        ::setpgid(pid, m_group);
        ::close(in[0]);
        ::close(out[1]);
        Child c;
        c.name = name;
        c.pid = pid;
        c.in = in[1];
        c.out = out[0];
        m_children.push_back(c);
        return static_cast<int>(m_children.size() - 1);
    }

    const std::string& name(int i) const { return m_children[i].name; }
    pid_t pid(int i) const { return m_children[i].pid; }

    bool send(int i, const std::string& line) {
        Child& c = m_children[i];
        const std::string text = line + "\n";
        return c.in >= 0 && ::write(c.in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Waits up to timeoutMs for a line of member i that want accepts; the
    // lines before it are consumed. False on time-out or when the member
    // closed its output.
    bool waitLine(int i, const std::function<bool(const std::string&)>& want, std::string* line, int timeoutMs) {
        Child& c = m_children[i];
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t eol;
            while ((eol = c.pending.find('\n')) != std::string::npos) {
                const std::string l = c.pending.substr(0, eol);
                c.pending.erase(0, eol + 1);
                if (m_echo) std::cout << "  [" << c.name << "] " << l << std::endl;
                if (want(l)) {
                    if (line) *line = l;
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || c.out < 0) return false;
            pollfd p{c.out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(c.out, chunk, sizeof(chunk));
            if (n <= 0) {
                ::close(c.out);
                c.out = -1;
                return false;
            }
            c.pending.append(chunk, static_cast<size_t>(n));
        }
    }
    // The next line of member i that starts with prefix.
    bool waitFor(int i, const std::string& prefix, std::string* line, int timeoutMs) {
        return waitLine(i, [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }, line,
                        timeoutMs);
    }

    void kill(int i, int sig) {
        if (m_children[i].pid > 0) ::kill(m_children[i].pid, sig);
    }
    // Reaps member i once its output ended; its exit code, 128 + signal
    // when a signal ended it, -1 when it did not end within timeoutMs.
    int waitExit(int i, int timeoutMs) {
        Child& c = m_children[i];
        if (c.pid <= 0) return c.status;
        while (c.out >= 0 && waitLine(i, [](const std::string&) { return false; }, nullptr, timeoutMs)) {
        }
        if (c.out >= 0) return -1;
        int status = 0;
        if (::waitpid(c.pid, &status, 0) != c.pid) return -1;
        c.pid = -1;
        c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return c.status;
    }

    // Kills every member still there and reaps them all.
    void killAll() {
        if (m_group > 0) ::kill(-m_group, SIGKILL);
        for (Child& c : m_children) {
            if (c.in >= 0) ::close(c.in);
            if (c.out >= 0) ::close(c.out);
            c.in = c.out = -1;
            if (c.pid > 0) ::waitpid(c.pid, nullptr, 0);
            c.pid = -1;
        }
        m_group = 0;
    }

private:
    struct Child {
        std::string name;
        pid_t pid = -1;
        int in = -1;
        int out = -1;
        int status = -1;
        std::string pending;
    };

    bool m_echo;
    pid_t m_group = 0;
    std::vector<Child> m_children;
};

// The path of the running program, or empty.
inline std::string selfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return std::string();
    path[n] = '\0';
    return path;
}

}  // namespace Example
