#include "core/collection/HashSet.h"

namespace Core {

const Type HashSet::TYPE("HashSet");
const TClass<HashSet> HashSet::CLASS(HashSet::TYPE);

HashSet::~HashSet() = default;

}  // namespace Core
