#pragma once

// Shared pieces of the metaspace tests: member configurations on 127.0.0.1
// with TCP discovery, and a free port for a member that must find itself in
// its own discovery list.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Common.h"
#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "tests/support/SpaceMember.h"

namespace MetaspaceTest {

// A port the kernel handed out and that was free a moment ago. Only the
// first member of a test needs one: it is its own discovery node.
inline uint16_t freePort() { return SpaceTest::SpaceMember::freePort(); }

// The member options of a member named member of metaspace ms, listening on
// port (0: the kernel chooses) and discovering through the given ports.
inline std::string memberOptions(const std::string& ms, const std::string& member, uint16_t port,
                                 const std::vector<uint16_t>& discovery, int workers = 2) {
    std::string list;
    for (uint16_t p : discovery) list += (list.empty() ? "" : ";") + std::string("127.0.0.1:") + std::to_string(p);
    return "-metaspace " + ms + " -name " + member + " -listen tcp://127.0.0.1:" + std::to_string(port) +
           " -discovery tcp://" + list + " -worker_thread_count " + std::to_string(workers);
}

inline Core::Ref<Core::Map> memberConfig(const std::string& options) {
    Core::Ref<Core::Map> config;
    Core::Ref<Core::Exception> err = Common::parseArgs(config, options.c_str());
    EXPECT_FALSE(err) << (err ? err->toString() : "");
    return config;
}

inline std::string text(const Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
}

}  // namespace MetaspaceTest
