#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/clients/c/CRemoteService.h"
#include "common/metaspace/Metaspace.h"
#include "common/space/main/InvocationResult.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/message/CursorAck.h"
#include "common/space/main/message/QueryAck.h"
#include "common/space/main/message/QueryAckList.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/UniqueTuple.h"
#include "common/space/main/operation/UniqueTupleList.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/main/result/CursorNodeStateMap.h"
#include "common/space/system/SpaceStats.h"
#include "common/space/system/SpaceStatsSpace.h"
#include "core/collection/HashMap.h"
#include "core/collection/Vector.h"
#include "tests/support/SpaceMember.h"

namespace {

using Core::Ref;
using Core::StringValue;
using SpaceTest::SpaceMember;
typedef Ref<Core::Exception> Err;

std::string code(const Err& err) { return err ? err->getRootCause().str() : std::string(); }

// One member seeding "s" with keys 1..20, v = k: the reads by filter, the
// cursor pages and the sizes through the space object.
class SpaceReadsTest : public ::testing::Test {
protected:
    static constexpr int64_t ROWS = 20;

    static void SetUpTestSuite() {
        member = new SpaceMember();
        const uint16_t port = SpaceMember::freePort();
        failure = member->start("reads", port, {port});
        for (int64_t k = 1; failure.empty() && k <= ROWS; ++k) {
            PutOptions o;
            Ref<Core::Tuple> old;
            if (Err err = member->space()->put(old, member->tuple(k, k).get(), nullptr, o))
                failure = "put: " + err->toString();
        }
    }
    static void TearDownTestSuite() {
        delete member;
        member = nullptr;
    }
    void SetUp() override { ASSERT_EQ("", failure); }

    Space* space() { return member->space(); }
    Ref<SpaceFilter> filter(const char* text) {
        Ref<SpaceFilter> f(new SpaceFilter(StringValue(text)));
        EXPECT_FALSE(f->initialize(space()->getModuleName()));
        EXPECT_FALSE(f->validate(member->def()->getTupleDef(), member->def()->getKeyDef()));
        return f;
    }

