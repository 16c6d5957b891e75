#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScriptedConnection.h"
#include "common/clients/common/ApiErrors.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceErrors.h"
#include "common/space/main/Entry.h"
#include "common/space/main/InvocationResult.h"
#include "common/space/main/InvokeService.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/InvokeKeyReq.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/InvokeRsp.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/BatchRequest.h"
#include "common/space/main/request/RemoteService.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/system/SpaceStats.h"
#include "core/collection/HashMap.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/CoreErrors.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "Fakes.h"

namespace {

using Core::Ref;
using Core::StringValue;
typedef Ref<Core::Exception> Err;

// A stand-in binding: runs the invocables the test registers by name and
// records every notification it is given.
class RecordingService : public InvokeService {
public:
    std::map<std::string, int> runs;
    std::map<std::string, Err> failures;
    std::vector<std::string> notes;
    std::vector<Ref<InvocationResult>> invokeResults;
    Ref<Core::ResultList> lastList;
    Ref<Core::Tuple> lastTuple;
    Err lastError;

    Err run(Ref<Core::Map>& result, InvokeReq* request) {
        const std::string name = request->getInvocable().str();
        ++runs[name];
        auto f = failures.find(name);
        if (f != failures.end()) return XQ_ERROR(f->second->getLastCause(), "invocable failed");
        Ref<Core::HashMap> answer(new Core::HashMap());
        answer->insert(Core::Value("ran"), Core::Value(name.c_str()));
        result = answer;
        return nullptr;
    }
    Err invoke(Ref<Core::Map>& result, Space*, InvokeMemberReq* request) override { return run(result, request); }
    Err invoke(Ref<Core::Map>& result, Space*, InvokeKeyReq* request) override { return run(result, request); }
    Err notifySpaceResult(Core::Exception* error, Core::Map*) override {
        notes.push_back("space-error");
        lastError = Err::share(error);
        return nullptr;
    }
    Err notifySpaceResult(Core::Tuple* tuple, Core::Map*) override {
        notes.push_back(tuple ? "space-tuple" : "space-none");
        lastTuple = Ref<Core::Tuple>::share(tuple);
        return nullptr;
    }
    Err notifySpaceResultList(Core::ResultList*, Core::Map*) override { return nullptr; }
    Err notifyInvokeResult(InvocationResult* result, Core::Map*) override {
        notes.push_back("invoke");
        invokeResults.push_back(Ref<InvocationResult>::share(result));
        return nullptr;
    }
    Err notifyInvokeResultList(Core::ResultList* list, Core::Map*) override {
        notes.push_back("invoke-list");
        lastList = Ref<Core::ResultList>::share(list);
        return nullptr;
    }
    Err close() override { return nullptr; }
};

// Keeps what is sent on it.
class RecordingConnection : public TestSupport::ScriptedConnection {
public:
    Err sendMsg(const Core::Value& header, const Core::Value& body) override {
        Core::StringValue text;
        header.asString(text, true);
        headers.push_back(text.str());
        bodies.push_back(Ref<Core::Object>::share(body.getObject()));
        return nullptr;
    }
    std::vector<std::string> headers;
    std::vector<Ref<Core::Object>> bodies;
};

class TestSpace : public Space {
public:
    TestSpace(const char* name, Metaspace* metaspace, bool system) : Space(StringValue(name)), m_system(system) {
        m_metaspaceName = StringValue("ms");
        m_components->m_metaspace = metaspace;
    }
    bool isSystemSpace() const override { return m_system; }

private:
    bool m_system;
};

const Core::MemberId SELF = ReqTest::member(7);

class RemoteServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        worker->initialize(metaspace.get(), StringValue("ms.worker-0"), SELF, false);
        worker->setInvokeService(&service);
    }
    // The answers hold their requests, which hold the connection.
    void TearDown() override {
        connection->bodies.clear();
        worker->setInvokeService(nullptr);  // the stand-in goes before the worker
    }

    Ref<InvokeMemberReq> memberReq(uint64_t n, const char* invocable, Space* space, Core::Map* context = nullptr) {
        Ref<InvokeMemberReq> r(new InvokeMemberReq(ReqTest::id(n).get(), ReqTest::member(9), context,
                                                   StringValue(invocable), space->getName()));
        r->setSpace(space);
        r->setConnection(connection.get());
        return r;
    }
    // The result of the last answer sent.
    InvocationResult* lastResult() {
        if (connection->bodies.empty()) return nullptr;
        auto* rsp = dynamic_cast<InvokeRsp*>(connection->bodies.back().get());
        return rsp ? rsp->getResult() : nullptr;
    }
    std::string lastFailure() {
        InvocationResult* r = lastResult();
        return r && r->getFailure() ? r->getFailure()->getLastCause().str() + ": " + r->getFailure()->getRootMsg().str()
                                    : "";
    }

    Ref<Metaspace> metaspace{new Metaspace()};
    Ref<RemoteService> worker{new RemoteService()};
    Ref<RecordingConnection> connection{new RecordingConnection()};
    RecordingService service;
    Ref<TestSpace> user{new TestSpace("s", metaspace.get(), false)};
    Ref<TestSpace> members{new TestSpace("$members", metaspace.get(), true)};
};

