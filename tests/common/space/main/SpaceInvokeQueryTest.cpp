#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/space/ResourceIdFactory.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/SpaceDef.h"
#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/GenericManyReq.h"
#include "core/collection/HashMap.h"
#include "common/space/main/message/ObjectAck.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/collection/TupleDef.h"
#include "common/space/main/InvocationResult.h"
#include "common/space/main/Space.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/InvokeKeyReq.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/InvokeRsp.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/message/QueryAllAck.h"
#include "common/space/main/message/QueryAllReq.h"
#include "common/space/main/message/QueryReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/BatchRequest.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "core/collection/MemberIdList.h"
#include "core/collection/ResultList.h"
#include "core/collection/TreeSet.h"
#include "core/collection/Tuple.h"
#include "core/concurrency/Semaphore.h"
#include "core/model/ObjectHandler.h"
#include "tests/common/space/main/AnsweringSpace.h"

namespace {

using Core::Ref;
using Core::StringValue;
typedef Ref<Core::Exception> Err;

using SpaceFacadeTest::AnsweringSpace;
using SpaceFacadeTest::member;
using SpaceFacadeTest::nack;

class Handler : public Core::ObjectHandler {
public:
    Err handleObject(Core::Object* object, int32_t) override {
        received.push_back(Ref<Core::Object>::share(object));
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 2; }
    std::vector<Ref<Core::Object>> received;
};

Ref<SpaceRsp> ran(const Core::MemberId& who) {
    Ref<InvocationResult> result(new InvocationResult(who, nullptr, nullptr));
    return Ref<SpaceRsp>(new InvokeRsp(nullptr, result.get(), false));
}

struct SpaceInvokeTest : ::testing::Test {
    Ref<AnsweringSpace> space{new AnsweringSpace()};
    Ref<Core::MemberIdList> three{new Core::MemberIdList()};
    SpaceInvokeTest() {
        for (uint16_t p : {21, 22, 23}) three->push_back(member(p));
    }
};

TEST_F(SpaceInvokeTest, EmptyMemberListReturnsAtOnceAndItsAsynchronousFormTellsTheHandlerAtOnce) {
    Ref<Core::MemberIdList> none(new Core::MemberIdList());
    Ref<Core::ResultList> results;
    ASSERT_FALSE(space->invokeMembers(results, none.get(), nullptr, StringValue("x"), 1000));
    ASSERT_TRUE(results);
    EXPECT_EQ(0u, results->size());

    Ref<Handler> handler(new Handler());
    ASSERT_FALSE(space->invokeMembersAsync(handler.get(), nullptr, none.get(), nullptr, StringValue("x"), 1000));
    ASSERT_EQ(1u, handler->received.size());
    auto* async = dynamic_cast<AsyncResponse*>(handler->received[0].get());
    ASSERT_TRUE(async);
    EXPECT_TRUE(dynamic_cast<BatchRequest*>(async->getSpaceRequest()));
    EXPECT_TRUE(space->posted.empty());
    handler->received.clear();  // the answer holds the batch, which holds the handler
}

TEST_F(SpaceInvokeTest, ThreeMembersGiveThreeResultsInMemberOrderEachNamingItsMember) {
    // The second refuses on the way, the third answers with something odd.
    space->answer = [](SpaceReq* m) {
        const Core::MemberId target = static_cast<InvokeReq*>(m)->getMemberId();
        if (target == member(22)) return nack("peer_not_found");
        if (target == member(23)) return Ref<SpaceRsp>(new SpaceAck());
        return ran(target);
    };
    Ref<Core::ResultList> results;
    ASSERT_FALSE(space->invokeMembers(results, three.get(), nullptr, StringValue("x"), 120));
    ASSERT_EQ(3u, results->size());
    const char* failures[] = {"", "peer_not_found", "unexpected_message"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* r = dynamic_cast<InvocationResult*>((*results)[i].get());
        ASSERT_TRUE(r);
        EXPECT_EQ((*three)[i], r->getMemberId());
        EXPECT_EQ(std::string(failures[i]), r->getFailure() ? r->getFailure()->getLastCause().str() : "");
    }
    ASSERT_EQ(3u, space->posted.size());
    for (auto& child : space->posted) {
        EXPECT_FALSE(child->isRetry());
        EXPECT_FALSE(child->isRemoveOnRevisit());
        EXPECT_EQ(2, child->getInitialProtocolLives()) << "120 ms in whole lives of 50 ms";
    }
}

TEST_F(SpaceInvokeTest, ARefusedInvocationIsASuccessCarryingTheError) {
    Ref<Core::Tuple> key(new Core::Tuple());
    const struct {
        Ref<SpaceRsp> response;
        const char* callError;
        const char* resultError;
    } cases[] = {
        {nack("protocol_timeout"), "", "protocol_timeout"},
        {ran(member(5)), "", ""},
        {Ref<SpaceRsp>(new SpaceAck()), "unexpected_message", nullptr},
        {Ref<SpaceRsp>(), "no_rsp", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callError + std::string("/") + (c.resultError ? c.resultError : "-"));
        for (bool onMember : {false, true}) {
            space->answer = [&](SpaceReq*) { return c.response; };
            Ref<InvocationResult> result;
            Err err = onMember ? space->invokeMember(result, member(9), nullptr, StringValue(""), -1)
                               : space->invoke(result, key.get(), nullptr, StringValue("x"), 30);
            EXPECT_EQ(std::string(c.callError), err ? err->getLastCause().str() : "");
            if (!c.resultError) {
                EXPECT_FALSE(result);
                continue;
            }
            ASSERT_TRUE(result);
            EXPECT_EQ(std::string(c.resultError), result->getFailure() ? result->getFailure()->getLastCause().str() : "");
            // A refused member invocation names the member it was meant for.
            if (onMember && result->getFailure()) EXPECT_EQ(member(9), result->getMemberId());
        }
    }
    ASSERT_FALSE(space->posted.empty());
    auto* keyReq = dynamic_cast<InvokeKeyReq*>(space->posted[0]->getMessage());
    ASSERT_TRUE(keyReq);
    EXPECT_TRUE(keyReq->isForReady());
    EXPECT_TRUE(space->posted[0]->isRetry());
    EXPECT_EQ(1, space->posted[0]->getInitialProtocolLives());
    auto* memberReq = dynamic_cast<InvokeMemberReq*>(space->posted[1]->getMessage());
    ASSERT_TRUE(memberReq);
    EXPECT_EQ(-1, space->posted[1]->getInitialProtocolLives());
    EXPECT_FALSE(space->posted[1]->isRetry());
}

TEST_F(SpaceInvokeTest, QueriesSendTheirFilterAndReadTheGatheredAnswer) {
    // No seeders: the gathered answer holds no member's rows.
    space->answer = [](SpaceReq*) { return Ref<SpaceRsp>(new QueryAllAck()); };
    Ref<SpaceFilter> filter(new SpaceFilter(StringValue("a = 1")));
    Ref<QueryAckList> answers;
    bool partial = true;
    ASSERT_FALSE(space->query(answers, partial, nullptr, -1, -1, 0xFFFFFFFFu, filter.get(), true));
    EXPECT_FALSE(partial);
    auto* sent = dynamic_cast<QueryAllReq*>(space->posted.back()->getMessage());
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->isForReady());
    EXPECT_TRUE(sent->isStreamAcks());
    EXPECT_EQ(filter.get(), sent->getSpaceFilter());

