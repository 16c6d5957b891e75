#pragma once

#include <cstdint>

#include "core/algorithms/BitTree.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"

namespace Core {

// The in-memory allocation map of one block file: bit k is block k, set when
// used. New runs are searched by next fit in a bounded window from a cursor
// left by the previous allocation, then taken from the longest free run of
// the whole map (read from the bit tree's root), growing the map at its end
// when even that run is too short. Belongs to its File; no lock.
class FileBlockManager {
public:
    // The grouping factor of the summary tree.
    static constexpr long FAN_OUT = 8;

    // One page: 256 free blocks.
    FileBlockManager();
    FileBlockManager(const FileBlockManager&) = delete;
    FileBlockManager& operator=(const FileBlockManager&) = delete;

    // Back to one page of free blocks, as new.
    void reset();

    // Finds n free blocks, marks them used and gives the first. n = 0 gives 0
    // and marks nothing. Never answers "no room": the map grows instead.
    Ref<Exception> allocate(unsigned long& position, int n);
    // The longest free run of the map (grown first when shorter than n).
    Ref<Exception> allocateBits(unsigned long& position, int n);
    // Marks blocks position .. position + n - 1 used; "out_of_bounds" when
    // the run reaches past the map (nothing is marked then).
    Ref<Exception> set(unsigned long position, int n);
    Ref<Exception> setBits(unsigned long position, int n);
    // Marks the blocks free; the part of a run beyond the map is ignored.
    void free(unsigned long position, int n);
    void freeBits(unsigned long position, int n);
    // Adds 1 page for n <= 256, else n / 256 + 1 pages, and moves the search
    // limit to the new last byte.
    void grow(int n);
    void growTree(int n);
    // Start and length of the longest free run (the lowest among equals).
    void getTreeInfo(unsigned long& start, unsigned long& length) const;
    bool validateTree() const;

    const Bitmap* getBitmap() const { return m_bitmap; }
    uint64_t getBlockCount() const { return m_bitmap->m_numBits; }
    bool isUsed(uint64_t block) const { return block < m_bitmap->m_numBits && m_bitmap->isOn(block); }
    uint64_t getUsedCount() const;

private:
    Bitmap* m_bitmap;
    Ref<BitTree> m_tree;
};

}  // namespace Core