TEST_F(RemoteServiceTest, AResentMemberInvocationIsAnsweredFromItsSavedResultAKeyInvocationRunsAgain) {
    Ref<InvokeMemberReq> req = memberReq(1, "count", user.get());
    ASSERT_FALSE(worker->processInvokeReq(req.get()));
    ASSERT_FALSE(worker->processInvokeReq(req.get()));
    EXPECT_EQ(1, service.runs["count"]);
    ASSERT_EQ(2u, connection->bodies.size());
    EXPECT_EQ("ms.s", connection->headers[1]);
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(SELF, lastResult()->getMemberId());
    EXPECT_EQ(dynamic_cast<InvokeRsp*>(connection->bodies[0].get())->getResult(), lastResult());

    Ref<InvokeKeyReq> key(new InvokeKeyReq());
    key->setSpace(user.get());
    key->setConnection(connection.get());
    ASSERT_FALSE(worker->processInvokeReq(key.get()));
    ASSERT_FALSE(worker->processInvokeReq(key.get()));
    EXPECT_EQ(2, service.runs[""]);
}

TEST_F(RemoteServiceTest, ACopyWhoseFirstStillRunsIsNotAnsweredYet) {
    Ref<InvokeMemberReq> req = memberReq(2, "slow", user.get());
    Ref<Core::Object> none;
    ASSERT_FALSE(metaspace->isHandled(req->getRequestId(), none));  // the first copy, running
    EXPECT_FALSE(worker->processInvokeReq(req.get()));
    EXPECT_EQ(0, service.runs["slow"]);
    EXPECT_TRUE(connection->bodies.empty());
}

TEST_F(RemoteServiceTest, AFailedInvocableIsAnsweredWithItsErrorInsideTheResult) {
    service.failures["boom"] = XQ_ERROR(StringValue("app_failure"), "x");
    ASSERT_FALSE(worker->processInvokeReq(memberReq(3, "boom", user.get()).get()));
    ASSERT_TRUE(lastResult());
    EXPECT_EQ(nullptr, lastResult()->getResultMap());
    EXPECT_EQ("app_failure: invocable failed", lastFailure());
}

