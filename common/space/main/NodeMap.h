#pragma once

#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/Node.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"

// The nodes of a space view by member descriptor, in the descriptors' order.
// Used only on its space's thread.
class NodeMap : public Core::Object,
                public Core::TMap<Core::TRef<MemberDescriptor>, Core::Ref<Node>> {
public:
    NodeMap();
    ~NodeMap() override;

    // A new map of the same pairs; descriptors and nodes are shared, so later
    // changes to either map leave the other as it is.
    Core::Ref<NodeMap> copy() const;
};
