#pragma once

// Child processes of a multi-process test: each is started with its standard
// input and output on pipes and its standard error in a log file, all in one
// process group. Tests talk to them in lines: send a command, wait for a
// line, every wait bounded (no sleeps). The group is killed and reaped when
// the object goes, also when the test failed half-way; the logs of a failed
// test are printed then, with the threads' stacks of a child that let a
// full wait run out (taken with gdb where it is installed).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace TestProcess {

// Long enough for a loaded machine running sanitizer builds.
constexpr int WAIT_MS = 30000;

class ProcessGroup {
public:
    ProcessGroup() {
        char dir[] = "/tmp/xq-procs-XXXXXX";
        if (::mkdtemp(dir)) m_dir = dir;
    }
    ~ProcessGroup() {
        killAll();
        if (::testing::Test::HasFailure()) printLogs();
        for (const Child& c : m_children) ::unlink(c.logPath.c_str());
        if (!m_dir.empty()) ::rmdir(m_dir.c_str());
    }
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    // Starts program with args (argv[0] is added); -1 when it cannot start.
    int start(const std::string& program, const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return -1;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return -1;
        }
        Child c;
        c.logPath = m_dir + "/child-" + std::to_string(m_children.size()) + ".log";
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv = argvOf(words);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, c.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // The first child leads the group; the others join it.
        posix_spawnattr_setpgroup(&attr, m_pgid);
        pid_t pid = 0;
        int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
        if (rc != 0 && m_pgid != 0) {
            // The leader is gone and its group with it: start a new one.
            posix_spawnattr_setpgroup(&attr, 0);
            rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
            if (rc == 0) m_pgid = 0;
        }
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (rc != 0) {
            ::close(in[1]);
            ::close(out[0]);
            return -1;
        }
        if (m_pgid == 0) m_pgid = pid;
        c.pid = pid;
        c.pgid = m_pgid;
        c.in = in[1];
        c.out = out[0];
        m_children.push_back(c);
        return static_cast<int>(m_children.size() - 1);
    }

    size_t size() const { return m_children.size(); }
    pid_t pid(int i) const { return has(i) ? m_children[i].pid : -1; }

    // Writes one line to the child's standard input.
    bool send(int i, const std::string& line) {
        if (!has(i)) return false;
        Child& c = m_children[i];
        if (c.in < 0) return false;
        const std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(c.in, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Closes the child's standard input (end of commands).
    void closeInput(int i) {
        if (!has(i)) return;
        Child& c = m_children[i];
        if (c.in >= 0) ::close(c.in);
        c.in = -1;
    }

    // Reads the child's lines until one satisfies match and returns it in
    // line; the lines before it are consumed. False after timeoutMs or when
    // the child closed its output first.
    bool waitLine(int i, const std::function<bool(const std::string&)>& match, std::string* line = nullptr,
                  int timeoutMs = WAIT_MS) {
        if (!has(i)) return false;
        Child& c = m_children[i];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            while (c.next < c.lines.size()) {
                const std::string& l = c.lines[c.next++];
                if (match(l)) {
                    if (line) *line = l;
                    return true;
                }
            }
            if (!readSome(c, deadline)) {
                if (timeoutMs >= WAIT_MS) takeStacks(c);
                return false;
            }
        }
    }
    // The next line that starts with prefix.
    bool waitFor(int i, const std::string& prefix, std::string* line = nullptr, int timeoutMs = WAIT_MS) {
        return waitLine(
            i, [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }, line,
            timeoutMs);
    }
    // Reads, without waiting, what the child has written; all its lines
    // count as consumed.
    void drain(int i) {
        waitLine(i, [](const std::string&) { return false; }, nullptr, 0);
    }
    // Every line the child wrote so far that was read.
    const std::vector<std::string>& lines(int i) const {
        static const std::vector<std::string> none;
        return has(i) ? m_children[i].lines : none;
    }

    // Sends sig to one child.
    void kill(int i, int sig = SIGKILL) {
        if (has(i) && m_children[i].pid > 0) ::kill(m_children[i].pid, sig);
    }
    // Waits until the child closed its output (it ended), then reaps it: its
    // exit code, 128 + signal when killed, -1 when it did not end in time.
    int waitExit(int i, int timeoutMs = WAIT_MS) {
        if (!has(i)) return -1;
        Child& c = m_children[i];
        if (c.pid <= 0) return c.status;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (readSome(c, deadline)) {
        }
        if (c.out >= 0) {  // still open: did not end in time
            if (timeoutMs >= WAIT_MS) takeStacks(c);
            return -1;
        }
        int status = 0;
        if (::waitpid(c.pid, &status, 0) != c.pid) return -1;
        c.pid = -1;
        c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return c.status;
    }
    // The child's standard error so far.
    std::string log(int i) const {
        return has(i) ? readFile(m_children[i].logPath) : std::string();
    }

private:
    // A test that goes on after a child failed to start may name one that
    // is not there: it gets nothing, never another's memory.
    bool has(int i) const { return i >= 0 && static_cast<size_t>(i) < m_children.size(); }

    struct Child {
        pid_t pid = -1;
        pid_t pgid = 0;
        int in = -1;
        int out = -1;
        int status = -1;
        std::string logPath;
        std::string partial;
        std::vector<std::string> lines;
        size_t next = 0;
        std::string stacks;  // of a child that was still running when a full wait ran out
    };

    // A hang leaves no trace in a child's own output: keep its threads'
    // stacks, once, for the failure report.
    static void takeStacks(Child& c) {
        if (c.pid <= 0 || c.out < 0 || !c.stacks.empty()) return;
        c.stacks = "(no stacks: gdb did not run)";
        const std::string path = c.logPath + ".stacks";
        std::vector<std::string> words{"timeout", "-s", "KILL", "30", "gdb", "-p", std::to_string(c.pid),
                                       "-batch", "-nx", "-iex", "set debuginfod enabled off",
                                       "-ex", "thread apply all bt 40"};
        std::vector<char*> argv = argvOf(words);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const std::string text = readFile(path);
        ::unlink(path.c_str());
        if (!text.empty()) c.stacks = text;
    }

    // A null-ended argument vector over words, which must outlive it.
    static std::vector<char*> argvOf(std::vector<std::string>& words) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        return argv;
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Takes what the child wrote, waiting until deadline for something to
    // come; false on time-out or end of output.
    static bool readSome(Child& c, std::chrono::steady_clock::time_point deadline) {
        if (c.out < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // Past the deadline, only what is there already is taken.
        pollfd p{c.out, POLLIN, 0};
        const int rc = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (rc < 0 && errno == EINTR) return true;
        if (rc <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(c.out, buf, sizeof buf);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) {
            ::close(c.out);
            c.out = -1;
            if (!c.partial.empty()) c.lines.push_back(c.partial);
            c.partial.clear();
            return false;
        }
        c.partial.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = c.partial.find('\n')) != std::string::npos) {
            c.lines.push_back(c.partial.substr(0, nl));
            c.partial.erase(0, nl + 1);
        }
        return true;
    }

    void killAll() {
        std::vector<pid_t> groups;
        for (const Child& c : m_children)
            if (c.pid > 0 && std::find(groups.begin(), groups.end(), c.pgid) == groups.end())
                groups.push_back(c.pgid);
        for (pid_t g : groups) ::kill(-g, SIGKILL);
        for (Child& c : m_children) {
            if (c.in >= 0) ::close(c.in);
            if (c.out >= 0) ::close(c.out);
            c.in = c.out = -1;
            if (c.pid > 0) {
                int status = 0;
                ::waitpid(c.pid, &status, 0);
                c.pid = -1;
            }
        }
    }

    void printLogs() const {
        for (size_t i = 0; i < m_children.size(); ++i) {
            std::string text = log(static_cast<int>(i));
            if (text.size() > 20000) text = "..." + text.substr(text.size() - 20000);
            std::cerr << "---- child " << i << " output:\n";
            for (const std::string& l : m_children[i].lines) std::cerr << l << "\n";
            std::cerr << "---- child " << i << " log:\n" << text << std::endl;
            if (!m_children[i].stacks.empty())
                std::cerr << "---- child " << i << " stacks when a wait ran out:\n" << m_children[i].stacks << std::endl;
        }
    }

    std::string m_dir;
    pid_t m_pgid = 0;
    std::vector<Child> m_children;
};

}  // namespace TestProcess
