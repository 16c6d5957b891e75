#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StoreRequestFixtures.h"
#include "common/site/SiteDef.h"
#include "common/space/main/ResponseProcessor.h"
#include "common/space/main/request/SpaceRequest.h"

using namespace KeyFix;

namespace {

struct KeysTest : KeyFixture {};

long valueOf(Entry* entry) { return entry->getValueTuple()->getValueByName("a").getInt64(); }

// ---------------------------------------------------------------------------
// Get

TEST_F(KeysTest, LocalCopyAnswersAGetAtOnceOnlyUnderSynchronousReplication) {
    struct Case {
        SpaceDef::ReplicationPolicy policy;
        int32_t count;
        bool holdsCopy;
        bool answeredHere;
    } cases[] = {
        {SpaceDef::SYNC_REPLICATION, 1, true, true},    {SpaceDef::SYNC_REPLICATION, -1, true, true},
        {SpaceDef::ASYNC_REPLICATION, 1, true, false},  {SpaceDef::SYNC_REPLICATION, 0, true, false},
        {SpaceDef::SYNC_REPLICATION, 1, false, false},
    };
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.policy << " x " << c.count << " copy " << c.holdsCopy);
        useStore(TestStore::SpaceOptions());
        replication(c.policy, c.count);
        if (c.holdsCopy) store->put({1, 5}, 1);
        host->seeders = {{true, member(2), SEEDER}, {true, member(1), SEEDER}};
        host->delivered.clear();
        host->sends.clear();
        Core::Ref<GetReq> r = get(1, n++, 1);
        ASSERT_FALSE(run(r.get()));
        ASSERT_EQ(host->delivered.size(), c.answeredHere ? 1u : 0u);
        if (c.answeredHere) {
            auto* ack = dynamic_cast<GetAck*>(host->delivered[0].get());
            ASSERT_TRUE(ack && ack->getEntry());
            EXPECT_EQ(valueOf(ack->getEntry()), 5);
        }
        // The get still goes to the owner alone, telling it whether to answer.
        auto gets = sentTo<GetReq>(2);
        ASSERT_EQ(gets.size(), 1u);
        EXPECT_EQ(host->sends.back().instanceSeen, 0);
        EXPECT_EQ(gets[0]->getRoute()->size(), 1u);
        EXPECT_EQ(gets[0]->isAnswered(), c.answeredHere);
    }
}

TEST_F(KeysTest, OwnerAnswersAGetUnlessItWasAnsweredLocally) {
    store->put({1, 5});
    Core::Ref<GetReq> plain = placed(get(2, 1, 1));
    ASSERT_FALSE(run(plain.get()));
    ASSERT_EQ(sentTo<GetAck>(2).size(), 1u);
    EXPECT_EQ(valueOf(sentTo<GetAck>(2)[0]->getEntry()), 5);
    EXPECT_EQ(store->host.stats.getCount, 1);

    Core::Ref<GetReq> answered = placed(get(2, 2, 1));
    answered->setAnswered(true);
    ASSERT_FALSE(run(answered.get()));
    EXPECT_EQ(sentTo<GetAck>(2).size(), 1u);
    EXPECT_EQ(store->host.stats.getCount, 1);
}

TEST_F(KeysTest, StaleGetIsDroppedOnItsRequester) {
    struct Case {
        uint32_t current, asked;
        bool sent;
    } cases[] = {{7, 5, false}, {7, 7, true}, {7, 8, true}, {7, 0xFFFFFFF0u, false}, {0x80000005u, 5, true}};
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " asked " << c.asked);
        host->viewNum = c.current;
        host->sends.clear();
        Core::Ref<GetReq> r = get(1, n++, 1);
        r->setRoute(routeOf({2}).get());
        r->setViewNum(c.asked);
        r->setViewNumSet(true);
        EXPECT_FALSE(run(r.get()));
        EXPECT_EQ(sentTo<GetReq>(2).size(), c.sent ? 1u : 0u);
    }
}

TEST_F(KeysTest, GetRoutesToTheOwnerAloneOrFailsWithoutSeeders) {
    Core::Ref<GetReq> r = get(1, 1, 1);
    ASSERT_FALSE(processor->coherency(r.get()));
    ASSERT_EQ(r->getRoute()->size(), 1u);
    EXPECT_EQ(r->getRoute()->getEntries()[0].m_memberId, member(1));
    EXPECT_EQ(r->getViewNum(), 7u);
    host->seeders.clear();
    Core::Ref<Core::Exception> err = processor->coherency(get(1, 2, 1).get());
    EXPECT_EQ(codeOf(err), "not_enough_seeders");
    EXPECT_EQ(err->getRootMsg().str(), "empty route");
}

