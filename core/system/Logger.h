#pragma once

#include <string>

#include "core/lang/StringValue.h"
#include "core/system/Log.h"
#include "core/system/LogDefs.h"

namespace Core {

class LogMsg;

// The logging interface that components call; the system logger and the
// event logger implement it. Not a counted object itself: the loggers are
// actors, and the actor side carries their count.
class Logger {
public:
    virtual ~Logger();
    // Builds one record on the calling thread and hands it to the logger's own
    // thread; never blocks on an output and reports nothing to the caller.
    virtual void log(const StringValue& module, LogDefs::Level level, LogDefs::Format format,
                     const char* file, int line, const char* function,
                     const std::string& text) = 0;
    // Whether a record of that module and level would be written somewhere.
    // Call it first: a disabled statement then builds no text.
    virtual bool isLogEnabled(const StringValue& module, LogDefs::Level level) const = 0;
    // Hands over a record the caller built itself (a method trace's argument
    // event carries a member of its own). A logger that keeps no records
    // passes the record's fields to log.
    virtual void logMsg(LogMsg* record);
};

}  // namespace Core