    static SpaceMember* member;
    static std::string failure;
};

SpaceMember* SpaceReadsTest::member = nullptr;
std::string SpaceReadsTest::failure;

TEST_F(SpaceReadsTest, QueriesGiveTheMatchingRowsOnce) {
    Ref<QueryAckList> answers;
    bool partial = true;
    ASSERT_FALSE(space()->query(answers, partial, nullptr, -1, -1, 0, StringValue("v > 15"), true));
    ASSERT_TRUE(answers);
    std::set<int64_t> keys;
    for (uint64_t a = 0; a < answers->size(); ++a) {
        UniqueTupleList* rows = answers->get(a)->getTuples();
        for (uint64_t r = 0; r < rows->size(); ++r) keys.insert(rows->get(r)->getTuple()->getValueByName("k").getInt64());
    }
    EXPECT_EQ((std::set<int64_t>{16, 17, 18, 19, 20}), keys);

    Ref<QueryAck> local;
    ASSERT_FALSE(space()->queryLocal(local, nullptr, -1, -1, 0, StringValue("v <= 3"), false));
    ASSERT_TRUE(local);
    EXPECT_EQ(3u, local->getTuples()->size());
}

TEST_F(SpaceReadsTest, LocalEntriesTupleSizeAndCursorPages) {
    Ref<Core::Vector> target(new Core::Vector());
    Ref<Core::Object> result;
    ASSERT_FALSE(space()->getLocalEntries(result, target.get(), 0, StringValue("v > 10")));
    EXPECT_EQ(target.get(), result.get());
    EXPECT_EQ(10u, target->size());

    Ref<Core::Map> sizes;
    ASSERT_FALSE(space()->getTupleSize(sizes));
    ASSERT_TRUE(sizes);
    EXPECT_EQ(ROWS, sizes->getValue(Core::Value("count"))->getInt64());
    EXPECT_LT(0, sizes->getValue(Core::Value("size"))->getInt64());

    // Two pages of at most 8 rows walk the 12 matches once.
    Ref<SpaceFilter> matches = filter("v > 8");
    Ref<CursorNodeStateMap> positions(new CursorNodeStateMap());
    std::set<int64_t> seen;
    for (int pageNum = 0; pageNum < 3; ++pageNum) {
        Ref<Core::Map> pages;
        ASSERT_FALSE(space()->cursorGet(pages, positions.get(), matches.get(), nullptr, 8, 0));
        ASSERT_TRUE(pages);
        ASSERT_EQ(1u, pages->size());
        auto* page = dynamic_cast<CursorAck*>(pages->begin().value()->getObject());
        ASSERT_TRUE(page);
        UniqueTupleList* rows = page->getTuples();
        for (uint64_t r = 0; r < rows->size(); ++r)
            EXPECT_TRUE(seen.insert(rows->get(r)->getTuple()->getValueByName("v").getInt64()).second);
        if (rows->size() == 0) break;
        Ref<CursorNodeState> next(new CursorNodeState(rows->get(rows->size() - 1), page->getMemberId(),
                                                      page->getVersionId(), static_cast<int32_t>(page->getSeederViewNum())));
        positions->put(StringValue(page->getMemberId().toString()), next.get());
    }
    EXPECT_EQ(12u, seen.size());
}

TEST_F(SpaceReadsTest, StatisticsSizeSumsThisSpacesRecordsOnly) {
    SpaceStatsSpace* stats = member->metaspace()->getSpaceManager()->getSpaceStatsSpace();
    ASSERT_TRUE(stats);
    // No record yet: the snapshot ends at once and the size is 0.
    unsigned long count = 99;
    ASSERT_FALSE(space()->getEntryHandlesCount(count, 0));
    EXPECT_EQ(0u, count);

    const struct {
        const char* space;
        const char* member;
        int64_t owned;
    } records[] = {{"s", "m1", 3}, {"s", "m2", 4}, {"s2", "m1", 100}, {"\"s\" or true", "m3", 1000}};
    for (const auto& r : records) {
        Ref<SpaceStats> record(new SpaceStats(r.space, r.member));
        record->setOriginalCount(r.owned);
        ASSERT_FALSE(stats->putSpaceStats(record.get()));
    }
    ASSERT_FALSE(space()->getEntryHandlesCount(count, 0));
    EXPECT_EQ(7u, count);
    for (const auto& r : records) {
        Ref<SpaceStats> taken;
        ASSERT_FALSE(stats->takeSpaceStats(taken, r.space, r.member));
    }
}

// The refusal of a ready query below the minimum seeders waits for more
// seeders as long as the space wait lasts, then ends the call.
// An invocation on a key runs on the member's own workers, which hand the
// invocable this space object.
TEST_F(SpaceReadsTest, AKeyInvocationRunsOnTheMembersWorkers) {
    Space* seen = nullptr;
    CRemoteService::instance()->registerInvocable(
        "test.reads.echo", [&seen](Ref<Core::Map>& result, Space* on, Core::Map* context) -> Err {
            seen = on;
            result = new Core::HashMap();
            const Core::Value* v = context ? context->getValue(Core::Value("v")) : nullptr;
            result->insert(Core::Value("twice"), Core::Value(v ? v->getInt64() * 2 : -1));
            return nullptr;
        });
    Ref<Core::HashMap> context(new Core::HashMap());
    context->insert(Core::Value("v"), Core::Value(static_cast<int64_t>(21)));
    Ref<InvocationResult> result;
    Err err = space()->invoke(result, member->key(3).get(), context.get(), "test.reads.echo", 10000);
    CRemoteService::instance()->registerInvocable("test.reads.echo", nullptr);
    ASSERT_FALSE(err) << err->toString();
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->getFailure()) << result->getFailure()->toString();
    ASSERT_TRUE(result->getResultMap());
    EXPECT_EQ(42, result->getResultMap()->getValue(Core::Value("twice"))->getInt64());
    EXPECT_EQ(space(), seen);
}

TEST(SpaceReadinessTest, AReadyQueryBelowTheMinimumSeedersIsRefused) {
    SpaceMember member;
    SpaceTest::SpaceMemberOptions options;
    options.minSeeders = 2;
    options.spaceWaitMs = 300;
    const uint16_t port = SpaceMember::freePort();
    ASSERT_EQ("", member.start("lonely", port, {port}, options));
    Ref<QueryAckList> answers;
    bool partial = false;
    Err err = member.space()->query(answers, partial, nullptr, -1, -1, 0, StringValue(""), true);
    ASSERT_TRUE(err);
    EXPECT_EQ("space_wait_timeout", code(err)) << err->toString();
    EXPECT_FALSE(answers);
    // Not asking for readiness, the one seeder answers.
    ASSERT_FALSE(member.space()->query(answers, partial, nullptr, -1, -1, 0, StringValue(""), false));
    ASSERT_TRUE(answers);
    EXPECT_EQ(1u, answers->size());
}

}  // namespace
