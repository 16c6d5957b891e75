#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/main/ResponseProcessor.h"
#include "common/gmp/SpaceGroup.h"
#include "common/space/listener/Listener.h"
#include "common/space/listener/ListenerManager.h"
#include "common/space/main/LocalSpaceMember.h"
#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/NodeManager.h"
#include "common/space/main/PeerChangeProcessor.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/View.h"
#include "common/space/main/message/LockUpdate.h"
#include "common/space/main/message/PutEvent.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/TakeEvent.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/UnlockUpdate.h"
#include "SpaceMemberFixtures.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/CancelAck.h"
#include "common/space/main/Entry.h"
#include "common/space/main/message/CleanAck.h"
#include "common/space/main/message/ClearAck.h"
#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/CursorAllReq.h"
#include "common/space/main/message/GenericAck.h"
#include "common/space/main/message/GenericManyReq.h"
#include "common/space/main/message/GetAllEntryCountReq.h"
#include "common/space/main/message/GetEntryCountAck.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/ForwardReq.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/InvokeRsp.h"
#include "common/space/main/message/LoadReq.h"
#include "common/space/main/message/LockAck.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/RollbackUpdate.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SyncAck.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/TriggerSyncAck.h"
#include "common/space/main/message/TriggerSyncReq.h"
#include "common/remote/ProxyResponder.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/request/Fakes.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/concurrency/Semaphore.h"
#include "core/services/transport/base/UcConnection.h"
#include "support/CaptureLogger.h"

using namespace ReqTest;

namespace {

// A connection that keeps what is sent over it.
class SentLog : public Core::UcConnection {
public:
    SentLog() : Core::UcConnection(nullptr, DATA_MSG, nullptr, 0) {}
    Core::Ref<Core::Exception> connect() override { return nullptr; }
    Core::Ref<Core::Exception> disconnect() override { return nullptr; }
    Core::Ref<Core::Exception> sendRaw(Core::SendData*) override { return nullptr; }
    Core::Ref<Core::Exception> sendMsg(const Core::Value& key, const Core::Value& body) override {
        Core::StringValue text;
        key.asString(text, true);
        keys.push_back(text.str());
        sent.push_back(Core::Ref<Core::Object>::share(body.getObject()));
        return nullptr;
    }
    bool isOutgoing() const override { return false; }
    bool isConnected() const override { return true; }
    void setIsNoBlock(bool) override {}
    template <class T>
    T* last() const {
        return sent.empty() ? nullptr : dynamic_cast<T*>(sent.back().get());
    }
    std::vector<std::string> keys;
    std::vector<Core::Ref<Core::Object>> sent;
};

// The space as the response processor sees it. The local member is the one
// ReqTest::id gives its ids.
class FakeHost : public ResponseHost {
public:
    const Core::StringValue& getModuleName() const override { return name; }
    WatchedSpace* getWatchedSpace() const override { return watched.get(); }
    bool hasStateManager() const override { return true; }
    bool getSpaceState(int32_t& s) const override {
        s = STATE_READY;
        return true;
    }
    Core::Ref<Core::Exception> postToActor(Core::Object* object, int32_t priority) override {
        return actor->handleObject(object, priority);
    }
    bool hasNodeManager() const override { return true; }
    bool hasNode(const Core::MemberId&) const override { return true; }

    bool isRemoteClient() const override { return remoteClient; }
    Core::MemberId getLocalMemberId() const override { return member(1); }
    NodeKind getNodeKind(const Core::MemberId&) const override { return nodeKind; }
    Core::Ref<Core::Exception> sendToMember(const Core::MemberId&, const Core::StringValue& key,
                                            SpaceRsp* rsp) override {
        passed.push_back({key.str(), Core::Ref<SpaceRsp>::share(rsp), false, 'M'});
        return nullptr;
    }
    Core::Ref<Core::Exception> sendToRemoteClient(const Core::MemberId&, const Core::StringValue& key,
                                                  SpaceRsp* rsp, bool relay, bool) override {
        passed.push_back({key.str(), Core::Ref<SpaceRsp>::share(rsp), relay, 'C'});
        return nullptr;
    }
    uint32_t getCurrentViewNum() const override { return viewNum; }
    bool hasRequestProcessor() const override { return true; }
    Core::Ref<Core::Exception> processSpaceReq(SpaceReq* r) override {
        processed.push_back(Core::Ref<SpaceReq>::share(r));
        return refuseRouting ? XQ_ERROR(Core::StringValue("no_route"), "refused") : nullptr;
    }
    Core::Ref<Core::Exception> sendNack(SpaceNack*) override { return nullptr; }
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& out) override {
        out = id(900);
        return nullptr;
    }
    void completeTriggerSync(SpaceReq*, Core::ResourceId*, Core::Tuple*) override { ++triggerSyncs; }
    void continueExpireScan() override { ++expiryScans; }
    Core::Ref<Core::Exception> continueSync(int32_t, int32_t) override {
        ++syncBatches;
        return nullptr;
    }

    struct Passed {
        std::string key;
        Core::Ref<SpaceRsp> rsp;
        bool relay;
        char to;
    };
    Core::StringValue name{"ms.space"};
    Core::Ref<WatchedSpace> watched;
    Core::Ref<FakeHandler> actor{new FakeHandler()};
    bool remoteClient = false;
    NodeKind nodeKind = NO_NODE;
    uint32_t viewNum = 7;
    std::vector<Passed> passed;
    std::vector<Core::Ref<SpaceReq>> processed;
    int triggerSyncs = 0;
    int expiryScans = 0;
    int syncBatches = 0;
    bool refuseRouting = false;
};

template <class T>
Core::Ref<T> message(uint64_t n) {
    Core::Ref<T> m(new T());
    m->setRequestId(id(n).get());
    return m;
}

Core::Ref<SpaceNack> nack(SpaceReq* request, const Core::StringValue& code) {
    Core::Ref<Core::Exception> err = XQ_ERROR(code, "refused");
    return Core::Ref<SpaceNack>(new SpaceNack(request, err.get()));
}

