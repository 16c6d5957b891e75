#include "core/algorithms/BitTree.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "core/lang/Assert.h"

namespace Core {

namespace {

// A naive summary of bits [from, to): what every page must agree with.
BitPage scanRange(const Bitmap& bitmap, uint64_t from, uint64_t to) {
    BitPage page;
    int64_t run = 0;
    bool seenUsed = false;
    for (uint64_t bit = from; bit < to; ++bit) {
        if (bitmap.isOff(bit)) {
            ++run;
            if (run > page.m_longestFree) {
                page.m_longestFree = run;
                page.m_longestStart = static_cast<int64_t>(bit) - run + 1;
            }
        } else {
            if (!seenUsed) page.m_leadingFree = static_cast<int64_t>(bit - from);
            seenUsed = true;
            run = 0;
        }
    }
    if (!seenUsed) page.m_leadingFree = static_cast<int64_t>(to - from);
    page.m_trailingFree = run;
    return page;
}

bool sameCounts(const BitPage& a, const BitPage& b) {
    return a.m_leadingFree == b.m_leadingFree && a.m_trailingFree == b.m_trailingFree &&
           a.m_longestFree == b.m_longestFree && a.m_longestStart == b.m_longestStart;
}

}  // namespace

bool BitPage::updateCounts(const Bitmap& bitmap, long leafIndex) {
    const int64_t base = static_cast<int64_t>(leafIndex) * BITS_PER_PAGE;
    const unsigned char* bytes = bitmap.m_bytes + base / 8;
    int64_t leading = -1;
    int64_t run = 0;
    int64_t longest = 0;
    int64_t longestStart = 0;
    for (int64_t byte = 0; byte < BITS_PER_PAGE / 8; ++byte) {
        const unsigned v = bytes[byte];
        if (v == 0) {
            // A whole free byte extends the run; its start does not move.
            run += 8;
            if (run > longest) {
                longest = run;
                longestStart = base + byte * 8 + 7 - run + 1;
            }
            continue;
        }
        for (int bit = 0; bit < 8; ++bit) {
            const int64_t index = byte * 8 + bit;
            if (v & (0x80u >> bit)) {
                if (leading < 0) leading = index;
                run = 0;
            } else {
                ++run;
                if (run > longest) {
                    longest = run;
                    longestStart = base + index - run + 1;
                }
            }
        }
    }
    BitPage next = *this;
    next.m_leadingFree = leading < 0 ? BITS_PER_PAGE : leading;
    next.m_trailingFree = run;
    next.m_longestFree = longest;
    next.m_longestStart = longestStart;
    if (sameCounts(next, *this)) return false;
    *this = next;
    return true;
}

BitTree::BitTree(long fanOut) : m_fanOut(fanOut < 2 ? 2 : fanOut) {
    m_levels.push_back(TVector<BitPage>());
    rebuildIndex();
    growBitmap(1);
}

BitTree::~BitTree() {
    m_levels.clear();
    std::free(m_bitmap.m_bytes);
    m_bitmap.m_bytes = nullptr;
}

void BitTree::rebuildIndex() {
    m_levelIndex.clear();
    for (TVector<BitPage>& level : m_levels) m_levelIndex.push_back(&level);
}

int64_t BitTree::spanAt(uint64_t height) const {
    int64_t span = BitPage::BITS_PER_PAGE;
    for (uint64_t h = 0; h < height; ++h) span *= m_fanOut;
    return span;
}

void BitTree::growBitmap(long pages) {
    if (pages <= 0) return;
    const uint64_t oldBytes = static_cast<uint64_t>(m_bitmap.m_numBytes);
    const uint64_t newBits = m_bitmap.m_numBits + static_cast<uint64_t>(pages) * BitPage::BITS_PER_PAGE;
    const uint64_t newBytes = newBits / 8;
    void* bytes = std::realloc(m_bitmap.m_bytes, newBytes);
    if (!bytes) std::abort();  // as the containers do when the heap is exhausted
    m_bitmap.m_bytes = static_cast<unsigned char*>(bytes);
    std::memset(m_bitmap.m_bytes + oldBytes, 0, newBytes - oldBytes);
    m_bitmap.m_numBits = newBits;
    m_bitmap.m_numBytes = static_cast<int64_t>(newBytes);
    for (long i = 0; i < pages; ++i) addPage();
}

void BitTree::addPage() { addPage(0); }

void BitTree::addPage(uint64_t height) {
    TVector<BitPage>& level = levelAt(height);
    BitPage page;
    page.m_leafCount = height == 0 ? 1 : 0;
    level.push_back(page);
    const uint64_t index = level.size() - 1;

    if (height != rootHeight()) {
        // The page opens a new group: its parent does not exist yet.
        if (level.size() % static_cast<uint64_t>(m_fanOut) == 1) addPage(height + 1);
    } else if (level.size() == 2) {
        // The root level split: a new root above it, starting as a copy of
        // the old root (the leaf counts are brought up to date below).
        TVector<BitPage> root;
        root.push_back(level[0]);
        m_levels.push_front(root);
        rebuildIndex();
    }

    if (height != 0) return;
    uint64_t ancestor = index;
    for (uint64_t h = 1; h <= rootHeight(); ++h) {
        ancestor /= static_cast<uint64_t>(m_fanOut);
        levelAt(h)[ancestor].m_leafCount += 1;
    }
    freeBits(static_cast<long>(index) * BitPage::BITS_PER_PAGE, BitPage::BITS_PER_PAGE);
}

void BitTree::allocBits(long start, long count) { setRange(start, count, true); }

void BitTree::freeBits(long start, long count) { setRange(start, count, false); }

void BitTree::setRange(long start, long count, bool used) {
    if (count <= 0 || start < 0) return;
    const uint64_t from = static_cast<uint64_t>(start);
    const uint64_t to = from + static_cast<uint64_t>(count);  // exclusive
    const uint64_t firstByte = from / 8;
    const uint64_t lastByte = (to - 1) / 8;
    const unsigned headMask = 0xFFu >> (from % 8);
    const unsigned tailMask = (0xFFu << (7 - (to - 1) % 8)) & 0xFFu;
    unsigned char* bytes = m_bitmap.m_bytes;
    auto apply = [&](uint64_t i, unsigned mask) {
        if (used)
            bytes[i] = static_cast<unsigned char>(bytes[i] | mask);
        else
            bytes[i] = static_cast<unsigned char>(bytes[i] & ~mask);
    };
    if (firstByte == lastByte) {
        apply(firstByte, headMask & tailMask);
    } else {
        apply(firstByte, headMask);
        if (lastByte > firstByte + 1)
            std::memset(bytes + firstByte + 1, used ? 0xFF : 0x00, lastByte - firstByte - 1);
        apply(lastByte, tailMask);
    }

    TVector<BitPage>& leaves = levelAt(0);
    const uint64_t firstLeaf = from / BitPage::BITS_PER_PAGE;
    const uint64_t lastLeaf = (to - 1) / BitPage::BITS_PER_PAGE;
    for (uint64_t leaf = firstLeaf; leaf <= lastLeaf; ++leaf) {
        // An unchanged leaf leaves every ancestor unchanged too.
        if (leaves[leaf].updateCounts(m_bitmap, static_cast<long>(leaf)) && rootHeight() > 0)
            updateParent(0, leaf);
    }
}

void BitTree::updateParent(uint64_t height, uint64_t index) {
    const uint64_t fan = static_cast<uint64_t>(m_fanOut);
    while (height < rootHeight()) {
        const TVector<BitPage>& children = levelAt(height);
        const uint64_t parentIndex = index / fan;
        const uint64_t first = parentIndex * fan;
        uint64_t last = first + fan;
        if (last > children.size()) last = children.size();
        --last;
        const int64_t span = spanAt(height);
        auto endOf = [&](uint64_t k) {
            return static_cast<int64_t>(k) * span + children[k].m_leafCount * BitPage::BITS_PER_PAGE;
        };

        BitPage next = levelAt(height + 1)[parentIndex];

        int64_t leading = 0;
        for (uint64_t k = first; k <= last; ++k) {
            leading += children[k].m_leadingFree;
            if (!children[k].isAllFree()) break;
        }
        int64_t trailing = 0;
        for (uint64_t k = last + 1; k-- > first;) {
            trailing += children[k].m_trailingFree;
            if (!children[k].isAllFree()) break;
        }

        // The longest run inside one child; the earlier child wins a tie.
        int64_t insideLen = 0;
        int64_t insideStart = 0;
        for (uint64_t k = first; k <= last; ++k) {
            if (children[k].m_longestFree > insideLen) {
                insideLen = children[k].m_longestFree;
                insideStart = children[k].m_longestStart;
            }
        }

        // The longest run across child boundaries: the run that ends with the
        // previous child is carried on and joined to the next child's head.
        int64_t crossLen = 0;
        int64_t crossStart = 0;
        int64_t carriedLen = children[first].m_trailingFree;
        int64_t carriedStart = endOf(first) - carriedLen;
        for (uint64_t k = first + 1; k <= last; ++k) {
            const BitPage& child = children[k];
            const int64_t candidate = carriedLen + child.m_leadingFree;
            if (candidate > crossLen) {
                crossLen = candidate;
                crossStart = carriedStart;
            }
            if (child.isAllFree()) {
                carriedLen += child.m_leadingFree;
            } else {
                carriedLen = child.m_trailingFree;
                carriedStart = endOf(k) - carriedLen;
            }
        }

        next.m_leadingFree = leading;
        next.m_trailingFree = trailing;
        if (insideLen > crossLen || (insideLen == crossLen && insideStart <= crossStart)) {
            next.m_longestFree = insideLen;
            next.m_longestStart = insideStart;
        } else {
            next.m_longestFree = crossLen;
            next.m_longestStart = crossStart;
        }

        BitPage& parent = levelAt(height + 1)[parentIndex];
        if (sameCounts(parent, next)) return;
        parent = next;
        ++height;
        index = parentIndex;
    }
}

bool BitTree::validate() const {
    const BitPage whole = scanRange(m_bitmap, 0, m_bitmap.m_numBits);
    if (whole.m_longestFree > 0) {
        const uint64_t bigOffset = static_cast<uint64_t>(whole.m_longestStart);
        XQ_ASSERT(m_bitmap.isOff(bigOffset));
    }
    const BitPage& root = getRootPage();
    if (!sameCounts(root, whole)) return false;

    // Every page, not only the root: a stale inner summary would otherwise
    // hide until a later change propagated through it.
    const uint64_t leaves = levelAt(0).size();
    if (leaves * BitPage::BITS_PER_PAGE != m_bitmap.m_numBits) return false;
    for (uint64_t height = 0; height <= rootHeight(); ++height) {
        const TVector<BitPage>& level = levelAt(height);
        const uint64_t leavesPerPage = static_cast<uint64_t>(spanAt(height) / BitPage::BITS_PER_PAGE);
        const uint64_t expectedPages = (leaves + leavesPerPage - 1) / leavesPerPage;
        if (height < rootHeight() ? level.size() != expectedPages : level.size() != 1) return false;
        for (uint64_t k = 0; k < level.size(); ++k) {
            const uint64_t firstLeaf = k * leavesPerPage;
            uint64_t count = leaves - firstLeaf;
            if (count > leavesPerPage) count = leavesPerPage;
            if (level[k].m_leafCount != static_cast<int64_t>(count)) return false;
            const uint64_t from = firstLeaf * BitPage::BITS_PER_PAGE;
            const BitPage scanned = scanRange(m_bitmap, from, from + count * BitPage::BITS_PER_PAGE);
            if (!sameCounts(level[k], scanned)) return false;
        }
    }
    return true;
}

void BitTree::streamOut(std::ostream& out, Format, int indent) const {
    std::string tabs(indent > 0 ? static_cast<size_t>(indent) : 0, '\t');
    out << tabs << "<BitTree>";
    for (const TVector<BitPage>& level : m_levels) {
        out << "\n" << tabs << "<level>" << tabs << "\nsize=" << level.size();
        for (const BitPage& page : level) {
            out << "\n" << tabs << "\t[" << page.m_leafCount << ", " << page.m_leadingFree << ", "
                << page.m_trailingFree << ", " << page.m_longestFree << ", " << page.m_longestStart
                << "]";
        }
        out << tabs << "</level>";
    }
    out << "\n" << tabs << "</BitTree>";
}

}  // namespace Core
