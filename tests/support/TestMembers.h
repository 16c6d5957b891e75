#pragma once

// Members of metaspace "ms", each in a process of its own (the program
// tests/support/member/TestMember.cpp), on 127.0.0.1 with kernel-chosen ports
// and a TCP discovery list. Test programs under tests/common know the
// program's path as XQ_TEST_MEMBER.

#include <string>
#include <vector>

#include "tests/support/ProcessGroup.h"

namespace TestProcess {

class TestMembers : public ProcessGroup {
public:
    // Starts a member named name; discovery is "self" (its own address: it
    // becomes manager) or host:port;... of members to ask. Waits for its
    // listen line; -1 when it did not start.
    int startMember(const std::string& name, const std::string& discovery,
                    const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--name", name, "--discovery", discovery};
        args.insert(args.end(), extra.begin(), extra.end());
        const int i = start(XQ_TEST_MEMBER, args);
        if (i < 0) return -1;
        std::string line;
        if (!waitFor(i, "listen ", &line)) return -1;
        m_addresses.resize(size());
        m_addresses[i] = line.substr(7);
        return i;
    }
    // host:port of member i.
    const std::string& address(int i) const {
        static const std::string none;
        return i >= 0 && static_cast<size_t>(i) < m_addresses.size() ? m_addresses[i] : none;
    }
    // Waits for member i's "seeded" line; false at once on "seed_failed".
    bool waitSeeded(int i) {
        std::string line;
        return waitFor(i, "seed", &line) && line == "seeded";
    }
    // Waits for member i's "joined" line; the manager's name, or "" on a
    // failed join ("join_failed ...") or time-out.
    std::string waitJoined(int i, std::string* line = nullptr) {
        std::string l;
        if (!waitLine(i, [](const std::string& s) {
                return s.compare(0, 7, "joined ") == 0 || s.compare(0, 12, "join_failed ") == 0;
            }, &l))
            return std::string();
        if (line) *line = l;
        return l.compare(0, 15, "joined manager=") == 0 ? l.substr(15) : std::string();
    }
    // Waits until member i's latest member list is exactly names ("c,b,a",
    // in member order) with manager: true at once when the last list it
    // reported already is.
    bool waitMembers(int i, const std::string& names, const std::string& manager) {
        const std::string want = "members " + names + " manager=" + manager;
        drain(i);
        if (lastMembers(i) == want) return true;
        return waitLine(i, [&](const std::string& s) { return s == want; });
    }
    // Member i's current member list, as "members c,b,a manager=a".
    std::string members(int i) {
        std::string line;
        if (!send(i, "members") || !waitFor(i, "current ", &line)) return std::string();
        return line.substr(8);
    }

private:
    std::string lastMembers(int i) const {
        const std::vector<std::string>& seen = lines(i);
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->compare(0, 8, "members ") == 0) return *it;
        return std::string();
    }

    std::vector<std::string> m_addresses;
};

}  // namespace TestProcess
