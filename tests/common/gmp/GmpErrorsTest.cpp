#include "common/gmp/GmpErrors.h"

#include <gtest/gtest.h>

#include "common/gmp/GmpDefaults.h"

namespace {

// Peers and callers compare codes by text, and the tuning values are shared
// with the configuration defaults: both are fixed.
TEST(GmpErrorsTest, CodesAndTuningValuesAreFixed) {
    const struct {
        const Core::StringValue& code;
        const char* text;
    } codes[] = {
        {GmpErrors::BAD_STATE, "bad_state"},
        {GmpErrors::UNEXPECTED_MSG, "unexpected_message"},
        {GmpErrors::BAD_CONNECTION, "bad_connection"},
        {GmpErrors::BAD_ACTION, "bad_action"},
        {GmpErrors::CONNECT_TIMEOUT, "connect_timeout"},
        {GmpErrors::MEMBER_EXISTS, "member_already_exists"},
        {GmpErrors::MEMBER_NOT_FOUND, "member_not_found"},
        {GmpErrors::BAD_MEMBER_ROLE, "bad_member_role"},
        {GmpErrors::SPACE_NOT_FOUND, "space_not_found"},
        {GmpErrors::GMP_ERROR, "gmp_error"},
        {GmpErrors::NAME_NOT_AVAILABLE, "name_not_available"},
    };
    for (const auto& c : codes) EXPECT_STREQ(c.text, c.code.c_str());

    const struct {
        int32_t value;
        int32_t expected;
        const char* name;
    } constants[] = {
        {RX_BUFFER_SIZE, 2097152, "RX_BUFFER_SIZE"},
        {DISCOVERY_HEARTBEAT_TIMEOUT, 1000, "DISCOVERY_HEARTBEAT_TIMEOUT"},
        {MANAGER_DISCOVER_TIMEOUT, 5000, "MANAGER_DISCOVER_TIMEOUT"},
        {MANAGER_REDISCOVERY_TIMEOUT, 3000, "MANAGER_REDISCOVERY_TIMEOUT"},
        {MEMBER_CONNECT_TIMEOUT, 5000, "MEMBER_CONNECT_TIMEOUT"},
        {MEMBER_RECONNECT_TIMEOUT, 1000, "MEMBER_RECONNECT_TIMEOUT"},
        {MEMBER_DOMAIN_LOGON_TIMEOUT, 60000, "MEMBER_DOMAIN_LOGON_TIMEOUT"},
        {UPDATE_CHAIN_TIMEOUT, 5000, "UPDATE_CHAIN_TIMEOUT"},
        {MEMBER_HEARTBEAT_TIME, 5000, "MEMBER_HEARTBEAT_TIME"},
        {MANAGER_HEARTBEAT_TIME, 10000, "MANAGER_HEARTBEAT_TIME"},
        {MANAGER_MC_HEARTBEAT_TIME, 1000, "MANAGER_MC_HEARTBEAT_TIME"},
        {REQUEST_TIMEOUT, 60000, "REQUEST_TIMEOUT"},
        {GMP_BUFFER_SIZE, 102400, "GMP_BUFFER_SIZE"},
        {MAX_CONNECT_RETRY_COUNT, 3, "MAX_CONNECT_RETRY_COUNT"},
        {MAX_ENTRY_PER_PHASE, 100000, "MAX_ENTRY_PER_PHASE"},
        {CLUSTER_UPDATE_TIMEOUT, 20000, "CLUSTER_UPDATE_TIMEOUT"},
        {MEMBER_HEARTBEAT_TIMEOUT, 10000, "MEMBER_HEARTBEAT_TIMEOUT"},
        {MAX_MEMBER_HEARTBEAT_MISSES, 3, "MAX_MEMBER_HEARTBEAT_MISSES"},
        {MEMBER_TIMEOUT, 30000, "MEMBER_TIMEOUT"},
        {CLUSTER_SUSPEND_THRESHOLD, -1, "CLUSTER_SUSPEND_THRESHOLD"},
        {REMOTE_CLIENT_TIMEOUT, 600000, "REMOTE_CLIENT_TIMEOUT"},
        {MANAGER_NOTIFY_TIMEOUT, 60000, "MANAGER_NOTIFY_TIMEOUT"},
    };
    for (const auto& c : constants) EXPECT_EQ(c.expected, c.value) << c.name;
}

}  // namespace
