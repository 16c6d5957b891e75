#include "core/services/file/FileBlockManager.h"

#include <gtest/gtest.h>

#include "core/lang/CoreErrors.h"

using Core::FileBlockManager;
using Core::Ref;

namespace {

unsigned long allocate(FileBlockManager& map, int n) {
    unsigned long position = 999999;
    Ref<Core::Exception> err = map.allocate(position, n);
    EXPECT_FALSE(err) << (err ? err->toString() : "");
    return position;
}

TEST(FileBlockManagerTest, NextFitAfterTheFirstGrowth) {
    FileBlockManager map;
    EXPECT_EQ(map.getBlockCount(), 256u);
    map.grow(65536);  // what a new block file does
    EXPECT_EQ(map.getBlockCount(), 66048u);
    EXPECT_EQ(allocate(map, 1), 0u);
    EXPECT_EQ(allocate(map, 1), 1u);
    EXPECT_EQ(allocate(map, 1), 2u);
    // Equal records lie one after another.
    EXPECT_EQ(allocate(map, 5), 3u);
    EXPECT_EQ(allocate(map, 5), 8u);
    EXPECT_EQ(map.getUsedCount(), 13u);

    FileBlockManager headers;
    headers.grow(65536);
    ASSERT_FALSE(headers.set(0, 2));
    EXPECT_EQ(allocate(headers, 3), 2u);

    // Nothing asked, nothing marked.
    EXPECT_EQ(allocate(headers, 0), 0u);
    EXPECT_EQ(headers.getUsedCount(), 5u);
    EXPECT_TRUE(headers.validateTree());
}

TEST(FileBlockManagerTest, NeverGrownMapSearchesOneByteThenTakesTheLongestRun) {
    FileBlockManager map;
    ASSERT_FALSE(map.set(0, 6));
    EXPECT_EQ(allocate(map, 2), 6u);  // fits in byte 0
    // Byte 0 is now full: the longest run (from block 8) is taken.
    EXPECT_EQ(allocate(map, 3), 8u);
    ASSERT_FALSE(map.set(20, 1));
    // The longest free run is 21..255; asking for one block takes its start
    // although 11..19 would do.
    EXPECT_EQ(allocate(map, 1), 21u);
    EXPECT_EQ(map.getBlockCount(), 256u);
    EXPECT_TRUE(map.validateTree());
}

TEST(FileBlockManagerTest, GrowsByWholePagesWhenNoRunIsLongEnough) {
    const struct {
        int request;
        uint64_t addedBlocks;
    } cases[] = {{300, 512}, {256, 256}, {65536, 65792}, {1, 256}};
    for (const auto& c : cases) {
        FileBlockManager map;
        ASSERT_FALSE(map.set(0, 256));  // nothing free
        const unsigned long position = allocate(map, c.request);
        EXPECT_EQ(map.getBlockCount(), 256 + c.addedBlocks) << c.request;
        EXPECT_EQ(position, 256u) << c.request;
        EXPECT_TRUE(map.validateTree());
    }
}

TEST(FileBlockManagerTest, SetIsBoundedByTheMap) {
    FileBlockManager map;
    EXPECT_FALSE(map.set(250, 6));  // ends exactly at the end
    Ref<Core::Exception> err = map.set(240, 17);  // one block further
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), Core::CoreErrors::OUT_OF_BOUNDS);
    EXPECT_EQ(err->getRootMsg(), "current_pos = 240, blocks = 17, bitmap_length : 256");
    EXPECT_EQ(err->getTraceSize(), 2u);  // setBits, then set's frame
    EXPECT_FALSE(map.isUsed(240));       // nothing marked
    EXPECT_TRUE(map.setBits(1000000, 1));

    // Marking used blocks again keeps them used; freeing past the end is
    // clipped to the map.
    EXPECT_FALSE(map.set(250, 2));
    EXPECT_TRUE(map.isUsed(250));
    map.free(254, 100);
    EXPECT_FALSE(map.isUsed(254));
    EXPECT_FALSE(map.isUsed(255));
    EXPECT_TRUE(map.isUsed(253));
    EXPECT_TRUE(map.validateTree());
}

TEST(FileBlockManagerTest, FreedRunIsReportedAndReused) {
    FileBlockManager map;
    ASSERT_FALSE(map.set(0, 256));
    map.free(100, 40);
    unsigned long start = 0;
    unsigned long length = 0;
    map.getTreeInfo(start, length);
    EXPECT_EQ(start, 100u);
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(allocate(map, 30), 100u);
    map.getTreeInfo(start, length);
    EXPECT_EQ(start, 130u);
    EXPECT_EQ(length, 10u);
}

}  // namespace
