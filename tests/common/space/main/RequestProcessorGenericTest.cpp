#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SeederFixtures.h"
#include "common/space/main/message/GenericAck.h"
#include "common/space/main/message/GenericManyReq.h"
#include "common/space/main/message/GenericReq.h"
#include "common/space/main/message/InvokeKeyReq.h"
#include "common/space/main/message/InvokeMemberReq.h"
#include "common/space/main/message/MapAck.h"
#include "common/space/main/message/MapReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "core/collection/HashMap.h"
#include "core/collection/MemberIdList.h"
#include "core/collection/TreeMap.h"
#include "core/lang/String.h"

using namespace SeederFix;
using ReqFix::codeOf;

namespace {

struct RequestProcessorGenericTest : SeederFixture<SeederProcessor> {
    RequestProcessorGenericTest() { host->pool = pool.get(); }

    Core::Ref<MapReq> mapReq(const char* name, int32_t scope = -1) {
        Core::Ref<Core::TreeMap> map(new Core::TreeMap());
        map->insert(Core::Value("name"), Core::Value(name));
        if (scope != -1) map->insert(Core::Value("entry_scope"), Core::Value(scope));
        return Core::Ref<MapReq>(new MapReq(ReqTest::id(40).get(), map.get()));
    }
    // The answer map of the one MapAck handed to the local response processor.
    Core::Map* answer() {
        std::vector<MapAck*> acks = deliveredOf<MapAck>();
        return acks.size() == 1 ? acks[0]->getMap() : nullptr;
    }
    std::vector<uint16_t> seedersIn(Core::Map* map) {
        std::vector<uint16_t> out;
        auto* list = dynamic_cast<Core::MemberIdList*>(map->getValue(Core::Value("seeder_list"))->getObject());
        if (list)
            for (uint64_t i = 0; i < list->size(); ++i) out.push_back((*list)[i].getPort());
        return out;
    }
    Core::Ref<Core::Tuple> keyOwnedBy(uint16_t owner, uint16_t replica) {
        host->seeders = {{true, member(owner), ReqFix::SEEDER}, {true, member(replica), ReqFix::SEEDER}};
        return store.key(7);
    }
    Core::Ref<Core::HashMap> params(const char* method) {
        Core::Ref<Core::HashMap> map(new Core::HashMap());
        if (method) map->insert(Core::Value("$method"), Core::Value(method));
        return map;
    }

    Core::Ref<KeptPool> pool{new KeptPool()};
};

}  // namespace

// ---------------------------------------------------------------------------
// Map requests

TEST_F(RequestProcessorGenericTest, TupleSizeSumsTheImagesOfTheMembersEntries) {
    auto empty = mapReq("tuple_size");
    ASSERT_FALSE(processor->process(empty.get()));
    ASSERT_TRUE(answer());
    EXPECT_EQ(answer()->getValue(Core::Value("size"))->getUint64(), 0u);
    EXPECT_EQ(answer()->getValue(Core::Value("count"))->getUint64(), 0u);

    host->delivered.clear();
    fill(0, 3);
    uint64_t images = 0;
    for (long id = 0; id < 3; ++id)
        images += store.store->getStoredEntry(store.key(id).get())->getValueTuple()->getImageSize();
    ASSERT_GT(images, 0u);
    auto sized = mapReq("tuple_size");
    ASSERT_FALSE(processor->process(sized.get()));
    ASSERT_TRUE(answer());
    EXPECT_EQ(answer()->getValue(Core::Value("size"))->getType(), Core::TYPE_UINT64);
    EXPECT_EQ(answer()->getValue(Core::Value("size"))->getUint64(), images);
    EXPECT_EQ(answer()->getValue(Core::Value("count"))->getUint64(), 3u);
}

