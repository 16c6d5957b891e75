#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/remote/RemoteClientNode.h"
#include "common/space/main/LocalSpaceMember.h"
#include "common/space/main/NodeManager.h"
#include "tests/common/space/main/SpaceMemberFixtures.h"
#include "common/space/main/RemoteNode.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TupleDef.h"
#include "support/ScriptedConnection.h"

namespace {

using Core::Ref;
using TestSupport::ScriptedConnection;
typedef Ref<Core::Exception> Err;

// An applied write whose tuple the test chooses.
class TupleUpdate : public SpaceUpdate {
public:
    explicit TupleUpdate(Core::Tuple* tuple) : m_tuple(Ref<Core::Tuple>::share(tuple)) {}
    Core::Tuple* getTuple() const override { return m_tuple.get(); }

private:
    Ref<Core::Tuple> m_tuple;
};

// Space "orders" on the local member "me", with peers p1..p3 and remote
// clients, each with a connection of its own that records what it gets.
struct Fixture {
    Ref<SpaceGroup> group{new SpaceGroup("orders")};
    Ref<SpaceComponents> components{new SpaceComponents()};
    Ref<NodeManager> nodes{new NodeManager()};
    std::vector<Ref<SpaceMember>> members;
    std::map<std::string, Ref<ScriptedConnection>> wires;
    std::map<std::string, Core::MemberId> ids;
    std::map<std::string, uint16_t> ports;
    uint64_t listenerNumber = 0;

    explicit Fixture(const char* space = "orders", uint32_t myWeight = 1) {
        components->m_spaceName = space;
        components->m_moduleName = "ms.orders";
        components->m_spaceDef = Ref<SpaceDef>(new SpaceDef());
        nodes->initialize(components.get());
        addMember("me", myWeight, true);
        addMember("p1", 2);
        addMember("p2", 3);
        addMember("p3", 4);
    }

