#include "core/system/NicInfoMap.h"

namespace Core {

NicInfoMap::~NicInfoMap() = default;

}  // namespace Core
