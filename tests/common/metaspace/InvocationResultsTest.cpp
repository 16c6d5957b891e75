#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/metaspace/InvocationResults.h"
#include "core/lang/Blob.h"

namespace {

// A table on a clock the test moves by hand.
struct ResultsFixture : ::testing::Test {
    int64_t clock = 1000;
    InvocationResults results{[this] { return clock; }};

    static Core::Ref<Core::ResourceId> id(uint64_t number) {
        return Core::Ref<Core::ResourceId>(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), number));
    }
    bool known(uint64_t number) {
        Core::Ref<Core::Object> ignored;
        return results.isHandled(id(number).get(), ignored);
    }
};

TEST_F(ResultsFixture, FirstRunIsMarkedThenAnsweredFromTheSavedResult) {
    Core::Ref<Core::Object> result;
    EXPECT_FALSE(results.isHandled(id(1).get(), result));
    // A repeat while the first run goes on: known, nothing to answer yet.
    EXPECT_TRUE(results.isHandled(id(1).get(), result));
    EXPECT_EQ(result.get(), nullptr);

    Core::Ref<Core::Object> outcome(new Core::ResourceId());
    results.saveResult(id(1).get(), outcome.get());
    EXPECT_TRUE(results.isHandled(id(1).get(), result));
    EXPECT_EQ(result.get(), outcome.get());

    // An id seen only through its result is known as well.
    results.saveResult(id(2).get(), outcome.get());
    EXPECT_TRUE(known(2));
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(ResultsFixture, ExpiryDropsOldResultsAndKeepsRunningOnes) {
    Core::Ref<Core::Object> outcome(new Core::ResourceId());
    EXPECT_FALSE(known(1));  // running from t=1000 and never finished
    results.saveResult(id(2).get(), outcome.get());  // t=1000
    clock = 1030;
    results.saveResult(id(3).get(), outcome.get());  // t=1030

    clock = 1059;  // 59 ms after the oldest result: too young
    results.expireResult();
    EXPECT_EQ(results.size(), 3u);

    clock = 1060;  // id 2 is 60 ms old; id 3 stops the walk
    results.expireResult();
    EXPECT_TRUE(known(1));
    EXPECT_FALSE(known(2));  // gone, so it counts as new again
    EXPECT_TRUE(known(3));

    clock = 100000;
    results.saveResult(id(1).get(), outcome.get());
    clock = 100060;
    results.expireResult();
    // id 2 was re-marked as running by the lookup above and stays.
    EXPECT_TRUE(known(2));
    EXPECT_FALSE(known(1));
    EXPECT_FALSE(known(3));
}

TEST(InvocationResultsTest, OneOfManyConcurrentWorkersRunsTheInvocation) {
    InvocationResults results;
    Core::Ref<Core::ResourceId> requestId(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), 7));
    std::atomic<int> runs{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&] {
            // A fresh but equal id, as a repeated request would carry.
            Core::Ref<Core::ResourceId> same(new Core::ResourceId(requestId->getId(), 7));
            Core::Ref<Core::Object> result;
            if (!results.isHandled(same.get(), result)) ++runs;
        });
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
