#pragma once

// Three members of one space ("s": key k, v, text) in this process over TCP
// on loopback, started once on first use and stopped by stop(). The space
// is of a system kind (no state record), replication count 1, synchronous,
// so a benchmark's requests cross the loopback to the owners.

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Loopback.h"
#include "tests/support/SpaceMember.h"

namespace BenchTrio {

inline std::vector<std::unique_ptr<SpaceTest::SpaceMember>>& members() {
    static std::vector<std::unique_ptr<SpaceTest::SpaceMember>> trio;
    return trio;
}

// True once all three run; a failure is printed and leaves none.
inline bool start() {
    auto& trio = members();
    if (!trio.empty()) return trio.size() == 3;
    BenchLoopback::quietLogs();
    const uint16_t port = SpaceTest::SpaceMember::freePort();
    SpaceTest::SpaceMemberOptions options;
    options.systemKind = true;
    trio.emplace_back(new SpaceTest::SpaceMember());
    std::string failure = trio[0]->start("a", port, {port}, options);
    if (!failure.empty()) {
        std::fprintf(stderr, "member a: %s\n", failure.c_str());
        trio.clear();
        return false;
    }
    std::vector<std::string> failures(3);
    trio.emplace_back(new SpaceTest::SpaceMember());
    trio.emplace_back(new SpaceTest::SpaceMember());
    std::vector<std::thread> joins;
    for (int i = 1; i < 3; ++i)
        joins.emplace_back([&, i] { failures[i] = trio[i]->start(i == 1 ? "b" : "c", 0, {port}, options); });
    for (std::thread& t : joins) t.join();
    for (int i = 1; i < 3; ++i)
        if (!failures[i].empty()) {
            std::fprintf(stderr, "member %d: %s\n", i, failures[i].c_str());
            trio.clear();
            return false;
        }
    return true;
}

inline void stop() {
    for (auto& m : members()) m->stop();
    members().clear();
}

}  // namespace BenchTrio
