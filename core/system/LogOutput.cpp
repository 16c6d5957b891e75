#include "core/system/LogOutput.h"

namespace Core {

LogOutput::~LogOutput() = default;

}  // namespace Core
