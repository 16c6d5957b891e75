#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "StoreFixtures.h"
#include "common/space/main/LocalNode.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/persister/PersistReq.h"
#include "core/services/file/FileData.h"

using namespace TestStore;

namespace {

class Persister : public StorePersister {
public:
    Core::Ref<Core::Exception> persistPut(StoreUpdate* u) override { return hand(u); }
    Core::Ref<Core::Exception> persistTake(StoreUpdate* u) override { return hand(u); }
    Core::Ref<Core::Exception> asyncPersistPut(StoreUpdate* u) override { return hand(u); }
    Core::Ref<Core::Exception> asyncPersistTake(StoreUpdate* u) override { return hand(u); }
    bool isSuspended() const override { return false; }
    Core::Ref<Core::Exception> tryReset() override {
        ++resets;
        return Core::Ref<Core::Exception>();
    }
    Core::Ref<Core::Exception> hand(StoreUpdate* u) {
        handed.push_back(Core::Ref<StoreUpdate>::share(u));
        return Core::Ref<Core::Exception>();
    }
    std::vector<Core::Ref<StoreUpdate>> handed;
    int resets = 0;
};

Core::Ref<Core::Vector> seedersIn(std::vector<SpaceMemberDescriptor::PeerState> states) {
    Core::Ref<Core::Vector> nodes(new Core::Vector());
    uint16_t port = 1;
    for (SpaceMemberDescriptor::PeerState state : states) {
        Core::Ref<MemberDescriptor> md(new MemberDescriptor("h.m", 0x7F000001, port++, 5, 0, 1));
        Core::Ref<SpaceMemberDescriptor> smd(new SpaceMemberDescriptor("orders", md.get(), state));
        nodes->pushBack(Core::Value(Core::Ref<Node>(new LocalNode(smd.get()))));
    }
    return nodes;
}

// Keys 1..6 stored at view 3 under an accepted view 5: 2 in transition, 3
// already settled, 4 at the accepted view, 5 evicted with a readable record,
// 6 evicted with none.
struct Walk {
    Walk() {
        s.host.acceptedViewNum = 5;
        for (long id = 1; id <= 6; ++id) {
            Core::Ref<StoredEntry> e = s.put({id, id, "k"});
            e->setViewNum(id == 4 ? 5 : 3);
            entries.push_back(e);
        }
        entries[1]->setWriteState(Entry::PUTTING);
        for (int i : {4, 5}) entries[i]->setEvicted(true);
        record = Core::Ref<Core::FileData>(new Core::FileData(7, 1));
        entries[4]->setFileData(record.get());
        s.host.records[record.get()] = tupleOf(s.def.get(), {5, 5, "k", "full"});
        s.store->resetSync();
        // Settled during the change (a removal records the key), then back.
        s.host.synched = false;
        s.store->takeStoredEntry(s.key(3).get());
        s.host.synched = true;
        s.store->setStoredEntry(entries[2].get());
        s.store->getSyncCursor() = s.store->getPrimaryIndex()->begin();
    }
    std::vector<long> drain() {
        std::vector<long> ids;
        for (int guard = 0; guard < 20; ++guard) {
            Core::Ref<Entry> entry;
            Core::Ref<Core::Vector> seeders;
            EXPECT_FALSE(s.store->nextSyncEntry(entry, seeders));
            if (!entry) break;
            ids.push_back(entry->getValueTuple()->getValueByName("id").getInt64());
            if (ids.back() == 5) note = entry->getValueTuple()->getValueByName("note").getString()->c_str();
            EXPECT_TRUE(seeders);
        }
        return ids;
    }
    Store s;
    std::vector<Core::Ref<StoredEntry>> entries;
    Core::Ref<Core::FileData> record;
    std::string note;
};

TEST(SyncWalkTest, PassesOverBusySettledAndCurrentEntriesAndReadsEvictedOnesBack) {
    Walk w;
    w.s.host.syncSeeders = seedersIn({SpaceMemberDescriptor::seeder_state, SpaceMemberDescriptor::leech_to_seeder_state});
    std::vector<long> ids = w.drain();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<long>{1, 5}), ids);
    EXPECT_EQ("full", w.note);
    // The evicted entry stays evicted in the store, and is evicted again.
    EXPECT_TRUE(w.entries[4]->isEvicted());
    ASSERT_EQ(1u, w.s.host.postedOf<StoreTake>().size());
    EXPECT_TRUE(w.s.host.postedOf<StoreTake>()[0].first->doEvict);
    EXPECT_TRUE(w.s.store->getSyncCursor().isEnd());
    // The end of the walk resets the counters.
    EXPECT_EQ(0, w.s.host.stats.syncCounter);
    EXPECT_EQ(6, w.s.host.stats.syncKeyCount);
}