TEST_F(KeysTest, MissingKeyFailsAtTheLastMemberOfTheRoute) {
    // The owner of a one-member route answers the miss itself.
    Core::Ref<Core::Exception> err = run(placed(get(2, 1, 9)).get());
    EXPECT_EQ(codeOf(err), "entry_not_found");
    EXPECT_GE(err->getTraceSize(), 2u);
    // A longer route looks member after member.
    ASSERT_FALSE(run(placed(get(2, 2, 9), 0, {1, 3}).get()));
    ASSERT_EQ(sentTo<GetReq>(3).size(), 1u);
    EXPECT_EQ(host->sends.back().instanceSeen, 1);
    EXPECT_EQ(codeOf(run(placed(get(2, 3, 9), 1, {3, 1}).get())), "entry_not_found");
    // A key in transition is pended and answered later.
    store->put({4, 1});
    Core::Ref<TakeReq> busy = placed(take(3, 4, 4));
    ASSERT_FALSE(store->store->beginTake(Core::Ref<OpResult>(new OpResult(busy.get())).get(), busy.get()));
    ASSERT_FALSE(run(placed(get(2, 5, 4)).get()));
    EXPECT_EQ(pendedOn(4), 1u);
    EXPECT_TRUE(sentTo<GetAck>(2).empty());
    ASSERT_FALSE(store->store->complete(Core::Ref<OpResult>(new OpResult(busy.get())).get(),
                                        Core::Ref<CompleteReq>(new CompleteReq(busy.get())).get()));
    replayReleased();
    EXPECT_EQ(nackTo(2), "entry_not_found");
}

TEST_F(KeysTest, GetByEntryId) {
    store->put({1, 5});
    Core::Ref<GetReq> right = placed(get(2, 1, 1));
    right->setEntryId(TestStore::idOf(1).get());
    ASSERT_FALSE(run(right.get()));
    EXPECT_EQ(sentTo<GetAck>(2).size(), 1u);
    Core::Ref<GetReq> wrong = placed(get(2, 2, 1));
    wrong->setEntryId(TestStore::idOf(77).get());
    EXPECT_EQ(codeOf(run(wrong.get())), "entry_mismatch");
    // An entry id without a key finds nothing here, and fails cleanly.
    Core::Ref<GetReq> keyless = placed(Core::Ref<GetReq>(
        new GetReq(idFrom(2, 3).get(), nullptr, nullptr, "", nullptr, nullptr)));
    keyless->setEntryId(TestStore::idOf(1).get());
    EXPECT_EQ(codeOf(run(keyless.get())), "entry_not_found");
    EXPECT_EQ(sentTo<GetAck>(2).size(), 1u);
}

TEST_F(KeysTest, KeyNotYetCopiedToItsHoldersIsSynchronisedFirst) {
    // While the view's entries are still being copied, the owner hands each
    // key request to the key's synchronisation and does nothing itself.
    store->put({1, 5});
    processor->takeOver = true;
    Core::Ref<Core::ResourceId> holder = idFrom(2, 900);
    std::vector<Core::Ref<SpaceReq>> requests = {placed(get(2, 1, 1)), placed(take(2, 2, 1)),
                                                 placed(lock(2, 3, 1, holder.get())),
                                                 placed(unlock(2, 4, 1, holder.get()))};
    for (const Core::Ref<SpaceReq>& r : requests) EXPECT_FALSE(run(r.get()));
    EXPECT_EQ(processor->takenOvers.size(), 4u);
    EXPECT_TRUE(host->sends.empty());
    ASSERT_TRUE(stored(1));
    EXPECT_EQ(stored(1)->getWriteState(), Entry::NO_WRITE);
    EXPECT_EQ(stored(1)->getLockState(), Entry::UNLOCKED);
    // A copy further on does its part at once.
    store->put({2, 6}, 1);
    ASSERT_FALSE(run(placed(lock(2, 5, 2, holder.get()), 1, {3, 1}).get()));
    EXPECT_EQ(processor->takenOvers.size(), 4u);
}

// ---------------------------------------------------------------------------
// Take

