#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BulkFixtures.h"
#include "common/space/main/message/CleanAck.h"
#include "common/space/main/message/CleanReq.h"
#include "common/space/main/message/ObjectAck.h"
#include "core/collection/TreeMap.h"
#include "common/space/main/operation/OpResult.h"
#include "support/ModuleLines.h"

using namespace BulkFix;
using ReqFix::codeOf;
using ReqFix::routeOf;

namespace {

struct CleanTest : BulkFixture {
    CleanTest() {
        def->setReplicationPolicy(SpaceDef::SYNC_REPLICATION);
        def->setReplicationCount(1);
        host->peers[4] = ReqFix::SEEDER;
        store.put({1, 1});
    }

    // The clean that the member where a persist of key 1 completed (member
    // 3) sends along the key's route.
    Core::Ref<CleanReq> cleanOf(uint64_t n, std::initializer_list<uint16_t> route, uint32_t instance,
                                bool retry = true) {
        Core::Ref<Core::Tuple> key = store.key(1);
        Core::Ref<CleanReq> clean(new CleanReq(
            Core::Ref<Core::ResourceId>(new Core::ResourceId(member(3), n)).get(), key.get(), key->getDigest(),
            CleanReq::PUT_UPDATE, ReqTest::id(77).get()));
        clean->setRetry(retry);
        clean->setRoute(routeOf(route).get());
        clean->setInstanceNum(instance);
        clean->setViewNum(7);
        clean->setViewNumSet(true);
        return clean;
    }

    // Where the processor sent things, as "port:class".
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& s : host->sends)
            out.push_back(std::to_string(s.port) + ":" + s.object->getCommonType().getName());
        return out;
    }

    void forget() {
        StoredEntry* entry = store.store->getStoredEntry(store.key(1).get());
        if (entry) {
            ASSERT_FALSE(store.store->eraseEntry(Core::Ref<StoredEntry>::share(entry)));
        }
    }

    // Completes the clean in flight on key 1, as its completion would.
    void settle(uint64_t n) {
        Core::Ref<OpResult> result(new OpResult());
        Core::Ref<Core::ResourceId> id(new Core::ResourceId(member(3), n));
        ASSERT_FALSE(store.store->completeClean(result.get(), id.get(), store.key(1).get(), ReqTest::id(77).get()));
    }
};

TEST_F(CleanTest, ACleanOfAKeyInTransitionIsForwardedAndReplayedOnceTheKeySettles) {
    ASSERT_FALSE(processor->processSpaceReq(cleanOf(1, {1, 2}, 0).get()));
    EXPECT_EQ((std::vector<std::string>{"2:CleanReq"}), sent());

    // The key is cleaning: the second clean is still forwarded, and waits on
    // the key here.
    Core::Ref<CleanReq> second = cleanOf(2, {1, 2}, 0);
    ASSERT_FALSE(processor->processSpaceReq(second.get()));
    EXPECT_EQ((std::vector<std::string>{"2:CleanReq", "2:CleanReq"}), sent());
    EXPECT_TRUE(store.host.postedOf<StoreRetryMsg>().empty());

    settle(1);
    auto retries = store.host.postedOf<StoreRetryMsg>();
    ASSERT_EQ(1u, retries.size());
    ASSERT_EQ(1u, retries[0].first->list->size());
    EXPECT_EQ(2u, retries[0].first->list->at(0)->getRequestId()->getNumber());
    ASSERT_FALSE(processor->processRetryMsg(retries[0].first));
    EXPECT_EQ(3u, sent().size());
    // This time the replayed clean took the key; its completion frees it.
    settle(2);
    EXPECT_EQ(1u, store.host.postedOf<StoreRetryMsg>().size());
}

