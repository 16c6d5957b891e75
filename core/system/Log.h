#pragma once

#include <atomic>
#include <sstream>
#include <string>

#include "core/lang/Assert.h"
#include "core/lang/Exception.h"
#include "core/lang/StringValue.h"
#include "core/system/LogDefs.h"

namespace Core {

class Logger;

// The two process-wide loggers. Both stay null until the system object has
// started them; they are set once and never reset, so a reader may keep the
// pointer it loaded.
struct Log {
    static std::atomic<Logger*> m_logger;
    static std::atomic<Logger*> m_eventLogger;

    // Whether a statement of that module and level has anywhere to go: the
    // system logger's answer, or always without one (standard error).
    static bool isEnabled(const StringValue& module, LogDefs::Level level);
    // Writes a statement's text: to the system logger in the NORMAL format, or
    // without one to standard error as the function's name, a blank and the
    // text. Call it once isEnabled has said yes.
    static void write(const StringValue& module, LogDefs::Level level, const char* file, int line,
                      const char* function, const std::string& text);
    // Writes an error's dump and a newline to standard error: how the
    // loggers report what they cannot hand to a logger (a refused record, an
    // output that failed).
    static void writeError(const Ref<Exception>& err);
};

}  // namespace Core

// One log statement: the text is a stream expression, built only when the
// module takes the level. The module is read twice; components keep their
// module names as StringValue constants.
//
//   static const Core::StringValue MODULE("perfmon");
//   XQ_LOG(MODULE, Core::LogDefs::WARNING, "sampling stopped, count=" << count);
#define XQ_LOG(module, level, text)                                                       \
    do {                                                                                  \
        if (::Core::Log::isEnabled((module), (level))) {                                  \
            std::ostringstream _xq_log_text;                                              \
            _xq_log_text << text;                                                         \
            ::Core::Log::write((module), (level), XQ_FILE, __LINE__, __func__,            \
                               _xq_log_text.str());                                       \
        }                                                                                 \
    } while (0)

// An error report: "[" code "] " and the details.
#define XQ_LOG_CODE(module, level, code, text) XQ_LOG(module, level, "[" << (code) << "] " << text)
