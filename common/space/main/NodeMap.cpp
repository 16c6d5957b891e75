#include "common/space/main/NodeMap.h"

NodeMap::NodeMap() = default;

NodeMap::~NodeMap() = default;

Core::Ref<NodeMap> NodeMap::copy() const {
    Core::Ref<NodeMap> result(new NodeMap());
    for (ConstIter it = begin(); it != end(); ++it) result->insert(it.key(), it.value());
    return result;
}
