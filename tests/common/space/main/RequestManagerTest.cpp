#include <gtest/gtest.h>

#include <sstream>

#include "common/space/main/InvocationResult.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/InvokeRsp.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/Fakes.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"
#include "support/CaptureLogger.h"

using namespace ReqTest;

namespace {

struct RequestManagerTest : ::testing::Test {
    RequestManagerTest() {
        owner->watched = new WatchedSpace(target.get(), [this] { return nowMs; });
        manager->initialize(owner.get());
    }
    Core::Ref<SpaceRequest> admit(uint64_t n, bool retry, bool removeOnRevisit,
                                  Core::Ref<SpaceReq> msg = nullptr) {
        if (!msg) msg = req(n);
        Core::Ref<SpaceRequest> r(new SpaceRequest(msg.get(), lock.get(), 4, 6));
        r->setRetry(retry);
        r->setRemoveOnRevisit(removeOnRevisit);
        manager->addRequest(nullptr, r.get());
        return r;
    }
    RequestMap* group(WatchedSpace::Group g) { return owner->watched->getMap(g); }
    std::vector<int32_t> postedPriorities() const {
        std::vector<int32_t> p;
        for (const auto& o : owner->actor->received) p.push_back(o.second);
        return p;
    }

    int64_t nowMs = 1000000;
    Core::Ref<FakeTarget> target{new FakeTarget("space")};
    Core::Ref<FakeOwner> owner{new FakeOwner()};
    Core::Ref<RequestManager> manager{new RequestManager()};
    Core::Ref<Core::Mutex> lock{new Core::Mutex()};
};

}  // namespace

TEST_F(RequestManagerTest, AdmissionFilesInSpaceGroupOnlyWhileKnownNotReady) {
    struct Case {
        bool stateKnown;
        int32_t state;
        WatchedSpace::Group expected;
    } cases[] = {{true, RequestOwner::STATE_READY, WatchedSpace::GROUP_PROTOCOL},
                 {false, 0, WatchedSpace::GROUP_PROTOCOL},
                 {true, 1, WatchedSpace::GROUP_SPACE}};
    uint64_t n = 1;
    for (const Case& c : cases) {
        owner->stateKnown = c.stateKnown;
        owner->state = c.state;
        Core::Ref<SpaceRequest> r = admit(n++, true, true);
        EXPECT_TRUE(group(c.expected)->erase(r.get())) << c.stateKnown << " " << c.state;
    }
    owner->stateManager = false;
    admit(n, true, true);
    EXPECT_EQ(manager->getRequest(id(n).get()), nullptr);
    EXPECT_EQ(manager->size(), 3u);
}

TEST_F(RequestManagerTest, RemovalLeavesListAndWatchGroup) {
    Core::Ref<SpaceRequest> r = admit(1, true, true);
    EXPECT_EQ(manager->removeRequest(id(1).get()), r);
    EXPECT_EQ(manager->size(), 0u);
    EXPECT_TRUE(group(WatchedSpace::GROUP_PROTOCOL)->empty());
    EXPECT_EQ(manager->removeRequest(id(1).get()), nullptr);
}

TEST_F(RequestManagerTest, RevisitResendsRetriesDropsOwnWorkAndLeavesInvocations) {
    Core::Ref<SpaceRequest> app = admit(1, true, true);
    Core::Ref<SpaceRequest> own = admit(2, false, true);
    Core::Ref<SpaceRequest> invoke = admit(3, false, false);
    app->setRemainingProtocolLives(0);

    manager->revisitRequests();

    // Re-sent at priority 1, lives restored, and a late answer still finds it.
    ASSERT_EQ(owner->actor->received.size(), 1u);
    EXPECT_EQ(owner->actor->received[0].first.get(), app.get());
    EXPECT_EQ(postedPriorities(), std::vector<int32_t>{1});
    EXPECT_EQ(app->getProtocolLives(), 4);
    EXPECT_EQ(manager->getRequest(id(1).get()), app.get());
    EXPECT_EQ(manager->retrySize(), 1u);
    // Own work: out of the list, unanswered, still watched.
    EXPECT_EQ(manager->getRequest(id(2).get()), nullptr);
    EXPECT_EQ(own->getResponse(), nullptr);
    EXPECT_TRUE(group(WatchedSpace::GROUP_PROTOCOL)->erase(own.get()));
    // The member invocation stays for the other revisit.
    EXPECT_EQ(manager->getRequest(id(3).get()), invoke.get());
    EXPECT_EQ(manager->size(), 1u);

    // Registered again: out of the retry map; a late answer completes it.
    manager->addRequest(nullptr, app.get());
    EXPECT_EQ(manager->retrySize(), 0u);
    manager->getRequest(id(1).get())->acknowledge(
        Core::Ref<SpaceAck>(new SpaceAck()).get(), manager.get());
    EXPECT_EQ(manager->getRequest(id(1).get()), nullptr);
    owner->actor->received.clear();
}

