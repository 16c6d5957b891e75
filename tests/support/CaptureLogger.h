#pragma once

// Takes the place of the process logger for a whole test program: keeps the
// output to warnings and errors, and lets tests look for a reported line.

#include <mutex>
#include <string>
#include <vector>

#include "core/lang/StringValue.h"
#include "core/system/Log.h"
#include "core/system/LogDefs.h"
#include "core/system/Logger.h"

namespace TestLog {

class CaptureLogger : public Core::Logger {
public:
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level level) const override {
        return level <= Core::LogDefs::WARNING;
    }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.push_back(text);
    }
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    size_t count(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos) ++n;
        return n;
    }
    // One per program. A system object made after an earlier call puts its
    // own logger in place, so every call puts this one back.
    static CaptureLogger& install() {
        static CaptureLogger* logger = new CaptureLogger();
        Core::Log::m_logger.store(logger);
        return *logger;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace TestLog