TEST_F(RequestProcessorGenericTest, SeedersAreListedByScope) {
    host->seederPorts = {1, 2, 3};
    host->viewNum = 12;
    struct Case {
        int32_t scope;
        int32_t peerState;
        std::vector<uint16_t> seeders;
    } cases[] = {
        {1, SpaceMemberDescriptor::leech_state, {}},
        {1, SpaceMemberDescriptor::seeder_state, {1}},
        {1, SpaceMemberDescriptor::leech_to_seeder_state, {1}},
        {0, SpaceMemberDescriptor::leech_state, {1, 2, 3}},
        {-1, SpaceMemberDescriptor::seeder_state, {1, 2, 3}},  // no scope given
    };
    for (const Case& c : cases) {
        host->delivered.clear();
        host->localPeerState = c.peerState;
        auto r = mapReq("space.get_seeders", c.scope);
        ASSERT_FALSE(processor->process(r.get()));
        ASSERT_TRUE(answer()) << c.scope << " " << c.peerState;
        EXPECT_EQ(seedersIn(answer()), c.seeders) << c.scope << " " << c.peerState;
        EXPECT_EQ(answer()->getValue(Core::Value("view_num"))->getType(), Core::TYPE_UINT32);
        EXPECT_EQ(answer()->getValue(Core::Value("view_num"))->getUint32(), 12u);
    }
}

TEST_F(RequestProcessorGenericTest, OtherMapRequestsAreNotAnsweredHere) {
    auto r = mapReq("size");
    EXPECT_FALSE(processor->process(r.get()));
    EXPECT_TRUE(host->delivered.empty());
    EXPECT_TRUE(host->sends.empty());
}

// ---------------------------------------------------------------------------
// Key invocation

TEST_F(RequestProcessorGenericTest, AKeyInvocationIsQueuedAtTheKeysOwner) {
    struct Case {
        const char* where;
        uint16_t owner;
        bool arrived;       // came from member 2 addressed to this member as owner
        uint32_t viewAsked;
        size_t queued;
        std::vector<uint16_t> sentTo;
    } cases[] = {
        {"issued here, owned here", 1, false, 0, 1, {}},
        {"issued here, owned by 2", 2, false, 0, 0, {2}},
        {"arrived at its owner", 1, true, 7, 1, {}},
        {"arrived under an older view", 1, true, 6, 0, {}},
    };
    for (const Case& c : cases) {
        pool->queued.clear();
        host->sends.clear();
        host->invokeCount = 0;
        Core::Ref<Core::Tuple> key = keyOwnedBy(c.owner, c.owner == 1 ? 2 : 1);
        Core::Ref<Core::ResourceId> rid(new Core::ResourceId(member(c.arrived ? 2 : 1), 50));
        Core::Ref<InvokeKeyReq> r(new InvokeKeyReq(rid.get(), key.get(), nullptr, "inc", "space"));
        Core::Ref<ReqFix::KeptSends> connection(new ReqFix::KeptSends());
        if (c.arrived) {
            r->setInstanceNum(0);
            r->setViewNum(c.viewAsked);
            r->setConnection(connection.get());
        }
        ASSERT_FALSE(processor->process(r.get())) << c.where;
        ASSERT_EQ(pool->queued.size(), c.queued) << c.where;
        EXPECT_EQ(host->invokeCount, static_cast<int>(c.queued)) << c.where;
        EXPECT_EQ(sentPorts(), c.sentTo) << c.where;
        if (c.queued) {
            EXPECT_EQ(pool->queued[0].first.get(), r.get());
            EXPECT_EQ(pool->queued[0].second, pool->getDefaultPriority());
        }
        for (const auto& s : host->sends) EXPECT_EQ(s.instanceSeen, 0) << "the owner gets it as owner";
    }
}

TEST_F(RequestProcessorGenericTest, AnInvocationWithoutAWorkerPoolFails) {
    host->pool = nullptr;
    Core::Ref<InvokeKeyReq> r(new InvokeKeyReq(ReqTest::id(51).get(), keyOwnedBy(1, 2).get(), nullptr, "inc", "space"));
    EXPECT_EQ(codeOf(processor->process(r.get())), "actor_stopped");
}

// ---------------------------------------------------------------------------
// Member invocation

