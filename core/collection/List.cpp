#include "core/collection/List.h"

namespace Core {

List::~List() = default;

}  // namespace Core
