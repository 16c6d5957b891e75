#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BulkFixtures.h"
#include "common/space/main/UpdateHandler.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/UpdateKeyReq.h"
#include "common/space/main/operation/OpResult.h"
#include "core/collection/Map.h"

using namespace BulkFix;
using ReqFix::codeOf;

namespace {

using UpdateTest = BulkFixture;

long valueOf(Core::Tuple* tuple, const char* field) { return tuple->getValueByName(field).getInt64(); }

TEST_F(UpdateTest, EachPutIsConditionalOnTheTupleAsRead) {
    for (long id = 1; id <= 3; ++id) store.put({id, 1, nullptr, "x"});
    def->setLockTtl(700);
    Core::Ref<UpdateAllReq> update = updateFor("SET a = a + 10 WHERE id > 0", false);
    ASSERT_FALSE(processor->processSpaceReq(update.get()));
    ASSERT_EQ(3u, writes().size());
    std::map<long, PutReq*> puts;
    for (SpaceRequest* w : writes()) {
        auto* put = dynamic_cast<PutReq*>(w->getMessage());
        ASSERT_TRUE(put);
        puts[valueOf(put->getTuple(), "id")] = put;
        EXPECT_EQ(11, valueOf(put->getTuple(), "a"));
        ASSERT_TRUE(put->getCompareTuple());
        EXPECT_EQ(1, valueOf(put->getCompareTuple(), "a"));
        EXPECT_TRUE(put->isDoCompare());
        EXPECT_TRUE(put->isDoForget());
        EXPECT_TRUE(put->isRouted());
        EXPECT_FALSE(put->getTransactionId());
        EXPECT_TRUE(put->getLockId());
        EXPECT_EQ(700, put->getLockTtl());
        EXPECT_EQ(update->getUpdateStmt()->getWhereNode(), put->getFilterNode());
        EXPECT_TRUE(dynamic_cast<UpdateHandler*>(w->getHandler()));
    }

    // Entry 2 is replaced and entry 3 changed in place between the read and
    // the write; only entry 1 takes the update.
    store.put({2, 1, nullptr, "y"});
    Core::Ref<UpdateAllReq> other = updateFor("SET a = a + 5", true);
    long ttl = -1;
    Core::Ref<Core::Tuple> unused;
    Core::Tuple* stored3 = store.store->getStoredEntry(store.key(3).get())->getValueTuple();
    ASSERT_FALSE(other->getUpdateStmt()->getUpdateList()->visit(unused, stored3, true,
                                                                store.def->getTupleDef(), ttl));
    const struct {
        long id;
        const char* code;
    } cases[] = {{1, ""}, {2, "tuple_mismatch"}, {3, "tuple_mismatch"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        PutReq* put = puts[c.id];
        ASSERT_TRUE(put);
        put->setInstanceNum(0);
        Core::Ref<OpResult> result(new OpResult(put));
        EXPECT_EQ(c.code, codeOf(store.store->beginPut(result.get(), put)));
    }
}

TEST_F(UpdateTest, TtlAssignmentsChangeThePutButNotAKeyUpdate) {
    def->setTtl(90);
    const struct {
        const char* text;
        bool inPlace;
        long ttl;
    } cases[] = {
        {"SET a = 2 WHERE a = 1", false, 30},
        {"SET $ttl = 60 WHERE a = 1", false, 60},
        {"SET $ttl = 60, a = 2 WHERE a = 1", false, 60},
        {"SET a = 2 WHERE a = 1", true, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + std::string(c.inPlace ? " in place" : ""));
        store.put({1, 1}, 0, 30);
        host->posted.clear();
        ASSERT_FALSE(processor->processSpaceReq(updateFor(c.text, c.inPlace).get()));
        ASSERT_EQ(1u, writes().size());
        SpaceReq* write = writes()[0]->getMessage();
        if (auto* put = dynamic_cast<PutReq*>(write)) {
            EXPECT_FALSE(c.inPlace);
            EXPECT_EQ(c.ttl, put->getTtl());
        } else {
            auto* key = dynamic_cast<UpdateKeyReq*>(write);
            ASSERT_TRUE(key);
            EXPECT_TRUE(c.inPlace);
            EXPECT_EQ(c.ttl, key->getTtl());
        }
    }
}

// In place, every space writes through key updates, replicated or not, and
// the answers alone start the slices: each runs once and answers the count
// so far, then one final answer.
TEST_F(UpdateTest, EverySliceRunsOnceAndAnswersItsSize) {
    const struct {
        bool inPlace;
        int32_t replicationCount;
    } cases[] = {{false, 1}, {true, 1}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.replicationCount) + (c.inPlace ? " in place" : ""));
        // A space of its own per case.
        struct Space : BulkFixture {
            void TestBody() override {}
        } f;
        f.fill(2500);
        f.def->setReplicationCount(c.replicationCount);
        Core::Ref<UpdateAllReq> update = f.updateFor("SET a = a + 1 WHERE a = 1", c.inPlace);
        ASSERT_FALSE(f.processor->processSpaceReq(update.get()));
        f.answer(0, 1000);
        f.answer(1000, 2000);
        f.answer(2000, 2500);
        EXPECT_EQ((std::vector<std::string>{"1000", "2000", "2500", "2500f"}), f.answers());
        // Late or repeated answers start nothing more.
        f.answer(0, 2500);
        EXPECT_EQ(4u, f.answers().size());
        ASSERT_EQ(2500u, f.host->posted.size());
        std::set<long> keys;
        for (const auto& p : f.host->posted) {
            auto* w = dynamic_cast<SpaceRequest*>(p.first.get());
            ASSERT_TRUE(w) << "only writes go to the actor";
            SpaceReq* message = w->getMessage();
            EXPECT_EQ(c.inPlace, dynamic_cast<UpdateKeyReq*>(message) != nullptr);
            keys.insert(valueOf(message->getKeyTuple(), "id"));
        }
        EXPECT_EQ(2500u, keys.size());
        // The walk itself wrote nothing into the store.
        EXPECT_EQ(1, valueOf(f.store.store->getStoredEntry(f.store.key(7).get())->getValueTuple(), "a"));
    }
}

