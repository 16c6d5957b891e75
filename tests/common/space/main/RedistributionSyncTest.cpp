#include "common/space/main/RedistributionSync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/main/PeerChangeProcessor.h"
#include "common/space/main/RemoteNode.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/SyncReq.h"
#include "core/concurrency/Mutex.h"
#include "tests/common/space/main/EntryFixtures.h"

namespace {

using Core::Ref;
typedef Ref<Core::Exception> Err;

Ref<RemoteNode> nodeOf(const char* name, uint16_t port, SpaceMemberDescriptor::PeerState state) {
    Ref<MemberDescriptor> md(new MemberDescriptor(name, 0x7F000001, port, 9, 0, port));
    Ref<SpaceMemberDescriptor> smd(new SpaceMemberDescriptor("orders", md.get(), state));
    return Ref<RemoteNode>(new RemoteNode(smd.get(), nullptr));
}

// A space whose walk yields a given number of entries, each to be synched
// along seeders a, b (being dropped) and c; the requests are captured for
// the test to answer.
class CapturingHost : public SyncHost {
public:
    explicit CapturingHost(int entries) : m_def(TestEntries::makeDef()) {
        for (int i = 0; i < entries; ++i) {
            Ref<Entry> e(new Entry());
            e->setDigest(1000 + i);
            e->setValueTuple(TestEntries::makeTuple(m_def.get(), i).get());
            m_entries.push_back(e);
        }
        m_seeders = Ref<Core::Vector>(new Core::Vector());
        m_nodes = {nodeOf("a", 1, SpaceMemberDescriptor::seeder_state),
                   nodeOf("b", 2, SpaceMemberDescriptor::seeder_to_drop_state),
                   nodeOf("c", 3, SpaceMemberDescriptor::leech_to_seeder_state)};
        for (const auto& n : m_nodes) m_seeders->pushBack(Core::Value(n.get()));
    }

    Err nextSyncEntry(Ref<Entry>& entry, Ref<Core::Vector>& seeders) override {
        ++walkCalls;
        if (m_next >= m_entries.size()) return Err();
        entry = m_entries[m_next++];
        seeders = m_seeders;
        return Err();
    }
    void resetSyncWalk() override { m_next = 0; }
    void cancelSyncWalk() override { m_next = m_entries.size(); }
    Err createRequestId(Ref<Core::ResourceId>& id) override {
        if (failIds) return XQ_ERROR(SpaceErrors::STATE_INVALID, "no ids");
        id = TestEntries::makeId(++m_ids);
        return Err();
    }
    Err processRequest(SpaceRequest* request) override {
        sent.push_back(Ref<SpaceRequest>::share(request));
        return Err();
    }
    Err syncedView(uint32_t viewNum) override {
        synched.push_back(viewNum);
        return Err();
    }
    bool isRecoveringSharedNothing() const override { return recovering; }
    uint32_t getAcceptedViewNum() const override { return 42; }
    Core::Lock* getSpaceLock() override { return &m_lock; }

    SyncReq* req(size_t i) const { return dynamic_cast<SyncReq*>(sent.at(i)->getMessage()); }
    Core::ResourceId* idOf(size_t i) const { return req(i)->getRequestId(); }