TEST_F(RemoteServiceTest, InternalInvocablesOnlyOnMembersTheStatisticsResetOnlyOnUserSpaces) {
    Ref<SpaceStats> stats(new SpaceStats(StringValue("s")));
    user->setSpaceStats(stats.get());
    members->setSpaceStats(stats.get());
    const struct {
        bool onMembers;
        const char* invocable;
        bool toBinding;
        const char* failure;
    } cases[] = {
        {true, "common.admin.AdminMemberInvocable", false, "request_not_supported"},
        {false, "common.admin.AdminMemberInvocable", true, ""},
        {true, "tuple_size", false, nullptr},
        {false, "tuple_size", true, ""},
        {false, "enable_event_logger", true, ""},
        {true, "remote.memberInvocable.$SpaceStatsReset", true, ""},
        {false, "remote.memberInvocable.$SpaceStatsReset", false, ""},
        {true, "mine", true, ""},
    };
    uint64_t n = 100;
    int64_t resets = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.invocable) + (c.onMembers ? " on $members" : " on s"));
        service.runs.clear();
        ASSERT_FALSE(worker->processInvokeReq(memberReq(++n, c.invocable, c.onMembers ? members.get() : user.get()).get()));
        EXPECT_EQ(c.toBinding ? 1 : 0, service.runs[c.invocable]);
        if (c.failure) EXPECT_EQ(std::string(c.failure), lastFailure().substr(0, std::string(c.failure).size()));
        if (!c.toBinding && std::string(c.invocable) == "remote.memberInvocable.$SpaceStatsReset") ++resets;
    }
    EXPECT_EQ(resets, stats->getResetCount());
}

TEST_F(RemoteServiceTest, EventLoggerLevelsAndPathsStayBelowTheLogDirectory) {
    const struct {
        bool context;
        const char* level;
        const char* path;
        const char* file;
        const char* failure;
    } cases[] = {
        {false, nullptr, nullptr, nullptr, "arg_invalid: missing context for arguments"},
        {true, nullptr, nullptr, nullptr, "arg_invalid: log_level is mandatory for enable_event_logger"},
        {true, "Warning", nullptr, nullptr, "arg_invalid: unknown log_level Warning"},
        {true, "", nullptr, nullptr, "arg_invalid: unknown log_level "},
        {true, "WARN", "../up", nullptr, "arg_invalid"},
        {true, "WARN", "a/../../up", nullptr, "arg_invalid"},
        {true, "WARN", "/tmp", nullptr, "arg_invalid"},
        {true, "WARN", nullptr, "a/b.log", "arg_invalid"},
        {true, "WARN", nullptr, "..", "arg_invalid"},
        {true, "WARN", "remote-events", "events.log", ""},
    };
    uint64_t n = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level ? c.level : "-") + " " + (c.path ? c.path : "-") + " " + (c.file ? c.file : "-"));
        Ref<Core::HashMap> context;
        if (c.context) {
            context = Ref<Core::HashMap>(new Core::HashMap());
            if (c.level) context->insert(Core::Value("log_level"), Core::Value(c.level));
            if (c.path) context->insert(Core::Value("path"), Core::Value(c.path));
            if (c.file) context->insert(Core::Value("file_name"), Core::Value(c.file));
        }
        ASSERT_FALSE(worker->processInvokeReq(memberReq(++n, "enable_event_logger", members.get(), context.get()).get()));
        const std::string failure = lastFailure();
        EXPECT_EQ(std::string(c.failure), failure.substr(0, std::string(c.failure).size()));
        if (!*c.failure) {
            EXPECT_EQ("", failure);
            ASSERT_TRUE(lastResult()->getResultMap());
            Core::StringValue dir;
            lastResult()->getResultMap()->getValue(Core::Value("directory"))->asString(dir, true);
            EXPECT_NE(std::string::npos, dir.str().find("/log/remote-events")) << dir.str();
        }
    }
    EXPECT_EQ(0, service.runs["enable_event_logger"]);
}