    // A refusal on the way (too few seeders) is the call's error.
    space->answer = [](SpaceReq*) { return nack("not_enough_seeders"); };
    Err err = space->query(answers, partial, nullptr, -1, -1, 0, filter.get(), true);
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::NOT_ENOUGH_SEEDERS, err->getLastCause());

    // A local query lives the default space time-out.
    space->answer = [](SpaceReq*) { return Ref<SpaceRsp>(new QueryAck()); };
    Ref<QueryAck> local;
    ASSERT_FALSE(space->queryLocal(local, nullptr, -1, -1, 0, filter.get(), false));
    EXPECT_TRUE(local);
    EXPECT_TRUE(dynamic_cast<QueryReq*>(space->posted.back()->getMessage()));
    EXPECT_EQ(1200, space->posted.back()->getInitialProtocolLives());

    // A filter text that does not parse sends nothing.
    const size_t before = space->posted.size();
    EXPECT_TRUE(space->query(answers, partial, nullptr, -1, -1, 0, StringValue("a = = ("), false));
    EXPECT_TRUE(space->queryLocal(local, nullptr, -1, -1, 0, StringValue("a = = ("), false));
    EXPECT_EQ(before, space->posted.size());
}

}  // namespace

namespace {

// "orders": id long (the key), a long, s string, b boolean.
Ref<FullSpaceDef> ordersDef() {
    Ref<Core::TupleDef> tuple(new Core::TupleDef());
    tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
    tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("a", Core::FieldDef::FIELD_LONG)).get());
    tuple->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("s", Core::FieldDef::FIELD_STRING)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("id");
    EXPECT_FALSE(tuple->build(key.get()));
    Ref<FullSpaceDef> def(new FullSpaceDef());
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::IndexDefList> indexes(new Core::IndexDefList());
    Ref<SpaceDef> spaceDef(new SpaceDef());
    EXPECT_FALSE(def->initialize(spaceDef.get(), tuple.get(), key.get(), distribution.get(), indexes.get()));
    return def;
}

