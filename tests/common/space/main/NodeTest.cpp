#include "common/space/main/Node.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/main/LocalNode.h"
#include "common/space/main/RemoteNode.h"
#include "core/algorithms/Cha.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TupleDef.h"
#include "core/services/transport/TransportErrors.h"
#include "support/ScriptedConnection.h"

namespace {

using Core::Ref;

Ref<SpaceMemberDescriptor> descriptor(const char* name, SpaceMemberDescriptor::PeerState state,
                                      uint16_t port = 1) {
    Ref<MemberDescriptor> md(new MemberDescriptor(name, 0x7F000001, port, 5, 0, 1));
    return Ref<SpaceMemberDescriptor>(new SpaceMemberDescriptor("orders", md.get(), state));
}

TEST(NodeTest, HostsOrderAndHashFollowTheDescriptor) {
    Ref<Node> a(new LocalNode(descriptor("h1.a", SpaceMemberDescriptor::seeder_state).get()));
    Ref<Node> b(new RemoteNode(descriptor("h1.b", SpaceMemberDescriptor::leech_state, 2).get(), nullptr));
    Ref<Node> c(new RemoteNode(descriptor("h2.c", SpaceMemberDescriptor::leech_state, 3).get(), nullptr));
    Ref<Node> empty(new RemoteNode(descriptor("", SpaceMemberDescriptor::leech_state, 4).get(), nullptr));
    EXPECT_EQ(0, a->compareHost(b.get()));
    EXPECT_LT(a->compareHost(c.get()), 0);
    EXPECT_GT(c->compareHost(a.get()), 0);
    EXPECT_LT(empty->compareHost(a.get()), 0);
    EXPECT_EQ(-1, a->compareHost(nullptr));
    EXPECT_LT(a->compare(b.get()), 0);
    EXPECT_EQ(a->getMemberDescriptor()->hash(3), a->hash(3));
    // Peer state and space take no part in the order.
    Ref<Node> again(new LocalNode(descriptor("other", SpaceMemberDescriptor::seeder_to_drop_state).get()));
    EXPECT_EQ(0, a->compare(again.get()));
}

TEST(NodeTest, DroppedWhileJoiningIsMarkedOnce) {
    const struct {
        SpaceMemberDescriptor::PeerState from, to;
        bool marked;
    } rows[] = {
        {SpaceMemberDescriptor::leech_to_seeder_state, SpaceMemberDescriptor::seeder_to_drop_state, true},
        {SpaceMemberDescriptor::seeder_state, SpaceMemberDescriptor::seeder_to_drop_state, false},
        {SpaceMemberDescriptor::leech_to_seeder_state, SpaceMemberDescriptor::seeder_state, false},
    };
    for (const auto& r : rows) {
        Ref<Node> node(new LocalNode(descriptor("h.a", r.from).get()));
        Ref<SpaceMemberDescriptor> next = descriptor("g.a", r.to);
        node->setSpaceMemberDescriptor(next.get());
        EXPECT_EQ(r.marked, node->isDroppedJoining());
        EXPECT_EQ(next.get(), node->getSpaceMemberDescriptor());
        EXPECT_EQ(Core::StringValue("g"), node->getHostName());
        // Nothing clears the mark.
        node->setSpaceMemberDescriptor(descriptor("g.a", SpaceMemberDescriptor::seeder_state).get());
        EXPECT_EQ(r.marked, node->isDroppedJoining());
    }
}

TEST(NodeTest, RemoteNodeWithoutConnectionSendsNothingAndDumpShowsFlags) {
    Ref<RemoteNode> node(new RemoteNode(descriptor("h.a", SpaceMemberDescriptor::seeder_state).get(), nullptr));
    EXPECT_FALSE(node->send(Core::Value("k"), Core::Value("v")));
    node->setLoaded(true);
    std::ostringstream out;
    node->streamOut(out, Core::FORMAT_EXPANDED, 1);
    const std::string dump = out.str();
    EXPECT_EQ(0u, dump.find("\t<Node>\n\t\t<space_member_descriptor>\n\t\t\t<SpaceMemberDescriptor>\n"));
    EXPECT_NE(std::string::npos, dump.find("\t\t<is_manager> 0 <is_manager>\n\t\t<is_loaded> true <is_loaded>\n"
                                           "\t\t<is_load_ok> false <is_load_ok>\n"));
    EXPECT_EQ("\t</Node>\n", dump.substr(dump.size() - 9));
}

TEST(NodeTest, RemoteNodeSendsEncodedMessagesRawAndDropsOnlyClosedSocketFailures) {
    const char bytes[] = "\x01\x02frame";
    Ref<Core::Blob> blob(new Core::Blob(bytes, sizeof(bytes)));
    const struct {
        Core::StringValue failure;
        bool fails;
    } rows[] = {{Core::StringValue(), false},
                {Core::TransportErrors::SOCKET_CLOSED, false},
                {Core::TransportErrors::SOCKET_SEND_ERROR, false},
                {Core::TransportErrors::CONNECTION_NOT_FOUND, true}};
    for (const auto& r : rows) {
        Ref<TestSupport::ScriptedConnection> wire(new TestSupport::ScriptedConnection(r.failure));
        Ref<RemoteNode> node(new RemoteNode(descriptor("h.a", SpaceMemberDescriptor::seeder_state).get(), wire.get()));
        Ref<Core::Exception> err = node->send(blob.get());
        EXPECT_EQ(r.fails, static_cast<bool>(err)) << r.failure;
        if (err) {
            EXPECT_EQ(r.failure, err->getLastCause());
        }
        EXPECT_EQ(std::string(bytes, sizeof(bytes)), wire->m_raw);
        EXPECT_EQ(r.fails, static_cast<bool>(node->send(Core::Value("k"), Core::Value("v"))));
        EXPECT_EQ(2, wire->m_sent);
    }
    Ref<RemoteNode> alone(new RemoteNode(descriptor("h.a", SpaceMemberDescriptor::seeder_state).get(), nullptr));
    EXPECT_FALSE(alone->send(blob.get()));
}

TEST(NodeTest, ListenersMatchTuplesThroughTheirFilters) {
    Ref<Core::TupleDef> def(new Core::TupleDef());
    def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("k", Core::FieldDef::FIELD_LONG, true, false)).get());
    def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("a", Core::FieldDef::FIELD_INTEGER, true, false)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("k");
    ASSERT_FALSE(def->build(key.get()));
    Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Core::Value("k"), Core::Value(1L));
    values->insert(Core::Value("a"), Core::Value(5));
    Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
    ASSERT_FALSE(tuple->fromMap(values.get(), false));

    Core::MemberId me(1, 0x7F000001, 1, 0);
    auto session = [&](uint64_t number, const char* filter) {
        Ref<Core::ResourceId> id(new Core::ResourceId(me, number));
        Ref<ListenerDef> listener(new ListenerDef(id.get(), filter));
        Ref<ListenerSession> s(new ListenerSession(listener.get()));
        EXPECT_FALSE(s->initialize("orders"));
        return s;
    };
    const struct {
        std::vector<const char*> filters;
        bool match;
    } rows[] = {
        {{}, false},
        {{""}, true},
        {{"a > 9", "a = 5"}, true},
        {{"a > 9", "a < 2"}, false},
    };
    for (const auto& r : rows) {
        Ref<Node> node(new LocalNode(descriptor("h.a", SpaceMemberDescriptor::seeder_state).get()));
        uint64_t number = 1;
        for (const char* f : r.filters) node->addListenerSession(session(number++, f).get());
        EXPECT_EQ(!r.filters.empty(), node->isListener(tuple.get()));
        EXPECT_EQ(r.match, node->tupleMatch(tuple.get())) << r.filters.size();
    }
    // A second session under one id replaces the first; removal by id.
    Ref<Node> node(new LocalNode(descriptor("h.a", SpaceMemberDescriptor::seeder_state).get()));
    node->addListenerSession(session(7, "a > 9").get());
    node->addListenerSession(session(7, "a = 5").get());
    EXPECT_EQ(1u, node->getListenerSessionCount());
    EXPECT_TRUE(node->tupleMatch(tuple.get()));
    Ref<Core::ResourceId> seven(new Core::ResourceId(me, 7));
    node->removeListenerSession(seven.get());
    EXPECT_FALSE(node->isListener(tuple.get()));
}

}  // namespace