TEST(SyncWalkTest, KeysWhoseSeedersAllHoldThemAreCountedNotSent) {
    Walk w;
    w.s.host.syncSeeders = seedersIn({SpaceMemberDescriptor::seeder_state, SpaceMemberDescriptor::seeder_state});
    w.s.host.synched = false;
    Core::Ref<Core::Vector> seeders;
    EXPECT_TRUE(w.s.store->isEntrySynced(seeders, w.s.key(1).get()));
    EXPECT_EQ(2u, seeders->size());
    EXPECT_EQ(1, w.s.host.stats.syncCounter);
    // Busy, settled and current keys are synced without counting.
    for (long id : {2, 3, 4}) EXPECT_TRUE(w.s.store->isEntrySynced(seeders, w.s.key(id).get())) << id;
    EXPECT_EQ(1, w.s.host.stats.syncCounter);
    w.s.host.synched = true;
    EXPECT_TRUE(w.drain().empty());
}

// A shared-nothing store with the entry of key 1 persisting under entry id 1.
struct SharedNothing {
    SharedNothing() : s(options()) {
        s.host.persister = &persister;
        entry = s.put({1, 1});
        entry->setPersistState(Entry::PERSISTING);
    }
    static SpaceOptions options() {
        SpaceOptions o;
        o.persistence = SpaceDef::SHARED_NOTHING;
        return o;
    }
    Core::Ref<Core::Exception> complete(Core::FileData* record, Core::ResourceId* id, long key = 1) {
        return s.store->completeAsyncPersist(s.key(key).get(), record, id, 11, 12);
    }
    Store s;
    Persister persister;
    Core::Ref<StoredEntry> entry;
};

TEST(SharedNothingCompletionTest, RecordsTheVersionOrRemovesARecordOfAGoneOne) {
    SharedNothing n;
    Core::Ref<Core::FileData> record(new Core::FileData(40, 2));
    // A copy of the id names the same version.
    Core::Ref<Core::ResourceId> copied = idOf(1);
    ASSERT_FALSE(n.complete(record.get(), copied.get()));
    EXPECT_EQ(record.get(), n.entry->getFileData());
    EXPECT_EQ(Entry::PERSISTED, n.entry->getPersistState());
    {
        StoreLog log;
        Core::Ref<Core::FileData> again(new Core::FileData(41, 2));
        ASSERT_FALSE(n.complete(again.get(), copied.get()));
        EXPECT_TRUE(log.contains("Entry not in PERSISTING state"));
        EXPECT_EQ(record.get(), n.entry->getFileData());
    }
    EXPECT_TRUE(n.persister.handed.empty());

    const struct {
        const char* why;
        long key;
        uint64_t id;
        int64_t pos;
        bool removed;
    } rows[] = {
        {"newer version stored", 1, 2, 50, true},
        {"key taken meanwhile", 9, 3, 60, true},
        {"no record was written", 9, 4, -1, false},
    };
    for (const auto& r : rows) {
        n.persister.handed.clear();
        Core::Ref<Core::FileData> written(new Core::FileData(r.pos, 1));
        ASSERT_FALSE(n.complete(written.get(), idOf(r.id).get(), r.key)) << r.why;
        ASSERT_EQ(r.removed ? 1u : 0u, n.persister.handed.size()) << r.why;
        if (!r.removed) continue;
        StoreUpdate* take = n.persister.handed[0].get();
        EXPECT_EQ(StoreUpdate::TAKE, take->getKind()) << r.why;
        EXPECT_EQ(written.get(), take->getOldEntry()->getFileData()) << r.why;
        EXPECT_EQ(0, take->getEntryId()->compare(idOf(r.id).get())) << r.why;
        EXPECT_EQ(11u, take->getOldEntry()->getDigest());
    }
    EXPECT_EQ(Entry::PERSISTED, n.entry->getPersistState());
}

TEST(SharedNothingCompletionTest, LastOutstandingAnswerResetsThePersisterLinkOnlyWithNothingBuffered) {
    SharedNothing n;
    // Two writes handed over.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(n.s.store->checkForPendingUpdate(putUpdate(nullptr).get()));
    ASSERT_FALSE(n.complete(nullptr, idOf(70).get(), 9));
    EXPECT_EQ(0, n.persister.resets);
    ASSERT_FALSE(n.complete(nullptr, idOf(71).get(), 9));
    EXPECT_EQ(1, n.persister.resets);

    EXPECT_FALSE(n.s.store->checkForPendingUpdate(putUpdate(nullptr).get()));
    Core::Ref<Core::FileData> old(new Core::FileData(3, 1));
    Core::Ref<Entry> gone = entryFormOf(n.s.def.get(), {2}, 2);
    gone->setFileData(old.get());
    n.s.store->handlePersistException("file_write_failure", takeUpdate(gone.get()).get());
    ASSERT_FALSE(n.complete(nullptr, idOf(72).get(), 9));
    EXPECT_EQ(1, n.persister.resets);  // a buffered write is still to go
}