TEST_F(RequestManagerTest, RemovingARequestBeingResentForgetsIt) {
    Core::Ref<SpaceRequest> r = admit(1, true, true);
    manager->revisitRequests();
    EXPECT_EQ(manager->removeRequest(id(1).get()), nullptr);
    EXPECT_EQ(manager->getRequest(id(1).get()), nullptr);
    owner->actor->received.clear();
}

TEST_F(RequestManagerTest, PeerRevisitResendsOnlyPeerChanges) {
    Core::Ref<SpaceReq> peer(new PeerChangeReq(id(2).get(), 0, false));
    admit(1, false, false);
    Core::Ref<SpaceRequest> p = admit(2, false, false, peer);
    manager->revisitPeerRequests();
    ASSERT_EQ(owner->actor->received.size(), 1u);
    EXPECT_EQ(owner->actor->received[0].first.get(), p.get());
    EXPECT_EQ(manager->size(), 1u);
    owner->actor->received.clear();
}

TEST_F(RequestManagerTest, InvocationOfALeftMemberIsAnsweredPeerNotFound) {
    owner->nodes = {7};
    auto invoke = [&](uint64_t n, uint16_t port) {
        Core::Ref<SpaceReq> msg(new InvokeMemberReq(id(n).get(), member(port), nullptr,
                                                    Core::StringValue("inv"),
                                                    Core::StringValue("space")));
        return admit(n, false, false, msg);
    };
    invoke(1, 7);
    Core::Ref<SpaceRequest> gone = invoke(2, 8);
    admit(3, true, true);  // an application request is not looked at

    manager->revisitNoRetryRequests();
    ASSERT_EQ(owner->actor->received.size(), 1u);
    EXPECT_EQ(owner->actor->received[0].second, 0);
    auto* rsp = dynamic_cast<InvokeRsp*>(owner->actor->received[0].first.get());
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(rsp->getRequestId()->getNumber(), 2u);
    ASSERT_NE(rsp->getResult(), nullptr);
    EXPECT_EQ(rsp->getResult()->getMemberId().getPort(), 8);
    ASSERT_NE(rsp->getResult()->getFailure(), nullptr);
    EXPECT_EQ(rsp->getResult()->getFailure()->getRootCause(), SpaceErrors::PEER_NOT_FOUND);
    EXPECT_EQ(manager->size(), 3u);
    owner->actor->received.clear();

    // Without a node manager the invocations are re-sent instead.
    owner->nodeManager = false;
    manager->revisitNoRetryRequests();
    EXPECT_EQ(postedPriorities(), (std::vector<int32_t>{1, 1}));
    owner->actor->received.clear();
}

TEST_F(RequestManagerTest, NackRequestsFailsEveryRequestWithTheCode) {
    TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
    manager->nackRequests(Core::CoreErrors::ACTOR_STOPPED);
    EXPECT_FALSE(log.contains("not all requests completed"));

    Core::Ref<SpaceRequest> a = admit(1, true, true), b = admit(2, false, false);
    manager->nackRequests(Core::CoreErrors::ACTOR_STOPPED);
    for (SpaceRequest* r : {a.get(), b.get()}) {
        auto* nack = dynamic_cast<SpaceNack*>(r->getResponse());
        ASSERT_NE(nack, nullptr);
        EXPECT_EQ(nack->getException()->getRootCause(), Core::CoreErrors::ACTOR_STOPPED);
        EXPECT_EQ(dynamic_cast<Core::Semaphore*>(r->getHandler())->getCount(), 1);
    }
    EXPECT_EQ(manager->size(), 0u);
    EXPECT_TRUE(owner->watched->getMap(WatchedSpace::GROUP_PROTOCOL)->empty());
    EXPECT_FALSE(log.contains("not all requests completed"));
}

TEST_F(RequestManagerTest, DumpCountsRequestsByType) {
    std::ostringstream empty;
    manager->streamOut(empty, Core::Format(0), 0);
    EXPECT_EQ(empty.str(),
              "<RequestManager>\n\t<module_name> ms.space </module_name>\n"
              "\t<sequence_num> 0 </sequence_num>\n\t<num_requests> 0 </num_requests>\n"
              "\t<space_requests>\n\t<requests>\n\n\t</requests>\n\n\t</space_requests>\n"
              "</RequestManager>");
    admit(1, true, true);
    admit(2, true, true);
    std::ostringstream two;
    manager->streamOut(two, Core::Format(0), 0);
    EXPECT_NE(two.str().find("\t\t<SpaceReq count=2 />\n"), std::string::npos) << two.str();
}
