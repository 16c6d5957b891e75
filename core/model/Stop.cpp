#include "core/model/Stop.h"

namespace Core {

// Out of line, so that the type's identity lives in the core library and the
// loop's type test holds across libraries.
Stop::~Stop() = default;

}  // namespace Core
