#include "common/space/main/RemoteNode.h"

#include "core/lang/CoreErrors.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/base/SendData.h"

RemoteNode::RemoteNode(SpaceMemberDescriptor* smd, Core::UcConnection* connection)
    : Node(smd), m_connection(Core::Ref<Core::UcConnection>::share(connection)) {}

RemoteNode::~RemoteNode() = default;

void RemoteNode::setUcConnection(Core::UcConnection* connection) {
    if (connection != m_connection.get())
        m_connection = Core::Ref<Core::UcConnection>::share(connection);
}

Core::Ref<Core::Exception> RemoteNode::sendResult(Core::Ref<Core::Exception> err) {
    if (!err) return err;
    const Core::StringValue cause = err->getLastCause();
    if (cause == Core::TransportErrors::SOCKET_CLOSED ||
        cause == Core::TransportErrors::SOCKET_SEND_ERROR)
        return Core::Ref<Core::Exception>();
    return XQ_TRACE(err);
}

Core::Ref<Core::Exception> RemoteNode::send(const Core::Value& key, const Core::Value& value) {
    if (!m_connection) return Core::Ref<Core::Exception>();
    return sendResult(m_connection->sendMsg(key, value));
}

Core::Ref<Core::Exception> RemoteNode::send(Core::Blob* blob) {
    if (!m_connection) return Core::Ref<Core::Exception>();
    if (!blob) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no message to send");
    Core::Ref<Core::SendData> data(new Core::SendData(blob));
    return sendResult(m_connection->sendRaw(data.get()));
}