TEST_F(KeysTest, TakeAtTheOwnerByStoreOutcome) {
    Core::Ref<Core::ResourceId> holder = idFrom(2, 900);
    Core::Ref<Core::ResourceId> other = idFrom(3, 901);
    enum Answer { TAKE_ACK, NACK, RETURNED, NOTHING };
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<void(TakeReq*)> shape;
        Answer answer;
        const char* code;
        size_t pended;
        bool keyLeft;  // key 1 still stored after the take
        bool locked;   // and locked
    };
    auto present = [&] { store->put({1, 5}); };
    auto lockedByHolder = [&] { present(); lockHere(1, holder.get()); };
    auto transacted = [&] { present(); lockHere(1, holder.get(), idFrom(2, 800).get()); };
    auto inTransition = [&] {
        present();
        Core::Ref<TakeReq> busy = placed(take(2, 700, 1));
        ASSERT_FALSE(store->store->beginTake(Core::Ref<OpResult>(new OpResult(busy.get())).get(), busy.get()));
    };
    auto none = [] {};
    auto as = [](std::function<void(TakeReq*)> f) { return f; };
    std::vector<Case> cases = {
        {"taken", present, as([](TakeReq*) {}), TAKE_ACK, "", 0, false, false},
        {"in transition", inTransition, as([](TakeReq*) {}), NOTHING, "", 1, true, false},
        {"locked", lockedByHolder, as([](TakeReq*) {}), NACK, "entry_locked", 0, true, true},
        {"locked, waiting", lockedByHolder, as([](TakeReq* t) { t->setLockWait(true); }), NACK, "entry_locked",
         1, true, true},
        {"transacted", transacted, as([](TakeReq*) {}), NACK, "entry_transacted", 0, true, true},
        {"other entry", present, as([](TakeReq* t) { t->setEntryId(TestStore::idOf(77).get()); }), NACK,
         "entry_mismatch", 0, true, false},
        {"absent", none, as([](TakeReq*) {}), RETURNED, "entry_not_found", 0, false, false},
        // Goes on as if taken: its first pass was answered already.
        {"absent, re-sent", none, as([](TakeReq* t) { t->setRetry(true); }), NACK, "space_req_already_complete", 0,
         false, false},
        {"absent, take and lock", none, as([&](TakeReq* t) { t->setDoLock(true); }), TAKE_ACK, "", 0, true, true},
        {"absent, take and unlock", none, as([](TakeReq* t) { t->setDoUnlock(true); }), RETURNED,
         "entry_not_found", 0, false, false},
    };
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStore(TestStore::SpaceOptions());
        host->sends.clear();
        host->posted.clear();
        c.setup();
        Core::Ref<TakeReq> t = placed(take(3, n++, 1, c.name == std::string("absent, take and lock")
                                                          ? other.get()
                                                          : nullptr));
        c.shape(t.get());
        Core::Ref<Core::Exception> err = run(t.get());
        EXPECT_EQ(codeOf(err), c.answer == RETURNED ? c.code : "");
        EXPECT_EQ(sentTo<TakeAck>(3).size(), c.answer == TAKE_ACK ? 1u : 0u);
        EXPECT_EQ(nackTo(3), c.answer == NACK ? c.code : "");
        EXPECT_EQ(pendedOn(1), c.pended);
        StoredEntry* left = stored(1);
        EXPECT_EQ(left != nullptr, c.keyLeft);
        EXPECT_EQ(left && left->getLockState() == Entry::LOCKED, c.locked);
    }
}

TEST_F(KeysTest, WaitingTakeIsReplayedWhenTheKeyIsReleased) {
    Core::Ref<Core::ResourceId> holder = idFrom(2, 900);
    store->put({1, 5});
    lockHere(1, holder.get());
    Core::Ref<TakeReq> waiting = placed(take(3, 1, 1));
    waiting->setLockWait(true);
    ASSERT_FALSE(run(waiting.get()));
    EXPECT_EQ(nackTo(3), "entry_locked");
    EXPECT_TRUE(sentTo<TakeAck>(3).empty());

    ASSERT_FALSE(run(placed(unlock(2, 2, 1, holder.get())).get()));
    EXPECT_EQ(sentTo<UnlockAck>(2).size(), 1u);
    replayReleased();
    ASSERT_EQ(sentTo<TakeAck>(3).size(), 1u);
    EXPECT_EQ(valueOf(sentTo<TakeAck>(3)[0]->getEntry()), 5);
    EXPECT_FALSE(stored(1));
    EXPECT_EQ(pendedOn(1), 0u);
}

