#pragma once

#include <cstdint>
#include <vector>

#include "common/space/main/Node.h"
#include "core/collection/MemberIdList.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/Value.h"
#include "core/services/transport/base/Connection.h"

// A remote client as one space sees it: reached over its own connection to
// this member when it has one, else through the nodes of its proxy members.
class RemoteClientNode : public Node {
public:
    explicit RemoteClientNode(SpaceMemberDescriptor* smd);
    ~RemoteClientNode() override;

    // Sends on the direct connection; unless that worked and toAll is clear,
    // with viaProxies also through the proxies that are peer nodes, in turn
    // from the one after the last used, stopping at the first success unless
    // toAll is set. Undeliverable updates are the client's loss, never the
    // sender's: always succeeds.
    Core::Ref<Core::Exception> send(const Core::Value& header, const Core::Value& body, bool viaProxies,
                                    bool toAll);

    const std::vector<Core::Ref<Node>>& getProxyNodes() const { return m_proxyNodes; }
    void setProxyNodes(std::vector<Core::Ref<Node>> nodes) { m_proxyNodes = std::move(nodes); }
    Core::MemberIdList* getProxyIds() const { return m_proxyIds.get(); }
    void setProxyIds(Core::MemberIdList* ids) { m_proxyIds = Core::Ref<Core::MemberIdList>::share(ids); }
    Core::Connection* getConnection() const { return m_connection.get(); }
    void setConnection(Core::Connection* connection) {
        m_connection = Core::Ref<Core::Connection>::share(connection);
    }
    uint32_t getPosition() const { return m_position; }

private:
    std::vector<Core::Ref<Node>> m_proxyNodes;
    Core::Ref<Core::MemberIdList> m_proxyIds;
    Core::Ref<Core::Connection> m_connection;
    uint32_t m_position = 0;
};
