#pragma once

#include "core/lang/StringValue.h"
#include "core/lang/Value.h"
#include "core/system/LogDefs.h"

namespace Core {

// A method trace: made on entry to a method, it writes a "begin" event, one
// event per argument the method reports, and an "end" event when it goes out
// of scope, all to the event logger. Whether it traces is decided once, when
// it is made; a trace that is off costs one test per call.
//
//   void Space::put(const Tuple& tuple) {
//       XQ_METHOD_WATCH(watch, MODULE, Core::LogDefs::INFO);
//       watch.logArg("key", keyText);
//       ...
//   }
//
// gives the lines (time and thread shortened)
//   {"time" : "...", "thread" : 7, "level" : "INFO", "module" : "space", "method" : "put",
//    "msg" : "begin"}
//   {... "method" : "put", "msg" : "arg", "key" : "k1"}
//   {... "method" : "put", "msg" : "end"}
// Belongs to the thread that made it.
class MethodWatch {
public:
    // method is not copied: pass the function-name literal.
    MethodWatch(const StringValue& module, const char* method, LogDefs::Level level);
    ~MethodWatch();
    MethodWatch(const MethodWatch&) = delete;
    MethodWatch& operator=(const MethodWatch&) = delete;

    // An argument event: a member named name holding text.
    void logArg(const char* name, const char* text);
    // The same with a value's text (a string's own text, else its text form).
    void logArg(const char* name, const Value& value);

    bool isEnabled() const { return m_enabled; }

private:
    // Re-tests the event logger: a level lowered since the begin event stops
    // the trace's later events.
    void logEvent(const char* message, const char* argName, const std::string* argText);

    LogDefs::Level m_level;
    StringValue m_module;
    const char* m_method;
    bool m_enabled;
};

}  // namespace Core

#define XQ_METHOD_WATCH(name, module, level) ::Core::MethodWatch name((module), __func__, (level))
