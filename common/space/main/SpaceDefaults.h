#pragma once

#include <cstdint>

// Process-wide defaults of spaces and their members.
inline constexpr int32_t DEFAULT_SPACE_TIMEOUT = 60000;       // milliseconds
inline constexpr int32_t DEFAULT_ROUTE_TIMEOUT = 30000;       // milliseconds
inline constexpr int32_t ETERNAL_LIFE = -1;                   // no limit
inline constexpr int32_t PHASE_INTERVAL = 200;                // milliseconds
inline constexpr int32_t DEFAULT_VIRTUAL_NODE_COUNT = 1000;
inline constexpr int32_t FILE_SYNC_INTERVAL = 10000;          // milliseconds
inline constexpr int32_t WORKER_COUNT = 32;
inline constexpr uint32_t NO_INSTANCE_NUM = 4294967294u;      // -2 as a signed number

// The rest of the tuning constants every space component reads. Times are
// milliseconds; a life counts ticks of REQUEST_TTL_PERIOD.
inline constexpr int32_t ALL_INSTANCES = -1;
inline constexpr int32_t NO_LIFE = 0;
inline constexpr int32_t MIN_PHASE_BREAK = 200;
inline constexpr int32_t MAX_SCAN_COUNT = 100;
inline constexpr int32_t MAX_SEEDER_SYNC_COUNT = 1000;
inline constexpr int32_t MAX_LEECH_SYNC_COUNT = 100;
inline constexpr int32_t MAX_DROP_SYNC_COUNT = 100;
inline constexpr int32_t MAX_REPLAY_COUNT = 1000;
inline constexpr int32_t MAX_EXPIRE_COUNT = 100;
inline constexpr int32_t MAX_SYNC_REQ_COUNT = 32;
inline constexpr int32_t ENTRY_TTL_PERIOD = 1000;
inline constexpr int32_t PERSIST_INTERVAL_ONLINE = 100;
inline constexpr int32_t PERSIST_INTERVAL_OFFLINE = 2000;
inline constexpr int32_t REQUEST_TTL_PERIOD = 50;
inline constexpr int32_t DEFAULT_PROTOCOL_TIMEOUT = 60000;
inline constexpr int32_t DEFAULT_PROTOCOL_LIFE = 1200;
inline constexpr int32_t DEFAULT_SPACE_LIFE = 1200;
inline constexpr int32_t DEFAULT_ROUTE_LIFE = 1200;
inline constexpr int32_t SYSTEM_SPACE_LOCK_WAIT = 120000;
inline constexpr int32_t SYSTEM_SPACE_LOCK_TTL = 120000;
inline constexpr int32_t OUTSTANDING_SPACE_REQ_LIFE = 20;
inline constexpr int32_t STATS_COLLECT_INTERVAL = 5000;
inline constexpr int32_t STATS_LOG_INTERVAL = 60000;
inline constexpr int32_t UPDATE_CLIENT_STATS = 30000;
inline constexpr int32_t LIFETIME_INTERVAL = 10000;
inline constexpr int32_t MAX_QUERY_SIZE = 500000;
inline constexpr int32_t CONSISTENCY_CHECK_INTERVAL = 180000;
inline constexpr int32_t BROWSER_STACK_SIZE = 1048576;
inline constexpr int32_t THREAD_STACK_SIZE = 1048576;
inline constexpr int32_t CALLBACK_STACK_SIZE = 1048576;
