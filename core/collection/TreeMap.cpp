#include "core/collection/TreeMap.h"

namespace Core {

const Type TreeMap::TYPE("TreeMap");
const TClass<TreeMap> TreeMap::CLASS(TreeMap::TYPE);

TreeMap::~TreeMap() = default;

}  // namespace Core