int32_t wakes(SpaceRequest* r) {
    return dynamic_cast<Core::Semaphore*>(r->getHandler())->getCount();
}

struct ResponseProcessorTest : ::testing::Test {
    ResponseProcessorTest() {
        TestLog::CaptureLogger::install();
        host->watched = new WatchedSpace(target.get(), [] { return int64_t(1000000); });
        manager->initialize(host.get());
        def->setReplicationPolicy(SpaceDef::SYNC_REPLICATION);
        def->setReplicationCount(1);
        components->m_moduleName = "ms.space";
        components->m_spaceDef = def;
        components->m_requestManager = manager;
        components->m_responseHost = host;
        processor->initialize(components.get());
    }
    Core::Ref<SpaceRequest> admit(SpaceReq* msg) {
        Core::Ref<SpaceRequest> r(new SpaceRequest(msg, lock.get(), 10, 20));
        manager->addRequest(nullptr, r.get());
        return r;
    }
    Core::Ref<SpaceRequest> admit(uint64_t n) { return admit(req(n).get()); }
    bool inGroup(SpaceRequest* r, WatchedSpace::Group g) {
        return host->watched->getMap(g)->erase(r);
    }
    // Completion requests routed here and sent back over a connection.
    size_t completions(SentLog* conn = nullptr) {
        size_t n = 0;
        for (const auto& r : host->processed)
            if (dynamic_cast<CompleteReq*>(r.get())) ++n;
        if (conn)
            for (const auto& o : conn->sent)
                if (dynamic_cast<CompleteReq*>(o.get())) ++n;
        return n;
    }

    Core::Ref<FakeTarget> target{new FakeTarget("space")};
    Core::Ref<FakeHost> host{new FakeHost()};
    Core::Ref<RequestManager> manager{new RequestManager()};
    Core::Ref<SpaceDef> def{new SpaceDef()};
    Core::Ref<SpaceComponents> components{new SpaceComponents()};
    Core::Ref<ResponseProcessor> processor{new ResponseProcessor()};
    Core::Ref<Core::Mutex> lock{new Core::Mutex()};
};

}  // namespace

// ---------------------------------------------------------------------------
// Answers to requests made elsewhere

TEST_F(ResponseProcessorTest, AnswersOfOtherMembersArePassedOnByNodeKind) {
    struct Case {
        ResponseHost::NodeKind node;
        bool invoke;
        bool overConnection;
        bool invokeFromClient;
        bool passed;
        char to;
        bool relay;
    } cases[] = {
        {ResponseHost::NO_NODE, true, false, false, false, 0, false},
        {ResponseHost::OTHER_NODE, true, false, false, false, 0, false},
        {ResponseHost::MEMBER_NODE, false, true, false, false, 0, false},
        {ResponseHost::MEMBER_NODE, true, true, false, true, 'M', false},
        {ResponseHost::REMOTE_CLIENT_NODE, false, false, false, true, 'C', true},
        {ResponseHost::REMOTE_CLIENT_NODE, false, true, false, true, 'C', false},
        {ResponseHost::REMOTE_CLIENT_NODE, true, true, true, true, 'C', true},
        {ResponseHost::REMOTE_CLIENT_NODE, true, true, false, true, 'C', false},
    };
    Core::Ref<SentLog> conn(new SentLog());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node << c.invoke << c.overConnection);
        host->passed.clear();
        host->nodeKind = c.node;
        Core::Ref<Core::ResourceId> elsewhere(new Core::ResourceId(member(2), 5));
        Core::Ref<SpaceRsp> rsp;
        if (c.invoke) {
            Core::Ref<InvokeReq> invoked(new InvokeReq());
            rsp = new InvokeRsp(invoked.get(), nullptr, c.invokeFromClient);
        } else {
            rsp = new PutAck();
        }
        rsp->setRequestId(elsewhere.get());
        if (c.overConnection) rsp->setConnection(conn.get());
        EXPECT_EQ(processor->processSpaceRsp(rsp.get()), nullptr);
        ASSERT_EQ(host->passed.size(), c.passed ? 1u : 0u);
        if (!c.passed) continue;
        EXPECT_EQ(host->passed[0].to, c.to);
        EXPECT_EQ(host->passed[0].key, "ms.space");
        EXPECT_EQ(host->passed[0].relay, c.relay);
        if (auto* invoke = dynamic_cast<InvokeRsp*>(rsp.get()))
            EXPECT_FALSE(c.to == 'C' && invoke->isFromRemoteClient());
    }
    EXPECT_TRUE(conn->sent.empty());
    EXPECT_EQ(completions(), 0u);
}

TEST_F(ResponseProcessorTest, AnswerWithoutIdPassesAsAllZeroMember) {
    host->nodeKind = ResponseHost::REMOTE_CLIENT_NODE;
    Core::Ref<SpaceAck> ack(new SpaceAck());
    EXPECT_EQ(processor->processSpaceRsp(ack.get()), nullptr);
    EXPECT_EQ(host->passed.size(), 1u);
}

TEST_F(ResponseProcessorTest, RemoteClientHandlesEveryAnswerItself) {
    host->remoteClient = true;
    host->nodeKind = ResponseHost::MEMBER_NODE;
    Core::Ref<SpaceReq> msg(new SpaceReq(Core::Ref<Core::ResourceId>(
                                             new Core::ResourceId(member(2), 5)).get(),
                                         nullptr, 0));
    Core::Ref<SpaceRequest> r = admit(msg.get());
    Core::Ref<SpaceAck> ack(new SpaceAck(msg.get()));
    EXPECT_EQ(processor->processSpaceRsp(ack.get()), nullptr);
    EXPECT_TRUE(host->passed.empty());
    EXPECT_EQ(r->getResponse(), ack.get());
    EXPECT_EQ(wakes(r.get()), 1);
}

