#include "common/remote/RemoteClientNode.h"

#include "common/space/main/RemoteNode.h"

RemoteClientNode::RemoteClientNode(SpaceMemberDescriptor* smd)
    : Node(smd), m_proxyIds(new Core::MemberIdList()) {}

RemoteClientNode::~RemoteClientNode() = default;

Core::Ref<Core::Exception> RemoteClientNode::send(const Core::Value& header, const Core::Value& body,
                                                  bool viaProxies, bool toAll) {
    bool sent = false;
    if (m_connection) sent = !m_connection->sendMsg(header, body);
    if ((sent && !toAll) || !viaProxies || m_proxyNodes.empty()) return Core::Ref<Core::Exception>();
    const uint32_t count = static_cast<uint32_t>(m_proxyNodes.size());
    for (uint32_t tried = 0; tried < count; ++tried) {
        Node* node = m_proxyNodes[m_position % count].get();
        m_position = (m_position + 1) % count;
        RemoteNode* proxy = dynamic_cast<RemoteNode*>(node);
        if (!proxy) continue;
        // A proxy without a connection sends nothing; it is no delivery.
        if (!proxy->getUcConnection()) continue;
        if (!proxy->send(header, body) && !toAll) break;
    }
    return Core::Ref<Core::Exception>();
}