TEST(SharedNothingFailureTest, BuffersWhatMustBeRetriedAndKeepsAFailedPutPersisting) {
    SharedNothing n;
    Core::Ref<Core::FileData> oldRecord(new Core::FileData(5, 1));
    Core::Ref<Core::FileData> newRecord(new Core::FileData(6, 1));
    Core::Ref<Core::FileData> noRecord(new Core::FileData(-1, 1));
    auto form = [&](long id, uint64_t entryId, Core::FileData* record) {
        Core::Ref<Entry> e = entryFormOf(n.s.def.get(), {id}, entryId);
        e->setFileData(record);
        return e;
    };
    struct Case {
        const char* why;
        Core::Ref<TestUpdate> update;
        uint64_t buffered;  // total buffered afterwards
        StoreUpdate::Kind kind;
    };
    const Case cases[] = {
        {"put never written: the put", putUpdate(form(1, 1, nullptr).get(), form(1, 0, oldRecord.get()).get()), 1,
         StoreUpdate::PUT},
        {"put written, old record left: a take of it",
         putUpdate(form(2, 20, newRecord.get()).get(), form(2, 19, oldRecord.get()).get()), 2, StoreUpdate::TAKE},
        {"put written over nothing: nothing", putUpdate(form(3, 30, newRecord.get()).get()), 2, StoreUpdate::OTHER},
        {"take of a record: the take", takeUpdate(form(4, 40, oldRecord.get()).get()), 3, StoreUpdate::TAKE},
        {"take of no record: nothing", takeUpdate(form(5, 50, noRecord.get()).get()), 3, StoreUpdate::OTHER},
    };
    StoreLog log;
    int64_t counted = 0;
    for (const Case& c : cases) {
        n.s.store->handlePersistException("file_write_failure", c.update.get());
        EXPECT_EQ(c.buffered, n.s.store->getRetryUpdateCount()) << c.why;
        EXPECT_EQ(++counted, n.s.host.stats.pendingPersistCount) << c.why;
    }
    EXPECT_EQ(1, log.count("Seeder experiencing disk write failure, buffering for retry later"));
    // The failed put of the stored version is retried: it stays persisting,
    // so a later take still knows a record may come.
    EXPECT_EQ(Entry::PERSISTING, n.entry->getPersistState());
    EXPECT_EQ(nullptr, n.entry->getFileData());
    // The retry hands it over again, and its answer records where it lies.
    ASSERT_FALSE(n.s.store->flushPersistMap(-1));
    Core::Ref<Core::FileData> retried(new Core::FileData(8, 1));
    ASSERT_FALSE(n.complete(retried.get(), idOf(1).get()));
    EXPECT_EQ(Entry::PERSISTED, n.entry->getPersistState());
    EXPECT_EQ(retried.get(), n.entry->getFileData());
}

Core::Ref<Core::Exception> failureOf(const Core::StringValue& code, SpaceUpdate* update) {
    Core::Ref<Core::Exception> error(new Core::Exception(code, Core::StringValue("disk says no"), "test", 1, "persist"));
    error->setObject(Core::Ref<Core::Object>(new PersistReq(update)));
    return error;
}

