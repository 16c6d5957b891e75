#include "core/lang/Assert.h"

#include <cstdio>
#include <sstream>

#include "core/system/Logger.h"

namespace Core {

void assertionReport(const char* file, int line, const char* function, const char* condition,
                     bool hasError, long error) {
    Logger* logger = Log::m_logger;
    if (logger && !logger->isLogEnabled(StringValue::getEmptyString(), LogDefs::FATAL)) return;
    std::ostringstream text;
    // The literal, not the table constant: a check may fail during static
    // initialisation, before the table is built.
    text << "[assertion_failure] failed _cond=" << condition;
    if (hasError) text << ", _error=" << error;
    if (logger) {
        logger->log(StringValue::getEmptyString(), LogDefs::FATAL, LogDefs::NORMAL, file, line,
                    function, text.str());
    } else {
        std::fprintf(stderr, "%s %s\n", function, text.str().c_str());
        std::fflush(stderr);
    }
}

}  // namespace Core