    std::vector<Ref<SpaceRequest>> sent;
    std::vector<uint32_t> synched;
    bool recovering = false;
    bool failIds = false;
    int walkCalls = 0;

private:
    Ref<Core::TupleDef> m_def;
    std::vector<Ref<Entry>> m_entries;
    std::vector<Ref<RemoteNode>> m_nodes;
    Ref<Core::Vector> m_seeders;
    size_t m_next = 0;
    uint64_t m_ids = 0;
    Core::Mutex m_lock;
};

TEST(RedistributionSyncTest, TenInFlightThenOnePerAnswerAndSynchedOnceAfterTheLast) {
    CapturingHost host(25);
    Ref<RedistributionSync> sync(new RedistributionSync(&host));
    EXPECT_FALSE(sync->startSync());
    ASSERT_EQ(10u, host.sent.size());
    EXPECT_EQ(10, sync->getPendingSync());

    // The request as it leaves: the entry, its key, the route without the
    // seeder being dropped, every copy, the accepted view.
    const SyncReq* first = host.req(0);
    EXPECT_EQ(1000u, first->getDigest());
    EXPECT_FALSE(first->isOnDemand());
    ASSERT_TRUE(first->getKeyTuple());
    ASSERT_TRUE(first->getRoute());
    ASSERT_EQ(2u, first->getRoute()->size());
    EXPECT_EQ(0xFFFFFFFFu, first->getInstanceNum());
    EXPECT_EQ(42u, first->getViewNum());
    EXPECT_TRUE(first->isViewNumSet());
    EXPECT_TRUE(host.sent[0]->isLocalClient());
    EXPECT_EQ(1200, host.sent[0]->getInitialProtocolLives());
    EXPECT_EQ(1200, host.sent[0]->getInitialSpaceLives());

    for (size_t answered = 0; answered < 25; ++answered) {
        EXPECT_TRUE(host.synched.empty()) << answered;
        EXPECT_FALSE(sync->syncAnswered(host.idOf(answered)));
        EXPECT_EQ(std::min<size_t>(25, 11 + answered), host.sent.size()) << answered;
    }
    EXPECT_EQ(std::vector<uint32_t>{42}, host.synched);
    EXPECT_EQ(0, sync->getPendingSync());
    // A repeated answer changes nothing.
    EXPECT_FALSE(sync->syncAnswered(host.idOf(24)));
    EXPECT_EQ(1u, host.synched.size());
    EXPECT_EQ(25u, host.sent.size());
}

TEST(RedistributionSyncTest, NothingToSendReportsAtOnce) {
    const struct {
        int entries;
        bool recovering;
    } rows[] = {{0, false}, {5, true}};
    for (const auto& r : rows) {
        CapturingHost host(r.entries);
        host.recovering = r.recovering;
        Ref<RedistributionSync> sync(new RedistributionSync(&host));
        EXPECT_FALSE(sync->startSync());
        EXPECT_TRUE(host.sent.empty());
        EXPECT_EQ(std::vector<uint32_t>{42}, host.synched);
        EXPECT_EQ(r.recovering ? 0 : 1, host.walkCalls);
    }
}

TEST(RedistributionSyncTest, ARestartIgnoresLateAnswersOfTheWalkItReplaced) {
    CapturingHost host(25);
    PeerChangeProcessor pcp;
    pcp.setSyncHost(&host);
    EXPECT_FALSE(pcp.startSync(PeerChangeProcessor::SEEDER_JOIN_SYNC));
    ASSERT_EQ(10u, host.sent.size());
    pcp.cancelSync();
    EXPECT_FALSE(pcp.startSync(PeerChangeProcessor::SEEDER_JOIN_SYNC));
    ASSERT_EQ(20u, host.sent.size());
    // The old walk's answers neither free slots nor end the sync.
    for (size_t i = 0; i < 10; ++i) EXPECT_FALSE(pcp.syncAnswered(host.idOf(i)));
    EXPECT_EQ(20u, host.sent.size());
    EXPECT_EQ(10, pcp.getSync()->getPendingSync());
    EXPECT_TRUE(host.synched.empty());
    // The new walk's 25 answers end it, reported once.
    for (size_t i = 10; i < host.sent.size(); ++i) EXPECT_FALSE(pcp.syncAnswered(host.idOf(i)));
    EXPECT_EQ(35u, host.sent.size());
    EXPECT_EQ(std::vector<uint32_t>{42}, host.synched);

    // A cancel without restart: the answers still due end the sync.
    CapturingHost other(25);
    Ref<RedistributionSync> sync(new RedistributionSync(&other));
    EXPECT_FALSE(sync->startSync());
    sync->cancelSync();
    for (size_t i = 0; i < 9; ++i) EXPECT_FALSE(sync->syncAnswered(other.idOf(i)));
    EXPECT_TRUE(other.synched.empty());
    EXPECT_FALSE(sync->syncAnswered(other.idOf(9)));
    EXPECT_EQ(10u, other.sent.size());
    EXPECT_EQ(1u, other.synched.size());
}

TEST(RedistributionSyncTest, AFailedRequestIdIsReturnedAndNotCounted) {
    CapturingHost host(3);
    host.failIds = true;
    Ref<RedistributionSync> sync(new RedistributionSync(&host));
    Err err = sync->startSync();
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::STATE_INVALID, err->getRootCause());
    EXPECT_EQ(0, sync->getPendingSync());
    EXPECT_TRUE(host.synched.empty());
    // A processor without a host does nothing.
    PeerChangeProcessor idle;
    EXPECT_FALSE(idle.startSync(PeerChangeProcessor::SEEDER_DROP_SYNC));
    idle.cancelSync();
}

}  // namespace
