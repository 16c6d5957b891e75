#include <gtest/gtest.h>

#include <vector>

#include "common/space/main/EntryFixtures.h"
#include "common/space/main/operation/TupleHelper.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "support/CaptureLogger.h"

namespace {

using Core::Ref;

// Entries of id 3, 1 and 1 under entry ids 10, 12 and 11.
class TupleHelperTest : public ::testing::Test {
protected:
    Ref<Core::TupleDef> def = TestEntries::makeDef();
    Ref<UniqueTupleMap> map{new UniqueTupleMap()};

    void SetUp() override {
        TestLog::CaptureLogger::install();
        const struct {
            long id;
            uint64_t entry;
        } rows[] = {{3, 10}, {1, 12}, {1, 11}};
        for (const auto& r : rows)
            map->add(Ref<UniqueTuple>(new UniqueTuple(TestEntries::makeTuple(def.get(), r.id, "x").get(),
                                                      TestEntries::makeId(r.entry).get(), 0, false, 0))
                         .get());
    }

    std::vector<long> ids(const char* text) {
        Ref<SpaceFilter> filter(new SpaceFilter(text));
        EXPECT_FALSE(filter->initialize("s"));
        Ref<Core::TupleList> list = TupleHelper::sort(map.get(), filter.get());
        std::vector<long> out;
        if (!list) return out;
        for (uint64_t i = 0; i < list->size(); ++i) out.push_back((*list)[i]->getValueByName("id").getInt64());
        return out;
    }
};

TEST_F(TupleHelperTest, SortsByTheOrderFieldsThenByEntryId) {
    EXPECT_EQ((std::vector<long>{1, 1, 3}), ids("id > 0 order by id"));
    EXPECT_EQ((std::vector<long>{3, 1, 1}), ids("id > 0 order by id desc"));
    EXPECT_TRUE(ids("id > 0").empty());
    Ref<SpaceFilter> filter(new SpaceFilter("id > 0 order by id"));
    ASSERT_FALSE(filter->initialize("s"));
    EXPECT_FALSE(TupleHelper::sort(map.get(), nullptr));
    Ref<UniqueTupleMap> empty(new UniqueTupleMap());
    Ref<Core::TupleList> none = TupleHelper::sort(empty.get(), filter.get());
    ASSERT_TRUE(none);
    EXPECT_EQ(0u, none->size());
}

}  // namespace
