#include "core/system/DiskInfoMap.h"

namespace Core {

DiskInfoMap::~DiskInfoMap() = default;

}  // namespace Core
