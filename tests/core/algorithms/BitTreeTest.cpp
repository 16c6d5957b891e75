#include "core/algorithms/BitTree.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

using Core::BitPage;
using Core::BitTree;
using Core::Ref;

namespace {

// Independent model: one bool per bit, scanned naively.
struct Expected {
    int64_t leading = 0;
    int64_t trailing = 0;
    int64_t longest = 0;
    int64_t start = 0;
};

Expected scan(const std::vector<char>& used) {
    Expected e;
    int64_t run = 0;
    bool seenUsed = false;
    for (size_t i = 0; i < used.size(); ++i) {
        if (used[i]) {
            if (!seenUsed) e.leading = static_cast<int64_t>(i);
            seenUsed = true;
            run = 0;
            continue;
        }
        ++run;
        if (run > e.longest) {
            e.longest = run;
            e.start = static_cast<int64_t>(i) - run + 1;
        }
    }
    if (!seenUsed) e.leading = static_cast<int64_t>(used.size());
    e.trailing = run;
    return e;
}

void expectRoot(const BitTree& tree, const Expected& e) {
    const BitPage& root = tree.getRootPage();
    EXPECT_EQ(root.m_leadingFree, e.leading);
    EXPECT_EQ(root.m_trailingFree, e.trailing);
    EXPECT_EQ(root.m_longestFree, e.longest);
    EXPECT_EQ(root.m_longestStart, e.start);
}

std::vector<uint64_t> levelSizes(const BitTree& tree) {
    std::vector<uint64_t> sizes;
    for (uint64_t i = 0; i < tree.getLevelCount(); ++i) sizes.push_back(tree.getLevel(i).size());
    return sizes;
}

TEST(BitTreeTest, NewTreeIsOneFreeLeafAndPrintsIt) {
    Ref<BitTree> tree(new BitTree(8));
    const BitPage& root = tree->getRootPage();
    EXPECT_EQ(root.m_leafCount, 1);
    expectRoot(*tree, {256, 256, 256, 0});
    EXPECT_EQ(tree->getBitmap().m_numBits, 256u);
    EXPECT_EQ(tree->getBitmap().m_numBytes, 32);
    EXPECT_TRUE(tree->validate());

    std::ostringstream text;
    tree->streamOut(text, Core::FORMAT_COMPACT, 0);
    EXPECT_EQ(text.str(), "<BitTree>\n<level>\nsize=1\n\t[1, 256, 256, 256, 0]</level>\n</BitTree>");

    tree->allocBits(0, 1);
    expectRoot(*tree, {0, 255, 255, 1});
    EXPECT_EQ(tree->getBitmap().m_bytes[0], 0x80);
}

TEST(BitTreeTest, LevelsGrowWithTheLeaves) {
    // Leaves -> page counts per level from the root, fan-out 8.
    const struct {
        long leaves;
        std::vector<uint64_t> sizes;
        int64_t rootLeaves;
    } cases[] = {
        {1, {1}, 1},          {2, {1, 2}, 2},          {8, {1, 8}, 8},
        {9, {1, 2, 9}, 9},    {17, {1, 3, 17}, 17},    {64, {1, 8, 64}, 64},
        {65, {1, 2, 9, 65}, 65},
    };
    for (const auto& c : cases) {
        Ref<BitTree> tree(new BitTree(8));
        tree->growBitmap(c.leaves - 1);
        EXPECT_EQ(levelSizes(*tree), c.sizes) << c.leaves << " leaves";
        EXPECT_EQ(tree->getRootPage().m_leafCount, c.rootLeaves);
        expectRoot(*tree, {c.leaves * 256, c.leaves * 256, c.leaves * 256, 0});
        EXPECT_TRUE(tree->validate()) << c.leaves << " leaves";
    }
}

TEST(BitTreeTest, RootFindsRunsAcrossLeavesAndPrefersTheEarliest) {
    Ref<BitTree> tree(new BitTree(2));
    tree->growBitmap(4);  // 5 leaves, 1280 bits, three levels above them
    tree->allocBits(0, 1280);
    expectRoot(*tree, {0, 0, 0, 0});
    EXPECT_TRUE(tree->validate());

    // The last 10 bits of leaf 0, all of leaf 1, the first 5 of leaf 2.
    tree->freeBits(246, 10 + 256 + 5);
    expectRoot(*tree, {0, 0, 271, 246});

    // An equally long run later on loses; a longer one wins.
    tree->freeBits(1000, 271);
    expectRoot(*tree, {0, 0, 271, 246});
    tree->freeBits(1271, 1);
    expectRoot(*tree, {0, 0, 272, 1000});
    // Back to an equal run at another start: the earlier one wins again.
    tree->allocBits(1000, 272);
    tree->freeBits(998, 271);
    expectRoot(*tree, {0, 0, 271, 246});
    EXPECT_TRUE(tree->validate());
}

// A long random run of marks, frees and growth against the naive model, at
// fan-outs that give deep and shallow trees.
TEST(BitTreeTest, RandomRunAgreesWithNaiveScan) {
    for (long fan : {2L, 3L, 8L}) {
        std::mt19937_64 rng(0x5eed + fan);
        Ref<BitTree> tree(new BitTree(fan));
        std::vector<char> model(256, 0);
        for (int step = 0; step < 2500; ++step) {
            const uint64_t op = rng() % 40;
            // Growth stops at 48 pages: deep enough at fan-out 2 (seven
            // levels), small enough to rescan at every step.
            if (op == 0 && model.size() < 48 * 256) {
                const long pages = 1 + static_cast<long>(rng() % 3);
                tree->growBitmap(pages);
                model.resize(model.size() + static_cast<size_t>(pages) * 256, 0);
            } else {
                const uint64_t size = model.size();
                // Mostly short ranges, sometimes long ones crossing pages.
                const uint64_t maxLen = (rng() % 4 == 0) ? size : 40;
                const uint64_t start = rng() % size;
                uint64_t count = 1 + rng() % maxLen;
                if (start + count > size) count = size - start;
                const bool used = op % 2 == 0;
                if (used)
                    tree->allocBits(static_cast<long>(start), static_cast<long>(count));
                else
                    tree->freeBits(static_cast<long>(start), static_cast<long>(count));
                for (uint64_t i = start; i < start + count; ++i) model[i] = used ? 1 : 0;
            }
            ASSERT_EQ(tree->getBitmap().m_numBits, model.size());
            const Expected e = scan(model);
            const BitPage& root = tree->getRootPage();
            ASSERT_EQ(root.m_longestFree, e.longest) << "fan " << fan << " step " << step;
            ASSERT_EQ(root.m_longestStart, e.start) << "fan " << fan << " step " << step;
            ASSERT_EQ(root.m_leadingFree, e.leading) << "fan " << fan << " step " << step;
            ASSERT_EQ(root.m_trailingFree, e.trailing) << "fan " << fan << " step " << step;
            if (step % 100 == 0) {
                ASSERT_TRUE(tree->validate()) << "fan " << fan << " step " << step;
            }
        }
        for (uint64_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(tree->getBitmap().isOn(i), model[i] != 0) << "bit " << i;
        EXPECT_TRUE(tree->validate());
    }
}

TEST(BitTreeTest, ValidateCatchesAStaleSummary) {
    Ref<BitTree> tree(new BitTree(8));
    tree->growBitmap(2);
    tree->allocBits(300, 20);
    ASSERT_TRUE(tree->validate());
    // Change bits behind the tree's back.
    tree->getBitmap().m_bytes[0] = 0xFF;
    EXPECT_FALSE(tree->validate());
}

}  // namespace
