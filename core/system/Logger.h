#pragma once

#include <string>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/system/LogDefs.h"

namespace Core {

// What the core's internal reports need of the process logger.
class Logger : public Object {
public:
    ~Logger() override = default;
    virtual bool isLogEnabled(const StringValue& module, LogDefs::Level level) const = 0;
    virtual void log(const StringValue& module, LogDefs::Level level, LogDefs::Format format,
                     const char* file, int line, const char* function, const std::string& text) = 0;
};

// The process-wide logger; null until the system object installs one, and
// reports then go to standard error.
struct Log {
    static Logger* m_logger;
};

}  // namespace Core
