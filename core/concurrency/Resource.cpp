#include "core/concurrency/Resource.h"

namespace Core {

Resource::~Resource() = default;

}  // namespace Core
