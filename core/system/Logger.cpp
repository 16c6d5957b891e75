#include "core/system/Logger.h"

#include "core/system/LogMsg.h"

namespace Core {

Logger::~Logger() = default;

void Logger::logMsg(LogMsg* record) {
    if (!record) return;
    log(record->getModule(), record->getLevel(), record->getFormat(), record->getFile(),
        record->getLine(), record->getFunction(), record->getMessage());
}

}  // namespace Core