    Ref<MemberDescriptor> descriptor(const std::string& name, uint32_t weight) {
        // A name keeps its port, and so its member id.
        if (!ports.count(name)) ports[name] = static_cast<uint16_t>(100 + ports.size());
        const uint16_t port = ports[name];
        Ref<MemberDescriptor> md(new MemberDescriptor(name.c_str(), 0x7F000001, port, 9, 0, weight));
        ids[name] = md->getMemberId();
        return md;
    }
    void addMember(const std::string& name, uint32_t weight, bool local = false) {
        Ref<MemberDescriptor> md = descriptor(name, weight);
        Ref<Member> m(new TestSpaceMembers::PlainMember(md.get()));
        if (local)
            members.push_back(Ref<SpaceMember>(
                new LocalSpaceMember(nullptr, group.get(), m.get(), SpaceMemberDescriptor::seeder_state)));
        else
            members.push_back(
                Ref<SpaceMember>(new TestSpaceMembers::PeerSpaceMember(nullptr, group.get(), m.get(), SpaceMemberDescriptor::seeder_state)));
        SpaceMember* sm = members.back().get();
        sm->getSpaceMemberDescriptor()->setPeerState(SpaceMemberDescriptor::seeder_state);
        EXPECT_FALSE(nodes->addNode(sm, sm->getSpaceMemberDescriptor()));
        if (local) return;
        wires[name] = Ref<ScriptedConnection>(new ScriptedConnection());
        dynamic_cast<RemoteNode*>(nodes->getNode(ids[name]))->setUcConnection(wires[name].get());
    }
    // A remote client using the proxies named, connected here when direct.
    Ref<RemoteClientInfo> client(const std::string& name, std::vector<std::string> proxies, bool direct) {
        Ref<Core::MemberIdList> proxyIds(new Core::MemberIdList());
        for (const std::string& p : proxies) {
            if (!ids.count(p)) descriptor(p, 50);
            proxyIds->push_back(ids[p]);
        }
        Ref<MemberDescriptor> md = descriptor(name, 1);
        Ref<ScriptedConnection> wire;
        if (direct) wire = wires[name] = Ref<ScriptedConnection>(new ScriptedConnection());
        return Ref<RemoteClientInfo>(new RemoteClientInfo(md.get(), proxyIds.get(), wire.get()));
    }
    Ref<Core::ResourceId> listen(const std::string& who, const char* filter = "") {
        Ref<Core::ResourceId> id(new Core::ResourceId(ids[who], ++listenerNumber));
        Ref<ListenerDef> def(new ListenerDef(id.get(), filter));
        Ref<ListenerSession> session(new ListenerSession(def.get()));
        EXPECT_FALSE(session->initialize("orders"));
        nodes->addListenerSession(session.get());
        return id;
    }
    std::map<std::string, int> sentCounts() {
        std::map<std::string, int> out;
        for (auto& w : wires)
            if (w.second->m_sent) out[w.first] = w.second->m_sent;
        return out;
    }
    void clearCounts() {
        for (auto& w : wires) w.second->m_sent = 0;
    }
};

TEST(SpaceUpdateFanOutTest, EveryListenerOffTheRouteGetsOneCopy) {
    Fixture f;
    f.nodes->addRemoteClientNode(f.client("c1", {"p2"}, false).get());
    f.nodes->addRemoteClientNode(f.client("c2", {"p2", "p9"}, false).get());
    f.nodes->addRemoteClientNode(f.client("c3", {"p3"}, true).get());
    f.clearCounts();
    f.listen("me");
    f.listen("p1");
    f.listen("p1");
    f.listen("p2");
    f.listen("c1");
    f.listen("c2");
    f.listen("c3");
    // A session of a member without a node is not kept.
    f.listen("stranger");
    EXPECT_EQ(0u, f.nodes->getListenerCount(f.ids["stranger"]));
    EXPECT_EQ(2u, f.nodes->getListenerCount(f.ids["p1"]));

    Ref<Route> route(new Route());
    route->pushBack(f.ids["p1"]);
    Ref<SpaceUpdate> update(new SpaceUpdate());
    // A failing target does not keep the others from the update.
    f.wires["p2"] = Ref<ScriptedConnection>(new ScriptedConnection("socket_error"));
    dynamic_cast<RemoteNode*>(f.nodes->getNode(f.ids["p2"]))->setUcConnection(f.wires["p2"].get());
    EXPECT_FALSE(f.nodes->sendSpaceUpdate(update.get(), route.get()));
    // p1 holds the write; p2 gets one copy as listener and proxy of two
    // clients; c3 directly and through its proxy p3.
    const std::map<std::string, int> want = {{"p2", 1}, {"p3", 1}, {"c3", 1}};
    EXPECT_EQ(want, f.sentCounts());
    // One encoding for all.
    EXPECT_FALSE(f.wires["p3"]->m_raw.empty());
    EXPECT_EQ(f.wires["p3"]->m_raw, f.wires["c3"]->m_raw);
    EXPECT_EQ(f.wires["p3"]->m_raw, f.wires["p2"]->m_raw);

    // Only the directly connected client hears from this member's
    // remote-client fan-out.
    f.clearCounts();
    EXPECT_FALSE(f.nodes->sendSpaceUpdateToRemoteClients(update.get()));
    EXPECT_EQ((std::map<std::string, int>{{"c3", 1}}), f.sentCounts());
}

TEST(SpaceUpdateFanOutTest, FiltersAndTheRemovalOfListeners) {
    Fixture f;
    Ref<Core::TupleDef> def(new Core::TupleDef());
    def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_LONG, true, false)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("k");
    ASSERT_FALSE(def->build(key.get()));
    Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("k"), Core::Value(5L));
    Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
    ASSERT_FALSE(tuple->fromMap(values.get(), false));
    Ref<SpaceUpdate> withTuple(new TupleUpdate(tuple.get()));
    Ref<SpaceUpdate> without(new SpaceUpdate());

    Ref<Core::ResourceId> first = f.listen("p1", "k > 9");
    Ref<Core::ResourceId> second = f.listen("p1", "k = 5");
    f.listen("p2", "k > 9");
    f.nodes->sendSpaceUpdate(withTuple.get(), nullptr);
    EXPECT_EQ((std::map<std::string, int>{{"p1", 1}}), f.sentCounts());
    // Without a tuple filters do not apply.
    f.clearCounts();
    f.nodes->sendSpaceUpdate(without.get(), nullptr);
    EXPECT_EQ((std::map<std::string, int>{{"p1", 1}, {"p2", 1}}), f.sentCounts());

    // Removing one id twice lowers the count once: the other listener of
    // the member still gets updates.
    f.nodes->removeListenerSession(first.get());
    f.nodes->removeListenerSession(first.get());
    EXPECT_EQ(1u, f.nodes->getListenerCount(f.ids["p1"]));
    f.clearCounts();
    f.nodes->sendSpaceUpdate(withTuple.get(), nullptr);
    EXPECT_EQ((std::map<std::string, int>{{"p1", 1}}), f.sentCounts());
    f.nodes->removeListenerSession(second.get());
    EXPECT_EQ(0u, f.nodes->getListenerCount(f.ids["p1"]));
    f.clearCounts();
    f.nodes->sendSpaceUpdate(without.get(), nullptr);
    EXPECT_EQ((std::map<std::string, int>{{"p2", 1}}), f.sentCounts());
    // A member's listeners go with its node.
    EXPECT_FALSE(f.nodes->removeNode(f.ids["p2"]));
    EXPECT_EQ(0u, f.nodes->getListenerCount(f.ids["p2"]));
}

