#pragma once

#include <string>

#include "core/system/Log.h"
#include "core/system/Logger.h"

namespace BenchQuiet {

// Drops every line: filter parses log their trees at the finest level, and
// without a logger that text would go to standard error and be measured.
class DropLogger : public Core::Logger {
public:
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level) const override { return false; }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string&) override {}
};

// Installs one DropLogger for the process; later calls do nothing.
inline bool install() {
    static const bool installed = (Core::Log::m_logger = new DropLogger(), true);
    return installed;
}

}  // namespace BenchQuiet
