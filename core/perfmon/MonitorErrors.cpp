#include "core/perfmon/MonitorErrors.h"

namespace Core {

const StringValue MonitorErrors::MONITOR_ERROR("monitor_error");

}  // namespace Core
