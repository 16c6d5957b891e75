#pragma once

#include <cstdint>

namespace Core {

class Process {
public:
    // The operating-system id of the calling process.
    static int64_t getProcessId();
};

}  // namespace Core
