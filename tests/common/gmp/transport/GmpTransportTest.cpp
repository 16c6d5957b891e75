#include "common/gmp/transport/GmpTransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/gmp/GmpDefaults.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "tests/common/gmp/GmpTestSupport.h"

namespace {

using namespace GmpTest;
using R = MemberDescriptor;

// A membership front whose local member and two peers r1, r2 are approved;
// each peer sends into a recorder. The actor is not started, so what the
// chain posts to itself stays queued for the test to take.
struct Chain {
    Front f;
    Ref<MemberDescriptor> md1 = descriptor("r1", 2);
    Ref<MemberDescriptor> md2 = descriptor("r2", 3);
    Ref<RemoteMember> r1, r2;
    Ref<Recorder> c1 = Ref<Recorder>(new Recorder()), c2 = Ref<Recorder>(new Recorder());

    Chain() {
        f.group()->approveMember(f.local());
        r1 = f.approveRemote(md1.get());
        r2 = f.approveRemote(md2.get());
        r1->setConnection(c1.get());
        r2->setConnection(c2.get());
    }
    ~Chain() {
        r1->setConnection(nullptr);
        r2->setConnection(nullptr);
    }
    GmpTransport* chain() { return f.chain(); }
    const MemberId& local() { return f.localMd->getMemberId(); }

    Ref<GmpRoute> route(std::initializer_list<MemberId> ids) {
        Ref<GmpRoute> r(new GmpRoute());
        for (const MemberId& id : ids) r->pushBack(id);
        return r;
    }
    // An update of creator with number, along route.
    Ref<GmpMsg> update(const MemberId& creator, uint64_t number, GmpRoute* r, uint32_t kind = 0) {
        Ref<GmpMsgId> id(new GmpMsgId(creator, number));
        Ref<GmpMsg> m(new GmpMsg(id.get(), r, kind));
        if (kind == GmpMsg::UPDATE) {
            Ref<Map> payload(new TreeMap());
            payload->insert(Value("name"), Value("gmp.metaspace.cluster_update"));
            m->setPayload(Value(payload));
        }
        return m;
    }
    std::vector<std::string> outbox() {
        std::vector<std::string> out;
        for (const Ref<GmpMsg>& m : chain()->getOutbox())
            out.push_back((m->getMsgId()->getId() == md1->getMemberId() ? "A" : "B") +
                          std::to_string(m->getMsgId()->getNumber()));
        return out;
    }
    // The chained messages a recorder holds, as "kind:number".
    static std::vector<std::string> sent(Recorder* c) {
        std::vector<std::string> out;
        for (const Ref<Object>& o : c->m_objects)
            if (GmpMsg* m = dynamic_cast<GmpMsg*>(o.get()))
                out.push_back(std::string(m->getKind() ? "cleanup:" : "update:") +
                              std::to_string(m->getMsgId()->getNumber()));
        return out;
    }
    // The chained message the chain posted to its own actor, or null.
    Ref<GmpMsg> posted() {
        Ref<Object> o;
        while (!f.gmp.getGmpActor()->getQueue()->dequeue(o, 0) && o)
            if (GmpMsg* m = dynamic_cast<GmpMsg*>(o.get())) return Ref<GmpMsg>::share(m);
        return nullptr;
    }
};

using Strings = std::vector<std::string>;

// A member keeps updates of one creator in order, consumes duplicates and
// drops an update past a gap; the first update of another creator is kept
// whatever its number. Every update is passed on first.
TEST(GmpTransportTest, MemberKeepsInOrderConsumesDuplicatesAndDropsGaps) {
    Chain c;
    c.chain()->setRole(R::member);
    // Creator A is r1 (the manager); the local member passes to r2.
    Ref<GmpRoute> route = c.route({c.local(), c.md2->getMemberId(), c.md1->getMemberId()});
    const struct {
        bool creatorA;
        uint64_t number;
        bool consumed;
        Strings outbox;
    } cases[] = {
        {true, 1, false, {"A1"}},
        {true, 2, false, {"A1", "A2"}},
        {true, 3, false, {"A1", "A2", "A3"}},
        {true, 2, true, {"A1", "A2", "A3"}},   // duplicate
        {true, 3, true, {"A1", "A2", "A3"}},   // duplicate of the last
        {true, 5, true, {"A1", "A2", "A3"}},   // gap: neither kept nor processed
        {false, 7, false, {"A1", "A2", "A3", "B7"}},  // a new creator
        {false, 8, false, {"A1", "A2", "A3", "B7", "B8"}},
    };
    size_t forwarded = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.creatorA ? "A" : "B") + std::to_string(k.number));
        const MemberId creator = k.creatorA ? c.md1->getMemberId() : c.md2->getMemberId();
        Ref<GmpMsg> m = c.update(creator, k.number, route.get());
        bool consumed = !k.consumed;
        ASSERT_OK(c.chain()->receiveMsg(consumed, m.get()));
        EXPECT_EQ(k.consumed, consumed);
        EXPECT_EQ(k.outbox, c.outbox());
        EXPECT_EQ(++forwarded, Chain::sent(c.c2.get()).size());
    }
    EXPECT_TRUE(Chain::sent(c.c1.get()).empty());
    EXPECT_FALSE(c.chain()->getUpdateChainTimer()->isActive());
}

