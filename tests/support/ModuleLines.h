#pragma once

// Takes every line of one log module, at every level, while it lives, then
// puts the process logger back. For tests that look for lines below WARNING.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/lang/StringValue.h"
#include "core/system/Log.h"
#include "core/system/LogDefs.h"
#include "core/system/Logger.h"

namespace TestLog {

class ModuleLines : public Core::Logger {
public:
    explicit ModuleLines(const char* module) : m_module(module), m_saved(Core::Log::m_logger.load()) {
        Core::Log::m_logger.store(this);
    }
    ~ModuleLines() override { Core::Log::m_logger.store(m_saved); }
    bool isLogEnabled(const Core::StringValue& module, Core::LogDefs::Level) const override {
        return module.str() == m_module;
    }
    void log(const Core::StringValue&, Core::LogDefs::Level level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.emplace_back(level, text);
    }
    // Lines of that level that hold part.
    size_t count(Core::LogDefs::Level level, const std::string& part) {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        for (const auto& line : m_lines)
            if (line.first == level && line.second.find(part) != std::string::npos) ++n;
        return n;
    }
    bool has(Core::LogDefs::Level level, const std::string& text) {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const auto& line : m_lines)
            if (line.first == level && line.second == text) return true;
        return false;
    }

private:
    std::string m_module;
    Core::Logger* m_saved;
    std::mutex m_mutex;
    std::vector<std::pair<Core::LogDefs::Level, std::string>> m_lines;
};

}  // namespace TestLog
