#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/space/main/EntryFixtures.h"
#include "common/space/query/main/result/SortKey.h"

namespace {

using Core::Ref;

// Order by "id": values 3, 1, 1 under entry ids 10, 12, 11.
class SortKeyTest : public ::testing::Test {
protected:
    Ref<Core::TupleDef> def = TestEntries::makeDef();
    Ref<Core::StringList> order{new Core::StringList()};
    std::vector<Ref<UniqueTuple>> tuples;

    void SetUp() override {
        order->push_back("id");
        const struct {
            long id;
            uint64_t entry;
        } rows[] = {{3, 10}, {1, 12}, {1, 11}};
        for (const auto& r : rows)
            tuples.push_back(Ref<UniqueTuple>(new UniqueTuple(TestEntries::makeTuple(def.get(), r.id).get(),
                                                              TestEntries::makeId(r.entry).get(), 0, false, 0)));
    }

    std::vector<uint64_t> sorted(bool ascending) {
        std::vector<Ref<SortKey>> keys;
        for (const auto& t : tuples) keys.push_back(Ref<SortKey>(new SortKey(t.get(), order.get(), ascending)));
        std::vector<size_t> index = {0, 1, 2};
        std::sort(index.begin(), index.end(), [&](size_t a, size_t b) { return keys[a]->compare(keys[b].get()) < 0; });
        std::vector<uint64_t> ids;
        for (size_t i : index) ids.push_back(tuples[i]->getId()->getNumber());
        return ids;
    }
};

TEST_F(SortKeyTest, OrderFieldsThenEntryIdsInOneDirection) {
    EXPECT_EQ((std::vector<uint64_t>{11, 12, 10}), sorted(true));
    EXPECT_EQ((std::vector<uint64_t>{10, 12, 11}), sorted(false));
    EXPECT_EQ(0, SortKey(tuples[0].get(), order.get(), true).compare(tuples[0].get()));
}

TEST_F(SortKeyTest, AUniqueTupleWithoutATupleSortsByNoneValues) {
    UniqueTuple bare(nullptr, TestEntries::makeId(5).get(), 0, true, 0);
    SortKey key(&bare, order.get(), true);
    ASSERT_EQ(2u, key.getValues().size());
    EXPECT_TRUE(key.getValues()[0].isNone());
    // None sorts first.
    EXPECT_LT(key.compare(Ref<SortKey>(new SortKey(tuples[1].get(), order.get(), true)).get()), 0);
}

}  // namespace