TEST_F(CleanTest, TheOwnerAndTheCopiesFollowTheirRules) {
    const struct {
        const char* what;
        std::initializer_list<uint16_t> route;
        uint32_t instance;
        bool retry;
        bool busy;  // another clean holds the key
        bool missing;
        bool async;
        const char* code;
        std::vector<std::string> sent;
        int inconsistencies;
    } cases[] = {
        {"owner", {1, 2}, 0, true, false, false, false, "", {"2:CleanReq"}, 0},
        {"owner, asynchronous replication answers at once", {1, 2}, 0, true, false, false, true, "",
         {"2:CleanReq", "3:CleanAck"}, 0},
        {"owner, key busy, not a retry", {1, 2}, 0, false, true, false, false, "", {}, 0},
        {"owner, missing key, not a retry", {1, 2}, 0, false, false, true, false, "entry_not_found", {}, 0},
        {"owner, missing key, a retry", {1, 2}, 0, true, false, true, false, "", {"2:CleanReq"}, 0},
        {"copy, missing key", {2, 1, 4}, 1, false, false, true, false, "", {"4:CleanReq"}, 1},
        {"last copy answers the requester", {2, 1}, 1, true, false, false, false, "", {"3:CleanAck"}, 0},
        {"last copy, key busy", {2, 1}, 1, true, true, false, false, "", {"3:SpaceNack"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        def->setReplicationPolicy(c.async ? SpaceDef::ASYNC_REPLICATION : SpaceDef::SYNC_REPLICATION);
        if (c.busy) {
            ASSERT_FALSE(processor->processSpaceReq(cleanOf(90, {1}, 0).get()));
        }
        if (c.missing) forget();
        host->sends.clear();
        TestLog::ModuleLines lines("ms.space");
        EXPECT_EQ(c.code, codeOf(processor->processSpaceReq(cleanOf(5, c.route, c.instance, c.retry).get())));
        EXPECT_EQ(c.sent, sent());
        EXPECT_EQ(static_cast<size_t>(c.inconsistencies), lines.count(Core::LogDefs::WARNING, "inconsistency detected"));
        if (c.busy) settle(90);
        forget();
        store.put({1, 1});
        host->posted.clear();
    }
}

// The owner first brings a key in line with its new holders: a clean taken
// over by that goes no further now, and its failure is the clean's.
TEST_F(CleanTest, TheOwnerLetsTheKeysSynchronisationTakeTheCleanOver) {
    struct Syncing : RequestProcessor {
        Core::Ref<Core::Exception> syncEntry(bool& takenOver, SpaceReq* request) override {
            asked.push_back(request->getRequestId()->getNumber());
            takenOver = takeOver;
            return refuse ? XQ_ERROR(SpaceErrors::REQUESTID_NOT_AVAILABLE, "no ids") : nullptr;
        }
        std::vector<uint64_t> asked;
        bool takeOver = false;
        bool refuse = false;
    };
    Core::Ref<Syncing> syncing(new Syncing());
    syncing->initialize(components.get());
    const struct {
        bool takeOver;
        bool refuse;
        const char* code;
        size_t sent;
    } cases[] = {{false, false, "", 1}, {true, false, "", 0}, {false, true, "requestid_not_available", 0}};
    uint64_t n = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        syncing->takeOver = c.takeOver;
        syncing->refuse = c.refuse;
        host->sends.clear();
        EXPECT_EQ(c.code, codeOf(syncing->processSpaceReq(cleanOf(++n, {1, 2}, 0).get())));
        EXPECT_EQ(c.sent, sent().size());
        settle(n);
    }
    // Copies after the owner never ask.
    ASSERT_FALSE(syncing->processSpaceReq(cleanOf(++n, {2, 1}, 1).get()));
    EXPECT_EQ((std::vector<uint64_t>{21, 22, 23}), syncing->asked);
}

TEST_F(CleanTest, ACleanStartedHereGoesToTheKeysOwner) {
    host->seeders = {{true, member(2), ReqFix::SEEDER}, {true, member(1), ReqFix::SEEDER}};
    Core::Ref<CleanReq> clean = cleanOf(6, {}, static_cast<uint32_t>(-1));
    clean->setRoute(nullptr);
    clean->setViewNum(0);
    ASSERT_FALSE(processor->processSpaceReq(clean.get()));
    ASSERT_EQ((std::vector<std::string>{"2:CleanReq"}), sent());
    EXPECT_EQ(0, host->sends[0].instanceSeen);
    EXPECT_EQ(7u, clean->getViewNum());

    // As owner the clean goes on here.
    host->sends.clear();
    host->seeders = {{true, member(1), ReqFix::SEEDER}, {true, member(2), ReqFix::SEEDER}};
    clean = cleanOf(7, {}, static_cast<uint32_t>(-1));
    clean->setRoute(nullptr);
    ASSERT_FALSE(processor->processSpaceReq(clean.get()));
    EXPECT_EQ((std::vector<std::string>{"2:CleanReq"}), sent());
    EXPECT_EQ(1, host->sends[0].instanceSeen);
}

// Clear-all and update-all at the member that asks: one share per seeder,
// the answer map made at once, the local share run in the same turn.
struct BulkFanOutTest : BulkFixture {
    // The request of the given kind as the space issues it here.
    Core::Ref<SpaceReq> issue(bool clear, const char* filter = "a = 1") {
        Core::Ref<SpaceReq> message;
        if (clear) {
            message = new ClearAllReq(ReqTest::id(50).get(), Core::Ref<SpaceFilter>(new SpaceFilter(filter)).get());
        } else {
            Core::Ref<UpdateAllReq> update = updateFor("SET a = 2 WHERE a = 1", true);
            message = new UpdateAllReq(ReqTest::id(50).get(), update->getUpdateStmt(), true, ReqTest::id(49).get());
        }
        record = new SpaceRequest(message.get(), lock.get(), SpaceRequest::ETERNAL_LIFE, SpaceRequest::ETERNAL_LIFE);
        manager->addRequest(message->getRequestId(), record.get());
        return message;
    }
    Core::Ref<SpaceRequest> record;
};

TEST_F(BulkFanOutTest, EachSeederGetsItsShareAndTheLocalOneRunsAtOnce) {
    fill(3);
    host->viewNum = 9;
    bulk->seederPorts = {1, 2, 3};
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "clear" : "update");
        host->sends.clear();
        host->posted.clear();
        Core::Ref<SpaceReq> message = issue(clear);
        message->setInstanceNum(static_cast<uint32_t>(-1));
        ASSERT_FALSE(processor->processSpaceReq(message.get()));
        EXPECT_EQ(9u, message->getViewNum());
        ASSERT_EQ(2u, host->sends.size());
        std::set<uint64_t> ids;
        for (size_t i = 0; i < 2; ++i) {
            const auto& send = host->sends[i];
            EXPECT_EQ(i + 2, send.port);
            EXPECT_EQ(0, send.instanceSeen);
            auto* share = static_cast<SpaceReq*>(send.object.get());
            EXPECT_EQ(9u, share->getViewNum());
            ids.insert(share->getRequestId()->getNumber());
            if (clear) {
                auto* c = dynamic_cast<ClearReq*>(share);
                ASSERT_TRUE(c);
                EXPECT_EQ("a = 1", c->getFilter().str());
                ASSERT_TRUE(c->getSpaceFilter());
                EXPECT_TRUE(c->getSpaceFilter()->getQueryStmt());
            } else {
                auto* u = dynamic_cast<UpdateAllReq*>(share);
                ASSERT_TRUE(u);
                EXPECT_EQ(static_cast<UpdateAllReq*>(message.get())->getUpdateStmt(), u->getUpdateStmt());
                EXPECT_TRUE(u->isInPlace());
                EXPECT_EQ(49u, u->getParentRequestId()->getNumber());
            }
            SpaceRequest* waiting = manager->getRequest(share->getRequestId());
            ASSERT_TRUE(waiting);
            EXPECT_EQ(record.get(), waiting->getParent());
            EXPECT_EQ(SpaceRequest::ETERNAL_LIFE, waiting->getInitialProtocolLives());
            EXPECT_EQ(SpaceRequest::ETERNAL_LIFE, waiting->getInitialSpaceLives());
            EXPECT_TRUE(waiting->isStopwatch());
            EXPECT_FALSE(waiting->isRetry());
        }
        EXPECT_EQ(2u, ids.size());
        // The answer map is there before any seeder answers; the local
        // share already handed over its writes.
        auto* collecting = dynamic_cast<ObjectAck*>(record->getResponse());
        ASSERT_TRUE(collecting);
        auto* counts = dynamic_cast<Core::TreeMap*>(collecting->getObject());
        ASSERT_TRUE(counts);
        EXPECT_EQ(0u, counts->size());
        EXPECT_EQ(3u, writes().size());
        EXPECT_EQ(3u, record->getChildCount());
        EXPECT_FALSE(record->isComplete());
        answer(0, 3);
        record->cancel(manager.get());
    }
}