TEST(PersistFailureTest, ByPersistenceAndCause) {
    struct Row {
        const char* why;
        SpaceDef::PersistenceType type;
        SpaceDef::PersistencePolicy policy;
        bool offline;
        bool sameVersion;
        EntryManager::PersisterState state;
        int32_t updateState;  // the waiting update's state afterwards
        int32_t failures;
        uint64_t buffered;
    };
    const Row rows[] = {
        {"shared nothing buffers", SpaceDef::SHARED_NOTHING, SpaceDef::PERSISTENCE_ASYNC, false, true,
         EntryManager::ONLINE, StoreUpdate::PERSISTING, 1, 1},
        {"offline: written again", SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_ASYNC, true, true,
         EntryManager::OFFLINE, StoreUpdate::PERSIST, 0, 0},
        {"offline, newer version waits", SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_ASYNC, true, false,
         EntryManager::OFFLINE, StoreUpdate::PERSISTING, 0, 0},
        {"other failure: given up", SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_ASYNC, false, true,
         EntryManager::ONLINE, StoreUpdate::PERSISTED, 1, 0},
        {"synchronous: only counted", SpaceDef::SHARED_ALL, SpaceDef::PERSISTENCE_SYNC, false, true,
         EntryManager::ONLINE, StoreUpdate::PERSISTING, 1, 0},
    };
    for (const Row& r : rows) {
        SpaceOptions o;
        o.persistence = r.type;
        Store s(o);
        s.def->getSpaceDef()->setPersistencePolicy(r.policy);
        Persister persister;
        s.host.persister = &persister;
        s.put({1, 1});
        Core::Ref<PutUpdate> waiting(new PutUpdate());
        waiting->setNewEntry(entryFormOf(s.def.get(), {1, 1}, r.sameVersion ? 5 : 6).get());
        waiting->setPersistState(StoreUpdate::PERSISTING);
        s.store->addPendingUpdate(s.key(1).get(), waiting.get());
        Core::Ref<PutUpdate> failed(new PutUpdate());
        failed->setNewEntry(entryFormOf(s.def.get(), {1, 1}, 5).get());
        StoreLog log;
        s.store->handlePersistException(
            failureOf(r.offline ? SpaceErrors::PERSISTER_OFFLINE : SpaceErrors::ENTRY_NOT_PERSISTED, failed.get()).get());
        EXPECT_EQ(r.state, s.store->getPersisterState()) << r.why;
        EXPECT_EQ(r.updateState, waiting->getPersistState()) << r.why;
        EXPECT_EQ(r.failures, s.store->getPersistFailCount()) << r.why;
        EXPECT_EQ(r.buffered, s.store->getRetryUpdateCount()) << r.why;
        EXPECT_EQ(r.updateState == StoreUpdate::PERSISTED, log.contains("persist error disk says no")) << r.why;
    }
    // Anything but a persist request is refused without effect.
    Store s;
    Core::Ref<Core::Exception> bare(new Core::Exception(SpaceErrors::PERSISTER_OFFLINE, "test", 1, "persist"));
    s.store->handlePersistException(bare.get());
    EXPECT_EQ(EntryManager::ONLINE, s.store->getPersisterState());
}

TEST(OpResultFormsTest, UndoLoadPersistAndTriggerSyncReportThroughTheResult) {
    Store s;
    Core::Ref<Core::Tuple> tuple = tupleOf(s.def.get(), {1, 1});
    Core::Ref<PutReq> put(new PutReq(idOf(30, 7).get(), tuple.get(), nullptr, nullptr, -1, -1, "", nullptr));
    put->setInstanceNum(0);
    put->setViewNum(4);
    put->setLoad(true);
    put->setForLoading(true);
    Core::Ref<OpResult> loaded(new OpResult(put.get()));
    ASSERT_FALSE(s.store->load(loaded.get(), put.get()));
    EXPECT_TRUE(loaded->m_isApplied);
    ASSERT_TRUE(loaded->m_storedEntry);
    ASSERT_TRUE(loaded->m_entry);
    EXPECT_EQ(4u, loaded->m_storedEntry->getViewNum());
    EXPECT_EQ(0, loaded->m_storedEntry->getEntryId()->compare(idOf(30, 7).get()));
    EXPECT_EQ(1, s.host.stats.originalCount);

    Core::Ref<OpResult> persisting(new OpResult(put.get()));
    persisting->m_storedEntry = loaded->m_storedEntry;
    ASSERT_FALSE(s.store->beginPersist(persisting.get()));
    EXPECT_EQ(Entry::PERSISTING, loaded->m_storedEntry->getPersistState());

    // The put is the key's request in flight: undo hands it back.
    s.store->setSpaceReq(s.key(1).get(), put.get());
    Core::Ref<OpResult> other(new OpResult());
    ASSERT_FALSE(s.store->undo(other.get(), idOf(31, 7).get(), s.key(1).get()));
    EXPECT_FALSE(other->m_isApplied);
    Core::Ref<OpResult> undone(new OpResult());
    ASSERT_FALSE(s.store->undo(undone.get(), idOf(30, 7).get(), s.key(1).get()));
    EXPECT_TRUE(undone->m_isApplied);
    EXPECT_EQ(put.get(), undone->m_pendingRequest.get());
    EXPECT_FALSE(s.store->getStoredEntry(s.key(1).get()));

    s.put({2, 2});
    s.store->setSpaceReq(s.key(2).get(), put.get());
    Core::Ref<OpResult> synced(new OpResult());
    ASSERT_FALSE(s.store->completeTriggerSync(synced.get(), idOf(30, 7).get(), s.key(2).get()));
    EXPECT_TRUE(synced->m_isApplied);
}

}  // namespace