// ---------------------------------------------------------------------------
// Completion requests owed to the copies of a replicated write

TEST_F(ResponseProcessorTest, CompletionFollowsReplicationAndAnswerKind) {
    enum Kind { PUT, TAKE, LOCK, UNLOCK, CLEAN, SYNC, LOCK_SUPPRESSED, UNLOCK_SUPPRESSED };
    struct Setting {
        SpaceDef::ReplicationPolicy policy;
        int32_t count;
        bool replicated;
    } settings[] = {{SpaceDef::SYNC_REPLICATION, 1, true},
                    {SpaceDef::SYNC_REPLICATION, -1, true},
                    {SpaceDef::SYNC_REPLICATION, 0, false},
                    {SpaceDef::ASYNC_REPLICATION, 2, false}};
    uint64_t n = 1;
    for (const Setting& s : settings) {
        def->setReplicationPolicy(s.policy);
        def->setReplicationCount(s.count);
        for (int kind = PUT; kind <= UNLOCK_SUPPRESSED; ++kind) {
            for (bool found : {true, false}) {
                SCOPED_TRACE(testing::Message() << s.policy << "/" << s.count << " kind " << kind
                                                << " found " << found);
                host->processed.clear();
                Core::Ref<SpaceReq> msg = req(n++);
                Core::Ref<SpaceRequest> r = found ? admit(msg.get()) : nullptr;
                Core::Ref<SpaceAck> ack;
                switch (kind) {
                    case PUT: ack = new PutAck(msg.get(), nullptr, nullptr); break;
                    case TAKE: ack = new TakeAck(msg.get(), nullptr); break;
                    case LOCK: case LOCK_SUPPRESSED: {
                        Core::Ref<LockAck> a(new LockAck(msg.get(), nullptr));
                        a->setComplete(kind == LOCK_SUPPRESSED);
                        ack = a;
                        break;
                    }
                    case UNLOCK: case UNLOCK_SUPPRESSED: {
                        Core::Ref<UnlockAck> a(new UnlockAck(msg.get(), nullptr));
                        a->setComplete(kind == UNLOCK_SUPPRESSED);
                        ack = a;
                        break;
                    }
                    case CLEAN: ack = new CleanAck(msg.get()); break;
                    case SYNC: ack = new SyncAck(msg.get(), true); break;
                }
                ack->setRetry(true);
                EXPECT_EQ(processor->processSpaceRsp(ack.get()), nullptr);
                bool suppressed = kind == LOCK_SUPPRESSED || kind == UNLOCK_SUPPRESSED;
                bool expected = kind == SYNC || (s.replicated && !suppressed);
                ASSERT_EQ(completions(), expected ? 1u : 0u);
                if (expected) {
                    auto* c = dynamic_cast<CompleteReq*>(host->processed[0].get());
                    EXPECT_EQ(c->getInstanceNum(), 0u);
                    EXPECT_TRUE(c->isRetry());
                    EXPECT_FALSE(c->isFromRemoteClient());
                    EXPECT_EQ(c->getRequestId()->compare(msg->getRequestId()), 0);
                }
                if (found) {
                    EXPECT_EQ(r->getResponse(), ack.get());
                    EXPECT_EQ(wakes(r.get()), 1);
                }
            }
        }
    }
    EXPECT_EQ(manager->size(), 0u);
}

TEST_F(ResponseProcessorTest, CompletionGoesBackOverTheConnectionTheAnswerCameOn) {
    Core::Ref<SentLog> conn(new SentLog());
    Core::Ref<SpaceReq> msg = req(1);
    Core::Ref<PutAck> ack(new PutAck(msg.get(), nullptr, nullptr));
    ack->setConnection(conn.get());
    processor->processSpaceRsp(ack.get());
    EXPECT_TRUE(host->processed.empty());
    ASSERT_NE(conn->last<CompleteReq>(), nullptr);
    EXPECT_EQ(conn->keys.back(), "ms.space");

    // A remote client wraps it for its proxy.
    host->remoteClient = true;
    processor->processSpaceRsp(ack.get());
    auto* wrapped = conn->last<ForwardReq>();
    ASSERT_NE(wrapped, nullptr);
}

// ---------------------------------------------------------------------------
// Negative acknowledgements

TEST_F(ResponseProcessorTest, NackByCodeFailsParksOrResends) {
    enum Outcome { FAILS, LOCK_GROUP, SPACE_GROUP, RESENT };
    struct Case {
        Core::StringValue code;
        bool lockWait;
        bool forLoading;
        Outcome outcome;
    } cases[] = {
        {SpaceErrors::ENTRY_LOCKED, false, false, FAILS},
        {SpaceErrors::ENTRY_LOCKED, true, false, LOCK_GROUP},
        {SpaceErrors::ENTRY_TRANSACTED, true, false, LOCK_GROUP},
        {SpaceErrors::SPACE_NOT_READY, false, false, SPACE_GROUP},
        {SpaceErrors::NOT_ENOUGH_SEEDERS, false, false, SPACE_GROUP},
        {SpaceErrors::NOT_ENOUGH_PERSISTERS, false, false, SPACE_GROUP},
        {SpaceErrors::SPACE_NOT_READY, false, true, FAILS},
        {SpaceErrors::PEER_NOT_INITIALIZED, true, true, RESENT},
        {SpaceErrors::PROTOCOL_TIMEOUT, false, false, FAILS},
    };
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " wait " << c.lockWait << " loading "
                                        << c.forLoading);
        host->processed.clear();
        host->actor->received.clear();
        Core::Ref<SpaceReq> msg = req(n++);
        msg->setLockWait(c.lockWait);
        msg->setForLoading(c.forLoading);
        Core::Ref<SpaceRequest> r = admit(msg.get());
        Core::Ref<SpaceNack> refusal = nack(msg.get(), c.code);
        EXPECT_EQ(processor->processSpaceRsp(refusal.get()), nullptr);

        EXPECT_EQ(wakes(r.get()), c.outcome == FAILS ? 1 : 0);
        EXPECT_EQ(r->getResponse() != nullptr, c.outcome == FAILS);
        EXPECT_EQ(r->isWaitingOnLock(), c.outcome == LOCK_GROUP);
        EXPECT_EQ(inGroup(r.get(), WatchedSpace::GROUP_LOCK), c.outcome == LOCK_GROUP);
        EXPECT_EQ(inGroup(r.get(), WatchedSpace::GROUP_SPACE), c.outcome == SPACE_GROUP);
        EXPECT_EQ(manager->getRequest(msg->getRequestId()) != nullptr, c.outcome != FAILS);
        // A resent request owes no completion yet; everything else does.
        EXPECT_EQ(completions(), c.outcome == RESENT ? 0u : 1u);
        if (c.outcome == RESENT) {
            ASSERT_EQ(host->actor->received.size(), 1u);
            EXPECT_EQ(host->actor->received[0].first.get(), msg.get());
            EXPECT_EQ(host->actor->received[0].second, 1);
        } else {
            EXPECT_TRUE(host->actor->received.empty());
        }
    }
}