TEST(SpaceUpdateFanOutTest, MembershipSpacesReachClientsFromTheManagerOnly) {
    const struct {
        const char* space;
        uint32_t myWeight;  // 9: the local member is the manager
        bool reached;
    } rows[] = {
        {"$members", 1, false}, {"$space_members", 1, false}, {"$members", 9, true}, {"orders", 1, true},
    };
    for (const auto& r : rows) {
        Fixture f(r.space, r.myWeight);
        f.nodes->addRemoteClientNode(f.client("c1", {"p1"}, true).get());
        f.clearCounts();
        f.listen("c1");
        Ref<SpaceUpdate> update(new SpaceUpdate());
        f.nodes->sendSpaceUpdate(update.get(), nullptr);
        const std::map<std::string, int> reached = {{"c1", 1}, {"p1", 1}};
        const std::map<std::string, int> none;
        EXPECT_EQ(r.reached ? reached : none, f.sentCounts()) << r.space;
        f.clearCounts();
        f.nodes->sendSpaceUpdateToRemoteClients(update.get());
        EXPECT_EQ(r.reached ? 1 : 0, f.wires["c1"]->m_sent) << r.space;
    }
}

TEST(SpaceUpdateFanOutTest, RemoteClientNodesFollowTheirInformation) {
    Fixture f;
    f.nodes->getView()->m_acceptedViewNum = 12;
    // With a connection the client hears the view number once; a proxy
    // without a node yet is skipped.
    Ref<RemoteClientInfo> info = f.client("c1", {"p9", "p1"}, true);
    f.nodes->addRemoteClientNode(info.get());
    EXPECT_EQ(1, f.wires["c1"]->m_sent);
    RemoteClientNode* node = dynamic_cast<RemoteClientNode*>(f.nodes->getNode(f.ids["c1"]));
    ASSERT_TRUE(node);
    EXPECT_EQ(SpaceMemberDescriptor::remote_client_state, node->getPeerState());
    ASSERT_EQ(1u, node->getProxyNodes().size());
    EXPECT_EQ(f.ids["p1"], node->getProxyNodes()[0]->getMemberDescriptor()->getMemberId());
    // The missing proxy comes with its member's node.
    f.addMember("p9", 50);
    ASSERT_EQ(2u, node->getProxyNodes().size());
    EXPECT_EQ(f.ids["p9"], node->getProxyNodes()[1]->getMemberDescriptor()->getMemberId());
    // Without a connection no view number is sent; the same node is kept.
    info->setConnection(nullptr);
    f.nodes->addRemoteClientNode(info.get());
    EXPECT_EQ(1, f.wires["c1"]->m_sent);
    EXPECT_EQ(node, f.nodes->getNode(f.ids["c1"]));
    EXPECT_EQ(nullptr, node->getConnection());

    // A map goes to every client over its own connection; a failure stops
    // the walk and is returned.
    Ref<RemoteClientInfo> other = f.client("c2", {}, true);
    f.nodes->addRemoteClientNode(other.get());
    info->setConnection(f.wires["c1"].get());
    f.nodes->updateRemoteClientInfo(info.get());
    f.clearCounts();
    Ref<Core::Map> state(new Core::HashMap());
    EXPECT_FALSE(f.nodes->sendToRemoteClients(state.get()));
    EXPECT_EQ((std::map<std::string, int>{{"c1", 1}, {"c2", 1}}), f.sentCounts());

    EXPECT_FALSE(f.nodes->removeRemoteClientNode(f.ids["c1"]));
    EXPECT_EQ(nullptr, f.nodes->getNode(f.ids["c1"]));
    EXPECT_FALSE(f.nodes->removeRemoteClientNode(f.ids["c1"]));
}

}  // namespace
