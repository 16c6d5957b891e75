#include "common/space/main/LocalNode.h"

LocalNode::LocalNode(SpaceMemberDescriptor* smd) : Node(smd) {}

LocalNode::~LocalNode() = default;
