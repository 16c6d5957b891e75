#include "common/space/main/Node.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/main/LocalNode.h"
#include "common/space/main/RemoteNode.h"
#include "core/algorithms/Cha.h"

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

}  // namespace
