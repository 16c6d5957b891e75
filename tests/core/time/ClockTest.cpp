#include "core/time/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "core/time/Stopwatch.h"

using Core::Clock;
using Core::Stopwatch;

TEST(Clock, MonotonicMilliseconds) {
    struct timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    const int64_t t = Clock::getTime();
    struct timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(t, before.tv_sec * 1000 + before.tv_nsec / 1000000);
    EXPECT_LE(t, after.tv_sec * 1000 + after.tv_nsec / 1000000);

    // Never goes back.
    int64_t last = Clock::getTime();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = Clock::getTime();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Stopwatch, StreamsElapsedTimeWithIndentation) {
    Stopwatch watch;
    EXPECT_FALSE(watch.isRunning());
    std::ostringstream fresh;
    watch.streamOut(fresh, Core::FORMAT_JSON, 2);
    EXPECT_EQ("\t\t<elased_time> 0 </elased_time>", fresh.str());

    watch.start();
    EXPECT_TRUE(watch.isRunning());
    // Wait on the clock itself for the next millisecond instead of sleeping.
    const int64_t started = watch.getStartTime();
    while (Clock::getTime() < started + 2) {
    }
    EXPECT_GE(watch.getElapsedTime(), 2);
    watch.stop();
    EXPECT_FALSE(watch.isRunning());
    const int64_t elapsed = watch.getStopTime() - watch.getStartTime();
    EXPECT_GE(elapsed, 2);
    EXPECT_EQ(elapsed, watch.getElapsedTime());

    // A second stop keeps the times.
    watch.stop();
    EXPECT_EQ(elapsed, watch.getElapsedTime());

    std::ostringstream out;
    watch.streamOut(out, Core::FORMAT_COMPACT, 0);
    EXPECT_EQ("<elased_time> " + std::to_string(elapsed) + " </elased_time>", out.str());
}
