#include <gtest/gtest.h>

#include "StoreFixtures.h"

using namespace TestStore;

namespace {

TEST(ConversionTest, ToEntryCarriesLockTransactionRollbackAndTimeLeft) {
    Store s;
    Core::Ref<StoredEntry> stored = s.put({1, 1}, 0, 30000);
    stored->setExpireTime(s.host.now + 10);
    stored->setWriteState(Entry::PUTTING);
    Core::Ref<EntryLock> lock(new EntryLock(idOf(5).get(), s.key(1).get(), -1));
    s.store->setEntryLock(lock.get());
    Core::Ref<Entry> entry = s.store->toEntry(stored.get());
    EXPECT_EQ(10000, entry->getTtl());
    EXPECT_EQ(lock.get(), entry->getEntryLock());
    EXPECT_EQ(Entry::PUTTING, entry->getWriteState());
    EXPECT_FALSE(entry->getTransactionId());
    EXPECT_FALSE(entry->getRollbackEntry());

    stored->setExpireTime(s.host.now - 3);  // passed: one second left
    s.store->setTransactionId(s.key(1).get(), idOf(8).get());
    Core::Ref<Entry> before = entryFormOf(s.def.get(), {1, 0}, 1);
    s.store->setRollbackEntry(before.get());
    entry = s.store->toEntry(stored.get(), nullptr);
    EXPECT_EQ(1000, entry->getTtl());
    EXPECT_EQ(8u, entry->getTransactionId()->getNumber());
    EXPECT_EQ(before.get(), entry->getRollbackEntry());

    Core::Ref<StoredEntry> back = s.store->toStoredEntry(entry.get(), 12, 2);
    EXPECT_EQ(12u, back->getViewNum());
    EXPECT_EQ(2u, back->getInstanceNum());
    EXPECT_EQ(-1, back->getExpireTime());
    EXPECT_EQ(1000, back->getTtl());
    EXPECT_EQ(stored->getValueTuple(), back->getValueTuple());
    EXPECT_EQ(Entry::PUTTING, back->getWriteState());
}

class PutRequest : public TestRequest {
public:
    using TestRequest::TestRequest;
    bool isPut() const override { return true; }
};

TEST(MissTest, ConstantFormByPersistenceType) {
    struct Case {
        const char* name;
        SpaceDef::PersistenceType type;
        SpaceDef::CachePolicy cache;
        bool forget;
        bool stored;
        bool evicted;
        bool put;
        bool miss;
    };
    const Case cases[] = {
        {"none", SpaceDef::NO_PERSISTENCE, SpaceDef::READ_WRITE_THROUGH, false, false, false, false, false},
        {"shared all absent", SpaceDef::SHARED_ALL, SpaceDef::READ_WRITE_THROUGH, false, false, false, false, true},
        {"shared all present", SpaceDef::SHARED_ALL, SpaceDef::READ_WRITE_THROUGH, false, true, false, false, false},
        {"write through", SpaceDef::SHARED_ALL, SpaceDef::WRITE_THROUGH, false, false, false, false, false},
        {"forget, put", SpaceDef::SHARED_ALL, SpaceDef::READ_WRITE_THROUGH, true, false, false, true, false},
        {"forget, get", SpaceDef::SHARED_ALL, SpaceDef::READ_WRITE_THROUGH, true, false, false, false, true},
        {"shared nothing evicted", SpaceDef::SHARED_NOTHING, SpaceDef::READ_WRITE_THROUGH, false, true, true, false, true},
        {"shared nothing in memory", SpaceDef::SHARED_NOTHING, SpaceDef::READ_WRITE_THROUGH, false, true, false, false,
         false},
    };
    for (const Case& c : cases) {
        SpaceOptions o;
        o.persistence = c.type;
        Store s(o);
        s.def->getSpaceDef()->setCachePolicy(c.cache);
        s.def->getSpaceDef()->setForgetOldValue(c.forget);
        if (c.stored) s.put({1, 1})->setEvicted(c.evicted);
        Core::Ref<TestRequest> req(c.put ? new PutRequest(1) : new TestRequest(1));
        StoredEntry* found = nullptr;
        EXPECT_EQ(c.miss, s.store->isMiss(found, s.key(1).get(), req.get())) << c.name;
        EXPECT_EQ(c.stored, found != nullptr) << c.name;
    }
}

TEST(MissTest, ReportingFormPendsOnAnEvictedEntryInTransition) {
    SpaceOptions o;
    o.persistence = SpaceDef::SHARED_NOTHING;
    Store s(o);
    Core::Ref<StoredEntry> entry = s.put({1, 1});
    entry->setEvicted(true);
    Core::Ref<TestRequest> req(new TestRequest(3, false));
    StoredEntry* found = nullptr;
    bool miss = false;
    ASSERT_FALSE(s.store->isMiss(found, miss, s.key(1).get(), req.get()));
    EXPECT_TRUE(miss);
    entry->setWriteState(Entry::PUTTING);
    miss = false;
    Core::Ref<Core::Exception> e = s.store->isMiss(found, miss, s.key(1).get(), req.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(SpaceErrors::ENTRY_TRANSITION_STATE, e->getRootCause());
    EXPECT_FALSE(miss);
    SpaceReqList* pended = s.store->getPendingReqs(s.key(1).get());
    ASSERT_TRUE(pended);
    ASSERT_EQ(1u, pended->size());
    EXPECT_NE(req.get(), pended->at(0));  // a request made here is kept as a clone

    SpaceOptions all;
    all.persistence = SpaceDef::SHARED_ALL;
    Store a(all);
    ASSERT_FALSE(a.store->isMiss(found, miss, a.key(1).get(), req.get()));
    EXPECT_TRUE(miss);
    a.def->getSpaceDef()->setForgetOldValue(true);
    ASSERT_FALSE(a.store->isMiss(found, miss, a.key(1).get(), req.get()));
    EXPECT_FALSE(miss);
}

}  // namespace
