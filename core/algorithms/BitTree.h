#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/TList.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

namespace Core {

// The bits under a BitTree. Bit k lives in byte k / 8 under the mask
// 0x80 >> (k % 8), so bit 0 is the most significant bit of the first byte.
// A set bit is used, a clear bit free.
struct Bitmap {
    uint64_t m_numBits = 0;
    int64_t m_numBytes = 0;
    // Kept for the owner's own search (a next-fit cursor and its limit, both
    // byte indexes); the tree never reads or writes them.
    uint64_t m_cursor = 0;
    uint64_t m_searchLimit = 0;
    unsigned char* m_bytes = nullptr;

    bool isOn(uint64_t bit) const { return (m_bytes[bit >> 3] & (0x80u >> (bit & 7))) != 0; }
    bool isOff(uint64_t bit) const { return !isOn(bit); }
};

// The free-run summary of one page (a 256-bit leaf, or a group of pages).
// Starts are absolute bit indexes.
struct BitPage {
    int64_t m_leafCount = 0;
    int64_t m_leadingFree = 0;
    int64_t m_trailingFree = 0;
    int64_t m_longestStart = 0;
    int64_t m_longestFree = 0;

    // Recomputes the summary of leaf leafIndex from the bitmap; true when one
    // of the four counts changed.
    bool updateCounts(const Bitmap& bitmap, long leafIndex);
    bool isAllFree() const { return m_leadingFree == m_leafCount * BITS_PER_PAGE; }

    static constexpr int64_t BITS_PER_PAGE = 256;
};

// A growable bitmap with a tree of page summaries above it, so that the
// longest free run of the whole map and where it starts are read from the
// root in constant time. Marking or freeing a range touches only the leaves
// it covers and the ancestors whose summaries change. Not thread-safe: the
// owner serialises every call. Callers keep ranges inside the bitmap.
class BitTree : public Object {
public:
    // fanOut children under each inner page (at least 2). Starts with one
    // leaf of 256 free bits.
    explicit BitTree(long fanOut);
    ~BitTree() override;

    void streamOut(std::ostream& out, Format format, int indent) const override;

    // Appends pages × 256 free bits.
    void growBitmap(long pages);
    void addPage();
    void allocBits(long start, long count);
    void freeBits(long start, long count);

    const BitPage& getRootPage() const { return m_levels.front()[0]; }
    // True when every summary agrees with a scan of the bits it covers.
    bool validate() const;

    Bitmap& getBitmap() { return m_bitmap; }
    const Bitmap& getBitmap() const { return m_bitmap; }
    long getFanOut() const { return m_fanOut; }
    // Levels from the root (0) to the leaves.
    uint64_t getLevelCount() const { return m_levels.size(); }
    const TVector<BitPage>& getLevel(uint64_t index) const { return *m_levelIndex[index]; }

private:
    BitTree(const BitTree&) = delete;
    BitTree& operator=(const BitTree&) = delete;

    // Levels are addressed by height: 0 is the leaf level, the root is the
    // highest. Heights stay fixed when a new root is pushed in front.
    TVector<BitPage>& levelAt(uint64_t height) { return *m_levelIndex[m_levels.size() - 1 - height]; }
    const TVector<BitPage>& levelAt(uint64_t height) const {
        return *m_levelIndex[m_levels.size() - 1 - height];
    }
    uint64_t rootHeight() const { return m_levels.size() - 1; }
    void rebuildIndex();
    void addPage(uint64_t height);
    void setRange(long start, long count, bool used);
    // Recomputes the parents of page index at height up to the root, stopping
    // at the first one that does not change.
    void updateParent(uint64_t height, uint64_t index);
    // Bits covered by a full page at height.
    int64_t spanAt(uint64_t height) const;

    Bitmap m_bitmap;
    // Root level first, leaf level last.
    TList<TVector<BitPage>> m_levels;
    // Index over the list's nodes, same order; node addresses are stable.
    TVector<TVector<BitPage>*> m_levelIndex;
    long m_fanOut;
};

}  // namespace Core
