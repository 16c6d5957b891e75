#pragma once

#include <string>

#include "core/lang/StringValue.h"
#include "core/system/LogDefs.h"

namespace Core {

// Whether a report at this level under this module would be written: always
// without a process logger (the text then goes to standard error).
bool isReportEnabled(const StringValue& module, LogDefs::Level level);

// Writes one internal report through the process logger when it has the
// module enabled at the level, or, without a logger, to standard error as the
// function name, a blank and the text on one line.
void logReport(const StringValue& module, LogDefs::Level level, const char* file, int line,
               const char* function, const std::string& text);

}  // namespace Core
