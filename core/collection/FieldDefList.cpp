#include "core/collection/FieldDefList.h"

namespace Core {

// The vector releases every held field definition.
FieldDefList::~FieldDefList() = default;

}  // namespace Core
