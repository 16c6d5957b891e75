#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/gmp/Route.h"
#include "common/space/main/RequestHost.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/SpaceReqList.h"
#include "common/space/main/StoreRetryMsg.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/GetSpaceStateReq.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/MapReq.h"
#include "common/space/main/message/CleanAck.h"
#include "common/space/main/message/CleanReq.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/CommitReq.h"
#include "common/space/main/request/Fakes.h"
#include "common/space/persister/PersistReq.h"
#include "common/space/system/SpaceState.h"
#include "core/concurrency/Mutex.h"
#include "core/services/transport/base/UcConnection.h"
#include "support/CaptureLogger.h"

using namespace ReqTest;

#include "RequestFixtures.h"

using namespace ReqFix;

namespace {

// A processor with get and put handlers that record what they ran.
class Recording : public RequestProcessor {
public:
    Core::Ref<Core::Exception> process(GetReq* m) override { return ran(m); }
    Core::Ref<Core::Exception> process(PutReq* m) override { return ran(m); }
    Core::Ref<Core::Exception> process(PeerChangeReq* m) override { return ran(m); }
    Core::Ref<Core::Exception> process(TakeReq* m) override {
        // A replayed take starting a new write leaves its key in transition.
        if (onTake) onTake();
        return ran(m);
    }
    using RequestProcessor::checkSender;
    using RequestProcessor::process;
    Core::Ref<Core::Exception> ran(SpaceReq* m) {
        handled.push_back(Core::Ref<SpaceReq>::share(m));
        return failWith.isEmpty() ? nullptr : XQ_ERROR(failWith, "handler failed");
    }
    std::vector<Core::Ref<SpaceReq>> handled;
    Core::StringValue failWith;
    std::function<void()> onTake;
};

struct RequestProcessorTest : ProcessorFixture<Recording> {};

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and admission checks

TEST_F(RequestProcessorTest, BackPressureLimitComesFromTheEnvironment) {
    struct Case {
        const char* text;  // null: unset
        int64_t limit;
    } cases[] = {
        {nullptr, 52428800}, {"0", 0},         {"1048576", 1048576}, {"-1", INT64_MAX},
        {"10x", INT64_MAX},  {"", INT64_MAX},  {"  ", INT64_MAX},    {"99999999999999999999", INT64_MAX},
    };
    for (const Case& c : cases) {
        if (c.text)
            setenv("xq_max_buffer_size", c.text, 1);
        else
            unsetenv("xq_max_buffer_size");
        Core::Ref<RequestProcessor> p(new RequestProcessor());
        EXPECT_FALSE(p->initialize(components.get()));
        EXPECT_EQ(p->getMaxBufferSize(), c.limit) << (c.text ? c.text : "unset");
    }
}

TEST_F(RequestProcessorTest, ReadinessDependsOnFlagsSeedersAndState) {
    struct Case {
        bool forLoading, forReady;
        uint64_t seeders;
        int32_t minSeeders;
        bool stateKnown;
        int32_t state;
        const char* code;
        const char* text;
    } cases[] = {
        {false, false, 0, 5, false, 0, "", ""},
        {true, false, 0, 0, true, SpaceState::ready, "not_enough_seeders",
         "seeder_count=0, min_seeder_count=0"},
        {false, true, 2, 3, true, SpaceState::ready, "not_enough_seeders",
         "seeder_count=2, min_seeder_count=3"},
        {true, false, 1, 1, true, SpaceState::loading, "", ""},
        {true, false, 1, 1, true, SpaceState::ready, "", ""},
        {true, false, 1, 1, true, SpaceState::initial, "space_not_ready",
         "space_state=initial space_name=space"},
        {false, true, 1, 1, true, SpaceState::loading, "space_not_ready",
         "space_state=loading space_name=space"},
        {false, true, 1, 1, true, SpaceState::ready, "", ""},
        {false, true, 1, 1, false, 0, "space_not_ready", "space_state=null space_name=space"},
    };
    for (const Case& c : cases) {
        host->seederCount = c.seeders;
        def->setMinSeeders(c.minSeeders);
        host->stateKnown = c.stateKnown;
        host->state = c.state;
        auto r = request<GetReq>(1);
        r->setForLoading(c.forLoading);
        r->setForReady(c.forReady);
        Core::Ref<Core::Exception> err = processor->checkSpaceReq(r.get());
        EXPECT_EQ(codeOf(err), c.code) << c.text;
        if (err) {
            EXPECT_EQ(err->getRootMsg().str(), c.text);
        }
    }
}

TEST_F(RequestProcessorTest, SpacesWithoutStateSkipTheStateCheck) {
    components->m_hasSpaceState = false;
    host->stateKnown = false;
    auto r = request<GetReq>(1);
    r->setForReady(true);
    EXPECT_FALSE(processor->checkSpaceReq(r.get()));
}

TEST_F(RequestProcessorTest, LowMemoryIsRefusedAsCapacityExceeded) {
    // 52,428,800 resident at 50 % gives a host of 104,857,600 bytes.
    host->hasStats = true;
    host->residentBytes = 52428800;
    host->loadPct = 50.0;
    EXPECT_EQ(codeOf(processor->checkMemoryReject()), "capacity_exceeded");  // 52,428,800 free
    host->loadPct = 0.0;  // the estimate stays; all of it is free
    EXPECT_FALSE(processor->checkMemoryReject());
    host->loadPct = 1.0 / 1048576;  // one byte less
    Core::Ref<Core::Exception> err = processor->checkMemoryReject();
    ASSERT_TRUE(err);
    EXPECT_EQ(codeOf(err), "capacity_exceeded");
    EXPECT_EQ(err->getRootMsg().str(), "Low resident memory < 100 MB: 104857599 bytes");
    host->loadPct = 100.0;  // nothing available is no figure at all
    EXPECT_FALSE(processor->checkMemoryReject());

    components->m_kind = SpaceComponents::SYSTEM_SPACE;
    host->loadPct = 50.0;
    EXPECT_FALSE(processor->checkMemoryReject());
}

TEST_F(RequestProcessorTest, MemoryEstimateFromZeroLoadNeverRefuses) {
    host->hasStats = true;
    host->residentBytes = 52428800;
    host->loadPct = 0.0;
    EXPECT_FALSE(processor->checkMemoryReject());
    host->loadPct = 99.0;
    EXPECT_FALSE(processor->checkMemoryReject());
    host->hasStats = false;
    EXPECT_FALSE(processor->checkMemoryReject());
}

// ---------------------------------------------------------------------------
// Routes

TEST_F(RequestProcessorTest, RouteWalksSkipGoneAndDroppingMembers) {
    host->peers = {{1, SEEDER}, {3, DROPPING}, {5, SEEDER}};  // 2 and 4 gone
    auto r = request<PutReq>(1);
    r->setRoute(routeOf({1, 2, 3, 4}).get());
    bool isLast = false;
    processor->sendToNext(isLast, r.get());
    EXPECT_TRUE(isLast);
    EXPECT_EQ(positions(r->getRoute()), (std::vector<int32_t>{0, -1, -1, -1}));
    EXPECT_TRUE(host->sends.empty());

    // A later member is reached at its own position, and the request keeps its own.
    r->setRoute(routeOf({1, 2, 5}).get());
    r->setInstanceNum(0);
    processor->sendToNext(isLast, r.get());
    EXPECT_FALSE(isLast);
    ASSERT_EQ(host->sends.size(), 1u);
    EXPECT_EQ(host->sends[0].port, 5);
    EXPECT_EQ(host->sends[0].instanceSeen, 2);
    EXPECT_EQ(host->sends[0].key, "ms.space");
    EXPECT_EQ(r->getInstanceNum(), 0u);

    // A member not on the route is its own pivot.
    r->setRoute(routeOf({2, 5}).get());
    EXPECT_TRUE(processor->isPivot(r.get()));
}

TEST_F(RequestProcessorTest, CompletionWalksBackToTheLivePivot) {
    host->peers = {{1, SEEDER}, {2, SEEDER}, {3, DROPPING}};
    auto put = request<PutReq>(1);
    put->setRoute(routeOf({2, 3, 4}).get());
    bool isLast = false;
    put->setInstanceNum(0);
    // Member 2's walk marks 3 and 4; the completion takes the marks along.
    Core::MemberId next;
    int32_t position = 0;
    EXPECT_FALSE(processor->getNext(next, position, member(2), put->getRoute()));
    EXPECT_EQ(positions(put->getRoute()), (std::vector<int32_t>{0, -1, -1}));
    Core::Ref<CompleteReq> complete(new CompleteReq(put.get()));
    ASSERT_TRUE(complete->getRoute());
    complete->setInstanceNum(5);
    processor->sendToPivot(isLast, complete.get());
    EXPECT_FALSE(isLast);
    ASSERT_EQ(host->sends.size(), 1u);
    EXPECT_EQ(host->sends[0].port, 2);
    EXPECT_EQ(host->sends[0].instanceSeen, 0);
    EXPECT_EQ(complete->getInstanceNum(), 5u);

    // Only a dropping member left: it still gets the completion.
    auto lone = request<PutReq>(2);
    lone->setRoute(routeOf({3}).get());
    Core::Ref<CompleteReq> last(new CompleteReq(lone.get()));
    processor->sendToPivot(isLast, last.get());
    ASSERT_EQ(host->sends.size(), 2u);
    EXPECT_EQ(host->sends[1].port, 3);
}

// A view left unaccepted while writes were in progress is accepted by the
// completion after which none awaits completion, and only then.
TEST_F(RequestProcessorTest, TheLastCompletionAcceptsAWaitingView) {
    const struct {
        bool accepted;
        uint64_t awaiting;
        int accepts;
    } rows[] = {{false, 1, 0}, {false, 0, 1}, {true, 0, 0}};
    for (const auto& r : rows) {
        host->viewAccepted = r.accepted;
        host->awaitingCompletion = r.awaiting;
        host->viewAccepts = 0;
        auto put = request<PutReq>(1);
        put->setRoute(routeOf({1}).get());
        Core::Ref<CompleteReq> complete(new CompleteReq(put.get()));
        complete->setInstanceNum(0);
        EXPECT_FALSE(processor->process(complete.get()));
        EXPECT_EQ(r.accepts, host->viewAccepts) << r.accepted << " " << r.awaiting;
    }
}

TEST_F(RequestProcessorTest, OwnerSendKeepsPositionZeroOnlyWhenLocal) {
    auto r = request<PutReq>(1);
    r->setRoute(routeOf({2, 1}).get());
    bool isLocal = true;
    processor->sendToOwner(isLocal, r.get());
    EXPECT_FALSE(isLocal);
    EXPECT_EQ(r->getInstanceNum(), UINT32_MAX);
    ASSERT_EQ(host->sends.size(), 1u);
    EXPECT_EQ(host->sends[0].instanceSeen, 0);

    r->setRoute(routeOf({1, 2}).get());
    processor->sendToOwner(isLocal, r.get());
    EXPECT_TRUE(isLocal);
    EXPECT_EQ(r->getInstanceNum(), 0u);
    EXPECT_EQ(host->sends.size(), 1u);

    // The local member's own messages go to its actor at priority 1.
    EXPECT_FALSE(processor->sendTo(member(1), r.get()));
    ASSERT_EQ(host->posted.size(), 1u);
    EXPECT_EQ(host->posted[0].second, 1);
}

TEST_F(RequestProcessorTest, CoherencyRoutesFromTheViewOnce) {
    host->seeders = {{true, member(3), SEEDER},
                     {false, member(9), SEEDER},
                     {true, member(4), DROPPING},
                     {true, member(2), SEEDER}};
    auto r = request<PutReq>(1);
    host->viewNum = 11;
    ASSERT_FALSE(processor->coherency(r.get()));
    EXPECT_EQ(r->getViewNum(), 11u);
    EXPECT_TRUE(r->isViewNumSet());
    ASSERT_TRUE(r->getRoute());
    ASSERT_EQ(r->getRoute()->size(), 2u);
    EXPECT_EQ(r->getRoute()->getEntries()[0].m_memberId, member(3));
    EXPECT_EQ(r->getRoute()->getEntries()[1].m_memberId, member(2));

    // A routed request keeps its route and takes the new view number.
    Route* kept = r->getRoute();
    host->viewNum = 12;
    host->seeders.clear();
    ASSERT_FALSE(processor->coherency(r.get()));
    EXPECT_EQ(r->getRoute(), kept);
    EXPECT_EQ(r->getViewNum(), 12u);

    // Every candidate dropping: no route at all.
    host->seeders = {{true, member(4), DROPPING}};
    auto none = request<PutReq>(2);
    Core::Ref<Core::Exception> err = processor->coherency(none.get());
    EXPECT_EQ(codeOf(err), "not_enough_seeders");
    EXPECT_EQ(err->getRootMsg().str(), "empty route");
    EXPECT_FALSE(none->getRoute());
}

TEST_F(RequestProcessorTest, OwnerDropsOnlyRequestsOfOlderViews) {
    struct Case {
        uint32_t request, current;
        bool retry;
        bool dropped;
    } cases[] = {
        {4294967295u, 2, false, false},  // wrapped: newer in serial order
        {7, 9, false, true},
        {7, 9, true, false},
        {9, 9, false, false},
        {10, 9, false, false},
    };
    for (const Case& c : cases) {
        auto r = request<PutReq>(1, 2);
        r->setViewNum(c.request);
        r->setRetry(c.retry);
        host->acceptedViewNum = c.current;
        EXPECT_EQ(processor->dropSpaceReqAsOwner(r.get()), c.dropped) << c.request << " vs " << c.current;
    }
    host->viewAccepted = false;
    EXPECT_TRUE(processor->dropSpaceReqAsClient(request<PutReq>(1).get()));
}

TEST_F(RequestProcessorTest, OwnerAnswersAStrangerOverItsConnection) {
    Core::Ref<KeptSends> wire(new KeptSends());
    auto r = request<PutReq>(1, 8);  // member 8 has no node
    r->setViewNum(7);
    r->setConnection(wire.get());
    EXPECT_TRUE(processor->dropSpaceReqAsOwner(r.get()));
    EXPECT_EQ(wire->lastNack(), "peer_not_initialized");
}

// ---------------------------------------------------------------------------
// Admission and dispatch

TEST_F(RequestProcessorTest, NonMemberRefusesAllButPeerChanges) {
    host->localPeerState = SpaceMemberDescriptor::no_peer_state;
    // Issued here: the request fails at once.
    auto local = request<GetReq>(1);
    Core::Ref<SpaceRequest> issued(new SpaceRequest(local.get(), lock.get(), 10, 20));
    local->setSpaceRequest(issued.get());
    EXPECT_FALSE(processor->processSpaceReq(local.get()));
    EXPECT_TRUE(issued->isComplete());
    EXPECT_TRUE(processor->handled.empty());
    // Received: no answer and no handler.
    Core::Ref<KeptSends> wire(new KeptSends());
    host->connections[wire.get()] = 2;
    auto remote = request<GetReq>(2, 2);
    remote->setConnection(wire.get());
    EXPECT_FALSE(processor->processSpaceReq(remote.get()));
    EXPECT_TRUE(wire->sent.empty());
    EXPECT_TRUE(processor->handled.empty());
    // A peer change is how a member joins: it reaches its handler.
    Core::Ref<PeerChangeReq> join(new PeerChangeReq(id(3).get(), 0, false));
    EXPECT_FALSE(processor->processSpaceReq(join.get()));
    ASSERT_EQ(processor->handled.size(), 1u);
    EXPECT_EQ(processor->handled[0].get(), join.get());
}

TEST_F(RequestProcessorTest, UnhandledMessagesAreRefusedWithBadReq) {
    auto r = request<PersistReq>(1);
    Core::Ref<Core::Exception> err = processor->processSpaceReq(r.get());
    EXPECT_EQ(codeOf(err), "bad_req");
    EXPECT_GE(err->getTraceSize(), 2u);
    processor->failWith = SpaceErrors::ENTRY_LOCKED;
    EXPECT_EQ(codeOf(processor->processSpaceReq(request<GetReq>(2).get())), "entry_locked");
}

TEST_F(RequestProcessorTest, RequestsComeOnlyFromNodesThatMaySendThem) {
    Core::Ref<KeptSends> wire(new KeptSends());
    struct Case {
        const char* name;
        uint16_t sender;        // the connection's member; 0: unknown connection
        uint16_t requester;     // the member in the request id
        int32_t instance;
        bool complete;          // a completion rather than a put
        bool retry;
        ResponseHost::NodeKind senderKind;
        bool taken;
    } cases[] = {
        {"requester to owner", 2, 2, 0, false, false, ResponseHost::MEMBER_NODE, true},
        {"re-sent after a view change", 2, 2, 0, false, true, ResponseHost::MEMBER_NODE, true},
        {"proxy for its remote client", 2, 7, 0, false, false, ResponseHost::MEMBER_NODE, true},
        {"remote client to its proxy", 7, 7, -1, false, false, ResponseHost::REMOTE_CLIENT_NODE, true},
        {"owner to replica", 2, 3, 1, false, false, ResponseHost::MEMBER_NODE, true},
        {"pivot's completion to owner", 3, 2, 0, true, false, ResponseHost::MEMBER_NODE, true},
        {"requester's completion to pivot", 2, 2, 0, true, false, ResponseHost::MEMBER_NODE, true},
        {"in another member's name", 2, 3, 0, false, false, ResponseHost::MEMBER_NODE, false},
        {"not a node of the space", 8, 8, 0, false, false, ResponseHost::NO_NODE, false},
        {"unknown connection", 0, 2, 0, false, false, ResponseHost::MEMBER_NODE, false},
        {"replica copy from off the route", 4, 3, 1, false, false, ResponseHost::MEMBER_NODE, false},
        {"member posing as a client", 2, 2, -1, false, false, ResponseHost::MEMBER_NODE, false},
        {"client not served by the proxy", 2, 6, 0, false, false, ResponseHost::MEMBER_NODE, false},
    };
    host->served = {{2, 7}};
    for (bool system : {false, true}) {
        components->m_kind = system ? SpaceComponents::SYSTEM_SPACE : SpaceComponents::USER_SPACE;
        components->m_hasSpaceState = !system;
        for (const Case& c : cases) {
            host->kinds.clear();
            host->connections.clear();
            if (c.sender) {
                host->connections[wire.get()] = c.sender;
                host->kinds[c.sender] = c.senderKind;
            }
            wire->sent.clear();
            processor->handled.clear();
            Core::Ref<SpaceReq> r;
            if (c.complete) {
                auto put = request<PutReq>(1, c.requester);
                put->setRoute(routeOf({1, 3}).get());
                r = Core::Ref<SpaceReq>(new CompleteReq(put.get()));
            } else {
                r = request<PutReq>(1, c.requester);
                r->setRoute(routeOf({2, 1, 3}).get());
            }
            r->setInstanceNum(static_cast<uint32_t>(c.instance));
            r->setRetry(c.retry);
            r->setConnection(wire.get());
            EXPECT_EQ(processor->checkSender(r.get()), c.taken) << c.name << (system ? " (system)" : "");
            EXPECT_EQ(wire->lastNack(), c.taken ? "" : "peer_not_initialized") << c.name;
        }
    }
    // A member invocation carries no copy number: taken from its requester
    // only.
    host->connections[wire.get()] = 2;
    host->kinds[2] = ResponseHost::MEMBER_NODE;
    for (uint16_t requester : {2, 3}) {
        wire->sent.clear();
        auto invoke = request<InvokeMemberReq>(4, requester);
        invoke->setConnection(wire.get());
        EXPECT_EQ(processor->checkSender(invoke.get()), requester == 2) << "invocation from " << requester;
    }

    // The check runs before the handler.
    auto stranger = request<PutReq>(5, 3);
    stranger->setInstanceNum(0);
    stranger->setConnection(wire.get());
    EXPECT_FALSE(processor->processSpaceReq(stranger.get()));
    EXPECT_TRUE(processor->handled.empty());
    auto own = request<PutReq>(6, 2);
    own->setInstanceNum(0);
    own->setConnection(wire.get());
    EXPECT_FALSE(processor->processSpaceReq(own.get()));
    EXPECT_EQ(processor->handled.size(), 1u);
}

TEST_F(RequestProcessorTest, SharedNothingResetRunsOnlyBeforeReady) {
    def->setPersistenceType(SpaceDef::SHARED_NOTHING);
    struct Case {
        bool known;
        int32_t state;
        int resets;
    } cases[] = {{true, SpaceState::initial, 1}, {true, SpaceState::loading, 1},
                 {true, SpaceState::ready, 0}, {false, 0, 0}};
    for (const Case& c : cases) {
        host->resetPending = true;
        host->resets = 0;
        host->stateKnown = c.known;
        host->state = c.state;
        EXPECT_FALSE(processor->processSpaceReq(request<GetReq>(1).get()));
        EXPECT_EQ(host->resets, c.resets) << c.state;
        EXPECT_EQ(host->resetPending, c.resets == 0);
    }
}

TEST_F(RequestProcessorTest, BackPressureWaitsAboveTheLimitUntilTheBacklogDrains) {
    setenv("xq_max_buffer_size", "100", 1);
    processor->initialize(components.get());
    def->setPersistenceType(SpaceDef::SHARED_NOTHING);
    def->setPersistencePolicy(SpaceDef::PERSISTENCE_ASYNC);
    host->persister = true;

    // Exactly at the limit: one read, no wait.
    host->pending = 100;
    host->drainStep = 0;
    EXPECT_FALSE(processor->processSpaceReq(request<PutReq>(1).get()));
    EXPECT_EQ(host->pendingReads, 1);

    // Above it: the put waits while the persister drains 10 a turn.
    host->pending = 130;
    host->drainStep = 10;
    host->pendingReads = 0;
    EXPECT_FALSE(processor->processSpaceReq(request<PutReq>(2).get()));
    EXPECT_EQ(host->pendingReads, 4);  // 130, 120, 110, 100
    EXPECT_EQ(processor->handled.size(), 2u);

    // A persister that goes away while the backlog stands ends the wait.
    host->pending = 1000;
    host->drainStep = 0;
    host->pendingReads = 0;
    host->persisterReadsLeft = 3;
    EXPECT_FALSE(processor->processSpaceReq(request<PutReq>(5).get()));
    EXPECT_EQ(host->pendingReads, 3);
    EXPECT_EQ(processor->handled.size(), 3u);
    host->persister = true;
    host->persisterReadsLeft = -1;

    // Reads are not held back by the check, nor is a synchronous persister.
    host->pending = 1000;
    host->drainStep = 0;
    host->pendingReads = 0;
    EXPECT_FALSE(processor->processSpaceReq(request<GetReq>(3).get()));
    def->setPersistencePolicy(SpaceDef::PERSISTENCE_SYNC);
    EXPECT_FALSE(processor->processSpaceReq(request<PutReq>(4).get()));
    EXPECT_EQ(host->pendingReads, 0);
}

TEST_F(RequestProcessorTest, IssuedRequestTakesTheIdOverAndFailuresReachIt) {
    auto message = request<GetReq>(1);
    Core::Ref<SpaceRequest> first(new SpaceRequest(message.get(), lock.get(), 10, 20));
    Core::Ref<SpaceRequest> second(new SpaceRequest(message.get(), lock.get(), 10, 20));
    EXPECT_FALSE(processor->processSpaceRequest(first.get()));
    EXPECT_EQ(manager->getRequest(message->getRequestId()), first.get());
    EXPECT_FALSE(processor->processSpaceRequest(second.get()));
    EXPECT_EQ(manager->getRequest(message->getRequestId()), second.get());
    EXPECT_EQ(manager->size(), 1u);

    processor->failWith = SpaceErrors::ENTRY_LOCKED;
    auto failing = request<GetReq>(2);
    Core::Ref<SpaceRequest> third(new SpaceRequest(failing.get(), lock.get(), 10, 20));
    EXPECT_FALSE(processor->processSpaceRequest(third.get()));
    ASSERT_EQ(host->delivered.size(), 1u);
    auto* nack = dynamic_cast<SpaceNack*>(host->delivered[0].get());
    ASSERT_TRUE(nack);
    EXPECT_EQ(nack->getException()->getRootCause().str(), "entry_locked");

    Core::Ref<GetReq> anonymous(new GetReq());
    Core::Ref<SpaceRequest> noId(new SpaceRequest(anonymous.get(), lock.get(), 10, 20));
    EXPECT_EQ(codeOf(processor->processSpaceRequest(noId.get())), "requestid_not_available");
}

TEST_F(RequestProcessorTest, RetryReplaysInOrderAndRependsBehindANewWrite) {
    Core::Ref<StoreRetryMsg> retry(new StoreRetryMsg());
    retry->list = new SpaceReqList();
    auto take = request<TakeReq>(1);
    auto put = request<PutReq>(2);
    auto get = request<GetReq>(3);
    for (SpaceReq* r : std::vector<SpaceReq*>{take.get(), put.get(), get.get()}) retry->list->put(r);

    // All free: every request runs, in order.
    EXPECT_FALSE(processor->processRetryMsg(retry.get()));
    ASSERT_EQ(processor->handled.size(), 3u);
    EXPECT_EQ(processor->handled[0].get(), take.get());
    EXPECT_EQ(processor->handled[2].get(), get.get());

    // The take starts a new write: the other two wait again, in order.
    processor->handled.clear();
    for (SpaceReq* r : std::vector<SpaceReq*>{take.get(), put.get(), get.get()}) retry->list->put(r);
    processor->onTake = [this] { host->keyComplete = false; };
    EXPECT_FALSE(processor->processRetryMsg(retry.get()));
    EXPECT_EQ(processor->handled.size(), 1u);
    ASSERT_EQ(host->repended.size(), 2u);
    EXPECT_EQ(host->repended[0], put->getRequestId());
    EXPECT_EQ(host->repended[1], get->getRequestId());
}

TEST_F(RequestProcessorTest, SpaceStateQuestionIsAnsweredOnlyWhenReady) {
    Core::Ref<GetSpaceStateReq> question(new GetSpaceStateReq());
    question->setRequestId(id(4).get());
    host->state = SpaceState::loading;
    EXPECT_FALSE(processor->process(question.get()));
    EXPECT_TRUE(host->delivered.empty());
    host->state = SpaceState::ready;
    EXPECT_FALSE(processor->process(question.get()));
    ASSERT_EQ(host->delivered.size(), 1u);
    EXPECT_TRUE(dynamic_cast<SpaceAck*>(host->delivered[0].get()));
}

TEST_F(RequestProcessorTest, SendsOverAConnectionOrProcessesHere) {
    Core::Ref<KeptSends> wire(new KeptSends());
    auto r = request<GetReq>(1);
    EXPECT_FALSE(processor->sendSpaceReq(r.get(), wire.get()));
    EXPECT_EQ(wire->sent.size(), 1u);
    EXPECT_TRUE(processor->handled.empty());
    EXPECT_FALSE(processor->sendSpaceReq(r.get(), nullptr));
    EXPECT_EQ(processor->handled.size(), 1u);

    std::ostringstream out;
    processor->streamOut(out, Core::Format(), 1);
    EXPECT_EQ(out.str(),
              "\t<RequestProcessor>\n\t\t<module_name> ms.space </module_name>\n\t</RequestProcessor>");
}

TEST_F(RequestProcessorTest, RequesterRoutesToTheOwnerOrCarriesOnAsIt) {
    host->seeders = {{true, member(2), SEEDER}, {true, member(1), SEEDER}};
    bool goOn = true;
    auto remote = request<PutReq>(1);
    ASSERT_FALSE(processor->routeFromRequester(remote.get(), goOn));
    EXPECT_FALSE(goOn);
    ASSERT_EQ(host->sends.size(), 1u);
    EXPECT_EQ(host->sends[0].port, 2);

    host->seeders = {{true, member(1), SEEDER}};
    auto local = request<PutReq>(2);
    ASSERT_FALSE(processor->routeFromRequester(local.get(), goOn));
    EXPECT_TRUE(goOn);
    EXPECT_EQ(local->getInstanceNum(), 0u);

    // No accepted view: dropped quietly, still unrouted.
    host->viewAccepted = false;
    auto waiting = request<PutReq>(3);
    ASSERT_FALSE(processor->routeFromRequester(waiting.get(), goOn));
    EXPECT_FALSE(goOn);
    EXPECT_FALSE(waiting->getRoute());

    // Not ready, or no seeder at all: the error comes back with a frame.
    host->viewAccepted = true;
    host->seeders.clear();
    Core::Ref<Core::Exception> err = processor->routeFromRequester(request<PutReq>(4).get(), goOn);
    EXPECT_EQ(codeOf(err), "not_enough_seeders");
    EXPECT_GE(err->getTraceSize(), 2u);
    auto early = request<PutReq>(5);
    early->setForReady(true);
    host->state = SpaceState::loading;
    EXPECT_EQ(codeOf(processor->routeFromRequester(early.get(), goOn)), "space_not_ready");
}

TEST_F(RequestProcessorTest, PersisterAndRouterRequestsAreRefusedByAnOrdinarySpace) {
    Core::Ref<PersistReq> persist(new PersistReq());
    persist->setRequestId(id(1).get());
    Core::Ref<Core::Exception> err = processor->processSpaceReq(persist.get());
    ASSERT_EQ(codeOf(err), "bad_req");
    bool named = false;
    for (const auto& frame : err->getTrace())
        named = named || frame->getFile().str().find("RequestProcessor") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_TRUE(processor->handled.empty());
}

// ---------------------------------------------------------------------------
// Replication chain

namespace {

// Carries a put along its route member by member, as the members' actors
// would, and plays the requester (member 9): under synchronous replication
// with copies it answers an acknowledgement with a completion to the pivot.
struct Chain {
    RouteHost* host;
    RequestProcessor* processor;
    std::vector<uint16_t> acks;        // who acknowledged to the requester
    std::vector<std::string> answers;  // "ack" or the refusal's code
    int requesterCompletions = 0;

