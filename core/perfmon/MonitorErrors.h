#pragma once

#include "core/lang/StringValue.h"

namespace Core {

// Error codes of the performance monitor.
class MonitorErrors {
public:
    // The host's figures could not be read: the monitor would sample nothing.
    static const StringValue MONITOR_ERROR;
};

}  // namespace Core
