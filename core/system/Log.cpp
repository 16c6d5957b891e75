#include "core/system/Logger.h"

namespace Core {

Logger* Log::m_logger = nullptr;

}  // namespace Core
