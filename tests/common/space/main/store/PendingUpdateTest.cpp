#include <gtest/gtest.h>

#include <vector>

#include "StoreFixtures.h"

using namespace TestStore;

namespace {

// The merge table of a key's waiting update and a newer write.
TEST(PendingUpdateTest, NewerWritesMergeIntoTheWaitingUpdate) {
    Store s;
    s.put({1, 1});
    s.put({2, 2});
    Core::Ref<Entry> stored = entryFormOf(s.def.get(), {1, 1}, 1);
    Core::Ref<Entry> first = entryFormOf(s.def.get(), {1, 10}, 11);
    Core::Ref<Entry> second = entryFormOf(s.def.get(), {1, 20}, 12);

    // put then put keeps the oldest old entry.
    s.store->addPendingUpdate(s.key(1).get(), putUpdate(first.get(), stored.get()).get());
    s.store->addPendingUpdate(s.key(2).get(), putUpdate(entryFormOf(s.def.get(), {2}, 21).get()).get());
    Core::Ref<TestUpdate> newer = putUpdate(second.get(), first.get());
    s.store->addPendingUpdate(s.key(1).get(), newer.get());
    EXPECT_EQ(newer.get(), s.store->getPendingUpdate(s.key(1).get()));
    EXPECT_EQ(stored.get(), newer->getOldEntry());
    // The key kept its place: still the oldest.
    ASSERT_EQ(2u, s.store->getPersistMapSize());
    EXPECT_EQ(0, s.store->getPersistKeys()[0]->compare(s.key(1).get()));
    EXPECT_EQ(2, s.host.stats.pendingPersistCount);

    // put then take of a key the persister never held cancels out.
    s.store->addPendingUpdate(s.key(2).get(), takeUpdate(entryFormOf(s.def.get(), {2}, 21).get()).get());
    EXPECT_FALSE(s.store->getPendingUpdate(s.key(2).get()));
    EXPECT_EQ(1, s.host.stats.pendingPersistCount);

    // put then take of a key the persister holds: the take deletes the oldest state.
    Core::Ref<TestUpdate> take = takeUpdate(second.get());
    s.store->addPendingUpdate(s.key(1).get(), take.get());
    EXPECT_EQ(stored.get(), take->getOldEntry());

    // A persisting update is replaced unmerged.
    take->setPersistState(StoreUpdate::PERSISTING);
    Core::Ref<TestUpdate> after = putUpdate(first.get(), nullptr);
    s.store->addPendingUpdate(s.key(1).get(), after.get());
    EXPECT_EQ(after.get(), s.store->getPendingUpdate(s.key(1).get()));
    EXPECT_FALSE(after->getOldEntry());

    // A key without a stored entry gets nothing.
    s.store->addPendingUpdate(s.key(3).get(), putUpdate(first.get()).get());
    EXPECT_FALSE(s.store->getPendingUpdate(s.key(3).get()));
}

TEST(PendingUpdateTest, CleanRemovesOnlyTheAcknowledgedUpdate) {
    Store s;
    s.put({1, 1});
    Core::Ref<Entry> older = entryFormOf(s.def.get(), {1, 10}, 11);
    Core::Ref<Entry> newer = entryFormOf(s.def.get(), {1, 20}, 12);
    s.store->addPendingUpdate(s.key(1).get(), putUpdate(older.get()).get());
    s.store->addPendingUpdate(s.key(1).get(), putUpdate(newer.get()).get());
    s.store->cleanPendingPutUpdate(s.key(1).get(), older->getEntryId());
    s.store->cleanPendingTakeUpdate(s.key(1).get(), newer->getEntryId());
    EXPECT_TRUE(s.store->getPendingUpdate(s.key(1).get()));
    s.store->cleanPendingPutUpdate(s.key(1).get(), newer->getEntryId());
    EXPECT_FALSE(s.store->getPendingUpdate(s.key(1).get()));
    EXPECT_EQ(0, s.host.stats.pendingPersistCount);
}

TEST(PendingUpdateTest, BufferedFailedPutIsSupersededByTheNextWrite) {
    SpaceOptions o;
    o.persistence = SpaceDef::SHARED_NOTHING;
    Store s(o);
    Core::Ref<Entry> original = entryFormOf(s.def.get(), {1, 1}, 1);
    Core::Ref<Entry> failed = entryFormOf(s.def.get(), {1, 2}, 2);
    Core::Ref<Entry> next = entryFormOf(s.def.get(), {1, 3}, 3);

    // An empty buffer answers false but still counts.
    EXPECT_FALSE(s.store->checkForPendingUpdate(putUpdate(next.get(), failed.get()).get()));
    EXPECT_EQ(1, s.store->getPersistCount());

    // Only a take of a record that exists is worth retrying.
    Core::Ref<Core::FileData> written(new Core::FileData(5, 1));
    original->setFileData(written.get());
    s.store->handlePersistException("file_write_failure", takeUpdate(original.get()).get());
    s.store->handlePersistException("file_write_failure", putUpdate(failed.get(), original.get()).get());
    EXPECT_EQ(2, s.host.stats.pendingPersistCount);
    Core::Ref<TestUpdate> incoming = putUpdate(next.get(), failed.get());
    EXPECT_TRUE(s.store->checkForPendingUpdate(incoming.get()));
    EXPECT_EQ(original.get(), incoming->getOldEntry());
    EXPECT_EQ(1u, s.store->getRetryUpdateCount());  // the buffered take stays
    EXPECT_EQ(1, s.host.stats.pendingPersistCount);

    // A take whose entry already has a record is passed on unmerged.
    s.store->handlePersistException("file_write_failure", putUpdate(failed.get(), original.get()).get());
    Core::Ref<Core::FileData> record(new Core::FileData(0, 1));
    next->setFileData(record.get());
    Core::Ref<TestUpdate> take = takeUpdate(next.get());
    EXPECT_TRUE(s.store->checkForPendingUpdate(take.get()));
    EXPECT_EQ(next.get(), take->getOldEntry());
    EXPECT_EQ(2u, s.store->getRetryUpdateCount());
}

// 25 requests in progress, each of age 19.
struct Outstanding {
    Outstanding() {
        s.host.nodes = {member(1), member(2), member(3)};
        for (long id = 1; id <= 25; ++id) {
            Core::Ref<TestRequest> req(new TestRequest(static_cast<uint64_t>(id)));
            req->setAge(19);
            if (id % 5 != 0) req->setRoute({1, 2, 3});
            s.store->setSpaceReq(s.key(id).get(), req.get());
            reqs.push_back(req);
        }
    }
    std::vector<uint64_t> resentIds(size_t from = 0) const {
        std::vector<uint64_t> ids;
        for (size_t i = from; i < s.host.posted.size(); ++i) {
            EXPECT_EQ(1, s.host.posted[i].second);
            ids.push_back(dynamic_cast<TestRequest*>(s.host.posted[i].first.get())->getRequestId()->getNumber());
        }
        return ids;
    }
    Store s;
    std::vector<Core::Ref<TestRequest>> reqs;
};

TEST(OutstandingRequestTest, ResendsTenPerTickInKeyOrder) {
    Outstanding o;
    ASSERT_FALSE(o.s.store->scanForOutstandingReqs());
    EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), o.resentIds());
    EXPECT_EQ(20, o.reqs[9]->getAge());
    EXPECT_TRUE(o.reqs[9]->isRetry());
    EXPECT_EQ(19, o.reqs[10]->getAge());
    EXPECT_FALSE(o.reqs[10]->isRetry());
    ASSERT_FALSE(o.s.store->scanForOutstandingReqs());
    EXPECT_EQ((std::vector<uint64_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}), o.resentIds(10));
    ASSERT_FALSE(o.s.store->scanForOutstandingReqs());
    EXPECT_EQ((std::vector<uint64_t>{21, 22, 23, 24, 25}), o.resentIds(20));
    EXPECT_EQ(22, o.reqs[0]->getAge());  // aged on every tick, resent only at 20
    ASSERT_FALSE(o.s.store->scanForOutstandingReqs());
    EXPECT_EQ(25u, o.s.host.posted.size());
}