TEST_F(KeysTest, CopiesNeverBreakTheChain) {
    // Each request fails its store step on this copy (the second of route
    // 2, 1, 3) and is still passed on to the third.
    Core::Ref<Core::ResourceId> holder = idFrom(2, 900);
    Core::Ref<Core::ResourceId> stranger = idFrom(3, 901);
    struct Case {
        const char* name;
        std::function<Core::Ref<SpaceReq>()> make;
    } cases[] = {
        {"take", [&] { return Core::Ref<SpaceReq>(take(2, 10, 1, stranger.get())); }},
        {"lock", [&] { return Core::Ref<SpaceReq>(lock(2, 11, 1, stranger.get())); }},
        {"unlock", [&] { return Core::Ref<SpaceReq>(unlock(2, 12, 1, stranger.get())); }},
    };
    TestLog::CaptureLogger& log = TestLog::CaptureLogger::install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useStore(TestStore::SpaceOptions());
        host->sends.clear();
        store->put({1, 5}, 1);
        // The copy is locked under another lock id.
        Core::Ref<LockReq> held = placed(lock(2, 5, 1, holder.get()), 1, {2, 1, 3});
        ASSERT_FALSE(run(held.get()));
        ASSERT_FALSE(store->store->complete(Core::Ref<OpResult>(new OpResult(held.get())).get(),
                                            Core::Ref<CompleteReq>(new CompleteReq(held.get())).get()));
        host->sends.clear();
        const size_t before = log.count("inconsistency detected");
        Core::Ref<SpaceReq> r = placed(c.make(), 1, {2, 1, 3});
        EXPECT_FALSE(run(r.get()));
        EXPECT_EQ(log.count("inconsistency detected"), before + 1);
        ASSERT_EQ(host->sends.size(), 1u);
        EXPECT_EQ(host->sends[0].port, 3);
        EXPECT_EQ(host->sends[0].instanceSeen, 2);
        EXPECT_EQ(stored(1)->getLockState(), Entry::LOCKED);
    }
}

TEST_F(KeysTest, TakePublishesByKindAndClearPublishesNothing) {
    struct Case {
        const char* name;
        std::function<void(TakeReq*)> shape;
        bool published;
        RequestHost::TakeKind kind;
    } cases[] = {
        {"take", [](TakeReq*) {}, true, RequestHost::TAKEN},
        {"expiry", [](TakeReq* t) { t->setDoExpire(true); }, true, RequestHost::EXPIRED},
        {"eviction", [](TakeReq* t) { t->setDoEvict(true); }, true, RequestHost::EVICTED},
        {"clear", [](TakeReq* t) { t->setDoClear(true); }, false, RequestHost::TAKEN},
    };
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStore(TestStore::SpaceOptions());
        host->updates.clear();
        host->takeKinds.clear();
        host->published.clear();
        store->put({1, 5});
        Core::Ref<TakeReq> t = placed(take(2, n++, 1));
        c.shape(t.get());
        ASSERT_FALSE(run(t.get()));
        EXPECT_FALSE(stored(1));
        ASSERT_EQ(host->updates.size(), c.published ? 1u : 0u);
        ASSERT_EQ(host->takeKinds.size(), c.published ? 1u : 0u);
        if (!c.published) continue;
        EXPECT_EQ(host->takeKinds[0], c.kind);
        // The only member of the route tells the listening members too.
        EXPECT_TRUE(host->published[0].second);
        auto* update = dynamic_cast<TakeUpdate*>(host->updates[0].get());
        ASSERT_TRUE(update && update->getOldEntry());
        EXPECT_EQ(valueOf(update->getOldEntry()), 5);
        EXPECT_EQ(update->getSpaceName().str(), "space");
        EXPECT_EQ(update->isDoEvict(), c.kind == RequestHost::EVICTED);
        EXPECT_EQ(update->isDoExpire(), c.kind == RequestHost::EXPIRED);
    }
}

