#include "core/collection/Set.h"

namespace Core {

Set::~Set() = default;

}  // namespace Core
