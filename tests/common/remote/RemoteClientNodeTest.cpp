#include "common/remote/RemoteClientNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/main/LocalNode.h"
#include "common/space/main/RemoteNode.h"
#include "core/services/transport/TransportErrors.h"
#include "support/ScriptedConnection.h"

namespace {

using Core::Ref;

using Wire = TestSupport::ScriptedConnection;

Ref<SpaceMemberDescriptor> descriptor(const char* name, uint16_t port) {
    Ref<MemberDescriptor> md(new MemberDescriptor(name, 0x7F000001, port, 5, 0, 1));
    return Ref<SpaceMemberDescriptor>(new SpaceMemberDescriptor("orders", md.get(),
                                                                SpaceMemberDescriptor::remote_client_state));
}

// A client with three proxies (a peer whose wire fails with `first`, a local
// node that can never relay, a healthy peer) and maybe a direct connection.
struct Client {
    Ref<Wire> direct;
    Ref<Wire> wires[2];
    Ref<RemoteClientNode> node;

    Client(Core::StringValue first, bool connected, Core::StringValue directFailure = Core::StringValue())
        : node(new RemoteClientNode(descriptor("c.client", 1).get())) {
        wires[0] = Ref<Wire>(new Wire(first));
        wires[1] = Ref<Wire>(new Wire());
        std::vector<Ref<Node>> proxies;
        proxies.emplace_back(new RemoteNode(descriptor("p.one", 2).get(), wires[0].get()));
        proxies.emplace_back(new LocalNode(descriptor("p.self", 3).get()));
        proxies.emplace_back(new RemoteNode(descriptor("p.two", 4).get(), wires[1].get()));
        node->setProxyNodes(proxies);
        if (connected) {
            direct = Ref<Wire>(new Wire(directFailure));
            node->setConnection(direct.get());
        }
    }
    std::vector<int> sends() const {
        return {direct ? direct->m_sent : -1, wires[0]->m_sent, wires[1]->m_sent};
    }
};

TEST(RemoteClientNodeTest, StartsEmpty) {
    Ref<RemoteClientNode> node(new RemoteClientNode(descriptor("c.client", 1).get()));
    ASSERT_TRUE(node->getProxyIds());
    EXPECT_EQ(0u, node->getProxyIds()->size());
    EXPECT_TRUE(node->getProxyNodes().empty());
    EXPECT_EQ(nullptr, node->getConnection());
    EXPECT_EQ(0u, node->getPosition());
    // Nothing to send on: still success.
    EXPECT_FALSE(node->send(Core::Value("h"), Core::Value("b"), true, true));
}

TEST(RemoteClientNodeTest, DirectConnectionThenProxiesInTurn) {
    const Core::StringValue none;
    const Core::StringValue failed = Core::TransportErrors::CONNECTION_NOT_FOUND;
    const struct {
        const char* why;
        bool connected;
        Core::StringValue directFailure;
        Core::StringValue firstFailure;
        bool viaProxies, toAll;
        std::vector<int> sends;  // direct (-1 without), first proxy, second proxy
        uint32_t position;
    } rows[] = {
        {"direct delivery is enough", true, none, none, true, false, {1, 0, 0}, 0},
        {"direct and every proxy", true, none, none, true, true, {1, 1, 1}, 0},
        {"direct failed, first proxy", true, failed, none, true, false, {1, 1, 0}, 1},
        {"no proxies wanted", true, failed, none, false, false, {1, 0, 0}, 0},
        {"first proxy fails, the local node is passed, second delivers", false, none, failed, true, false,
         {-1, 1, 1}, 0},
        // A closed socket counts as delivered at the peer node.
        {"closed proxy counts as sent", false, none, Core::TransportErrors::SOCKET_CLOSED, true, false,
         {-1, 1, 0}, 1},
    };
    for (const auto& r : rows) {
        Client c(r.firstFailure, r.connected, r.directFailure);
        EXPECT_FALSE(c.node->send(Core::Value("h"), Core::Value("b"), r.viaProxies, r.toAll)) << r.why;
        EXPECT_EQ(r.sends, c.sends()) << r.why;
        EXPECT_EQ(r.position, c.node->getPosition()) << r.why;
    }
}

TEST(RemoteClientNodeTest, RoundRobinResumesAfterTheLastProxyUsed) {
    Client c(Core::StringValue(), false);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(c.node->send(Core::Value("h"), Core::Value("b"), true, false));
    // one, (self skipped) two, one, two
    EXPECT_EQ((std::vector<int>{-1, 2, 2}), c.sends());
}

}  // namespace