TEST_F(KeysTest, TakeIsHandedToOtherSitesByOneMemberOfItsChain) {
    enum Step { NONE, ASK_NUMBER, LOG, ROUTE };
    struct Case {
        const char* name;
        int32_t site;  // -1: the local site is not routed; else its failure policy
        bool spaceRouted, routed, hasLogNum, inTransaction;
        SpaceDef::ReplicationPolicy policy;
        std::initializer_list<uint16_t> route;
        Step step;
        bool undo;
    } cases[] = {
        {"owner asks for a number", SiteDef::ROLLBACK_WRITE, false, true, false, false, SpaceDef::ASYNC_REPLICATION,
         {1}, ASK_NUMBER, true},
        {"numbered, logged by the owner", SiteDef::CONTINUE_WRITE, false, true, true, false,
         SpaceDef::ASYNC_REPLICATION, {1, 3}, LOG, false},
        {"logged by the last member", SiteDef::CONTINUE_WRITE, false, true, true, false, SpaceDef::SYNC_REPLICATION,
         {1}, LOG, false},
        {"not by a member before the last", SiteDef::CONTINUE_WRITE, false, true, true, false,
         SpaceDef::SYNC_REPLICATION, {1, 3}, NONE, false},
        {"routed space", -1, true, true, false, false, SpaceDef::ASYNC_REPLICATION, {1}, ROUTE, false},
        {"write not routed", -1, true, false, false, false, SpaceDef::ASYNC_REPLICATION, {1}, NONE, false},
        {"inside a transaction", SiteDef::ROLLBACK_WRITE, true, true, false, true, SpaceDef::ASYNC_REPLICATION, {1},
         NONE, true},
    };
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStore(TestStore::SpaceOptions());
        replication(c.policy, 1);
        space()->setRouted(c.spaceRouted);
        host->site = nullptr;
        if (c.site >= 0) {
            host->site = new SiteDef();
            host->site->setRouted(true);
            host->site->setReplicationFailurePolicy(static_cast<SiteDef::SiteReplicationFailurePolicy>(c.site));
        }
        host->counters->asked.clear();
        host->log->cookies.clear();
        host->router->cookies.clear();
        host->sends.clear();
        store->put({1, 5});
        Core::Ref<TakeReq> t(new TakeReq(idFrom(2, n++).get(), key(1).get(),
                                         c.inTransaction ? idFrom(2, 800).get() : nullptr, nullptr, -1, "", nullptr));
        placed(t, 0, c.route);
        t->setRouted(c.routed);
        // A routed site sets the flag by its policy; otherwise it stays.
        t->setUndoOnFailure(c.site >= 0 ? !c.undo : c.undo);
        if (c.hasLogNum) {
            t->setLogNum(42);
            t->setHasLogNum(true);
        }
        ASSERT_FALSE(run(t.get()));
        EXPECT_EQ(host->counters->asked.size(), c.step == ASK_NUMBER ? 1u : 0u);
        EXPECT_EQ(host->log->cookies.size(), c.step == LOG ? 1u : 0u);
        EXPECT_EQ(host->router->cookies.size(), c.step == ROUTE ? 1u : 0u);
        if (c.step == LOG) {
            EXPECT_EQ(host->log->logNums[0], 42);
        }
        EXPECT_EQ(t->isUndoOnFailure(), c.undo);
        // A take waiting for an answer goes no further and stays in transition.
        bool waits = c.step != NONE;
        EXPECT_EQ(sentTo<TakeReq>(3).empty(), waits || c.route.size() == 1);
        EXPECT_EQ(sentTo<TakeAck>(2).size(), !waits && c.policy == SpaceDef::ASYNC_REPLICATION ? 1u : 0u);
        if (waits) {
            ASSERT_TRUE(stored(1));
            EXPECT_EQ(stored(1)->getWriteState(), Entry::TAKING);
        }
    }
}

// A space that keeps at most ten entries in memory, with a persister
// holding what it evicted.
struct CacheTest : KeyFixture {
    CacheTest() {
        TestStore::SpaceOptions cache;
        cache.capacity = 10;
        cache.eviction = SpaceDef::EVICTION_LRU;
        cache.persistence = SpaceDef::SHARED_ALL;
        useStore(cache);
        host->persister = true;
        host->seeders = {{true, member(1), SEEDER}};
    }
    void persisted(long id, long a) { persister->rows[id] = TestStore::tupleOf(store->def.get(), {id, a}); }
};

TEST_F(CacheTest, TakeOfAMissingKeyIsReadBackPutBackAndTaken) {
    persisted(1, 5);
    ASSERT_FALSE(run(placed(take(2, 1, 1)).get()));
    EXPECT_EQ(persister->reads, 1);
    EXPECT_EQ(host->misses, 1);
    // The requester hears of the take, not of the refill.
    ASSERT_EQ(sentTo<TakeAck>(2).size(), 1u);
    EXPECT_EQ(valueOf(sentTo<TakeAck>(2)[0]->getEntry()), 5);
    EXPECT_TRUE(sentTo<PutAck>(2).empty());
    EXPECT_TRUE(!stored(1) || stored(1)->isNull());
}

