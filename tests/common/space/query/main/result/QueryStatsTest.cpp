#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>

#include "common/space/main/MemberDescriptor.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/system/QueryStatsSpace.h"
#include "core/collection/HashMap.h"
#include "core/lang/BigEndian.h"
#include "support/Wire.h"

namespace {

using Core::Ref;

Ref<Core::ResourceId> idOf(uint64_t n) {
    return Ref<Core::ResourceId>(new Core::ResourceId(Core::MemberId(1700000000, 0x0A000001, 9001, 5), n));
}

// A record made by the statistics space for member "m1".
class QueryStatsTest : public ::testing::Test {
protected:
    Ref<QueryStats> make(Core::ResourceId* request, Core::ResourceId* parent) {
        Ref<QueryStats> stats;
        EXPECT_FALSE(space->createQueryStats(stats, member.get(), "a > 1", "orders", "ignored", "ignored",
                                             "by_a", "IndexScan", "Query", 42, request, parent));
        return stats;
    }

    Ref<QueryStatsSpace> space{new QueryStatsSpace()};
    Ref<MemberDescriptor> member{new MemberDescriptor("m1", 0x0A000001, 9001, 77, 5, 1)};
};

TEST_F(QueryStatsTest, StatusNames) {
    const struct {
        int32_t status;
        const char* name;
    } cases[] = {{0, "In Progress"}, {1, "Sending response"}, {2, "Completed"}, {3, "Failed"},
                 {4, "Aborted"},     {5, "Unknown"},          {-1, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.name), QueryStats::getStatusAsString(static_cast<QueryStats::Status>(c.status)).str())
            << c.status;
}

TEST_F(QueryStatsTest, TheSpaceFillsEveryFieldAndTheRecordReadsThemBack) {
    Ref<Core::ResourceId> request = idOf(7), parent = idOf(3);
    Ref<QueryStats> stats = make(request.get(), parent.get());
    ASSERT_TRUE(stats);
    EXPECT_EQ("orders", stats->getSpaceName().str());
    EXPECT_EQ("m1", stats->getMemberName().str());
    EXPECT_EQ(member->getMemberId().toString().str(), stats->getMemberId().str());
    EXPECT_EQ("a > 1", stats->getFilter().str());
    EXPECT_EQ("IndexScan", stats->getScanType().str());
    EXPECT_EQ("by_a", stats->getIndexName().str());
    EXPECT_EQ("Query", stats->getQueryType().str());
    ASSERT_NE(nullptr, stats->getRequestId());
    EXPECT_EQ(0, stats->getRequestId()->compare(request.get()));
    ASSERT_NE(nullptr, stats->getParentRequestId());
    EXPECT_EQ(0, stats->getParentRequestId()->compare(parent.get()));
    EXPECT_EQ(42, stats->getEstimatedCost());
    EXPECT_EQ(QueryStats::IN_PROGRESS, stats->getStatus());
    EXPECT_EQ(0, stats->getActualCost());
    EXPECT_EQ(0, stats->getLimit());
    EXPECT_FALSE(stats->isAbort());
    EXPECT_GT(stats->getProcessId(), 0);
    EXPECT_FALSE(space->putQueryStats(stats.get()));
    EXPECT_FALSE(space->takeQueryStats(stats.get(), QueryStats::COMPLETED));
}

TEST_F(QueryStatsTest, MissingIdsAreNone) {
    // No parent: the field has no data. An empty request text: no request id.
    Ref<QueryStats> stats = make(nullptr, nullptr);
    EXPECT_EQ(nullptr, stats->getRequestId());
    EXPECT_EQ(nullptr, stats->getParentRequestId());
    EXPECT_EQ(nullptr, stats->getTuple()->getDataByName(QueryStats::PARENT_REQUEST_ID));
    EXPECT_EQ("orders", stats->getSpaceName().str());

    // A tuple of another definition leaves texts empty and views null.
    Ref<QueryStats> bare(new QueryStats(Ref<Core::Tuple>(new Core::Tuple(Ref<Core::TupleDef>(new Core::TupleDef()).get())).get()));
    EXPECT_EQ(nullptr, bare->getActualCostView());
    EXPECT_EQ("", bare->getSpaceName().str());
    bare->setActualCost(5);  // ignored
    EXPECT_EQ(0, bare->getActualCost());
}

TEST_F(QueryStatsTest, NumbersAreWrittenBigEndianInsideTheTuple) {
    Ref<QueryStats> stats = make(idOf(1).get(), nullptr);
    stats->setActualCost(1000);
    EXPECT_EQ(TestWire::bytes("00 00 00 00 00 00 03 E8"),
              std::string(stats->getActualCostView(), 8));
    EXPECT_EQ(1000, stats->getTuple()->getValueByName(QueryStats::ACTUAL_COST).getInt64());

    // Writing through the status view changes the tuple itself.
    Core::BigEndian::write32(stats->getStatusView(), 1);
    EXPECT_EQ(1, stats->getTuple()->getValueByName(QueryStats::STATUS_FIELD).getInt32());
    EXPECT_EQ("Sending response", stats->getStatusAsString().str());

    stats->setLimit(10);
    EXPECT_EQ(10, stats->getTuple()->getValueByName(QueryStats::LIMIT).getInt64());
    stats->setAbort(true);
    EXPECT_TRUE(stats->getTuple()->getValueByName(QueryStats::ABORT).getBool());
}

TEST_F(QueryStatsTest, DurationRunsUntilTheEndTime) {
    Ref<QueryStats> stats = make(idOf(1).get(), nullptr);
    stats->setStartTime(100);
    stats->setEndTime(160);
    EXPECT_EQ(60, stats->getDuration());
    stats->setEndTime(0);
    const int64_t before = static_cast<int64_t>(std::time(nullptr)) - 100;
    const int64_t running = stats->getDuration();
    EXPECT_GE(running, before);
    EXPECT_LE(running, static_cast<int64_t>(std::time(nullptr)) - 100);
}

TEST_F(QueryStatsTest, AbortSetFromAnotherThreadIsSeenByThePoller) {
    Ref<QueryStats> stats = make(idOf(1).get(), nullptr);
    std::atomic<bool> seen{false};
    std::thread poller([&] {
        for (int i = 0; i < 100000000 && !stats->isAbort(); ++i) {
        }
        seen = stats->isAbort();
    });
    stats->setAbort(true);
    poller.join();
    EXPECT_TRUE(seen);
}

}  // namespace
