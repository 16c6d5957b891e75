// The grid end to end on 127.0.0.1: three members of metaspace "ms", each
// a process of the example member program (xq-grid-member, found beside
// this program), share space "trades". One defines it and joins as seeder,
// the others join it automatically as seeders (one started before the
// definition, one after it); puts, gets, locks, updates, takes and a
// query run across them; one seeder is killed with SIGKILL in the middle of
// a stream of puts and every acknowledged put is read back and counted;
// the others leave on SIGTERM, the last one dropping the space and defining
// it again. It prints a short account and exits non-zero when a check
// fails, killing every member it started.

#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "examples/ExampleMember.h"

namespace {

// Joining waits out a discovery round (about 5 s) and a killed member is
// noticed after the member time-out (2 s here) and a grace period.
constexpr int WAIT_MS = 60000;
const char* const MEMBER_TIMEOUT_MS = "2000";
const char* const NAMES[] = {"a", "b", "c"};

class Demo {
public:
    explicit Demo(const std::string& program) : m_program(program) {}

    int run() {
        if (!steps()) {
            std::cout << "\ngrid demo FAILED: " << m_failure
                      << "\nthe members' logs: /tmp/xq-grid-demo-{a,b,c}.log" << std::endl;
            m_members.killAll();
            return 1;
        }
        std::cout << "\ngrid demo passed" << std::endl;
        return 0;
    }

private:
    bool fail(const std::string& what) {
        m_failure = what;
        return false;
    }

    // The answer of member i to command, or empty after a time-out.
    std::string ask(int i, const std::string& command) {
        const size_t op = command.find(' ');
        const std::string head = command.substr(0, command.find(' ', op + 1) + 1);
        std::string line;
        if (!m_members.send(i, command) || !m_members.waitFor(i, head, &line, WAIT_MS)) return std::string();
        return line;
    }
    // Asks and checks that the answer starts with want.
    bool expect(int i, const std::string& command, const std::string& want, std::string* answer = nullptr) {
        const std::string line = ask(i, command);
        if (answer) *answer = line;
        if (line.compare(0, want.size(), want) != 0)
            return fail(m_members.name(i) + ": \"" + command + "\" answered \"" + line + "\", expected \"" + want +
                        "\"");
        return true;
    }

    // Starts member i; b and c seed every space defined in the metaspace.
    bool startMember(int i) {
        const std::string discovery = i == 0 ? "self" : m_address[0];
        const std::string log = "/tmp/xq-grid-demo-" + std::string(NAMES[i]) + ".log";
        std::vector<std::string> args = {"--name", NAMES[i], "--discovery", discovery, "-member_timeout",
                                         MEMBER_TIMEOUT_MS};
        if (i > 0) args.insert(args.end(), {"-autojoin", "true", "-autojoin.role", "seeder"});
        if (m_members.start(NAMES[i], m_program, args, log) != i)
            return fail(std::string("cannot start member ") + NAMES[i]);
        if (!joined(i)) return false;
        std::cout << "  " << NAMES[i] << "  " << m_address[i]
                  << (i == 0 ? "  (the discovery node)" : "  (joins defined spaces automatically)") << std::endl;
        return true;
    }
    bool startMembers() {
        std::cout << "==> members of metaspace \"ms\" on 127.0.0.1" << std::endl;
        return startMember(0) && startMember(1);
    }
    bool joined(int i) {
        std::string line;
        if (!m_members.waitFor(i, "listen ", &line, WAIT_MS) || !m_members.waitFor(i, "joined", nullptr, WAIT_MS))
            return fail(m_members.name(i) + " did not join the metaspace");
        m_address[i] = line.substr(7);
        return true;
    }

    bool defineAndJoin() {
        std::cout << "\n==> space \"trades\": id long (the key), qty long, note string; replication count 1, "
                     "synchronous"
                  << std::endl;
        if (!expect(0, "define trades 1 sync", "define trades ok") ||
            !expect(0, "join trades seeder", "join trades ok"))
            return false;
        std::cout << "  a defined it and joined as seeder" << std::endl;
        if (!expect(1, "joined trades", "joined trades ok")) return false;
        std::cout << "  b, a member already, heard the definition and joined as seeder" << std::endl;
        if (!startMember(2) || !expect(2, "joined trades", "joined trades ok")) return false;
        std::cout << "  c, started after the definition, found it and joined as seeder" << std::endl;
        for (int i = 0; i < 3; ++i)
            if (!expect(i, "seeders trades 3", "seeders trades ok")) return false;
        std::cout << "  every member counts 3 seeders" << std::endl;
        return true;
    }

    // Runs one kind of operation on several keys and members; prints the
    // count and the first answer.
    bool operation(const std::string& label, const std::vector<std::pair<int, std::string>>& commands,
                   const std::string& want) {
        std::string sample;
        for (const auto& c : commands) {
            std::string answer;
            if (!expect(c.first, c.second, c.second.substr(0, c.second.find(' ', c.second.find(' ') + 1)), &answer))
                return false;
            if (answer.find(want) == std::string::npos)
                return fail(m_members.name(c.first) + ": \"" + c.second + "\" answered \"" + answer + "\"");
            if (sample.empty()) sample = m_members.name(c.first) + ": " + answer;
        }
        std::cout << "  " << label << " x" << commands.size() << "   e.g. " << sample << std::endl;
        return true;
    }

