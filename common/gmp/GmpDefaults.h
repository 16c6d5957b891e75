#pragma once

#include <cstdint>

// The tuning values of the membership protocol, in one place: every timer of
// the protocol and a few process and member-definition defaults read them.
// Durations are milliseconds, sizes bytes. Inline variables, so each has one
// definition with external linkage.
inline constexpr int32_t RX_BUFFER_SIZE = 2097152;
inline constexpr int32_t DISCOVERY_HEARTBEAT_TIMEOUT = 1000;
inline constexpr int32_t MANAGER_DISCOVER_TIMEOUT = 5000;
inline constexpr int32_t MANAGER_REDISCOVERY_TIMEOUT = 3000;
inline constexpr int32_t MEMBER_CONNECT_TIMEOUT = 5000;
inline constexpr int32_t MEMBER_RECONNECT_TIMEOUT = 1000;
inline constexpr int32_t MEMBER_DOMAIN_LOGON_TIMEOUT = 60000;
inline constexpr int32_t UPDATE_CHAIN_TIMEOUT = 5000;
inline constexpr int32_t MEMBER_HEARTBEAT_TIME = 5000;
inline constexpr int32_t MANAGER_HEARTBEAT_TIME = 10000;     // read by nothing
inline constexpr int32_t MANAGER_MC_HEARTBEAT_TIME = 1000;
inline constexpr int32_t REQUEST_TIMEOUT = 60000;            // twice that for a hello
inline constexpr int32_t GMP_BUFFER_SIZE = 102400;           // read by nothing
inline constexpr int32_t MAX_CONNECT_RETRY_COUNT = 3;        // attempts per cycle
inline constexpr int32_t MAX_ENTRY_PER_PHASE = 100000;       // read by nothing
inline constexpr int32_t CLUSTER_UPDATE_TIMEOUT = 20000;
inline constexpr int32_t MEMBER_HEARTBEAT_TIMEOUT = 10000;
inline constexpr int32_t MAX_MEMBER_HEARTBEAT_MISSES = 3;
inline constexpr int32_t MEMBER_TIMEOUT = 30000;
inline constexpr int32_t CLUSTER_SUSPEND_THRESHOLD = -1;     // no threshold, not zero hosts
inline constexpr int32_t REMOTE_CLIENT_TIMEOUT = 600000;
inline constexpr int32_t MANAGER_NOTIFY_TIMEOUT = 60000;     // read by nothing
