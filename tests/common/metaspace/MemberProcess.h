#pragma once

// A member of a metaspace in a process of its own: this test program started
// again with only its member test enabled (see MetaspaceProcessTest.cpp). The
// member reports on its standard output in lines that begin with "ms: ";
// the test sends it commands on its standard input. Every wait is bounded,
// and the process group is killed when the object goes, also after a
// failure.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace MetaspaceTest {

class MemberProcess {
public:
    // The environment variable that carries the member options to the
    // member test.
    static constexpr const char* OPTIONS_VARIABLE = "XQ_TEST_MEMBER_OPTIONS";
    static constexpr const char* PREFIX = "ms: ";

    MemberProcess() = default;
    MemberProcess(const MemberProcess&) = delete;
    MemberProcess& operator=(const MemberProcess&) = delete;
    ~MemberProcess() { kill(); }

    // Starts the member with the given options; false when it cannot start.
    bool start(const std::string& options, const char* testName) {
        int in[2], out[2];
        if (::pipe(in) != 0) return false;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        const std::string filter = std::string("--gtest_filter=") + testName;
        m_pid = ::fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            ::setpgid(0, 0);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            ::setenv(OPTIONS_VARIABLE, options.c_str(), 1);
            char self[4096];
            const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
            if (n <= 0) ::_exit(127);
            self[n] = '\0';
            ::execl(self, self, filter.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(m_pid, m_pid);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
        return true;
    }

    bool send(const std::string& command) {
        const std::string line = command + "\n";
        return m_in >= 0 && ::write(m_in, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }

    // Reads the member's report lines until one satisfies the predicate;
    // false after timeoutMs or when the member's output ends. The lines read
    // are kept in order.
    bool waitFor(const std::function<bool(const std::string&)>& match, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::string line;
            while (nextLine(line)) {
                if (line.compare(0, std::strlen(PREFIX), PREFIX) != 0) continue;
                line.erase(0, std::strlen(PREFIX));
                m_lines.push_back(line);
                if (line.compare(0, 8, "members ") == 0) m_members = line.substr(8);
                if (match(line)) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || m_out < 0) return false;
            pollfd p{m_out, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
            if (!readMore()) return false;
        }
    }
    bool waitForLine(const std::string& exact, int timeoutMs) {
        return waitFor([&](const std::string& line) { return line == exact; }, timeoutMs);
    }
    // Waits until the member's member list (names sorted, comma-separated)
    // is the given one.
    bool waitForMembers(const std::string& members, int timeoutMs) {
        if (m_members == members) return true;
        return waitFor([&](const std::string&) { return m_members == members; }, timeoutMs);
    }

    const std::string& members() const { return m_members; }
    const std::vector<std::string>& lines() const { return m_lines; }
    pid_t pid() const { return m_pid; }

    // Waits for the process to end by itself; its exit status, or -1 after
    // timeoutMs (it is then killed).
    int wait(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                closeAll();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            // Drain what it writes so that it never blocks on a full pipe.
            pollfd p{m_out, POLLIN, 0};
            ::poll(&p, m_out >= 0 ? 1 : 0, 20);
            readMore();
        }
        kill();
        return -1;
    }

    // SIGKILL to the member's process group, and reaps it.
    void kill() {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        closeAll();
    }

private:
    bool nextLine(std::string& line) {
        const size_t end = m_buffer.find('\n');
        if (end == std::string::npos) return false;
        line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return true;
    }
    // False once the output has ended.
    bool readMore() {
        if (m_out < 0) return false;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_out, chunk, sizeof(chunk));
            if (n > 0) {
                // A member that never ends its lines cannot fill the memory.
                if (m_buffer.size() < (1u << 20)) m_buffer.append(chunk, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) {
                ::close(m_out);
                m_out = -1;
                return m_buffer.find('\n') != std::string::npos;
            }
            return errno == EAGAIN || errno == EINTR;
        }
    }
    void closeAll() {
        if (m_in >= 0) ::close(m_in);
        if (m_out >= 0) ::close(m_out);
        m_in = m_out = -1;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_members;
    std::vector<std::string> m_lines;
};

}  // namespace MetaspaceTest
