#include "core/system/LogMsg.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"

namespace Core {

namespace {

// Renders in two passes over the same code: without a buffer it only counts,
// so the line is sized exactly whatever the lengths of its parts.
class LineSink {
public:
    explicit LineSink(char* buffer) : m_buffer(buffer), m_length(0) {}

    void put(const char* data, size_t length) {
        if (m_buffer) std::memcpy(m_buffer + m_length, data, length);
        m_length += length;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(const std::string& text) { put(text.data(), text.size()); }
    void putNumber(long long value) {
        char digits[32];
        int length = std::snprintf(digits, sizeof digits, "%lld", value);
        put(digits, static_cast<size_t>(length));
    }

    // The text as the inside of a JSON string: quote, backslash and every
    // control character escaped; other bytes (UTF-8 included) pass as they are.
    void putEscaped(const char* data, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(data[i]);
            switch (c) {
                case '"': put("\\\"", 2); break;
                case '\\': put("\\\\", 2); break;
                case '\n': put("\\n", 2); break;
                case '\r': put("\\r", 2); break;
                case '\t': put("\\t", 2); break;
                case '\b': put("\\b", 2); break;
                case '\f': put("\\f", 2); break;
                default:
                    if (c < 0x20) {
                        char code[8];
                        std::snprintf(code, sizeof code, "\\u%04x", c);
                        put(code, 6);
                    } else {
                        put(reinterpret_cast<const char*>(&c), 1);
                    }
            }
        }
    }
    void putEscaped(const char* text) { putEscaped(text, std::strlen(text)); }
    void putEscaped(const std::string& text) { putEscaped(text.data(), text.size()); }

    size_t getLength() const { return m_length; }

private:
    char* m_buffer;
    size_t m_length;
};

// Date and time in local time, and the milliseconds as three digits.
struct TimeStamp {
    char m_date[64];
    char m_millis[16];

    TimeStamp(int64_t seconds, int32_t milliseconds) {
        time_t t = static_cast<time_t>(seconds);
        struct tm local;
        if (localtime_r(&t, &local) == nullptr ||
            strftime(m_date, sizeof m_date, "%Y-%m-%dT%H:%M:%S", &local) == 0)
            m_date[0] = 0;
        std::snprintf(m_millis, sizeof m_millis, "%03d", milliseconds);
    }
};

const char* orEmpty(const char* text) { return text ? text : ""; }

// Runs render twice: once to size the line, once into a heap block of that
// size plus the NUL. A block that cannot be had is reported and gives null:
// the record is then not written, and the process goes on.
template <class Render>
Ref<Blob> renderBlob(const char* function, Render render) {
    LineSink counter(nullptr);
    render(counter);
    const size_t length = counter.getLength();
    char* buffer = static_cast<char*>(std::malloc(length + 1));
    if (!buffer) {
        std::fprintf(stderr, "%s [%s] size=%zu\n", function, CoreErrors::OUT_OF_MEMORY.c_str(),
                     length + 1);
        std::fflush(stderr);
        return nullptr;
    }
    LineSink writer(buffer);
    render(writer);
    buffer[length] = 0;
    Ref<Blob> blob(new Blob());
    blob->giveData(buffer, length + 1, Blob::DEALLOC_FREE);
    return blob;
}

}  // namespace

LogMsg::LogMsg(const StringValue& module, LogDefs::Level level, LogDefs::Format format,
               const char* file, int line, const char* function, const std::string& text)
    : m_module(module),
      m_file(file),
      m_function(function),
      m_message(text),
      m_seconds(0),
      m_processId(static_cast<int64_t>(getpid())),
      m_threadId(static_cast<int64_t>(Thread::thisThreadId())),
      m_line(line),
      m_level(level),
      m_format(format),
      m_milliseconds(0),
      m_hasArgument(false) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    m_seconds = static_cast<int64_t>(now.tv_sec);
    m_milliseconds = static_cast<int32_t>(now.tv_usec / 1000);
}

LogMsg::~LogMsg() = default;

void LogMsg::setArgument(const std::string& name, const std::string& text) {
    m_hasArgument = true;
    m_argumentName = name;
    m_argumentText = text;
}

void LogMsg::setTimeStamp(int64_t seconds, int32_t milliseconds) {
    m_seconds = seconds;
    m_milliseconds = milliseconds;
}

Blob* LogMsg::getMsg() {
    if (!m_text) {
        switch (m_format) {
            case LogDefs::NORMAL: m_text = getNormalFormat(); break;
            case LogDefs::PLAIN: m_text = getPlainFormat(); break;
            case LogDefs::EVENT: m_text = getEventFormat(); break;
            default: break;
        }
    }
    return m_text.get();
}

Ref<Blob> LogMsg::getNormalFormat() const {
    const TimeStamp stamp(m_seconds, m_milliseconds);
    return renderBlob("getNormalFormat", [&](LineSink& out) {
        out.put("[");
        out.put(stamp.m_date);
        out.put(".");
        out.put(stamp.m_millis);
        out.put("][");
        out.putNumber(m_processId);
        out.put("][");
        out.putNumber(m_threadId);
        out.put("][");
        out.put(LogDefs::getLevelName(m_level));
        out.put("][");
        out.put(m_module.c_str(), m_module.length());
        out.put("]");
        if (m_level != LogDefs::INFO) {
            out.put("[");
            out.put(orEmpty(m_file));
            out.put(":");
            out.putNumber(m_line);
            out.put("][");
            out.put(orEmpty(m_function));
            out.put("]");
        }
        out.put(" ");
        out.put(m_message);
        out.put("\n");
    });
}

Ref<Blob> LogMsg::getEventFormat() const {
    const TimeStamp stamp(m_seconds, m_milliseconds);
    return renderBlob("getEventFormat", [&](LineSink& out) {
        out.put("{\"time\" : \"");
        out.put(stamp.m_date);
        out.put(".");
        out.put(stamp.m_millis);
        out.put("\", \"thread\" : ");
        out.putNumber(m_threadId);
        out.put(", \"level\" : \"");
        out.put(LogDefs::getLevelName(m_level));
        out.put("\", \"module\" : \"");
        out.putEscaped(m_module.c_str(), m_module.length());
        out.put("\", \"method\" : \"");
        out.putEscaped(orEmpty(m_function));
        out.put("\", \"msg\" : \"");
        out.putEscaped(m_message);
        out.put("\"");
        if (m_hasArgument) {
            out.put(", \"");
            out.putEscaped(m_argumentName);
            out.put("\" : \"");
            out.putEscaped(m_argumentText);
            out.put("\"");
        }
        out.put("}\n");
    });
}

Ref<Blob> LogMsg::getPlainFormat() const {
    return renderBlob("getPlainFormat", [&](LineSink& out) {
        out.put(m_message);
        out.put("\n");
    });
}

}  // namespace Core