TEST_F(ResponseProcessorTest, FailedChildOfGatheredRequestFailsParentUnderParentsId) {
    Core::Ref<QueryAllReq> parentMsg = message<QueryAllReq>(1);
    Core::Ref<SpaceRequest> parent = admit(parentMsg.get());
    parent->setResponse(Core::Ref<QueryAllAck>(new QueryAllAck(parentMsg.get(), false)).get());
    Core::Ref<SpaceReq> childMsg = req(2), otherMsg = req(3);
    Core::Ref<SpaceRequest> child = admit(childMsg.get()), other = admit(otherMsg.get());
    parent->addChild(child.get());
    parent->addChild(other.get());

    Core::Ref<SpaceNack> refusal = nack(childMsg.get(), SpaceErrors::PROTOCOL_TIMEOUT);
    processor->processSpaceRsp(refusal.get());

    EXPECT_EQ(refusal->getRequestId()->compare(parentMsg->getRequestId()), 0);
    EXPECT_EQ(parent->getResponse(), refusal.get());
    EXPECT_EQ(wakes(parent.get()), 1);
    EXPECT_EQ(wakes(child.get()), 1);
    EXPECT_EQ(wakes(other.get()), 1);
    EXPECT_FALSE(parent->hasChildRequest());
    EXPECT_EQ(manager->size(), 0u);
}

TEST_F(ResponseProcessorTest, SharedAllPersisterFailureForcesUndo) {
    struct Case {
        SpaceDef::PersistenceType type;
        Core::StringValue code;
        bool nackUndo;
        bool undo;
    } cases[] = {{SpaceDef::SHARED_ALL, SpaceErrors::PERSISTER_FAILURE, false, true},
                 {SpaceDef::SHARED_NOTHING, SpaceErrors::PERSISTER_FAILURE, false, false},
                 {SpaceDef::SHARED_ALL, SpaceErrors::ENTRY_LOCKED, false, false},
                 {SpaceDef::NO_PERSISTENCE, SpaceErrors::ENTRY_LOCKED, true, true}};
    uint64_t n = 1;
    for (const Case& c : cases) {
        host->processed.clear();
        def->setPersistenceType(c.type);
        Core::Ref<SpaceReq> msg = req(n++);
        admit(msg.get());
        Core::Ref<SpaceNack> refusal = nack(msg.get(), c.code);
        refusal->setUndoOnFailure(c.nackUndo);
        processor->processSpaceRsp(refusal.get());
        ASSERT_EQ(host->processed.size(), 1u);
        EXPECT_EQ(host->processed[0]->isUndoOnFailure(), c.undo) << c.type << " " << c.code;
    }
}

TEST_F(ResponseProcessorTest, NackWithoutErrorFailsWithBadRsp) {
    Core::Ref<SpaceReq> msg = req(1);
    Core::Ref<SpaceRequest> r = admit(msg.get());
    Core::Ref<SpaceNack> empty(new SpaceNack());
    empty->setRequestId(msg->getRequestId());
    EXPECT_EQ(processor->processSpaceRsp(empty.get()), nullptr);
    EXPECT_EQ(wakes(r.get()), 1);
    auto* failed = dynamic_cast<SpaceNack*>(r->getResponse());
    ASSERT_NE(failed, nullptr);
    ASSERT_NE(failed->getException(), nullptr);
    EXPECT_EQ(failed->getException()->getLastCause(), SpaceErrors::BAD_RSP);
}

// ---------------------------------------------------------------------------
// Cancellations of lock waits

TEST_F(ResponseProcessorTest, CancelAckFailsRestartsOrIsIgnored) {
    enum Outcome { LOCK_TIMEOUT, RESTARTED, IGNORED };
    struct Case {
        bool cancelled;
        uint32_t view;
        Outcome outcome;
    } cases[] = {{true, 7, LOCK_TIMEOUT}, {false, 7, RESTARTED}, {true, 6, IGNORED},
                 {false, 8, IGNORED}};
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cancelled << " view " << c.view);
        Core::Ref<SpaceReq> msg = req(n++);
        Core::Ref<SpaceRequest> r = admit(msg.get());
        r->setLockLives(5);
        r->setRemainingLockLives(1);
        Core::Ref<CancelAck> ack(
            new CancelAck(id(100 + n).get(), 0, 0, c.view, msg->getRequestId(), c.cancelled));
        EXPECT_EQ(processor->processSpaceRsp(ack.get()), nullptr);
        auto* failed = dynamic_cast<SpaceNack*>(r->getResponse());
        EXPECT_EQ(failed != nullptr, c.outcome == LOCK_TIMEOUT);
        if (failed) EXPECT_EQ(failed->getException()->getLastCause(), SpaceErrors::ENTRY_LOCK_TIMEOUT);
        EXPECT_EQ(r->getLockLives(), c.outcome == RESTARTED ? 5 : 1);
        EXPECT_EQ(inGroup(r.get(), WatchedSpace::GROUP_LOCK), c.outcome == RESTARTED);
    }
}

