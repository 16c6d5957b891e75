#include "core/algorithms/ChaNode.h"

namespace Core {

ChaNode::~ChaNode() = default;

}  // namespace Core
