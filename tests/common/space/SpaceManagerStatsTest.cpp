#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompanionFixtures.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/system/SpaceStats.h"
#include "common/space/system/SpaceStatsLogSpace.h"

namespace {

using namespace CompanionFix;

struct StatsHistoryTest : public ManagerFixture {
    StatsHistoryTest() {
        Ref<Core::Exception> err = manager->createSystemSpaces();
        EXPECT_FALSE(err) << (err ? err->toString() : "");
    }
    ~StatsHistoryTest() override { (void)manager->resetSpaces(); }

    SpaceStatsLogSpace* log() const {
        return dynamic_cast<SpaceStatsLogSpace*>(manager->getSystemSpace("$space_stats_log").get());
    }
    // A registered space named name whose record holds snapshots at
    // (1000, 10), (2000, 25), (3500, 40) ... as many as asked.
    Ref<SpaceStats> spaceWithHistory(const char* name, int snapshots) {
        Ref<Space> space(new Space(name));
        Ref<SpaceStats> stats(new SpaceStats(name, "member"));
        const int64_t times[] = {1000, 2000, 3500, 5000};
        const int64_t ops[] = {10, 25, 40, 70};
        for (int i = 0; i < snapshots; ++i) stats->addSnapshot(times[i], ops[i]);
        space->setSpaceStats(stats.get());
        manager->addSpace(space.get());
        return stats;
    }
};

TEST_F(StatsHistoryTest, OlderSnapshotsGoInOneBulkWriteAndTheNewestStays) {
    Ref<SpaceStats> first = spaceWithHistory("alpha", 3);
    Ref<Space> plain(new Space("beta"));  // no statistics record
    manager->addSpace(plain.get());
    Ref<SpaceStats> persister = spaceWithHistory("$p.alpha", 3);
    Ref<SpaceStats> router = spaceWithHistory("$r.alpha", 3);

    ASSERT_FALSE(manager->logSpaceStatsHistory());

    EXPECT_EQ(1u, log()->getBulkWriteCount());
    std::vector<Ref<SpaceStats>> written = log()->getLog();
    ASSERT_EQ(2u, written.size());
    EXPECT_EQ(1000, written[0]->getTime());
    EXPECT_EQ(1000, written[0]->getLapTime());
    EXPECT_EQ(15, written[0]->getLapOperations());
    EXPECT_EQ(2000, written[1]->getTime());
    EXPECT_EQ(1500, written[1]->getLapTime());
    EXPECT_EQ(15, written[1]->getLapOperations());
    EXPECT_EQ("alpha", written[0]->getSpaceName().str());
    EXPECT_EQ(1u, first->getHistorySize());
    EXPECT_EQ(3u, persister->getHistorySize());
    EXPECT_EQ(3u, router->getHistorySize());

    // The newest is the base of the next run.
    first->addSnapshot(5000, 70);
    ASSERT_FALSE(manager->logSpaceStatsHistory());
    written = log()->getLog();
    ASSERT_EQ(3u, written.size());
    EXPECT_EQ(3500, written[2]->getTime());
    EXPECT_EQ(1500, written[2]->getLapTime());
    EXPECT_EQ(30, written[2]->getLapOperations());
}

TEST_F(StatsHistoryTest, ASingleSnapshotStaysAndAnEmptyListIsWritten) {
    Ref<SpaceStats> single = spaceWithHistory("alpha", 1);
    ASSERT_FALSE(manager->logSpaceStatsHistory());
    EXPECT_EQ(1u, single->getHistorySize());
    EXPECT_EQ(1u, log()->getBulkWriteCount());
    EXPECT_TRUE(log()->getLog().empty());
}

TEST_F(StatsHistoryTest, SystemSpacesAloneWriteNothing) {
    ASSERT_FALSE(manager->logSpaceStatsHistory());
    EXPECT_EQ(0u, log()->getBulkWriteCount());
}

TEST_F(StatsHistoryTest, WithoutTheLogSpaceNothingIsMovedOut) {
    Ref<SpaceStats> stats = spaceWithHistory("alpha", 3);
    ASSERT_TRUE(manager->releaseSystemSpace("$space_stats_log"));
    Ref<Core::Exception> err = manager->logSpaceStatsHistory();
    EXPECT_EQ(Core::CoreErrors::NULL_OBJECT, err ? err->getRootCause() : Core::StringValue());
    EXPECT_EQ(3u, stats->getHistorySize());
}

// Only "$space_stats" keeps a history timer: the run writes into
// "$space_stats_log", which must never be the actor it runs on.
TEST_F(StatsHistoryTest, OnlyTheStatisticsSpaceArmsTheHistoryTimer) {
    Ref<Space> stats = manager->getSystemSpace("$space_stats");
    Ref<Space> logSpace = manager->getSystemSpace("$space_stats_log");
    Ref<Core::Timer> timer = stats->getTimer(SpaceActor::STATS_HISTORY_TIMER);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(manager->getStatsLogInterval(), timer->getInterval());
    EXPECT_FALSE(logSpace->getTimer(SpaceActor::STATS_HISTORY_TIMER));
}

TEST(ClientStatsTimerTest, UpdatesStampTheRecords) {
    Ref<SpaceManager> manager(new SpaceManager());
    const int64_t before = manager->getClientStatsSpace()->getLastUpdateTime();
    manager->updateClientStats();
    EXPECT_LT(before, manager->getClientStatsSpace()->getLastUpdateTime());
}

}  // namespace
