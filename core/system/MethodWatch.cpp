#include "core/system/MethodWatch.h"

#include <sstream>
#include <string>

#include "core/lang/BasicType.h"
#include "core/lang/String.h"
#include "core/system/LogMsg.h"
#include "core/system/Logger.h"

namespace Core {

MethodWatch::MethodWatch(const StringValue& module, const char* method, LogDefs::Level level)
    : m_level(level), m_method(method), m_enabled(false) {
    Logger* logger = Log::m_eventLogger.load(std::memory_order_acquire);
    if (!logger || !logger->isLogEnabled(module, level)) return;
    m_enabled = true;
    m_module = module;
    logEvent("begin", nullptr, nullptr);
}

MethodWatch::~MethodWatch() {
    if (m_enabled) logEvent("end", nullptr, nullptr);
    m_module = StringValue();
}

void MethodWatch::logEvent(const char* message, const char* argName, const std::string* argText) {
    Logger* logger = Log::m_eventLogger.load(std::memory_order_acquire);
    if (!logger || !logger->isLogEnabled(m_module, m_level)) return;
    Ref<LogMsg> record(new LogMsg(m_module, m_level, LogDefs::EVENT, "", 0, m_method, message));
    if (argName) record->setArgument(argName, *argText);
    logger->logMsg(record.get());
}

void MethodWatch::logArg(const char* name, const char* text) {
    if (!m_enabled) return;
    // Rendering escapes the text as a whole, so it is passed as it is.
    const std::string argText(text ? text : "");
    logEvent("arg", name ? name : "", &argText);
}

void MethodWatch::logArg(const char* name, const Value& value) {
    if (!m_enabled) return;
    std::string argText;
    if (value.getType() == TYPE_STRING) {
        String* string = value.getString();
        if (string) argText = string->c_str();
    } else {
        std::ostringstream out;
        out << value;
        argText = out.str();
    }
    logEvent("arg", name ? name : "", &argText);
}

}  // namespace Core
