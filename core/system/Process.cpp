#include "core/system/Process.h"

#include <unistd.h>

namespace Core {

int64_t Process::getProcessId() { return static_cast<int64_t>(getpid()); }

}  // namespace Core