// ---------------------------------------------------------------------------
// Answers gathered from several members

TEST_F(ResponseProcessorTest, TriggerSyncAckDropsOnlyOlderViews) {
    struct Case {
        uint32_t current, answer;
        bool handled;
    } cases[] = {{4294967295u, 2, true}, {2, 1, false}, {4, 5, true}, {4, 4, true}};
    for (const Case& c : cases) {
        host->triggerSyncs = 0;
        host->viewNum = c.current;
        Core::Ref<TriggerSyncAck> ack(new TriggerSyncAck());
        ack->setRequestId(id(50).get());
        ack->setViewNum(c.answer);
        EXPECT_EQ(processor->processSpaceRsp(ack.get()), nullptr);
        EXPECT_EQ(host->triggerSyncs, c.handled ? 1 : 0) << c.current << " " << c.answer;
    }
}

TEST_F(ResponseProcessorTest, TriggerSyncAckWithEntryRoutesASyncThenRerunsTheWaitingRequest) {
    host->viewNum = 9;
    Core::Ref<SpaceReq> waiting = req(2);
    Core::Ref<TriggerSyncReq> trigger = message<TriggerSyncReq>(1);
    trigger->setPendingReq(waiting.get());
    Core::Ref<Entry> entry(new Entry());
    Core::Ref<TriggerSyncAck> ack(new TriggerSyncAck(trigger.get(), entry.get()));
    ack->setViewNum(9);
    EXPECT_EQ(processor->processSpaceRsp(ack.get()), nullptr);
    ASSERT_EQ(host->processed.size(), 2u);
    auto* sync = dynamic_cast<SyncReq*>(host->processed[0].get());
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->isOnDemand());
    EXPECT_EQ(sync->getViewNum(), 9u);
    EXPECT_TRUE(sync->isViewNumSet());
    EXPECT_EQ(sync->getInstanceNum(), 0u);
    EXPECT_EQ(host->processed[1].get(), waiting.get());
    EXPECT_TRUE(waiting->isSynced());

    // When the sync cannot be routed the waiting request is left alone.
    host->processed.clear();
    host->refuseRouting = true;
    Core::Ref<SpaceReq> other = req(3);
    trigger->setPendingReq(other.get());
    Core::Ref<TriggerSyncAck> second(new TriggerSyncAck(trigger.get(), entry.get()));
    second->setViewNum(9);
    Core::Ref<Core::Exception> err = processor->processSpaceRsp(second.get());
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->getRootCause().str(), "no_route");
    EXPECT_EQ(host->processed.size(), 1u);
    EXPECT_FALSE(other->isSynced());
}

TEST_F(ResponseProcessorTest, SyncAndExpiryAnswersContinueTheirScans) {
    Core::Ref<SyncReq> redistribution(new SyncReq(id(1).get(), nullptr, false));
    Core::Ref<SyncReq> onDemand(new SyncReq(id(2).get(), nullptr, true));
    Core::Ref<TakeReq> expiry = message<TakeReq>(3);
    expiry->setDoExpire(true);
    Core::Ref<TakeReq> plainTake = message<TakeReq>(4);
    for (SpaceReq* m : std::initializer_list<SpaceReq*>{redistribution.get(), onDemand.get(),
                                                        expiry.get(), plainTake.get()})
        admit(m);
    processor->processSpaceRsp(Core::Ref<SyncAck>(new SyncAck(redistribution.get(), false)).get());
    processor->processSpaceRsp(Core::Ref<SyncAck>(new SyncAck(onDemand.get(), true)).get());
    processor->processSpaceRsp(Core::Ref<TakeAck>(new TakeAck(expiry.get(), nullptr)).get());
    processor->processSpaceRsp(Core::Ref<TakeAck>(new TakeAck(plainTake.get(), nullptr)).get());
    EXPECT_EQ(host->syncBatches, 1);
    EXPECT_EQ(host->expiryScans, 1);
    EXPECT_EQ(manager->size(), 0u);
}

TEST_F(ResponseProcessorTest, GatheringParentsCollectOneValuePerMember) {
    Core::Ref<CursorAllReq> cursorAll = message<CursorAllReq>(1);
    Core::Ref<GenericManyReq> genericMany = message<GenericManyReq>(2);
    Core::Ref<GetAllEntryCountReq> countAll = message<GetAllEntryCountReq>(3);
    SpaceReq* parents[] = {cursorAll.get(), genericMany.get(), countAll.get()};
    uint64_t n = 10;
    for (SpaceReq* parentMsg : parents) {
        SCOPED_TRACE(parentMsg->getCommonType().getName());
        Core::Ref<SpaceRequest> parent = admit(parentMsg);
        Core::Ref<Core::Map> gathered;
        if (parentMsg == cursorAll.get()) gathered = new Core::HashMap();
        else gathered = new Core::TreeMap();
        parent->setResponse(Core::Ref<ObjectAck>(new ObjectAck(parentMsg, gathered.get())).get());
        Core::Ref<SpaceReq> childMsg = req(n++);
        Core::Ref<SpaceRequest> child = admit(childMsg.get());
        parent->addChild(child.get());
        Core::Ref<SpaceAck> answer;
        if (parentMsg == cursorAll.get()) {
            answer = new CursorAck();
        } else if (parentMsg == genericMany.get()) {
            answer = new GenericAck();
        } else {
            answer = new GetEntryCountAck(childMsg.get(), member(30), 42);
        }
        answer->setRequestId(childMsg->getRequestId());
        EXPECT_EQ(processor->processSpaceRsp(answer.get()), nullptr);
        ASSERT_EQ(gathered->size(), 1u);
        const Core::Value* value = gathered->getValueByPos(0);
        if (parentMsg == cursorAll.get()) EXPECT_EQ(value->getObject(), answer.get());
        if (parentMsg == countAll.get()) {
            EXPECT_EQ(value->getUint64(), 42u);
            EXPECT_TRUE(gathered->isExist(Core::Value::fromString(member(30).toString())));
        }
        EXPECT_EQ(wakes(parent.get()), 1);
    }
}

