#pragma once

#include <cstdint>

#include "core/algorithms/ChaNode.h"
#include "core/lang/Object.h"

namespace Core {

// One position on the ring held by a member: the member and the seed (index)
// that produced the position.
class VirtualNode : public Object {
public:
    VirtualNode(ChaNode* node, uint32_t index);
    ~VirtualNode() override;

    ChaNode* getNode() const { return m_node.get(); }
    uint32_t getIndex() const { return m_index; }

private:
    Ref<ChaNode> m_node;
    uint32_t m_index;
};

}  // namespace Core