TEST_F(RemoteServiceTest, ReceivedInvocationForAnUnknownSpaceIsRefusedWithPeerNotFound) {
    Ref<InvokeMemberReq> req = memberReq(300, "x", user.get());
    Ref<Core::ReceiveEvent> event(new Core::ReceiveEvent(connection.get()));
    event->setBody(Core::Value(static_cast<Core::Object*>(req.get())));
    worker->processObject(event.get());
    ASSERT_EQ(1u, connection->bodies.size());
    auto* nack = dynamic_cast<SpaceNack*>(connection->bodies[0].get());
    ASSERT_TRUE(nack);
    EXPECT_EQ(SpaceErrors::PEER_NOT_FOUND, nack->getException()->getLastCause());
    EXPECT_EQ("space not found s", nack->getException()->getRootMsg().str());
    EXPECT_EQ(0, service.runs["x"]);
}

TEST_F(RemoteServiceTest, RequestsWithoutSpaceOrOfNoKnownKindFail) {
    Ref<InvokeMemberReq> req(new InvokeMemberReq());
    EXPECT_EQ(ApiErrors::SPACE_INVALID, worker->processInvokeReq(req.get())->getLastCause());
    Ref<InvokeReq> bare(new InvokeReq());
    bare->setSpace(user.get());
    EXPECT_EQ(Core::CoreErrors::BAD_OBJECT, worker->processInvokeReq(bare.get())->getLastCause());
    Ref<TestSpace> orphan(new TestSpace("o", nullptr, false));
    req->setSpace(orphan.get());
    EXPECT_EQ(ApiErrors::METASPACE_INVALID, worker->processInvokeReq(req.get())->getLastCause());
}

// An asynchronous request as the space hands it over once it completed.
Ref<SpaceRequest> finished(SpaceReq* message, SpaceRsp* response, bool closure = true) {
    Ref<Core::HashMap> map(new Core::HashMap());
    Ref<ReqTest::FakeHandler> handler(new ReqTest::FakeHandler());
    Ref<Core::Mutex> lock(new Core::Mutex());
    Ref<SpaceRequest> r(new SpaceRequest(handler.get(), closure ? map.get() : nullptr, message, lock.get(), -1, -1));
    r->setResponse(response);
    return r;
}

Ref<Entry> entryWith(bool null) {
    Ref<Entry> e(new Entry());
    e->setValueTuple(Ref<Core::Tuple>(new Core::Tuple()).get());
    e->setNull(null);
    return e;
}

