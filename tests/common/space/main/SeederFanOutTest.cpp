#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SeederFixtures.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"

using namespace SeederFix;

namespace {

struct SeederFanOutTest : SeederFixture<RequestProcessor> {
    // Children are plain requests with blocking records of their own.
    RequestProcessor::FanOutMaker maker() {
        return [this](const Core::MemberId& seeder, Core::ResourceId* id) {
            RequestProcessor::FanOutChild child;
            child.message = Core::Ref<SpaceReq>(new SpaceReq(id, nullptr, 0));
            child.request = Core::Ref<SpaceRequest>(new SpaceRequest(child.message.get(), lock.get(), 5, 5));
            made.push_back(child);
            seeders.push_back(seeder.getPort());
            return child;
        };
    }
    std::vector<RequestProcessor::FanOutChild> made;
    std::vector<uint16_t> seeders;
};

}  // namespace

TEST_F(SeederFanOutTest, WithoutSeedersTheParentIsAnsweredAtOnce) {
    Core::Ref<SpaceReq> parent = ReqTest::req(1);
    auto record = issue(parent.get());
    Core::Ref<SpaceAck> collecting(new SpaceAck(parent.get()));
    Core::Ref<SpaceReq> local;
    EXPECT_FALSE(processor->fanOutToSeeders(parent.get(), maker(), collecting.get(), local));
    EXPECT_FALSE(local);
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(record->getResponse(), collecting.get());
    EXPECT_EQ(manager->size(), 0u) << "the completed parent left the manager";
}

TEST_F(SeederFanOutTest, OneChildPerSeederLinkedRegisteredAndStamped) {
    host->seederPorts = {1, 2, 3};  // the local member is port 1
    host->viewNum = 12;
    Core::Ref<SpaceReq> parent = ReqTest::req(1);
    auto record = issue(parent.get());
    Core::Ref<SpaceAck> collecting(new SpaceAck(parent.get()));
    Core::Ref<SpaceReq> local;
    ASSERT_FALSE(processor->fanOutToSeeders(parent.get(), maker(), collecting.get(), local));

    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(seeders, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(sentPorts(), (std::vector<uint16_t>{2, 3}));
    for (const auto& s : host->sends) {
        EXPECT_EQ(s.key, "ms.space");
        EXPECT_EQ(s.instanceSeen, 0);
    }
    EXPECT_EQ(local.get(), made[0].message.get()) << "the local child is handed back, not sent";
    for (const auto& child : made) {
        EXPECT_EQ(child.message->getInstanceNum(), 0u);
        EXPECT_EQ(child.message->getViewNum(), 12u);
        EXPECT_TRUE(child.message->isViewNumSet());
        EXPECT_EQ(child.request->getParent(), record.get());
        EXPECT_EQ(manager->getRequest(child.message->getRequestId()), child.request.get());
    }
    // The collecting answer is recorded; the parent waits for its children.
    EXPECT_EQ(record->getResponse(), collecting.get());
    EXPECT_EQ(record->getChildCount(), 3u);
    EXPECT_FALSE(record->isComplete());
}

TEST_F(SeederFanOutTest, AFailedSendFailsItsChildAtOnceAndStopsTheFanOut) {
    host->seederPorts = {1, 2, 3, 4};
    host->failSends = {3};
    Core::Ref<SpaceReq> parent = ReqTest::req(1);
    auto record = issue(parent.get());
    Core::Ref<SpaceAck> collecting(new SpaceAck(parent.get()));
    Core::Ref<SpaceReq> local;
    Core::Ref<Core::Exception> err = processor->fanOutToSeeders(parent.get(), maker(), collecting.get(), local);

    EXPECT_EQ(ReqFix::codeOf(err), "socket_closed");
    EXPECT_FALSE(local) << "nothing is left to run here";
    EXPECT_EQ(sentPorts(), (std::vector<uint16_t>{2})) << "no seeder after the failure is asked";
    ASSERT_EQ(made.size(), 3u);
    // The failed child carries the send error and is no longer waited for.
    auto* nack = dynamic_cast<SpaceNack*>(made[2].request->getResponse());
    ASSERT_TRUE(nack);
    EXPECT_EQ(nack->getException()->getRootCause().str(), "socket_closed");
    EXPECT_EQ(made[2].request->getParent(), nullptr);
    EXPECT_FALSE(manager->getRequest(made[2].message->getRequestId()));
    EXPECT_EQ(record->getChildCount(), 2u);
    EXPECT_FALSE(record->getResponse()) << "the error, not a collecting answer, ends the parent";

    // The dispatch fails the parent with the error: every child goes with it.
    Core::Ref<SpaceNack> failed(new SpaceNack(parent.get(), err.get()));
    record->acknowledge(failed.get(), manager.get());
    EXPECT_EQ(record->getChildCount(), 0u);
    EXPECT_EQ(manager->size(), 0u);
}

TEST_F(SeederFanOutTest, RefusedRequestIdsAndMissingRecordsEndBeforeAnyChild) {
    host->seederPorts = {1, 2};
    Core::Ref<SpaceReq> parent = ReqTest::req(1);
    Core::Ref<SpaceAck> collecting(new SpaceAck(parent.get()));
    Core::Ref<SpaceReq> local;
    EXPECT_EQ(ReqFix::codeOf(processor->fanOutToSeeders(parent.get(), maker(), collecting.get(), local)),
              "unexpected_message");
    auto record = issue(parent.get());
    host->idsRefused = true;
    EXPECT_EQ(ReqFix::codeOf(processor->fanOutToSeeders(parent.get(), maker(), collecting.get(), local)),
              "requestid_not_available");
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(host->sends.empty());
    EXPECT_FALSE(record->getResponse());
}