    void run(PutReq* put, bool applied) {
        Core::Ref<OpResult> result(new OpResult());
        result->m_isApplied = applied;
        result->m_update = new PutUpdate();
        host->sends.clear();
        host->local = put->getRoute()->getEntries()[0].m_memberId.getPort();
        put->setInstanceNum(0);
        (void)processor->afterRoute(put, result.get());
        for (size_t i = 0; i < host->sends.size(); ++i) {
            RouteHost::Send send = host->sends[i];
            if (send.port == 9) {
                acks.push_back(send.from);
                auto* nack = dynamic_cast<SpaceNack*>(send.object.get());
                answers.push_back(nack ? nack->getException()->getRootCause().str() : "ack");
                if (!processor->isFirstMemberAck() && !nack) {
                    ++requesterCompletions;
                    Core::Ref<CompleteReq> c(new CompleteReq(put));
                    c->setInstanceNum(0);
                    host->local = c->getRoute()->getEntries()[0].m_memberId.getPort();
                    (void)processor->process(c.get());
                }
                continue;
            }
            host->local = send.port;
            auto* req = dynamic_cast<SpaceReq*>(send.object.get());
            uint32_t saved = req->getInstanceNum();
            req->setInstanceNum(static_cast<uint32_t>(send.instanceSeen));
            if (auto* c = dynamic_cast<CompleteReq*>(req))
                (void)processor->process(c);
            else
                (void)processor->afterRoute(static_cast<PutReq*>(req), result.get());
            req->setInstanceNum(saved);
        }
    }
};

std::vector<uint16_t> firsts(const std::vector<std::pair<uint16_t, bool>>& v) {
    std::vector<uint16_t> out;
    for (const auto& p : v) out.push_back(p.first);
    return out;
}

}  // namespace

TEST_F(RequestProcessorTest, ReplicationMatrixDecidesWhoAnswersAndWhoCompletes) {
    struct Case {
        SpaceDef::ReplicationPolicy policy;
        int32_t count;
        std::vector<uint16_t> route;
        uint16_t acker;
        int requesterCompletions;
    } cases[] = {
        {SpaceDef::SYNC_REPLICATION, 2, {1, 2, 3}, 3, 1},
        {SpaceDef::SYNC_REPLICATION, -1, {1, 2, 3}, 3, 1},
        {SpaceDef::SYNC_REPLICATION, 0, {1}, 1, 0},
        {SpaceDef::ASYNC_REPLICATION, 2, {1, 2, 3}, 1, 0},
        {SpaceDef::ASYNC_REPLICATION, -1, {1, 2, 3}, 1, 0},
        {SpaceDef::ASYNC_REPLICATION, 0, {1}, 1, 0},
    };
    host->peers = {{1, SEEDER}, {2, SEEDER}, {3, SEEDER}, {9, SEEDER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + "/" + std::to_string(c.count));
        def->setReplicationPolicy(c.policy);
        def->setReplicationCount(c.count);
        host->sends.clear();
        host->completed.clear();
        host->published.clear();
        host->notified.clear();
        auto put = request<PutReq>(1, 9);
        Core::Ref<Route> route(new Route());
        for (uint16_t p : c.route) route->pushBack(member(p));
        put->setRoute(route.get());
        Chain chain{host.get(), processor.get()};
        chain.run(put.get(), true);

        EXPECT_EQ(chain.acks, std::vector<uint16_t>{c.acker});
        EXPECT_EQ(chain.answers, std::vector<std::string>{"ack"});
        EXPECT_EQ(chain.requesterCompletions, c.requesterCompletions);
        // Every copy leaves its transition once, from the pivot back to the owner.
        std::vector<uint16_t> back(c.route.rbegin(), c.route.rend());
        EXPECT_EQ(firsts(host->completed), back);
        // Every copy tells its listeners; the pivot alone the members off the route.
        EXPECT_EQ(host->notified, c.route);
        ASSERT_EQ(host->published.size(), c.route.size());
        for (const auto& p : host->published) EXPECT_EQ(p.second, p.first == c.route.back());
    }
}

TEST_F(RequestProcessorTest, ChainAnswersUnappliedPutsAndGoneRequesters) {
    def->setReplicationPolicy(SpaceDef::SYNC_REPLICATION);
    def->setReplicationCount(1);
    host->peers = {{1, SEEDER}, {2, SEEDER}, {9, SEEDER}};

    // Nothing changed: the pivot refuses, nothing is published.
    auto same = request<PutReq>(1, 9);
    same->setRoute(routeOf({1, 2}).get());
    Chain unchanged{host.get(), processor.get()};
    unchanged.run(same.get(), false);
    EXPECT_EQ(unchanged.answers, std::vector<std::string>{"space_req_already_complete"});
    EXPECT_TRUE(host->published.empty());
    EXPECT_TRUE(host->notified.empty());

    // The requester left: nobody answers, the pivot completes by itself.
    host->sends.clear();
    host->completed.clear();
    host->peers[9] = DROPPING;
    auto orphan = request<PutReq>(2, 9);
    orphan->setRoute(routeOf({1, 2}).get());
    Chain gone{host.get(), processor.get()};
    gone.run(orphan.get(), true);
    EXPECT_TRUE(gone.acks.empty());
    EXPECT_EQ(firsts(host->completed), (std::vector<uint16_t>{2, 1}));

    // A loading put is stored but never published.
    host->published.clear();
    host->notified.clear();
    auto load = request<PutReq>(3, 9);
    load->setLoad(true);
    load->setRoute(routeOf({1, 2}).get());
    Chain loading{host.get(), processor.get()};
    loading.run(load.get(), true);
    EXPECT_TRUE(host->published.empty());
    EXPECT_TRUE(host->notified.empty());
}

TEST_F(RequestProcessorTest, CompletionFromARemoteClientIsPassedToThePivot) {
    host->peers = {{1, SEEDER}, {2, SEEDER}};
    auto put = request<PutReq>(1, 9);
    put->setRoute(routeOf({1, 2}).get());
    Core::Ref<CompleteReq> c(new CompleteReq(put.get()));
    c->setFromRemoteClient(true);
    host->local = 1;  // not the pivot: passed on, nothing completed here
    EXPECT_FALSE(processor->process(c.get()));
    EXPECT_TRUE(host->completed.empty());
    ASSERT_EQ(host->sends.size(), 1u);
    EXPECT_EQ(host->sends[0].port, 2);
    EXPECT_FALSE(c->isFromRemoteClient());

    host->sends.clear();
    c->setFromRemoteClient(true);
    host->local = 2;  // the pivot: completes and passes back to the owner
    EXPECT_FALSE(processor->process(c.get()));
    EXPECT_EQ(firsts(host->completed), std::vector<uint16_t>{2});
    ASSERT_EQ(host->sends.size(), 1u);
    EXPECT_EQ(host->sends[0].port, 1);
    EXPECT_EQ(host->sends[0].instanceSeen, 0);
}

TEST_F(RequestProcessorTest, UndoAnswersTheRequesterAndUndoesWhereItOwesTheCompletion) {
    struct Case {
        SpaceDef::ReplicationPolicy policy;
        int32_t count;
        int32_t requesterState;
        bool answered;
        bool undoneHere;
    } cases[] = {
        {SpaceDef::ASYNC_REPLICATION, 1, SEEDER, true, true},
        {SpaceDef::SYNC_REPLICATION, 0, SEEDER, true, true},
        {SpaceDef::SYNC_REPLICATION, 1, SEEDER, true, false},
        {SpaceDef::SYNC_REPLICATION, -1, SEEDER, true, false},
        {SpaceDef::SYNC_REPLICATION, 1, DROPPING, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + "/" + std::to_string(c.count));
        def->setReplicationPolicy(c.policy);
        def->setReplicationCount(c.count);
        host->peers = {{1, SEEDER}, {2, SEEDER}, {9, c.requesterState}};
        host->local = 1;
        host->sends.clear();
        host->completed.clear();
        auto put = request<PutReq>(1, 9);
        put->setRoute(routeOf({1, 2}).get());
        put->setInstanceNum(0);
        Core::Ref<Core::Exception> failure = XQ_ERROR(Core::StringValue("log_failed"), "no log");
        EXPECT_FALSE(processor->undoOp(put.get(), failure.get(), "site log"));
        bool answered = false;
        for (const auto& s : host->sends) {
            auto* nack = dynamic_cast<SpaceNack*>(s.object.get());
            if (s.port != 9 || !nack) continue;
            answered = true;
            EXPECT_TRUE(nack->isUndoOnFailure());
            EXPECT_EQ(nack->getException()->getRootCause().str(), "log_failed");
            EXPECT_EQ(nack->getException()->getTraceSize(), failure->getTraceSize() + 1);
        }
        EXPECT_EQ(answered, c.answered);
        if (c.undoneHere) {
            ASSERT_EQ(host->completed.size(), 1u);
            EXPECT_TRUE(host->completed[0].second);
        } else {
            EXPECT_TRUE(host->completed.empty());
        }
    }
}

TEST_F(RequestProcessorTest, TakesPublishByKindAndClearsStayQuiet) {
    def->setReplicationPolicy(SpaceDef::ASYNC_REPLICATION);
    def->setReplicationCount(1);
    def->setPersistenceType(SpaceDef::SHARED_ALL);
    def->setPersistencePolicy(SpaceDef::PERSISTENCE_ASYNC);
    host->persists = true;
    host->peers = {{1, SEEDER}, {2, SEEDER}, {9, SEEDER}};
    struct Case {
        bool expire, evict, clear;
        std::vector<RequestHost::TakeKind> heard;  // at the owner, then the pivot
        // Buffered for the persister: by the pivot before it answers, then
        // by every copy as its persist step after forwarding.
        int pending;
    } cases[] = {
        {false, false, false, {RequestHost::TAKEN, RequestHost::TAKEN}, 3},
        {true, false, false, {RequestHost::EXPIRED, RequestHost::EXPIRED}, 3},
        {false, true, false, {RequestHost::EVICTED, RequestHost::EVICTED}, 0},
        {false, false, true, {}, 0},
    };
    for (const Case& c : cases) {
        host->takeKinds.clear();
        host->pendingUpdates = 0;
        host->published.clear();
        auto take = request<TakeReq>(1, 9);
        take->setRoute(routeOf({1, 2}).get());
        take->setDoEvict(c.evict);
        take->setDoClear(c.clear);
        if (c.expire) take->setDoExpire(true);
        Core::Ref<OpResult> result(new OpResult());
        result->m_isApplied = true;
        result->m_update = new TakeUpdate();
        for (uint16_t at : {1, 2}) {
            host->local = at;
            take->setInstanceNum(at - 1u);
            EXPECT_FALSE(processor->afterRoute(take.get(), result.get()));
        }
        EXPECT_EQ(host->takeKinds, c.heard);
        EXPECT_EQ(host->pendingUpdates, c.pending);
        EXPECT_EQ(host->published.size(), c.heard.size());
    }
}

TEST_F(RequestProcessorTest, CommitIsHeardAtThePivotAndSentFromEveryCopy) {
    host->peers = {{1, SEEDER}, {2, SEEDER}, {3, SEEDER}};
    Core::Ref<CommitReq> commit(new CommitReq());
    commit->setRequestId(id(1).get());
    commit->setRoute(routeOf({1, 2, 3}).get());
    Core::Ref<OpResult> result(new OpResult());
    result->m_isApplied = true;
    result->m_update = new PutUpdate();
    for (uint16_t at : {1, 2, 3}) {
        host->local = at;
        commit->setInstanceNum(at - 1u);
        EXPECT_FALSE(processor->afterRoute(commit.get(), result.get()));
    }
    EXPECT_EQ(host->notified, std::vector<uint16_t>{3});
    EXPECT_EQ(host->published.size(), 3u);
    for (const auto& p : host->published) EXPECT_TRUE(p.second);
    EXPECT_EQ(firsts(host->completed), std::vector<uint16_t>{3});  // the pivot completes itself
}

TEST_F(RequestProcessorTest, UnappliedWritesAreRefusedExceptFirstMemberUnlocks) {
    host->peers = {{1, SEEDER}, {9, SEEDER}};
    Core::Ref<OpResult> unapplied(new OpResult());
    unapplied->m_isApplied = false;
    auto lastAnswer = [this]() -> std::string {
        if (host->sends.empty()) return "none";
        auto* nack = dynamic_cast<SpaceNack*>(host->sends.back().object.get());
        if (nack) return nack->getException()->getRootCause().str();
        if (dynamic_cast<UnlockAck*>(host->sends.back().object.get())) return "unlock_ack";
        if (dynamic_cast<CleanAck*>(host->sends.back().object.get())) return "clean_ack";
        return "other";
    };
    auto unlock = request<UnlockReq>(1, 9);
    unlock->setRoute(routeOf({1}).get());
    processor->ackUnlock(unlock.get(), unapplied.get());
    EXPECT_EQ(lastAnswer(), "unlock_ack");
    def->setReplicationPolicy(SpaceDef::SYNC_REPLICATION);
    def->setReplicationCount(1);
    processor->pivotUnlock(unlock.get(), unapplied.get());
    EXPECT_EQ(lastAnswer(), "space_req_already_complete");

    // A clean without a route is logged and still answered.
    auto clean = request<CleanReq>(2, 9);
    Core::Ref<OpResult> applied(new OpResult());
    applied->m_isApplied = true;
    processor->ackClean(clean.get(), applied.get());
    EXPECT_EQ(lastAnswer(), "clean_ack");
}
