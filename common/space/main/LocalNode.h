#pragma once

#include "common/space/main/Node.h"
#include "core/services/transport/base/UcConnection.h"

// The local member's node of a space; it has no connection to itself.
class LocalNode : public Node {
public:
    explicit LocalNode(SpaceMemberDescriptor* smd);
    ~LocalNode() override;

    Core::UcConnection* getUcConnection() const { return nullptr; }
    void setUcConnection(Core::UcConnection*) {}
};
