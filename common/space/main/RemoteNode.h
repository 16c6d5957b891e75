#pragma once

#include "common/space/main/Node.h"
#include "core/lang/Blob.h"
#include "core/lang/Exception.h"
#include "core/lang/Value.h"
#include "core/services/transport/base/UcConnection.h"

// A peer member's node of a space, with the peer's member connection.
class RemoteNode : public Node {
public:
    RemoteNode(SpaceMemberDescriptor* smd, Core::UcConnection* connection);
    ~RemoteNode() override;

    Core::UcConnection* getUcConnection() const { return m_connection.get(); }
    void setUcConnection(Core::UcConnection* connection);

    // Sends one message. Without a connection nothing is sent; a closed
    // socket or a failed send is the membership layer's to notice, so both
    // count as sent here.
    Core::Ref<Core::Exception> send(const Core::Value& key, const Core::Value& value);
    // The same for a message already encoded, sent raw.
    Core::Ref<Core::Exception> send(Core::Blob* blob);

private:
    // Closed sockets and send errors count as sent.
    static Core::Ref<Core::Exception> sendResult(Core::Ref<Core::Exception> err);

    Core::Ref<Core::UcConnection> m_connection;
};