Ref<SpaceRsp> counts(std::initializer_list<std::pair<const char*, uint64_t>> perMember) {
    Ref<Core::TreeMap> map(new Core::TreeMap());
    for (const auto& m : perMember) map->insert(Core::Value(m.first), Core::Value(m.second));
    return Ref<SpaceRsp>(new ObjectAck(nullptr, map.get()));
}

TEST_F(SpaceInvokeTest, UpdateStatementsAreCheckedBeforeAnythingIsSent) {
    Ref<FullSpaceDef> def = ordersDef();
    space->setFullSpaceDef(def.get());
    const struct {
        const char* statement;
        bool inPlace;
        const char* message;  // the start of the refusal's text
    } refused[] = {
        {"a = 1", false, "Invalid update statement: "},
        {"set id = 3", false, "Cannot update key field: "},
        {"set a = 3 where a + 1", false, "root node does not evaluate to boolean type, value="},
        {"set $ttl = 1000", true, "ttl update cannot be done inPlace"},
    };
    Ref<Core::Map> kept(new Core::TreeMap());
    for (const auto& c : refused) {
        SCOPED_TRACE(c.statement);
        Ref<Core::Map> result = kept;
        Err err = space->update(result, StringValue(c.statement), c.inPlace);
        ASSERT_TRUE(err);
        EXPECT_EQ(0u, err->getRootMsg().str().find(c.message)) << err->getRootMsg().str();
        EXPECT_EQ(kept.get(), result.get()) << "the caller's map stays";
    }
    Ref<Core::Map> result;
    EXPECT_EQ(std::string("bad_query"),
              space->update(result, StringValue("a = 1"), false)->getRootCause().str());
    EXPECT_TRUE(space->posted.empty());

    // "$ttl" is fine when not in place.
    space->answer = [](SpaceReq*) { return counts({}); };
    EXPECT_FALSE(space->update(result, StringValue("set $ttl = 1000"), false));
}

TEST_F(SpaceInvokeTest, PerMemberCountsAndTheirSum) {
    Ref<FullSpaceDef> def = ordersDef();
    space->setFullSpaceDef(def.get());
    space->answer = [](SpaceReq*) { return counts({{"m1", 2}, {"m2", 0}, {"m3", 5}}); };
    Ref<Core::Map> perMember;
    ASSERT_FALSE(space->update(perMember, StringValue("set a = 1 where a > 0"), false));
    ASSERT_TRUE(perMember);
    EXPECT_EQ(3u, perMember->size());
    EXPECT_EQ(5u, perMember->getValue(Core::Value("m3"))->getUint64());
    uint64_t total = 99;
    ASSERT_FALSE(space->update(total, StringValue("set a = 1"), false));
    EXPECT_EQ(7u, total);
    ASSERT_FALSE(space->clear(total, StringValue("")));
    EXPECT_EQ(7u, total);
    EXPECT_TRUE(dynamic_cast<ClearAllReq*>(space->posted.back()->getMessage()));
    EXPECT_TRUE(dynamic_cast<UpdateAllReq*>(space->posted.front()->getMessage()));

    space->answer = [](SpaceReq*) { return nack("protocol_timeout"); };
    total = 99;
    EXPECT_TRUE(space->update(total, StringValue("set a = 1"), false));
    EXPECT_EQ(0u, total);
    total = 99;
    EXPECT_TRUE(space->clear(total, StringValue("a > 0")));
    EXPECT_EQ(0u, total);

    // A clear filter that does not parse sends nothing.
    const size_t before = space->posted.size();
    EXPECT_TRUE(space->clear(total, StringValue("a = = (")));
    EXPECT_EQ(before, space->posted.size());
}

