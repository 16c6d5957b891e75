#include <gtest/gtest.h>

#include "common/space/main/EntryFixtures.h"
#include "common/space/main/EntryManager.h"
#include "common/space/main/operation/OpContext.h"
#include "common/space/main/operation/OpResult.h"

namespace {

using Core::Ref;

class OpResultTest : public ::testing::Test {
protected:
    Ref<Core::TupleDef> def = TestEntries::makeDef();
    EntryManager manager;

    Ref<StoredEntry> stored(bool isNull) {
        Ref<StoredEntry> s(new StoredEntry());
        s->setEntryId(TestEntries::makeId(4).get());
        s->setValueTuple(TestEntries::makeTuple(def.get(), 4).get());
        s->setTtl(500);
        s->setNull(isNull);
        return s;
    }
};

TEST_F(OpResultTest, AFreshResultHoldsTheDocumentedValues) {
    OpResult result;
    EXPECT_FALSE(result.m_entry || result.m_oldEntry || result.m_storedEntry || result.m_request);
    EXPECT_EQ(-1, result.m_prevInstanceNum);
    EXPECT_EQ(OpResult::NO_STEP, result.m_pendingStep);
    EXPECT_FALSE(result.m_isApplied || result.m_isLoadedOnMiss || result.m_isPivot);
    EXPECT_TRUE(result.m_doPersist);
}

TEST_F(OpResultTest, EntriesAreExportedUnlessMarkedNullOrMissing) {
    OpResult result;
    Ref<StoredEntry> live = stored(false);
    result.setEntry(&manager, live.get(), false);
    ASSERT_TRUE(result.m_entry);
    Entry* first = result.m_entry.get();
    EXPECT_EQ(500, first->getTtl());
    EXPECT_EQ(live->getValueTuple(), first->getValueTuple());
    // Each call exports anew.
    result.setEntry(&manager, live.get(), false);
    EXPECT_NE(first, result.m_entry.get());

    Ref<Entry> kept = result.m_entry;
    Ref<StoredEntry> tombstone = stored(true);
    result.setEntry(&manager, tombstone.get(), false);
    EXPECT_EQ(tombstone.get(), result.m_storedEntry.get());
    EXPECT_EQ(kept.get(), result.m_entry.get());
    result.setEntry(&manager, tombstone.get(), true);
    EXPECT_NE(kept.get(), result.m_entry.get());
    EXPECT_TRUE(result.m_entry->isNull());
    result.setEntry(&manager, nullptr, false);
    EXPECT_FALSE(result.m_storedEntry);
    EXPECT_TRUE(result.m_entry);

    result.setOldEntry(&manager, live.get());
    EXPECT_TRUE(result.m_oldEntry);
    result.setOldEntry(&manager, nullptr);
    EXPECT_FALSE(result.m_oldEntry || result.m_oldStoredEntry);
}

TEST_F(OpResultTest, StoredAndExportedFormsConvertBothWays) {
    Ref<Entry> entry = manager.toEntry(stored(false).get());
    entry->setWriteState(Entry::PUTTING);
    Ref<StoredEntry> back = manager.toStoredEntry(entry.get(), 9, 1);
    EXPECT_EQ(9u, back->getViewNum());
    EXPECT_EQ(1u, back->getInstanceNum());
    EXPECT_EQ(-1, back->getExpireTime());
    EXPECT_EQ(Entry::PUTTING, back->getWriteState());
    EXPECT_EQ(500, back->getTtl());
    // A stored entry that expires reports what is left of its time, at
    // least a second.
    back->setExpireTime(1);
    EXPECT_EQ(1000, manager.toEntry(back.get())->getTtl());
}

TEST_F(OpResultTest, AContextKeepsItsWriteAliveAndAcceptsNone) {
    Ref<Core::Object> write(new StoredEntry());
    OpContext context(write.get(), 3);
    EXPECT_EQ(2, write->getRefCount());
    EXPECT_EQ(3, context.getPosition());
    EXPECT_EQ(nullptr, OpContext(nullptr, 0).getRequest());
}

}  // namespace