TEST_F(RequestProcessorGenericTest, AMemberInvocationGoesTowardsItsTarget) {
    host->kinds[5] = ResponseHost::REMOTE_CLIENT_NODE;
    struct Case {
        const char* target;
        uint16_t port;
        bool relay;
        const char* code;
        size_t queued;
        std::vector<uint16_t> sentTo;
        const char* key;
    } cases[] = {
        {"this member", 1, true, "", 1, {}, ""},
        {"another member", 2, true, "", 0, {2}, "ms.space"},
        {"an unknown member", 9, true, "peer_not_found", 0, {}, ""},
        {"a remote client, issued here", 5, true, "", 0, {5}, "ms.space"},
        {"a remote client, relayed to its proxy", 5, false, "", 0, {5}, "ms.workerpool"},
    };
    for (const Case& c : cases) {
        pool->queued.clear();
        host->sends.clear();
        host->clientSends.clear();
        host->invokeCount = 0;
        Core::Ref<InvokeMemberReq> r(
            new InvokeMemberReq(ReqTest::id(60).get(), member(c.port), nullptr, "where", "space"));
        r->setDoRelay(c.relay);
        bool relaySent = c.relay;
        host->onClientSend = [&](Core::Object* sent) {
            relaySent = static_cast<InvokeMemberReq*>(sent)->isDoRelay();
        };
        Core::Ref<Core::Exception> err = processor->process(r.get());
        EXPECT_EQ(codeOf(err), c.code) << c.target;
        EXPECT_EQ(host->invokeCount, 1) << c.target << ": counted even when it fails";
        EXPECT_EQ(pool->queued.size(), c.queued) << c.target;
        EXPECT_EQ(sentPorts(), c.sentTo) << c.target;
        if (!host->sends.empty()) {
            EXPECT_EQ(host->sends[0].key, c.key) << c.target;
        }
        if (err) {
            EXPECT_EQ(err->getRootMsg().str(), "member_id=" + member(9).toString().str());
        }
        if (c.port == 5) {
            ASSERT_EQ(host->clientSends.size(), 1u);
            // Relayed through the proxies with the flag cleared in the copy
            // sent; the request itself keeps it.
            EXPECT_EQ(host->clientSends[0].relay, c.relay) << c.target;
            EXPECT_EQ(host->clientSends[0].all, c.relay) << c.target;
            EXPECT_FALSE(relaySent) << c.target;
            EXPECT_EQ(r->isDoRelay(), c.relay) << c.target;
        }
    }
}

// ---------------------------------------------------------------------------
// Generic requests