TEST_F(ResponseProcessorTest, RemoteClientsQueryAllPartsGoStraightToTheClient) {
    Core::Ref<SentLog> client(new SentLog());
    Core::Ref<ProxyResponder> responder(
        new ProxyResponder("space", Core::Value("client.key"), 3, client.get()));
    Core::Ref<QueryAllReq> parentMsg = message<QueryAllReq>(1);
    parentMsg->setStreamAcks(true);
    Core::Ref<SpaceRequest> parent(
        new SpaceRequest(responder.get(), nullptr, parentMsg.get(), lock.get(), 10, 20));
    manager->addRequest(nullptr, parent.get());
    Core::Ref<QueryAllAck> gathered(new QueryAllAck(parentMsg.get(), false));
    parent->setResponse(gathered.get());
    Core::Ref<SpaceReq> childMsg = req(2);
    Core::Ref<SpaceRequest> child = admit(childMsg.get());
    child->setNoStats(true);
    parent->addChild(child.get());

    Core::Ref<QueryAck> part(new QueryAck());
    part->setRequestId(childMsg->getRequestId());
    part->setLast(true);
    processor->processSpaceRsp(part.get());

    ASSERT_FALSE(client->sent.empty());
    EXPECT_EQ(client->sent[0].get(), part.get());
    EXPECT_EQ(client->keys[0], "client.key");
    EXPECT_EQ(part->getRequestId()->compare(parentMsg->getRequestId()), 0);
    EXPECT_TRUE(part->isLast());
    EXPECT_EQ(gathered->getAcks()->size(), 0u);
    EXPECT_EQ(child->getResponse(), part.get());
    client->sent.clear();
}

TEST_F(ResponseProcessorTest, RemoteClientDropsQueryPartOfAnotherView) {
    host->remoteClient = true;
    Core::Ref<SpaceReq> msg = req(1);
    msg->setViewNum(3);
    Core::Ref<SpaceRequest> r = admit(msg.get());
    Core::Ref<QueryAck> stale(new QueryAck());
    stale->setRequestId(msg->getRequestId());
    stale->setViewNum(4);
    processor->processSpaceRsp(stale.get());
    EXPECT_EQ(r->getResponse(), nullptr);
    Core::Ref<QueryAck> current(new QueryAck());
    current->setRequestId(msg->getRequestId());
    current->setViewNum(3);
    processor->processSpaceRsp(current.get());
    EXPECT_EQ(r->getResponse(), current.get());
}

TEST_F(ResponseProcessorTest, ClearAllKeepsEachMembersLastCountAndRestartsParentTimeout) {
    Core::Ref<ClearAllReq> parentMsg = message<ClearAllReq>(1);
    Core::Ref<SentLog> client(new SentLog());
    parentMsg->setConnection(client.get());
    Core::Ref<SpaceRequest> parent = admit(parentMsg.get());
    Core::Ref<Core::TreeMap> counts(new Core::TreeMap());
    parent->setResponse(Core::Ref<ObjectAck>(new ObjectAck(parentMsg.get(), counts.get())).get());
    Core::Ref<SpaceRequest> children[3];
    for (uint16_t m = 0; m < 3; ++m) {
        children[m] = admit(req(10 + m).get());
        parent->addChild(children[m].get());
    }
    for (bool last : {false, true}) {
        for (uint16_t m = 0; m < 3; ++m) {
            Core::Ref<ClearAck> slice(new ClearAck(children[m]->getMessage(), member(20 + m),
                                                   last ? 100u + m : 1u, last));
            processor->processSpaceRsp(slice.get());
            EXPECT_EQ(children[m]->getResponse() != nullptr, last);
        }
        if (!last) {
            EXPECT_TRUE(inGroup(parent.get(), WatchedSpace::GROUP_PROTOCOL));
            host->watched->addRequest(WatchedSpace::GROUP_PROTOCOL, parent.get());
        }
    }
    EXPECT_EQ(wakes(parent.get()), 1);
    ASSERT_EQ(counts->size(), 3u);
    for (uint16_t m = 0; m < 3; ++m)
        EXPECT_EQ(counts->getValue(Core::Value::fromString(member(20 + m).toString()))->getUint64(),
                  100u + m);
    // One reset signal to the remote client per slice that was not the last.
    ASSERT_EQ(client->sent.size(), 3u);
    auto* signal = dynamic_cast<Core::Map*>(client->sent[0].get());
    ASSERT_NE(signal, nullptr);
    Core::StringValue name;
    signal->getValue(Core::Value("name"))->asString(name, true);
    EXPECT_EQ(name.str(), "remote.space.reset_protocol_timeout");
}

TEST_F(ResponseProcessorTest, LoadAnswersAddTheirCounts) {
    Core::Ref<SpaceReq> parentMsg = req(1);
    Core::Ref<SpaceRequest> parent = admit(parentMsg.get());
    Core::Ref<Core::HashMap> sums(new Core::HashMap());
    sums->insert(Core::Value("fail_count"), Core::Value(0L));
    sums->insert(Core::Value("load_count"), Core::Value(0L));
    parent->setResponse(Core::Ref<ObjectAck>(new ObjectAck(parentMsg.get(), sums.get())).get());
    struct Answer {
        long fail, load;
    } answers[] = {{1, 10}, {0, 5}};
    uint64_t n = 10;
    std::vector<Core::Ref<SpaceRequest>> children;
    for (const Answer& a : answers) {
        children.push_back(admit(message<LoadReq>(n++).get()));
        parent->addChild(children.back().get());
    }
    for (size_t i = 0; i < children.size(); ++i) {
        Core::Ref<Core::HashMap> answer(new Core::HashMap());
        answer->insert(Core::Value("fail_count"), Core::Value(answers[i].fail));
        answer->insert(Core::Value("load_count"), Core::Value(answers[i].load));
        Core::Ref<ObjectAck> ack(new ObjectAck(children[i]->getMessage(), answer.get()));
        processor->processSpaceRsp(ack.get());
    }
    EXPECT_EQ(sums->getValue(Core::Value("fail_count"))->getInt64(), 1);
    EXPECT_EQ(sums->getValue(Core::Value("load_count"))->getInt64(), 15);
    EXPECT_EQ(wakes(parent.get()), 1);
}

