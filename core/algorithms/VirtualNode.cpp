#include "core/algorithms/VirtualNode.h"

namespace Core {

VirtualNode::VirtualNode(ChaNode* node, uint32_t index)
    : m_node(Ref<ChaNode>::share(node)), m_index(index) {}

VirtualNode::~VirtualNode() = default;

}  // namespace Core