TEST_F(RequestProcessorGenericTest, GenericMethodsAreAnsweredOncePerSeederByMemberText) {
    withResponses();
    fill(0, 20);
    store.put({100, 42}, 1);  // a replica: counted only when its copy number is asked
    host->seederPorts = {1, 2, 3};
    def->setWriteTimeout(30);
    def->setSpaceWait(1000);
    struct Case {
        const char* method;
        const char* argKey;
        const char* argValue;
        const char* resultKey;
        std::function<void(const Core::Value&)> check;
    } cases[] = {
        {"size", "filter", "a = 4", "count", [](const Core::Value& v) { EXPECT_EQ(v.getInt64(), 2); }},
        {"size", nullptr, nullptr, "count", [](const Core::Value& v) { EXPECT_EQ(v.getInt64(), 20); }},
        {"min", "field", "a", "result", [](const Core::Value& v) { EXPECT_EQ(v.getInt64(), 0); }},
        {"max", "field", "a", "result", [](const Core::Value& v) { EXPECT_EQ(v.getInt64(), 42); }},
        {"explainQuery", "filter", "a = 4", "plan",
         [](const Core::Value& v) {
             auto* plan = dynamic_cast<Core::Map*>(v.getObject());
             ASSERT_TRUE(plan);
             Core::String* name = plan->getValue(Core::Value("member_name"))->getString();
             ASSERT_TRUE(name);
             EXPECT_STREQ(name->c_str(), "member-one");
             EXPECT_FALSE(plan->getValue(Core::Value("scan_type"))->isNone());
         }},
    };
    for (const Case& c : cases) {
        host->sends.clear();
        Core::Ref<Core::HashMap> args = params(c.method);
        if (c.argKey) args->insert(Core::Value(c.argKey), Core::Value(c.argValue));
        Core::Ref<GenericManyReq> many(new GenericManyReq(ReqTest::id(70).get(), args.get()));
        auto record = issue(many.get());
        ASSERT_FALSE(processor->process(many.get())) << c.method;

        std::vector<GenericReq*> children = sentOf<GenericReq>();
        ASSERT_EQ(children.size(), 2u);
        for (GenericReq* child : children) {
            EXPECT_EQ(child->getParams(), args.get());
            EXPECT_EQ(child->getParentRequestId()->compare(many->getRequestId()), 0);
            SpaceRequest* waiting = manager->getRequest(child->getRequestId());
            ASSERT_TRUE(waiting);
            EXPECT_EQ(waiting->getInitialProtocolLives(), 1);  // 30 ms
            EXPECT_EQ(waiting->getInitialSpaceLives(), 20);    // 1000 ms
        }
        // The other two seeders answer as this one did.
        auto* gathered = dynamic_cast<ObjectAck*>(record->getResponse());
        ASSERT_TRUE(gathered);
        auto* answers = dynamic_cast<Core::Map*>(gathered->getObject());
        ASSERT_TRUE(answers);
        ASSERT_EQ(answers->size(), 1u) << c.method;
        const Core::Value* mine = answers->getValue(Core::Value::fromString(member(1).toString()));
        ASSERT_FALSE(mine->isNone()) << c.method;
        auto* result = dynamic_cast<Core::Map*>(mine->getObject());
        ASSERT_TRUE(result);
        c.check(*result->getValue(Core::Value(c.resultKey)));
        for (size_t i = 0; i < children.size(); ++i) {
            Core::Ref<GenericAck> theirs(new GenericAck(children[i], member(static_cast<uint16_t>(2 + i))));
            theirs->getResultMap()->insert(Core::Value(c.resultKey), Core::Value(static_cast<int64_t>(1)));
            ASSERT_FALSE(host->responses->processSpaceRsp(theirs.get()));
        }
        EXPECT_EQ(answers->size(), 3u) << c.method;
        for (uint16_t port : {1, 2, 3})
            EXPECT_FALSE(answers->getValue(Core::Value::fromString(member(port).toString()))->isNone());
        EXPECT_TRUE(record->isComplete()) << c.method;
    }
}

TEST_F(RequestProcessorGenericTest, UnknownGenericMethodsFail) {
    struct Case {
        const char* method;  // null: no "$method"
        const char* message;
    } cases[] = {
        {nullptr, "no method name provided"},
        {"count", "not implemented method count"},
        {"", "not implemented method "},
        {"Size", "not implemented method Size"},
    };
    for (const Case& c : cases) {
        Core::Ref<GenericManyReq> many(new GenericManyReq(ReqTest::id(71).get(), params(c.method).get()));
        Core::Ref<GenericReq> one(new GenericReq(ReqTest::id(72).get(), many.get()));
        Core::Ref<Core::Exception> err = processor->process(one.get());
        EXPECT_EQ(codeOf(err), "unexpected_message");
        if (err) {
            EXPECT_EQ(err->getRootMsg().str(), c.message);
        }
    }
    EXPECT_TRUE(host->delivered.empty());
}

TEST_F(RequestProcessorGenericTest, WithoutSeedersAGenericRequestEndsWithAnEmptyMap) {
    Core::Ref<GenericManyReq> many(new GenericManyReq(ReqTest::id(73).get(), params("size").get()));
    auto record = issue(many.get());
    ASSERT_FALSE(processor->process(many.get()));
    auto* gathered = dynamic_cast<ObjectAck*>(record->getResponse());
    ASSERT_TRUE(gathered);
    auto* answers = dynamic_cast<Core::TreeMap*>(gathered->getObject());
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->size(), 0u);
    EXPECT_TRUE(record->isComplete());
}