// A gathered answer: member id text to that seeder's answer map.
Ref<SpaceRsp> gathered(std::initializer_list<std::pair<const char*, Ref<Core::HashMap>>> perMember) {
    Ref<Core::TreeMap> map(new Core::TreeMap());
    for (const auto& m : perMember) map->insert(Core::Value(m.first), Core::Value(m.second.get()));
    return Ref<SpaceRsp>(new ObjectAck(nullptr, map.get()));
}

Ref<Core::HashMap> answerWith(const char* key, const Core::Value& value) {
    Ref<Core::HashMap> answer(new Core::HashMap());
    if (!value.isNone()) answer->insert(Core::Value(key), value);
    return answer;
}

std::string paramOf(SpaceRequest* request, const char* key) {
    auto* message = dynamic_cast<GenericManyReq*>(request->getMessage());
    const Core::Value* value = message ? message->getParams()->getValue(Core::Value(key)) : nullptr;
    Core::String* text = value ? value->getString() : nullptr;
    return text ? text->c_str() : std::string();
}

TEST_F(SpaceInvokeTest, CountsSumEveryAnswerAndAskOnlyReadySeeders) {
    space->setFullSpaceDef(ordersDef().get());
    space->answer = [](SpaceReq*) {
        return gathered({{"m1", answerWith("count", Core::Value(int64_t(4)))},
                         {"m2", answerWith("count", Core::Value(int64_t(0)))},
                         {"m3", answerWith("count", Core::Value(int64_t(3)))}});
    };
    unsigned long count = 99;
    ASSERT_FALSE(space->getEntryHandlesCount(count, 0, StringValue("a > 1")));
    EXPECT_EQ(7u, count);
    SpaceRequest* sent = space->posted.back().get();
    EXPECT_EQ("size", paramOf(sent, "$method"));
    EXPECT_EQ("a > 1", paramOf(sent, "filter"));
    auto* message = dynamic_cast<GenericManyReq*>(sent->getMessage());
    EXPECT_EQ(0u, message->getParams()->getValue(Core::Value("instance_num"))->getUint64());
    EXPECT_TRUE(message->isForReady());

    space->answer = [](SpaceReq*) { return gathered({}); };
    Ref<Core::Map> perSeeder;
    ASSERT_FALSE(space->getEntryHandlesCount(perSeeder, 0, StringValue("")));
    ASSERT_TRUE(perSeeder);
    EXPECT_EQ(0u, perSeeder->size());
    ASSERT_FALSE(space->getEntryHandlesCount(count, 0, StringValue("")));
    EXPECT_EQ(0u, count);

    space->answer = [](SpaceReq*) { return nack("bad_query"); };
    count = 99;
    Err err = space->getEntryHandlesCount(count, 0, StringValue("a = = ("));
    ASSERT_TRUE(err);
    EXPECT_EQ(std::string("bad_query"), err->getRootCause().str());
    EXPECT_EQ(0u, count);
    perSeeder = Ref<Core::Map>(new Core::TreeMap());
    EXPECT_TRUE(space->getEntryHandlesCount(perSeeder, 0, StringValue("")));
    EXPECT_FALSE(perSeeder) << "a failed call leaves no answers";
}

