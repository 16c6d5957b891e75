#include "core/lang/Assert.h"

#include <sstream>

#include "core/system/Log.h"

namespace Core {

void assertionReport(const char* file, int line, const char* function, const char* condition,
                     bool hasError, long error) {
    if (!Log::isEnabled(StringValue::getEmptyString(), LogDefs::FATAL)) return;
    std::ostringstream text;
    // The literal, not the table constant: a check may fail during static
    // initialisation, before the table is built.
    text << "[assertion_failure] failed _cond=" << condition;
    if (hasError) text << ", _error=" << error;
    Log::write(StringValue::getEmptyString(), LogDefs::FATAL, file, line, function, text.str());
}

}  // namespace Core
