#include "core/collection/TreeSet.h"

namespace Core {

const Type TreeSet::TYPE("TreeSet");
const TClass<TreeSet> TreeSet::CLASS(TreeSet::TYPE);

TreeSet::~TreeSet() = default;

}  // namespace Core
