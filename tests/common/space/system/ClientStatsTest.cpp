#include <gtest/gtest.h>

#include <sstream>

#include "common/space/system/ClientStats.h"

namespace {

struct Sample {
    int64_t count, totalMillis;
    int32_t remainder;
    int64_t avg, min, max;
};

void expectFigures(const ClientStats::Figures& f, const Sample& s) {
    EXPECT_EQ(f.count, s.count);
    EXPECT_EQ(f.totalMillis, s.totalMillis);
    EXPECT_EQ(f.remainderMicros, s.remainder);
    EXPECT_EQ(f.avgMicros, s.avg);
    EXPECT_EQ(f.minMicros, s.min);
    EXPECT_EQ(f.maxMicros, s.max);
}

}  // namespace

// The rest carries only once it passes 1000, and the averages count it either way.
TEST(ClientStats, PutRemainderCarriesOnlyAboveAThousand) {
    Core::Ref<ClientStats> stats(new ClientStats());
    struct Step {
        int64_t micros;
        Sample after;
    } steps[] = {{1500, {1, 1, 500, 1500, 1500, 1500}},
                 {2500, {2, 3, 1000, 2000, 1500, 2500}},
                 {1, {3, 4, 1, 1333, 1, 2500}}};
    for (const Step& s : steps) {
        stats->addClientTotalPutMicros(s.micros, 1);
        SCOPED_TRACE(s.micros);
        expectFigures(stats->getPut(), s.after);
    }
    expectFigures(stats->getGet(), {0, 0, 0, 0, 0, 0});
    expectFigures(stats->getTake(), {0, 0, 0, 0, 0, 0});
}

TEST(ClientStats, CountZeroChangesNothingAndBatchesDivide) {
    Core::Ref<ClientStats> stats(new ClientStats());
    stats->addClientTotalTakeMicros(5000, 0);
    expectFigures(stats->getTake(), {0, 0, 0, 0, 0, 0});
    stats->addClientTotalTakeMicros(1000, 3);
    expectFigures(stats->getTake(), {3, 1, 0, 333, 333, 333});
}

TEST(ClientStats, ZeroTimeNeverStaysTheMinimum) {
    Core::Ref<ClientStats> stats(new ClientStats());
    stats->addClientTotalGetMicros(0, 1, false);
    EXPECT_EQ(stats->getGet().minMicros, 0);
    stats->addClientTotalGetMicros(700, 1, false);
    EXPECT_EQ(stats->getGet().minMicros, 700);
}

TEST(ClientStats, MissCountsAsGetAndMissFromOneTime) {
    Core::Ref<ClientStats> stats(new ClientStats());
    stats->addClientTotalGetMicros(2400, 2, true);
    stats->addClientTotalGetMicros(100, 1, false);
    expectFigures(stats->getGet(), {3, 2, 500, 833, 100, 1200});
    ClientStats::Figures miss = stats->getMiss();
    EXPECT_EQ(miss.count, 2);
    EXPECT_EQ(miss.totalMillis, 2);
    EXPECT_EQ(miss.remainderMicros, 400);
    EXPECT_EQ(miss.avgMicros, 1200);
    EXPECT_EQ(miss.minMicros, 0);
    EXPECT_EQ(miss.maxMicros, 0);

    stats->reset();
    expectFigures(stats->getGet(), {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(stats->getMiss().count, 0);
}

TEST(ClientStats, DumpOfFreshRecordIsAllZero) {
    Core::Ref<ClientStats> stats(new ClientStats());
    std::ostringstream out;
    stats->streamOut(out, Core::Format(0), 0);
    std::string text = out.str();
    EXPECT_EQ(text.rfind("<ClientStats>\n", 0), 0u);
    EXPECT_NE(text.find("\t<client_avg_miss_micros> 0 </client_avg_miss_micros>\n"), std::string::npos);
    EXPECT_EQ(text.find("> 1"), std::string::npos);
}