TEST_F(RemoteServiceTest, AsynchronousSingleResultsReachTheBinding) {
    Err refused = XQ_ERROR(StringValue("entry_locked"), "locked");
    Ref<PutReq> put(new PutReq());
    Ref<TakeReq> take(new TakeReq());
    Ref<GetReq> get(new GetReq());
    Ref<InvokeMemberReq> invoke = memberReq(400, "x", user.get());
    Ref<TakeAck> tookNothing(new TakeAck());
    Ref<TakeAck> tookTombstone(new TakeAck());
    tookTombstone->setEntry(entryWith(true).get());
    Ref<GetAck> gotTombstone(new GetAck());
    gotTombstone->setEntry(entryWith(true).get());
    Ref<SpaceNack> nack(new SpaceNack(refused.get()));
    Ref<SpaceAck> plain(new SpaceAck());
    Ref<SpaceReq> other = ReqTest::req(1);
    const struct {
        SpaceReq* message;
        SpaceRsp* response;
        const char* note;
        const char* error;
    } cases[] = {
        {put.get(), nack.get(), "space-error", nullptr},
        {invoke.get(), nack.get(), "invoke", nullptr},
        {take.get(), tookNothing.get(), "space-none", nullptr},
        {take.get(), tookTombstone.get(), "space-none", nullptr},
        {get.get(), gotTombstone.get(), "space-tuple", nullptr},
        {take.get(), plain.get(), nullptr, "bad_object"},
        {other.get(), plain.get(), nullptr, "bad_object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.message->getTypeName()) + " / " + c.response->getTypeName());
        service.notes.clear();
        Err err = worker->handleSpaceRequestReply(finished(c.message, c.response).get());
        if (c.error) {
            ASSERT_TRUE(err);
            EXPECT_EQ(std::string(c.error), err->getLastCause().str());
            EXPECT_TRUE(service.notes.empty());
            continue;
        }
        ASSERT_FALSE(err) << err->toString();
        ASSERT_EQ(1u, service.notes.size());
        EXPECT_EQ(std::string(c.note), service.notes[0]);
    }
    // The refused invocation names the member it was sent to.
    ASSERT_EQ(1u, service.invokeResults.size());
    EXPECT_EQ(ReqTest::member(9), service.invokeResults[0]->getMemberId());
    EXPECT_EQ("entry_locked", service.invokeResults[0]->getFailure()->getLastCause().str());

    Err noClosure = worker->handleSpaceRequestReply(finished(put.get(), nack.get(), false).get());
    ASSERT_TRUE(noClosure);
    EXPECT_EQ("closure not present", noClosure->getRootMsg().str());
}

TEST_F(RemoteServiceTest, ABatchOfThreeMembersGivesThreeResultsInMemberOrderEachNamed) {
    Ref<Core::HashMap> closure(new Core::HashMap());
    Ref<ReqTest::FakeHandler> handler(new ReqTest::FakeHandler());
    Ref<Core::Mutex> lock(new Core::Mutex());
    Ref<BatchRequest> batch(new BatchRequest(handler.get(), closure.get(), lock.get(), 4));
    std::vector<Ref<SpaceRequest>> children;
    for (int i = 0; i < 4; ++i) {
        Ref<InvokeMemberReq> m(new InvokeMemberReq(ReqTest::id(500 + i).get(), ReqTest::member(20 + i), nullptr,
                                                   StringValue("x"), StringValue("s")));
        m->setMemberId(ReqTest::member(20 + i));
        Ref<SpaceRequest> child(new SpaceRequest(m.get(), lock.get(), -1, -1));
        batch->addItem(i, child.get());
        children.push_back(child);
    }
    Err failed = XQ_ERROR(StringValue("app_failure"), "no");
    Ref<InvocationResult> ok(new InvocationResult(ReqTest::member(20), nullptr, nullptr));
    children[0]->setResponse(Ref<InvokeRsp>(new InvokeRsp(nullptr, ok.get(), false)).get());
    children[1]->setResponse(Ref<SpaceNack>(new SpaceNack(failed.get())).get());
    children[2]->setResponse(Ref<SpaceAck>(new SpaceAck()).get());
    // the fourth member never answered
    for (auto& child : children) batch->completeChildRequest(child.get(), nullptr);

    ASSERT_FALSE(worker->handleBatchRequestReply(batch.get()));
    ASSERT_TRUE(service.lastList);
    ASSERT_EQ(4u, service.lastList->size());
    const char* failures[] = {"", "app_failure", "unexpected_message", "unexpected_message"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* r = dynamic_cast<InvocationResult*>((*service.lastList)[i].get());
        ASSERT_TRUE(r);
        EXPECT_EQ(ReqTest::member(static_cast<uint16_t>(20 + i)), r->getMemberId());
        EXPECT_EQ(std::string(failures[i]), r->getFailure() ? r->getFailure()->getLastCause().str() : "");
    }
}

TEST_F(RemoteServiceTest, AnAsynchronousResponseCarryingABatchIsAnsweredAsAList) {
    Ref<Core::HashMap> closure(new Core::HashMap());
    Ref<Core::Mutex> lock(new Core::Mutex());
    Ref<BatchRequest> batch(new BatchRequest(nullptr, closure.get(), lock.get(), 0));
    Ref<AsyncResponse> async(new AsyncResponse(batch.get()));
    worker->processObject(async.get());
    ASSERT_EQ(1u, service.notes.size());
    EXPECT_EQ("invoke-list", service.notes[0]);
    EXPECT_EQ(0u, service.lastList->size());
}

}  // namespace
