#include "common/space/main/operation/UniqueTupleMap.h"

UniqueTupleMap::UniqueTupleMap() = default;

UniqueTupleMap::~UniqueTupleMap() = default;
