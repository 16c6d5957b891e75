#include "core/time/Clock.h"

#include <ctime>

namespace Core {

int64_t Clock::getTime() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace Core
