#include "core/collection/HashMap.h"

namespace Core {

const Type HashMap::TYPE("HashMap");
const TClass<HashMap> HashMap::CLASS(HashMap::TYPE);

HashMap::~HashMap() = default;

}  // namespace Core
