#include "core/concurrency/LogReport.h"

#include <cstdio>

#include "core/system/Logger.h"

namespace Core {

bool isReportEnabled(const StringValue& module, LogDefs::Level level) {
    Logger* logger = Log::m_logger;
    return !logger || logger->isLogEnabled(module, level);
}

void logReport(const StringValue& module, LogDefs::Level level, const char* file, int line,
               const char* function, const std::string& text) {
    Logger* logger = Log::m_logger;
    if (logger) {
        if (logger->isLogEnabled(module, level))
            logger->log(module, level, LogDefs::NORMAL, file, line, function, text);
        return;
    }
    std::fprintf(stderr, "%s %s\n", function, text.c_str());
    std::fflush(stderr);
}

}  // namespace Core