TEST_F(ResponseProcessorTest, QueryAllAckOnMemberChangesNothing) {
    Core::Ref<SpaceReq> msg = req(1);
    Core::Ref<SpaceRequest> r = admit(msg.get());
    Core::Ref<QueryAllAck> ack(new QueryAllAck(msg.get(), false));
    EXPECT_EQ(processor->processSpaceRsp(ack.get()), nullptr);
    EXPECT_EQ(r->getResponse(), nullptr);
}

TEST_F(ResponseProcessorTest, RemoteClientCompletesQueryAllOnItsOneAnswerOnce) {
    host->remoteClient = true;
    Core::Ref<QueryAllReq> msg = message<QueryAllReq>(1);
    Core::Ref<SpaceRequest> r = admit(msg.get());
    Core::Ref<QueryAllAck> ack(new QueryAllAck(msg.get(), false));
    EXPECT_EQ(processor->processSpaceRsp(ack.get()), nullptr);
    EXPECT_EQ(r->getResponse(), ack.get());
    EXPECT_EQ(wakes(r.get()), 1);
    EXPECT_EQ(manager->size(), 0u);
}

TEST_F(ResponseProcessorTest, InvokeRspWithoutRequestGoesBackToItsConnection) {
    Core::Ref<SentLog> conn(new SentLog());
    Core::Ref<InvokeReq> invoked = message<InvokeReq>(1);
    Core::Ref<InvokeRsp> rsp(new InvokeRsp(invoked.get(), nullptr, false));
    rsp->setRequestId(invoked->getRequestId());
    EXPECT_EQ(processor->processSpaceRsp(rsp.get()), nullptr);  // no connection: only logged
    invoked->setConnection(conn.get());
    EXPECT_EQ(processor->processSpaceRsp(rsp.get()), nullptr);
    EXPECT_EQ(conn->last<InvokeRsp>(), rsp.get());
    conn->sent.clear();  // the answer holds the request, which holds the connection
}

// ---------------------------------------------------------------------------
// What no handler takes

TEST_F(ResponseProcessorTest, RollbackUpdateIsRefusedWithVisitorAndCallerFrames) {
    Core::Ref<RollbackUpdate> update(new RollbackUpdate());
    Core::Ref<Core::Exception> err = processor->processSpaceUpdate(update.get());
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->getRootCause(), SpaceErrors::BAD_UPDATE);
    auto trace = err->getTrace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_NE(std::string(trace[0]->getFile().c_str()).find("SpaceUpdateVisitor"), std::string::npos);
    EXPECT_EQ(std::string(trace[trace.size() - 1]->getFunction().c_str()), "processSpaceUpdate");
}

TEST_F(ResponseProcessorTest, SubclassOverridingOneHandlerKeepsTheOthers) {
    struct OnlyPuts : ResponseProcessor {
        Core::Ref<Core::Exception> process(PutAck*) override {
            ++puts;
            return nullptr;
        }
        using ResponseProcessor::process;
        int puts = 0;
    };
    Core::Ref<OnlyPuts> sub(new OnlyPuts());
    sub->initialize(components.get());
    Core::Ref<SpaceReq> a = req(1), b = req(2);
    Core::Ref<SpaceRequest> ra = admit(a.get()), rb = admit(b.get());
    sub->processSpaceRsp(Core::Ref<PutAck>(new PutAck(a.get(), nullptr, nullptr)).get());
    sub->processSpaceRsp(Core::Ref<GetAck>(new GetAck(b.get(), nullptr, false)).get());
    EXPECT_EQ(sub->puts, 1);
    EXPECT_EQ(ra->getResponse(), nullptr);
    EXPECT_NE(rb->getResponse(), nullptr);
}

// ---------------------------------------------------------------------------
// Space updates that reach a listening member