TEST_F(CacheTest, TakeOfAKeyThePersisterLacks) {
    struct Case {
        const char* name;
        std::function<void(TakeReq*)> shape;
        int reads;
        const char* code;
        bool locked;
    } cases[] = {
        {"plain", [](TakeReq*) {}, 1, "entry_not_persisted", false},
        // A clear of a shared-all cache and an eviction read nothing.
        {"clear", [](TakeReq* t) { t->setDoClear(true); }, 0, "entry_not_found", false},
        {"eviction", [](TakeReq* t) { t->setDoEvict(true); }, 0, "entry_not_found", false},
        // Locking goes on without the entry.
        {"take and lock", [](TakeReq* t) { t->setDoLock(true); }, 1, "", true},
    };
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        persister->reads = 0;
        host->sends.clear();
        Core::Ref<TakeReq> t = placed(take(2, n++, 1, idFrom(2, 900).get()));
        c.shape(t.get());
        EXPECT_EQ(codeOf(run(t.get())), c.code);
        EXPECT_EQ(persister->reads, c.reads);
        EXPECT_EQ(sentTo<TakeAck>(2).size(), c.locked ? 1u : 0u);
        EXPECT_EQ(stored(1) && stored(1)->getLockState() == Entry::LOCKED, c.locked);
    }
}

TEST_F(CacheTest, GetOfAMissingKeyIsAnsweredFromThePersisterAndPutBack) {
    persisted(1, 5);
    ASSERT_FALSE(run(placed(get(2, 1, 1)).get()));
    ASSERT_EQ(sentTo<GetAck>(2).size(), 1u);
    EXPECT_TRUE(sentTo<GetAck>(2)[0]->isMiss());
    EXPECT_EQ(valueOf(sentTo<GetAck>(2)[0]->getEntry()), 5);
    ASSERT_TRUE(stored(1));
    EXPECT_EQ(stored(1)->getValueTuple()->getValueByName("a").getInt64(), 5);
}

TEST_F(CacheTest, GetOfAKeyThePersisterLacksFailsAtTheLastMember) {
    struct Case {
        const char* name;
        std::initializer_list<uint16_t> route;
        const char* readError;
        const char* code;
        bool sentOn;
    } cases[] = {
        {"last member", {1}, "", "entry_not_persisted", false},
        {"longer route", {1, 3}, "", "", true},
        {"read fails", {1, 3}, "persister_timeout", "persister_timeout", false},
    };
    uint64_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->sends.clear();
        persister->readError = c.readError;
        EXPECT_EQ(codeOf(run(placed(get(2, n++, 1), 0, c.route).get())), c.code);
        EXPECT_EQ(sentTo<GetReq>(3).size(), c.sentOn ? 1u : 0u);
        EXPECT_TRUE(sentTo<GetAck>(2).empty());
    }
}

TEST_F(CacheTest, LockOfAMissingKeyIsReadBackFirst) {
    persisted(1, 5);
    ASSERT_FALSE(run(placed(lock(2, 1, 1, idFrom(2, 900).get())).get()));
    ASSERT_EQ(sentTo<LockAck>(2).size(), 1u);
    ASSERT_TRUE(stored(1));
    EXPECT_EQ(stored(1)->getLockState(), Entry::LOCKED);
    EXPECT_EQ(stored(1)->getValueTuple()->getValueByName("a").getInt64(), 5);
    EXPECT_EQ(codeOf(run(placed(lock(2, 2, 2, idFrom(2, 900).get())).get())), "entry_not_persisted");
}

// ---------------------------------------------------------------------------
// Lock and unlock

TEST_F(KeysTest, LockOutcomesAtTheOwner) {
    Core::Ref<Core::ResourceId> holder = idFrom(2, 900);
    store->put({1, 5});
    lockHere(1, holder.get());
    ASSERT_EQ(sentTo<LockAck>(2).size(), 1u);
    // A space without copies: acknowledged and completed on the owner.
    EXPECT_EQ(stored(1)->getLockState(), Entry::LOCKED);
    EXPECT_EQ(host->completed.size(), 1u);

    // The same lock id is acknowledged at once, counting the lock again.
    ASSERT_FALSE(run(placed(lock(2, 2, 1, holder.get())).get()));
    EXPECT_EQ(sentTo<LockAck>(2).size(), 2u);
    EXPECT_EQ(store->store->getEntryLock(key(1).get())->getLockCount(), 2);

    // Another lock id is refused, and waits on the key when it asks to.
    Core::Ref<Core::ResourceId> stranger = idFrom(3, 901);
    ASSERT_FALSE(run(placed(lock(3, 3, 1, stranger.get())).get()));
    EXPECT_EQ(nackTo(3), "entry_locked");
    EXPECT_EQ(pendedOn(1), 0u);
    Core::Ref<LockReq> waiting = placed(lock(3, 4, 1, stranger.get()));
    waiting->setLockWait(true);
    ASSERT_FALSE(run(waiting.get()));
    EXPECT_EQ(pendedOn(1), 1u);
    EXPECT_TRUE(sentTo<LockAck>(3).empty());
}

