#include "common/space/main/RemoteNode.h"

#include "core/services/transport/TransportErrors.h"

RemoteNode::RemoteNode(SpaceMemberDescriptor* smd, Core::UcConnection* connection)
    : Node(smd), m_connection(Core::Ref<Core::UcConnection>::share(connection)) {}

RemoteNode::~RemoteNode() = default;

void RemoteNode::setUcConnection(Core::UcConnection* connection) {
    if (connection != m_connection.get())
        m_connection = Core::Ref<Core::UcConnection>::share(connection);
}

Core::Ref<Core::Exception> RemoteNode::send(const Core::Value& key, const Core::Value& value) {
    if (!m_connection) return Core::Ref<Core::Exception>();
    Core::Ref<Core::Exception> err = m_connection->sendMsg(key, value);
    if (!err) return err;
    const Core::StringValue cause = err->getLastCause();
    if (cause == Core::TransportErrors::SOCKET_CLOSED ||
        cause == Core::TransportErrors::SOCKET_SEND_ERROR)
        return Core::Ref<Core::Exception>();
    return XQ_TRACE(err);
}