// Cleanups at a member: the matching id goes, an older id of the same
// creator clears up to it, and a newer creator's cleanup clears the older
// creator's updates.
TEST(GmpTransportTest, MemberCleanupTable) {
    const struct {
        const char* what;
        std::vector<std::pair<bool, uint64_t>> held;
        bool creatorA;
        uint64_t number;
        Strings left;
    } cases[] = {
        {"exact", {{true, 3}, {true, 4}}, true, 3, {"A4"}},
        {"up to", {{true, 3}, {true, 4}, {true, 5}, {true, 6}}, true, 5, {"A6"}},
        {"older", {{true, 3}, {true, 4}}, true, 2, {"A3", "A4"}},
        {"new creator", {{true, 3}, {true, 4}, {false, 1}, {false, 2}}, false, 1, {"B1", "B2"}},
        {"unknown creator", {{true, 3}}, false, 9, {"A3"}},
        {"empty", {}, true, 1, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Chain c;
        c.chain()->setRole(R::member);
        Ref<GmpRoute> route = c.route({c.local(), c.md1->getMemberId()});
        for (const auto& h : k.held) {
            bool consumed = true;
            ASSERT_OK(c.chain()->receiveMsg(
                consumed, c.update(h.first ? c.md1->getMemberId() : c.md2->getMemberId(), h.second,
                                   route.get()).get()));
            ASSERT_FALSE(consumed);
        }
        Ref<GmpMsg> cleanup = c.update(k.creatorA ? c.md1->getMemberId() : c.md2->getMemberId(),
                                       k.number, route.get(), GmpMsg::CLEANUP);
        bool consumed = false;
        ASSERT_OK(c.chain()->receiveMsg(consumed, cleanup.get()));
        EXPECT_TRUE(consumed);
        EXPECT_EQ(k.left, c.outbox());
    }
}

// The manager alone: its update comes back through its own actor, is
// consumed and leaves the outbox; no timer and no cleanup.
TEST(GmpTransportTest, ManagerAloneCompletesThroughItsOwnActor) {
    Chain c;
    c.chain()->setRole(R::manager);
    ASSERT_OK(c.chain()->sendMsg(Value("list"), c.route({c.local()}).get()));
    EXPECT_EQ(1u, c.chain()->getOutboxSize());
    EXPECT_FALSE(c.chain()->getUpdateChainTimer()->isActive());
    Ref<GmpMsg> back = c.posted();
    ASSERT_TRUE(back);
    bool consumed = false;
    ASSERT_OK(c.chain()->receiveMsg(consumed, back.get()));
    EXPECT_TRUE(consumed);
    EXPECT_EQ(0u, c.chain()->getOutboxSize());
    EXPECT_TRUE(Chain::sent(c.c1.get()).empty());

    // No route: nothing kept, nothing sent.
    ASSERT_OK(c.chain()->sendMsg(Value("list"), c.route({}).get()));
    EXPECT_EQ(0u, c.chain()->getOutboxSize());
}

// A manager's update goes to the first known member of its route and arms
// the 5 s chain timer; its return completes it and sends the cleanup; a
// later number coming back first makes it send everything again, as does
// the timer's expiry, until the outbox is empty.
TEST(GmpTransportTest, ManagerCompletesResendsAndTimesOut) {
    Chain c;
    c.chain()->setRole(R::manager);
    MemberId absent = descriptor("gone", 9)->getMemberId();
    Ref<GmpRoute> route = c.route({absent, c.md1->getMemberId(), c.md2->getMemberId(), c.local()});
    ASSERT_OK(c.chain()->sendMsg(Value("first"), route.get()));
    ASSERT_OK(c.chain()->sendMsg(Value("second"), route.get()));
    Timer* timer = c.chain()->getUpdateChainTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(UPDATE_CHAIN_TIMEOUT, timer->getInterval());
    EXPECT_EQ(5000, UPDATE_CHAIN_TIMEOUT);
    EXPECT_EQ("gmp.metaspace.update_chain_timeout", nameOf(dynamic_cast<Map*>(timer->getObject().get())));
    EXPECT_EQ((Strings{"update:1", "update:2"}), Chain::sent(c.c1.get()));

    // Number 2 returns before 1: 1 was lost, both go out again, 2 is processed.
    bool consumed = true;
    ASSERT_OK(c.chain()->receiveMsg(consumed, c.update(c.local(), 2, route.get()).get()));
    EXPECT_FALSE(consumed);
    EXPECT_EQ((Strings{"update:1", "update:2", "update:1", "update:2"}), Chain::sent(c.c1.get()));

    // The time-out sends them again too.
    c.c1->m_objects.clear();
    ASSERT_OK(c.chain()->processChainTimeout());
    EXPECT_EQ((Strings{"update:1", "update:2"}), Chain::sent(c.c1.get()));

    // Number 1 comes back: consumed, cleaned up along the route, gone.
    c.c1->m_objects.clear();
    Ref<GmpMsg> first = c.update(c.local(), 1, route.get());
    ASSERT_OK(c.chain()->receiveMsg(consumed, first.get()));
    EXPECT_TRUE(consumed);
    EXPECT_EQ((Strings{"cleanup:1"}), Chain::sent(c.c1.get()));
    EXPECT_TRUE(first->getPayload().isNone());
    EXPECT_EQ(1u, c.chain()->getOutboxSize());
    // An id of another creator at the front is processed, not consumed.
    ASSERT_OK(c.chain()->receiveMsg(consumed, c.update(c.md1->getMemberId(), 2, route.get()).get()));
    EXPECT_FALSE(consumed);
    ASSERT_OK(c.chain()->receiveMsg(consumed, c.update(c.local(), 2, route.get()).get()));
    EXPECT_TRUE(consumed);
    EXPECT_EQ(0u, c.chain()->getOutboxSize());

    // With nothing outstanding the next expiry sends nothing and re-arms nothing.
    timer->cancel();
    c.c1->m_objects.clear();
    ASSERT_OK(c.chain()->processChainTimeout());
    EXPECT_TRUE(Chain::sent(c.c1.get()).empty());
    EXPECT_FALSE(timer->isActive());
}

// Passing on stops at a member that is not in the group; a dropped member
// leaves the routes; a member that becomes manager moves itself to the end
// of the routes it holds and sends them again under their old ids.
TEST(GmpTransportTest, RouteRepairAndTakeOver) {
    Chain c;
    c.chain()->setRole(R::member);
    MemberId absent = descriptor("gone", 9)->getMemberId();
    MemberId oldManager = descriptor("old", 10)->getMemberId();
    Ref<GmpRoute> route = c.route({c.local(), absent, c.md1->getMemberId(), oldManager});
    bool consumed = true;
    ASSERT_OK(c.chain()->receiveMsg(consumed, c.update(oldManager, 4, route.get()).get()));
    EXPECT_FALSE(consumed);
    EXPECT_TRUE(Chain::sent(c.c1.get()).empty());  // halted at the absent member

    ASSERT_OK(c.chain()->notifyDrop(absent));
    EXPECT_EQ(3u, route->size());
    ASSERT_OK(c.chain()->setRole(R::manager));
    EXPECT_EQ(R::manager, c.chain()->getRole());
    std::vector<MemberId> ids;
    for (const MemberId& id : route->entries()) ids.push_back(id);
    EXPECT_EQ((std::vector<MemberId>{c.md1->getMemberId(), oldManager, c.local()}), ids);
    EXPECT_EQ((Strings{"update:4"}), Chain::sent(c.c1.get()));
    EXPECT_TRUE(c.chain()->getUpdateChainTimer()->isActive());
    // It comes back under the old creator and completes.
    ASSERT_OK(c.chain()->receiveMsg(consumed, c.update(oldManager, 4, route.get()).get()));
    EXPECT_TRUE(consumed);
    EXPECT_EQ(0u, c.chain()->getOutboxSize());
    c.chain()->stopUpdateChainTimer();
}

// A chained message crosses the wire whole: id, route, payload and kind.
TEST(GmpTransportTest, MessageRoundTrip) {
    Chain c;
    Ref<GmpRoute> route = c.route({c.md1->getMemberId(), c.local()});
    Ref<GmpMsg> m = c.update(c.md2->getMemberId(), 7, route.get());
    Encoder encoder;
    encoder.initialize(128);
    Value(m).serialize(encoder);
    Decoder decoder(encoder.getBuffer(), encoder.getLength());
    Value read;
    ASSERT_EQ(0, read.deserialize(decoder, true));
    GmpMsg* back = dynamic_cast<GmpMsg*>(read.getObject());
    ASSERT_TRUE(back);
    EXPECT_EQ(0, back->getMsgId()->compare(m->getMsgId()));
    EXPECT_EQ(2u, back->getRoute()->size());
    EXPECT_EQ(c.local(), back->getRoute()->entries().back());
    EXPECT_EQ("gmp.metaspace.cluster_update", nameOf(dynamic_cast<Map*>(back->getPayload().getObject())));
    EXPECT_EQ(0u, back->getKind());
}

// The chain's role follows the local member's; a demoted manager drops its
// outstanding updates and becomes a member chain.
TEST(GmpTransportTest, RoleFollowsTheLocalMember) {
    const struct {
        R::Role from;
        R::Role to;
        R::Role expected;
        bool outboxEmptied;
    } cases[] = {
        {R::no_role, R::manager, R::manager, false},
        {R::no_role, R::member, R::member, false},
        {R::member, R::no_role, R::no_role, false},
        {R::manager, R::member, R::member, true},
        {R::manager, R::no_role, R::no_role, false},
        {R::dropped, R::manager, R::dropped, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(R::getRoleAsString(k.from)) + " -> " + R::getRoleAsString(k.to));
        Chain c;
        GmpTransport* chain = c.chain();
        chain->setRole(R::no_role);  // approval gave the local member a role
        if (k.from != R::no_role) chain->setRole(k.from);
        ASSERT_EQ(k.from, chain->getRole());
        // One update held: a member's received one, or a manager's own.
        if (k.from == R::member) {
            bool consumed;
            chain->receiveMsg(consumed, c.update(c.md1->getMemberId(), 1, c.route({c.local()}).get()).get());
        } else {
            chain->sendMsg(Value("update"), c.route({c.local()}).get());
        }
        ASSERT_EQ(1u, chain->getOutboxSize());
        EXPECT_FALSE(chain->setRole(k.to));
        EXPECT_EQ(k.expected, chain->getRole());
        EXPECT_EQ(k.outboxEmptied ? 0u : 1u, chain->getOutboxSize());
    }
}

}  // namespace