TEST_F(KeysTest, SynchronousCopiesAnswerALockAtTheLastMember) {
    replication(SpaceDef::SYNC_REPLICATION, 1);
    store->put({1, 5});
    ASSERT_FALSE(run(placed(lock(2, 1, 1, idFrom(2, 900).get()), 0, {1, 3}).get()));
    EXPECT_TRUE(sentTo<LockAck>(2).empty());
    ASSERT_EQ(sentTo<LockReq>(3).size(), 1u);
    EXPECT_EQ(host->sends.back().instanceSeen, 1);
    // The copy, last on the route, answers; the requester completes it.
    store->put({2, 6}, 1);
    ASSERT_FALSE(run(placed(lock(2, 2, 2, idFrom(2, 901).get()), 1, {3, 1}).get()));
    EXPECT_EQ(sentTo<LockAck>(2).size(), 1u);
    EXPECT_TRUE(host->completed.empty());
}

TEST_F(KeysTest, UnlockRefusalsAtTheOwner) {
    Core::Ref<Core::ResourceId> holder = idFrom(2, 900);
    store->put({1, 5});
    store->put({2, 6});
    lockHere(1, holder.get());
    store->put({3, 7});
    lockHere(3, holder.get(), idFrom(2, 800).get());
    Core::Ref<Core::ResourceId> stranger = idFrom(3, 901);
    struct Case {
        long key;
        Core::ResourceId* lockId;
        const char* returned;
        const char* nack;
    } cases[] = {
        {9, holder.get(), "entry_not_found", ""},
        {2, holder.get(), "entry_not_locked", ""},
        {1, stranger.get(), "entry_lock_mismatch", ""},
        {3, holder.get(), "", "entry_transacted"},
    };
    uint64_t n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        host->sends.clear();
        EXPECT_EQ(codeOf(run(placed(unlock(2, n++, c.key, c.lockId)).get())), c.returned);
        EXPECT_EQ(nackTo(2), c.nack);
        EXPECT_TRUE(sentTo<UnlockAck>(2).empty());
    }
}

TEST_F(KeysTest, UnlockPublishesOutsideTransactionsOnly) {
    Core::Ref<Core::ResourceId> holder = idFrom(2, 900);
    Core::Ref<Core::ResourceId> tx = idFrom(2, 800);
    store->put({1, 5});
    store->put({2, 6});
    lockHere(1, holder.get());
    lockHere(2, holder.get(), tx.get());

    ASSERT_FALSE(run(placed(unlock(2, 10, 1, holder.get())).get()));
    ASSERT_EQ(sentTo<UnlockAck>(2).size(), 1u);
    EXPECT_FALSE(sentTo<UnlockAck>(2)[0]->getEntry());  // asked for none
    EXPECT_EQ(stored(1)->getLockState(), Entry::UNLOCKED);
    ASSERT_EQ(host->updates.size(), 1u);
    auto* update = dynamic_cast<UnlockUpdate*>(host->updates[0].get());
    ASSERT_TRUE(update && update->getEntry());
    EXPECT_EQ(valueOf(update->getEntry()), 5);
    EXPECT_EQ(host->unlocked.size(), 1u);

    // Inside the transaction: unlocked and answered, published by nobody here.
    ASSERT_FALSE(run(placed(unlock(2, 11, 2, holder.get(), tx.get())).get()));
    EXPECT_EQ(sentTo<UnlockAck>(2).size(), 2u);
    EXPECT_EQ(host->updates.size(), 1u);
    EXPECT_EQ(host->unlocked.size(), 1u);

    // A re-sent unlock that changes nothing publishes nothing either.
    Core::Ref<UnlockReq> again = placed(unlock(2, 12, 1, holder.get()));
    again->setRetry(true);
    ASSERT_FALSE(run(again.get()));
    EXPECT_EQ(host->updates.size(), 1u);
}

// ---------------------------------------------------------------------------
// Cancel of a lock wait

