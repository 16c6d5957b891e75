#pragma once

#include <cstdint>

namespace Core {

class Processor {
public:
    // The number of processors online.
    static int64_t getProcessorCount();
};

}  // namespace Core
