#include "core/services/ioserver/IoManager.h"

namespace Core {

IoManager::~IoManager() = default;

}  // namespace Core