    bool operations() {
        std::cout << "\n==> operations across the members" << std::endl;
        std::vector<std::pair<int, std::string>> puts, gets, updates, takes;
        for (int k = 1; k <= 10; ++k) {
            puts.push_back({k % 3, "put trades " + std::to_string(k) + " " + std::to_string(10 * k) + " trade-" +
                                       std::to_string(k)});
            gets.push_back({(k + 1) % 3, "get trades " + std::to_string(k)});
        }
        for (int k = 1; k <= 5; ++k) updates.push_back({2, "update trades " + std::to_string(k) + " qty + 1"});
        for (int k = 6; k <= 10; ++k) takes.push_back({0, "take trades " + std::to_string(k)});
        if (!operation("put   ", puts, " ok ") || !operation("get   ", gets, " ok {") ||
            !operation("lock  ", {{1, "lock trades 1 0"}}, " ok {") ||
            !operation("lock  ", {{2, "lock trades 1 150"}}, " error entry_lock_timeout") ||
            !operation("unlock", {{1, "unlock trades 1"}}, " ok") || !operation("update", updates, " ok old={") ||
            !operation("take  ", takes, " ok {") ||
            !operation("get   ", {{1, "get trades 3"}}, "qty=31") ||
            !operation("query ", {{1, "query trades id <= 10"}}, " ok count=5 "))
            return false;
        return true;
    }

    bool killDuringPuts() {
        const int count = 300;
        std::cout << "\n==> c killed with SIGKILL a quarter of the way through " << count << " puts on a" << std::endl;
        for (int k = 0; k < count; ++k)
            if (!m_members.send(0, "put trades " + std::to_string(1000 + k) + " " + std::to_string(k)))
                return fail("cannot send puts to a");
        std::set<int> acknowledged;
        for (int answered = 0; answered < count; ++answered) {
            if (answered == count / 4) m_members.kill(2, SIGKILL);
            std::string line;
            if (!m_members.waitFor(0, "put trades ", &line, WAIT_MS))
                return fail("put " + std::to_string(answered) + " was never answered");
            if (line.find(" ok ") != std::string::npos) acknowledged.insert(std::atoi(line.c_str() + 11));
        }
        m_members.waitExit(2, WAIT_MS);
        std::cout << "  " << acknowledged.size() << " of " << count << " puts acknowledged" << std::endl;
        for (int i = 0; i < 2; ++i)
            if (!expect(i, "seeders trades 2", "seeders trades ok")) return false;
        std::cout << "  a and b count 2 seeders" << std::endl;
        for (int k : acknowledged)
            if (!expect(1, "get trades " + std::to_string(k),
                        "get trades " + std::to_string(k) + " ok {id=" + std::to_string(k) +
                            " qty=" + std::to_string(k - 1000) + "}"))
                return false;
        std::string counted;
        if (!expect(1, "query trades id >= 1000", "query trades ok count=", &counted)) return false;
        const size_t stored = std::strtoul(counted.c_str() + 22, nullptr, 10);
        if (stored < acknowledged.size() || stored > static_cast<size_t>(count) ||
            counted.find(" partial") != std::string::npos)
            return fail("the query counted \"" + counted + "\" for " + std::to_string(acknowledged.size()) +
                        " acknowledged puts");
        std::cout << "  every acknowledged put read back on b; the query \"id >= 1000\" counts " << stored
                  << std::endl;
        return true;
    }

    bool leaveAndDrop() {
        std::cout << "\n==> leaving" << std::endl;
        m_members.kill(1, SIGTERM);
        if (!m_members.waitFor(1, "left", nullptr, WAIT_MS) || m_members.waitExit(1, WAIT_MS) != 0)
            return fail("b did not leave on SIGTERM");
        std::cout << "  b stopped with SIGTERM: it left" << std::endl;
        if (!expect(0, "seeders trades 1", "seeders trades ok") || !expect(0, "leave trades", "leave trades ok") ||
            !expect(0, "drop trades", "drop trades ok"))
            return false;
        std::cout << "  a, the last member, left trades and dropped it" << std::endl;
        if (!expect(0, "define trades 1 sync", "define trades ok")) return false;
        std::cout << "  defining trades again succeeds" << std::endl;
        m_members.kill(0, SIGTERM);
        if (!m_members.waitFor(0, "left", nullptr, WAIT_MS) || m_members.waitExit(0, WAIT_MS) != 0)
            return fail("a did not leave on SIGTERM");
        std::cout << "  a stopped with SIGTERM: it left" << std::endl;
        return true;
    }

    bool steps() { return startMembers() && defineAndJoin() && operations() && killDuringPuts() && leaveAndDrop(); }

    std::string m_program;
    Example::Children m_members;
    std::string m_address[3];
    std::string m_failure;
};

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string self = Example::selfPath();
    if (self.empty()) {
        std::cerr << "grid demo: cannot find this program" << std::endl;
        return 1;
    }
    return Demo(self.substr(0, self.rfind('/') + 1) + "xq-grid-member").run();
}