TEST_F(BulkFanOutTest, WithoutSeedersTheAnswerIsAnEmptyMapAtOnce) {
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "clear" : "update");
        Core::Ref<SpaceReq> message = issue(clear);
        message->setInstanceNum(static_cast<uint32_t>(-1));
        ASSERT_FALSE(processor->processSpaceReq(message.get()));
        EXPECT_TRUE(record->isComplete());
        auto* collecting = dynamic_cast<ObjectAck*>(record->getResponse());
        ASSERT_TRUE(collecting);
        EXPECT_EQ(0u, static_cast<Core::TreeMap*>(collecting->getObject())->size());
        EXPECT_TRUE(host->sends.empty());
    }
}

TEST_F(BulkFanOutTest, NothingIsSentForAnInvalidFilterOrWithoutAnAcceptedView) {
    bulk->seederPorts = {1, 2};
    Core::Ref<SpaceReq> bad = issue(true, "nosuch = 1");
    bad->setInstanceNum(static_cast<uint32_t>(-1));
    EXPECT_EQ("unknown_field", codeOf(processor->process(static_cast<ClearAllReq*>(bad.get()))));
    for (bool clear : {true, false}) {
        host->viewAccepted = false;
        Core::Ref<SpaceReq> message = issue(clear);
        message->setInstanceNum(static_cast<uint32_t>(-1));
        EXPECT_FALSE(processor->processSpaceReq(message.get()));
        EXPECT_FALSE(record->getResponse());
    }
    EXPECT_TRUE(host->sends.empty());
    EXPECT_TRUE(writes().empty());
}

}  // namespace
