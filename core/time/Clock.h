#pragma once

#include <cstdint>

#include "core/lang/Object.h"

namespace Core {

// The monotonic time used for ages and stopwatches; never goes back when the
// wall clock is set.
class Clock : public Object {
public:
    // CLOCK_MONOTONIC in milliseconds. Safe from any thread.
    static int64_t getTime();
};

}  // namespace Core
