#pragma once

#include <cstdint>
#include <string>

#include "core/lang/Blob.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/system/LogDefs.h"

namespace Core {

// One log record: built on the logging thread (which stamps its time, process
// and thread), rendered once on the logger's thread and written from there to
// every output that takes it.
//
// NORMAL renders the text line, at INFO without the source position:
//   [2026-03-01T09:15:02.007][31544][7][INFO][perfmon] sampling started
//   [2026-03-01T09:15:02.007][31544][7][WARNING][perfmon][Monitor:88][start] sampling stopped
// EVENT renders one JSON object per line; every string in it is escaped, so
// no text can end a member early or add one:
//   {"time" : "2026-03-01T09:15:02.007", "thread" : 7, "level" : "INFO",
//    "module" : "m", "method" : "put", "msg" : "arg", "key" : "k1"}
// (one line; the last member only when the record carries an argument).
class LogMsg : public Object {
public:
    // file and function are not copied: pass literals (or texts that outlive
    // the record). The text is copied.
    LogMsg(const StringValue& module, LogDefs::Level level, LogDefs::Format format,
           const char* file, int line, const char* function, const std::string& text);
    ~LogMsg() override;

    // Gives the event line a member of its own after "msg": a method trace's
    // argument, named by the argument. Set before the record is queued.
    void setArgument(const std::string& name, const std::string& text);

    // The rendered text with one NUL after it (the length counts the NUL),
    // rendered on the first call; the record keeps it, so the caller uses it
    // while it holds the record. Null for an unknown format, and when the
    // memory for it could not be had (reported on standard error). Called
    // only on the logger's thread: it takes no lock.
    Blob* getMsg();
    // A fresh rendering as a text line, or as an event line.
    Ref<Blob> getNormalFormat() const;
    Ref<Blob> getEventFormat() const;

    const StringValue& getModule() const { return m_module; }
    const char* getFile() const { return m_file; }
    const char* getFunction() const { return m_function; }
    const std::string& getMessage() const { return m_message; }
    int64_t getSeconds() const { return m_seconds; }
    int32_t getMilliseconds() const { return m_milliseconds; }
    int64_t getProcessId() const { return m_processId; }
    int64_t getThreadId() const { return m_threadId; }
    int32_t getLine() const { return m_line; }
    LogDefs::Level getLevel() const { return m_level; }
    LogDefs::Format getFormat() const { return m_format; }
    bool hasArgument() const { return m_hasArgument; }
    const std::string& getArgumentName() const { return m_argumentName; }
    const std::string& getArgumentText() const { return m_argumentText; }

    // Replaces the time stamp; before the first rendering only.
    void setTimeStamp(int64_t seconds, int32_t milliseconds);

private:
    Ref<Blob> getPlainFormat() const;

    StringValue m_module;
    const char* m_file;
    const char* m_function;
    std::string m_message;
    int64_t m_seconds;
    int64_t m_processId;
    int64_t m_threadId;
    int32_t m_line;
    LogDefs::Level m_level;
    LogDefs::Format m_format;
    int32_t m_milliseconds;
    Ref<Blob> m_text;
    bool m_hasArgument;
    std::string m_argumentName;
    std::string m_argumentText;
};

}  // namespace Core