struct CancelTest : KeyFixture {
    CancelTest() {
        host->seeders = {{true, member(1), SEEDER}};
        responses->initialize(components.get());
        store->put({1, 5});
        lockHere(1, holder.get());
    }
    // A lock issued on this member that waits on key 1.
    void issueWaitingLock() {
        waiting = lock(1, 50, 1, idFrom(1, 901).get());
        waiting->setLockWait(true);
        issued = new SpaceRequest(waiting.get(), mutex.get(), 10, 20);
        waiting->setSpaceRequest(issued.get());
        ASSERT_FALSE(processor->processSpaceRequest(issued.get()));
    }
    Core::Ref<CancelReq> cancelOf(SpaceReq* r, uint64_t n) {
        Core::Ref<CancelReq> c(new CancelReq(idFrom(1, n).get(), r->getRequestId()));
        c->setRoute(r->getRoute());
        c->setViewNum(r->getViewNum());
        c->setViewNumSet(true);
        return c;
    }
    // What this member's actor was handed, of one class.
    template <class T>
    std::vector<std::pair<T*, int32_t>> postedOf() {
        std::vector<std::pair<T*, int32_t>> out;
        for (auto& p : host->posted)
            if (T* t = dynamic_cast<T*>(p.first.get())) out.emplace_back(t, p.second);
        return out;
    }

    Core::Ref<Core::ResourceId> holder = idFrom(2, 900);
    Core::Ref<ResponseProcessor> responses{new ResponseProcessor()};
    Core::Ref<LockReq> waiting;
    Core::Ref<SpaceRequest> issued;
};

TEST_F(CancelTest, CancelThatRemovedTheWaiterFailsItWithLockTimeout) {
    issueWaitingLock();
    ASSERT_EQ(pendedOn(1), 1u);
    // The waiter is pended once more on a second key: both copies go.
    Core::Ref<LockReq> second = placed(lock(1, 50, 2, idFrom(1, 901).get()));
    store->store->addPendingReq(key(2).get(), second.get());

    Core::Ref<CancelReq> cancel = cancelOf(waiting.get(), 60);
    ASSERT_FALSE(run(cancel.get()));
    EXPECT_EQ(pendedOn(1), 0u);
    EXPECT_EQ(pendedOn(2), 0u);
    auto acks = postedOf<CancelAck>();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_TRUE(acks[0].first->isCancelled());
    // The same cancel comes round once more, behind the replays.
    auto again = postedOf<CancelReq>();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].second, 1);
    EXPECT_TRUE(again[0].first->isAcknowledged());
    ASSERT_FALSE(run(again[0].first));
    EXPECT_EQ(postedOf<CancelAck>().size(), 1u);

    ASSERT_FALSE(responses->processSpaceRsp(acks[0].first));
    ASSERT_TRUE(issued->isComplete());
    auto* failed = dynamic_cast<SpaceNack*>(issued->getResponse());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->getException()->getLastCause().str(), "entry_lock_timeout");
}

TEST_F(CancelTest, CancelAfterTheKeyWasReleasedRemovesNothing) {
    issueWaitingLock();
    ASSERT_FALSE(run(placed(unlock(2, 70, 1, holder.get())).get()));
    replayReleased();
    // The waiter has its lock and answer.
    ASSERT_EQ(postedOf<LockAck>().size(), 1u);
    ASSERT_FALSE(run(cancelOf(waiting.get(), 61).get()));
    auto acks = postedOf<CancelAck>();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_FALSE(acks[0].first->isCancelled());
    EXPECT_TRUE(postedOf<CancelReq>().empty());
    // Heard before that answer, the requester waits its lock time anew.
    issued->setLockLives(5);
    issued->setRemainingLockLives(0);
    ASSERT_FALSE(responses->processSpaceRsp(acks[0].first));
    EXPECT_FALSE(issued->isComplete());
    EXPECT_EQ(issued->getLockLives(), 5);
}

TEST_F(CancelTest, CancelOfAnotherViewIsDroppedAndARemoteOwnerGetsItDirectly) {
    issueWaitingLock();
    Core::Ref<CancelReq> old = cancelOf(waiting.get(), 62);
    old->setViewNum(5);
    ASSERT_FALSE(run(old.get()));
    EXPECT_EQ(pendedOn(1), 1u);
    EXPECT_TRUE(postedOf<CancelAck>().empty());

    Core::Ref<CancelReq> remote = cancelOf(waiting.get(), 63);
    remote->setRoute(routeOf({2, 1}).get());
    ASSERT_FALSE(run(remote.get()));
    ASSERT_EQ(sentTo<CancelReq>(2).size(), 1u);
    EXPECT_EQ(host->sends.back().instanceSeen, 0);
    EXPECT_EQ(pendedOn(1), 1u);
    // Without a known owner nothing is sent.
    const size_t sent = host->sends.size();
    Core::Ref<CancelReq> lost = cancelOf(waiting.get(), 64);
    lost->setRoute(routeOf({9}).get());
    ASSERT_FALSE(run(lost.get()));
    EXPECT_EQ(host->sends.size(), sent);
    EXPECT_EQ(pendedOn(1), 1u);
}

}  // namespace