TEST_F(UpdateTest, AKeyUpdateCarriesTheAssignmentsForEachCopy) {
    fill(1);
    def->setLockTtl(700);
    Core::Ref<UpdateAllReq> update = updateFor("SET a = a + 1 WHERE a = 1", true);
    ASSERT_FALSE(processor->processSpaceReq(update.get()));
    ASSERT_EQ(1u, writes().size());
    auto* key = dynamic_cast<UpdateKeyReq*>(writes()[0]->getMessage());
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->isInPlace());
    EXPECT_EQ(update->getUpdateStmt()->getUpdateList(), key->getUpdateList());
    EXPECT_EQ(update->getUpdateStmt()->getWhereNode(), key->getFilterNode());
    EXPECT_EQ(1u, key->getKeyTuple()->size());
    EXPECT_EQ(store.key(1)->getDigest(), key->getDigest());
    EXPECT_TRUE(key->isDoForget());
    EXPECT_TRUE(key->isRouted());
    EXPECT_FALSE(key->getTransactionId());
    EXPECT_TRUE(key->getLockId());
    EXPECT_EQ(700, key->getLockTtl());
}

TEST_F(UpdateTest, AnAbortOrNoMatchEndsAtOnce) {
    ASSERT_FALSE(processor->processSpaceReq(updateFor("SET a = 2 WHERE a = 1", false).get()));
    fill(10);
    Core::Ref<AbortingStats> aborting(new AbortingStats());
    store.host.queryStats = aborting.get();
    ASSERT_FALSE(processor->processSpaceReq(updateFor("SET a = 2 WHERE a = 1", false).get()));
    store.host.queryStats = nullptr;
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ((std::vector<std::string>{"0f", "request_cancelled"}), answers());
}

// A seeder refuses a share of a clear or update-all before touching an entry:
// from an older view it is dropped, short of memory it fails.
TEST_F(UpdateTest, ASeederRefusesBeforeAnyEntryIsTouched) {
    fill(5);
    const struct {
        const char* what;
        bool clear;
        uint32_t view;
        bool lowMemory;
        const char* code;
    } cases[] = {
        {"old view", false, 6, false, ""},
        {"old view", true, 6, false, ""},
        {"low memory", false, 7, true, "capacity_exceeded"},
        {"low memory", true, 7, true, "capacity_exceeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.clear ? " clear" : " update"));
        RequestProcessor::forgetMemoryEstimate();
        host->hasStats = c.lowMemory;
        host->residentBytes = 990LL * 1024 * 1024;
        host->loadPct = 99.0;
        Core::Ref<SpaceReq> share;
        if (c.clear)
            share = clearFor("a = 1");
        else
            share = updateFor("SET a = 2 WHERE a = 1", false);
        share->setViewNum(c.view);
        EXPECT_EQ(c.code, codeOf(processor->processSpaceReq(share.get())));
        EXPECT_TRUE(writes().empty());
        EXPECT_TRUE(host->delivered.empty());
    }
}

}  // namespace