TEST_F(SpaceInvokeTest, ExtremesSkipSeedersWithoutEntries) {
    space->setFullSpaceDef(ordersDef().get());
    // The seeder without entries sorts between the others so a fold that
    // let its empty value in would lose the first seeder's value.
    space->answer = [](SpaceReq*) {
        return gathered({{"m1", answerWith("result", Core::Value(int64_t(5)))},
                         {"m2", answerWith("result", Core::Value())},
                         {"m3", answerWith("result", Core::Value(int64_t(-2)))},
                         {"m4", answerWith("result", Core::Value(int64_t(9)))}});
    };
    Core::Value maximum, minimum;
    ASSERT_FALSE(space->getMax(maximum, StringValue("a")));
    EXPECT_EQ(9, maximum.getInt64());
    EXPECT_EQ("max", paramOf(space->posted.back().get(), "$method"));
    EXPECT_EQ("a", paramOf(space->posted.back().get(), "field"));
    EXPECT_FALSE(space->posted.back()->getMessage()->isForReady());
    ASSERT_FALSE(space->getMin(minimum, StringValue("a")));
    EXPECT_EQ(-2, minimum.getInt64());
    EXPECT_EQ("min", paramOf(space->posted.back().get(), "$method"));

    space->answer = [](SpaceReq*) { return gathered({{"m1", answerWith("result", Core::Value())}}); };
    Core::Value none;
    ASSERT_FALSE(space->getMax(none, StringValue("a")));
    EXPECT_TRUE(none.isNone());
    ASSERT_FALSE(space->getMin(none, StringValue("a")));
    EXPECT_TRUE(none.isNone());

    space->answer = [](SpaceReq*) { return Ref<SpaceRsp>(); };
    Core::Value kept(int64_t(1));
    Err err = space->getMax(kept, StringValue("a"));
    ASSERT_TRUE(err);
    EXPECT_EQ(std::string("no_rsp"), err->getRootCause().str());
    EXPECT_EQ(1, kept.getInt64());
}

Ref<Core::HashMap> planOf(std::initializer_list<std::pair<const char*, Core::Value>> fields) {
    Ref<Core::HashMap> plan(new Core::HashMap());
    for (const auto& f : fields) plan->insert(Core::Value(f.first), f.second);
    Ref<Core::HashMap> answer(new Core::HashMap());
    answer->insert(Core::Value("plan"), Core::Value(plan.get()));
    return answer;
}

TEST_F(SpaceInvokeTest, ExplanationsAreOneLinePerSeederInMemberIdOrder) {
    space->setFullSpaceDef(ordersDef().get());
    space->answer = [](SpaceReq*) {
        return gathered({{"m2", planOf({{"member_name", Core::Value("late")},
                                        {"scan_type", Core::Value("TableScan")},
                                        {"estimate_cost", Core::Value(int64_t(40))}})},
                         {"m1", planOf({{"member_name", Core::Value("early")},
                                        {"scan_type", Core::Value("IndexScan")},
                                        {"index_name", Core::Value("idx")},
                                        {"estimate_cost", Core::Value(int64_t(12))}})}});
    };
    StringValue text;
    ASSERT_FALSE(space->explainQuery(text, StringValue("a > 1")));
    EXPECT_EQ(std::string("{ Member-Name: early, Scan-Type: IndexScan, Index-Name: idx, Estimate-Cost: 12 }\n"
                          "{ Member-Name: late, Scan-Type: TableScan, Index-Name: , Estimate-Cost: 40 }\n"),
              text.str());
    EXPECT_EQ("explainQuery", paramOf(space->posted.back().get(), "$method"));
    EXPECT_EQ("a > 1", paramOf(space->posted.back().get(), "filter"));
    EXPECT_TRUE(space->posted.back()->getMessage()->isForReady());

    Ref<Core::Map> plans;
    ASSERT_FALSE(space->getExplainQueryMap(plans, StringValue("a > 1")));
    ASSERT_TRUE(plans);
    EXPECT_EQ(2u, plans->size());
    EXPECT_TRUE(plans->getValue(Core::Value("early")));

    space->answer = [](SpaceReq*) { return gathered({}); };
    ASSERT_FALSE(space->explainQuery(text, StringValue("")));
    EXPECT_EQ(std::string(), text.str());

    space->answer = [](SpaceReq*) { return nack("bad_query"); };
    StringValue kept("kept");
    EXPECT_TRUE(space->explainQuery(kept, StringValue("a = = (")));
    EXPECT_EQ(std::string("kept"), kept.str());
}

}  // namespace
