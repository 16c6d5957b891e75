// accept: every message reaches the visitor operation of its own class, adds
// exactly one frame to a failure, and the defaults refuse with their codes.

#include <gtest/gtest.h>

#include <string>

#include "common/space/main/message/MessageFixtures.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/SpaceReqVisitor.h"
#include "common/space/main/message/SpaceRspVisitor.h"
#include "common/space/main/message/SpaceUpdateVisitor.h"

namespace {

using namespace TestMessages;
using Core::Ref;

#define XQ_RECORD(CLASS)                                             \
    Ref<Core::Exception> process(CLASS*) override {                  \
        seen = #CLASS;                                               \
        return answer;                                               \
    }

// Records which operation was called and answers with a set error.
struct RecordingRequests : SpaceReqVisitor {
    std::string seen;
    Ref<Core::Exception> answer;
    XQ_RECORD(CancelReq)
    XQ_RECORD(CommitReq)
    XQ_RECORD(CompleteReq)
    XQ_RECORD(ForwardReq)
    XQ_RECORD(GetReq)
    XQ_RECORD(LockReq)
    XQ_RECORD(PeerChangeReq)
    XQ_RECORD(PutReq)
    XQ_RECORD(RollbackReq)
    XQ_RECORD(SyncGetReq)
    XQ_RECORD(TakeReq)
    XQ_RECORD(UnlockReq)
    XQ_RECORD(UpdateAllReq)
    XQ_RECORD(UpdateKeyReq)
    XQ_RECORD(UpdateReq)
    XQ_RECORD(CleanReq)
    XQ_RECORD(ClearAllReq)
    XQ_RECORD(ClearReq)
    XQ_RECORD(LoadReq)
    XQ_RECORD(SyncReq)
    XQ_RECORD(TriggerSyncReq)
    XQ_RECORD(GetAllEntryCountReq)
    XQ_RECORD(GetEntryCountReq)
    XQ_RECORD(MapReq)
    XQ_RECORD(GenericManyReq)
    XQ_RECORD(GenericReq)
    XQ_RECORD(GetEntriesReq)
    XQ_RECORD(GetSpaceStateReq)
    XQ_RECORD(InvokeKeyReq)
    XQ_RECORD(InvokeMemberReq)
    XQ_RECORD(QueryReq)
    XQ_RECORD(QueryAllReq)
    XQ_RECORD(CursorReq)
    XQ_RECORD(CursorAllReq)
};

struct RecordingResponses : SpaceRspVisitor {
    std::string seen;
    Ref<Core::Exception> answer;
    XQ_RECORD(SpaceAck)
    XQ_RECORD(SpaceNack)
    XQ_RECORD(CancelAck)
    XQ_RECORD(GetAck)
    XQ_RECORD(LockAck)
    XQ_RECORD(PutAck)
    XQ_RECORD(TakeAck)
    XQ_RECORD(UnlockAck)
    XQ_RECORD(CleanAck)
    XQ_RECORD(ClearAck)
    XQ_RECORD(SyncAck)
    XQ_RECORD(TriggerSyncAck)
    XQ_RECORD(GetEntryCountAck)
    XQ_RECORD(MapAck)
    XQ_RECORD(GenericAck)
    XQ_RECORD(ObjectAck)
    XQ_RECORD(InvokeRsp)
    XQ_RECORD(QueryAck)
    XQ_RECORD(QueryAllAck)
    XQ_RECORD(CursorAck)
};

struct RecordingUpdates : SpaceUpdateVisitor {
    std::string seen;
    Ref<Core::Exception> answer;
    XQ_RECORD(LockUpdate)
    XQ_RECORD(PutUpdate)
    XQ_RECORD(RollbackUpdate)
    XQ_RECORD(TakeUpdate)
    XQ_RECORD(UnlockUpdate)
};

#undef XQ_RECORD

// The updates' visitor: one that records when given, else the defaults.
Ref<Core::Exception> accept(Core::Object* message, SpaceReqVisitor* requests, SpaceRspVisitor* responses,
                            SpaceUpdateVisitor* updates = nullptr) {
    SpaceUpdateVisitor defaults;
    if (auto* u = dynamic_cast<SpaceUpdate*>(message)) return u->accept(updates ? updates : &defaults);
    if (auto* r = dynamic_cast<SpaceReq*>(message)) return r->accept(requests);
    return dynamic_cast<SpaceRsp*>(message)->accept(responses);
}

std::vector<std::string> functionsOf(const Core::Exception& error) {
    std::vector<std::string> names;
    for (const auto& frame : error.getTrace()) names.push_back(frame->getFunction().str());
    return names;
}

class MessageAcceptTest : public ::testing::Test {
protected:
    Fixture space;
};

TEST_F(MessageAcceptTest, EachMessageReachesTheOperationOfItsOwnClass) {
    RecordingRequests requests;
    RecordingResponses responses;
    RecordingUpdates updates;
    for (const Case& c : allCases()) {
        if (std::string(c.name) == "InvokeReq") continue;  // refuses every visitor, below
        Ref<Core::Object> message = c.make(space, true);
        requests.seen.clear();
        responses.seen.clear();
        updates.seen.clear();
        EXPECT_FALSE(accept(message.get(), &requests, &responses, &updates)) << c.name;
        EXPECT_EQ(c.name, requests.seen + responses.seen + updates.seen);
    }
    PeerChangeReq change(space.id(1).get(), PeerChangeReq::LEAVE, true);
    EXPECT_FALSE(change.accept(&requests));
    EXPECT_EQ("PeerChangeReq", requests.seen);
}

TEST_F(MessageAcceptTest, AFailureGainsOneAcceptFrameUnlessItForbidsFrames) {
    RecordingRequests requests;
    RecordingResponses responses;
    RecordingUpdates updates;
    for (bool noTrace : {false, true}) {
        for (const Case& c : allCases()) {
            if (std::string(c.name) == "InvokeReq") continue;
            SCOPED_TRACE(c.name);
            Ref<Core::Exception> answer(
                new Core::Exception(SpaceErrors::ENTRY_LOCKED, "x", "Handler.cpp", 9, "handle", noTrace));
            requests.answer = responses.answer = updates.answer = answer;
            Ref<Core::Object> message = c.make(space, true);
            Ref<Core::Exception> error = accept(message.get(), &requests, &responses, &updates);
            ASSERT_EQ(answer.get(), error.get());
            const std::vector<std::string> expected =
                noTrace ? std::vector<std::string>{"handle"} : std::vector<std::string>{"handle", "accept"};
            EXPECT_EQ(expected, functionsOf(*error));
            if (!noTrace) {
                EXPECT_EQ(std::string(c.name) + ".cpp", error->getTrace()[1]->getFile().str());
            }
        }
    }
}

TEST_F(MessageAcceptTest, TheDefaultOperationsRefuseWithTheirInterfacesCodes) {
    SpaceReqVisitor requests;
    SpaceRspVisitor responses;
    for (const Case& c : allCases()) {
        if (std::string(c.name) == "InvokeReq") continue;
        SCOPED_TRACE(c.name);
        Ref<Core::Object> message = c.make(space, true);
        Ref<Core::Exception> error = accept(message.get(), &requests, &responses);
        ASSERT_TRUE(error);
        EXPECT_EQ(c.family == REQUEST ? "bad_req" : c.family == UPDATE ? "bad_update" : "bad_rsp",
                  error->getRootCause().str());
        EXPECT_EQ((std::vector<std::string>{"process", "accept"}), functionsOf(*error));
    }
    SpaceUpdateVisitor updates;
    Ref<Core::Exception> error = updates.process(static_cast<PutUpdate*>(nullptr));
    ASSERT_TRUE(error);
    EXPECT_EQ("bad_update", error->getRootCause().str());
    // The bases' own accept calls nothing.
    SpaceReq plain(space.id(1).get(), nullptr, 0);
    EXPECT_FALSE(plain.accept(&requests));
}

TEST_F(MessageAcceptTest, ABareInvocationIsRefusedWithoutCallingTheVisitor) {
    RecordingRequests requests;
    InvokeReq bare(space.id(1).get(), nullptr, 0, nullptr, "inv", "s");
    Ref<Core::Exception> error = bare.accept(&requests);
    ASSERT_TRUE(error);
    EXPECT_EQ("bad request", error->getRootCause().str());
    EXPECT_EQ("InvokeReq should not be processed directly", error->getRootMsg().str());
    EXPECT_EQ((std::vector<std::string>{"accept"}), functionsOf(*error));
    EXPECT_TRUE(requests.seen.empty());
}

}  // namespace
