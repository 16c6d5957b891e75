#include "core/system/Log.h"

#include <cstdio>

#include "core/system/Logger.h"

namespace Core {

std::atomic<Logger*> Log::m_logger{nullptr};
std::atomic<Logger*> Log::m_eventLogger{nullptr};

bool Log::isEnabled(const StringValue& module, LogDefs::Level level) {
    Logger* logger = m_logger.load(std::memory_order_acquire);
    return !logger || logger->isLogEnabled(module, level);
}

void Log::write(const StringValue& module, LogDefs::Level level, const char* file, int line,
                const char* function, const std::string& text) {
    Logger* logger = m_logger.load(std::memory_order_acquire);
    if (logger) {
        logger->log(module, level, LogDefs::NORMAL, file, line, function, text);
        return;
    }
    std::fprintf(stderr, "%s %s\n", function ? function : "", text.c_str());
    std::fflush(stderr);
}

void Log::writeError(const Ref<Exception>& err) {
    if (!err) return;
    std::ostringstream dump;
    err->streamOut(dump, FORMAT_EXPANDED, 0);
    std::fprintf(stderr, "%s\n", dump.str().c_str());
    std::fflush(stderr);
}

}  // namespace Core