TEST(OutstandingRequestTest, RetryDroppedMarksDroppedSeedersAndResendsEveryRoutedRequest) {
    Outstanding o;
    o.s.store->retryDroppedReqs();
    EXPECT_EQ(20u, o.resentIds().size());  // every fifth has no route
    o.s.host.posted.clear();
    o.s.host.droppedSeeders = {member(2)};
    o.s.store->retryOutstandingReqs();
    EXPECT_EQ(20u, o.resentIds().size());
    EXPECT_EQ(-1, o.reqs[0]->positionOf(member(2)));
    EXPECT_EQ(0, o.reqs[0]->positionOf(member(1)));
    EXPECT_EQ(2, o.reqs[0]->positionOf(member(3)));
    EXPECT_TRUE(o.reqs[0]->isRetry());
    EXPECT_FALSE(o.reqs[4]->isRetry());
}

TEST(OutstandingRequestTest, SetSpaceReqDropsDepartedAndDroppingMembersFromTheRoute) {
    Store s;
    s.host.nodes = {member(1), member(2)};
    s.host.dropping = {member(2)};
    Core::Ref<TestRequest> req(new TestRequest(1));
    req->setRoute({1, 2, 3});
    s.store->setSpaceReq(s.key(1).get(), req.get());
    EXPECT_EQ(0, req->positionOf(member(1)));
    EXPECT_EQ(-1, req->positionOf(member(2)));
    EXPECT_EQ(-1, req->positionOf(member(3)));
    EXPECT_EQ(req.get(), s.store->getSpaceReq(s.key(1).get()));
}

}  // namespace