namespace {

// Completes the local node's join without a store behind it.
class QuietPeerChange : public PeerChangeProcessor {
public:
    Core::Ref<Core::Exception> completeJoin() override { return nullptr; }
    Core::Ref<Core::Exception> completeLeave() override { return nullptr; }
};

// A listener's actor: what it heard, with each copy event's seeded flag.
class HeardLog : public Core::ObjectHandler {
public:
    Core::Ref<Core::Exception> handleObject(Core::Object* object, int32_t) override {
        std::string type = object->getTypeName();
        type.erase(0, type.find_first_not_of("0123456789"));
        if (auto* put = dynamic_cast<PutEvent*>(object)) type += put->isSeeded() ? "+" : "-";
        if (auto* take = dynamic_cast<TakeEvent*>(object)) type += take->isSeeded() ? "+" : "-";
        heard += (heard.empty() ? "" : " ") + type;
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::string heard;
};

struct ListeningMember : ResponseProcessorTest {
    ListeningMember() {
        components->m_spaceName = "space";
        components->m_peerChangeProcessor = peerChange;
        def->setVirtualNodeCount(100);
        nodes->initialize(components.get());
        components->m_nodeManager = nodes.get();
        components->m_listenerManager = listeners.get();
        for (int32_t num : {Listener::NO_INSTANCE_NUM, 0, 1}) {
            Core::Ref<HeardLog> log(new HeardLog());
            Core::Ref<Listener> listener(new Listener(log.get(), nullptr));
            listener->setInstanceNum(num);
            Core::Ref<Core::HashMap> attach(new Core::HashMap());
            attach->insert(Core::Value("name"), Core::Value("space.attach_listener"));
            attach->insert(Core::Value("listener"), Core::Value(static_cast<Core::Object*>(listener.get())));
            EXPECT_FALSE(listeners->processAttachListener(attach.get()));
            logs.push_back(log);
        }
    }
    SpaceMember* join(const char* name, bool local) {
        uint16_t port = static_cast<uint16_t>(100 + members.size());
        Core::Ref<MemberDescriptor> md(new MemberDescriptor(name, 0x7F000001, port, 9, 0, 1));
        Core::Ref<Member> m(new TestSpaceMembers::PlainMember(md.get()));
        Core::Ref<SpaceGroup> group(new SpaceGroup("space"));
        groups.push_back(group);
        if (local)
            members.push_back(Core::Ref<SpaceMember>(
                new LocalSpaceMember(nullptr, group.get(), m.get(), SpaceMemberDescriptor::seeder_state)));
        else
            members.push_back(Core::Ref<SpaceMember>(
                new TestSpaceMembers::PeerSpaceMember(nullptr, group.get(), m.get(), SpaceMemberDescriptor::seeder_state)));
        SpaceMember* sm = members.back().get();
        sm->getSpaceMemberDescriptor()->setPeerState(SpaceMemberDescriptor::seeder_state);
        EXPECT_FALSE(nodes->addNode(sm, sm->getSpaceMemberDescriptor()));
        return sm;
    }
    // A hash of which this member holds the given copy.
    uint64_t hashWithCopy(uint32_t copy) {
        for (uint64_t i = 1; i < 4096; ++i) {
            const uint64_t h = i * 0x9E3779B97F4A7C15ull;  // spread over the ring
            if (nodes->getView()->getInstanceNum(nodes->getLocalNode(), h) == copy) return h;
        }
        ADD_FAILURE() << "no hash with copy " << copy;
        return 0;
    }
    std::string heard() {
        std::string all;
        for (auto& log : logs) {
            all += "[" + log->heard + "]";
            log->heard.clear();
        }
        return all;
    }
    Core::Ref<PutUpdate> put(uint64_t hash) {
        Core::Ref<Entry> e(new Entry());
        e->setHash(hash);
        Core::Ref<PutUpdate> u(new PutUpdate());
        u->setNewEntry(e.get());
        return u;
    }
    Core::Ref<TakeUpdate> take(uint64_t hash, bool evict, bool expire, bool clear) {
        Core::Ref<Entry> e(new Entry());
        e->setHash(hash);
        Core::Ref<TakeUpdate> u(new TakeUpdate());
        u->setOldEntry(e.get());
        u->setDoEvict(evict);
        u->setDoExpire(expire);
        u->setDoClear(clear);
        return u;
    }

    Core::Ref<QuietPeerChange> peerChange{new QuietPeerChange()};
    Core::Ref<NodeManager> nodes{new NodeManager()};
    Core::Ref<ListenerManager> listeners{new ListenerManager()};
    std::vector<Core::Ref<HeardLog>> logs;
    std::vector<Core::Ref<SpaceGroup>> groups;
    std::vector<Core::Ref<SpaceMember>> members;
};

}  // namespace

TEST_F(ListeningMember, UpdatesReachListenersByTheCopyThisMemberHolds) {
    // Not a node of the space yet: nothing is heard.
    ASSERT_FALSE(processor->processSpaceUpdate(put(5).get()));
    ASSERT_FALSE(processor->processSpaceUpdate(Core::Ref<LockUpdate>(new LockUpdate()).get()));
    EXPECT_EQ("[][][]", heard());

    join("b", false);
    join("me", true);
    ASSERT_TRUE(nodes->getLocalNode());
    // The local node seeds once its view change is through.
    if (nodes->getView()->getSeederMap().size() < 2) {
        ASSERT_FALSE(nodes->getView()->addSeeder(nodes->getLocalNode(), 100));
        nodes->getView()->completeSeederChange();
    }
    const uint64_t owned = hashWithCopy(0), replica = hashWithCopy(1);
    const struct {
        Core::Ref<SpaceUpdate> update;
        const char* heard;
    } cases[] = {
        {put(replica), "[PutEvent+][][PutEvent+]"},
        {put(owned), "[PutEvent+][PutEvent+][]"},
        {take(replica, false, false, false), "[TakeEvent+][][TakeEvent+]"},
        {take(owned, false, false, true), "[][][]"},
        {take(owned, true, true, false), "[EvictEvent][EvictEvent][]"},
        {take(owned, false, true, false), "[ExpireEvent][ExpireEvent][]"},
        {Core::Ref<LockUpdate>(new LockUpdate()), "[LockEvent][LockEvent][LockEvent]"},
        {Core::Ref<UnlockUpdate>(new UnlockUpdate()), "[UnlockEvent][UnlockEvent][UnlockEvent]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        ASSERT_FALSE(processor->processSpaceUpdate(c.update.get()));
        EXPECT_EQ(c.heard, heard());
    }

    // Addressed: the owner's copy, seeded, whatever the hash.
    def->setDistributionPolicy(SpaceDef::ADDRESSED);
    ASSERT_FALSE(processor->processSpaceUpdate(put(replica).get()));
    EXPECT_EQ("[PutEvent+][PutEvent+][]", heard());

    // A remote client holds no copy.
    host->remoteClient = true;
    ASSERT_FALSE(processor->processSpaceUpdate(put(owned).get()));
    EXPECT_EQ("[PutEvent-][][]", heard());

    // A rollback update has no handler.
    Core::Ref<Core::Exception> err =
        processor->processSpaceUpdate(Core::Ref<RollbackUpdate>(new RollbackUpdate()).get());
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::BAD_UPDATE, err->getLastCause());
}
