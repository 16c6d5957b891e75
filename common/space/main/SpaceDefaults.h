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
