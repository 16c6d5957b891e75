#pragma once

#include <cstdint>

// Process-wide defaults of the membership layer. A configuration map that
// lacks "member.timeout" or "cluster.suspend_threshold" reads these.
inline constexpr int32_t RX_BUFFER_SIZE = 2097152;          // bytes
inline constexpr int32_t MEMBER_TIMEOUT = 30000;            // milliseconds
inline constexpr int32_t CLUSTER_SUSPEND_THRESHOLD = -1;    // no limit
inline constexpr int32_t REMOTE_CLIENT_TIMEOUT = 600000;    // milliseconds
