#include "core/system/Processor.h"

#include <unistd.h>

namespace Core {

int64_t Processor::getProcessorCount() { return static_cast<int64_t>(sysconf(_SC_NPROCESSORS_ONLN)); }

}  // namespace Core
