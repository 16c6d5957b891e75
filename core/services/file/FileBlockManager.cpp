#include "core/services/file/FileBlockManager.h"

#include <string>

#include "core/lang/CoreErrors.h"

namespace Core {

FileBlockManager::FileBlockManager() : m_bitmap(nullptr) { reset(); }

void FileBlockManager::reset() {
    m_tree = new BitTree(FAN_OUT);
    m_bitmap = &m_tree->getBitmap();
}

Ref<Exception> FileBlockManager::setBits(unsigned long position, int n) {
    const uint64_t blocks = m_bitmap->m_numBits;
    if (n < 0 || position > blocks || static_cast<uint64_t>(n) > blocks - position) {
        return XQ_ERROR(CoreErrors::OUT_OF_BOUNDS,
                        StringValue("current_pos = " + std::to_string(position) + ", blocks = " +
                                    std::to_string(n) + ", bitmap_length : " + std::to_string(blocks)));
    }
    m_tree->allocBits(static_cast<long>(position), n);
    return Ref<Exception>();
}

Ref<Exception> FileBlockManager::set(unsigned long position, int n) {
    Ref<Exception> err = setBits(position, n);
    if (err) XQ_TRACE(err);
    return err;
}

void FileBlockManager::freeBits(unsigned long position, int n) {
    const uint64_t blocks = m_bitmap->m_numBits;
    if (n <= 0 || position >= blocks) return;
    uint64_t count = static_cast<uint64_t>(n);
    if (count > blocks - position) count = blocks - position;
    m_tree->freeBits(static_cast<long>(position), static_cast<long>(count));
}

void FileBlockManager::free(unsigned long position, int n) { freeBits(position, n); }

void FileBlockManager::growTree(int n) {
    const long pages = n <= 256 ? 1 : n / 256 + 1;
    m_tree->growBitmap(pages);
    m_bitmap->m_searchLimit = static_cast<uint64_t>(m_bitmap->m_numBytes) - 1;
}

void FileBlockManager::grow(int n) { growTree(n); }

Ref<Exception> FileBlockManager::allocateBits(unsigned long& position, int n) {
    if (m_tree->getRootPage().m_longestFree < n) growTree(n);
    position = static_cast<unsigned long>(m_tree->getRootPage().m_longestStart);
    XQ_RETURN_IF_ERROR(setBits(position, n));
    return Ref<Exception>();
}

Ref<Exception> FileBlockManager::allocate(unsigned long& position, int n) {
    uint64_t& cursor = m_bitmap->m_cursor;
    const uint64_t limit = m_bitmap->m_searchLimit;
    if (cursor >= limit) cursor = 0;
    if (n < 0) return XQ_ERROR(CoreErrors::INVALID_ARG, StringValue("blocks = " + std::to_string(n)));
    if (n == 0) {
        position = 0;
        return Ref<Exception>();
    }

    // Next fit inside a window of 1,024 blocks per 8 asked, from the cursor.
    const uint64_t numBytes = static_cast<uint64_t>(m_bitmap->m_numBytes);
    uint64_t window = 128 * ((static_cast<uint64_t>(n) + 7) / 8);
    if (window > numBytes) window = numBytes;
    uint64_t stop = cursor + window - 1;
    if (stop > limit) stop = limit;
    if (stop >= numBytes) stop = numBytes - 1;
    int64_t run = 0;
    for (uint64_t i = cursor; i <= stop; ++i) {
        const unsigned byte = m_bitmap->m_bytes[i];
        if (byte == 0xFF) {
            run = 0;
            continue;
        }
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (byte & (0x80u >> bit)) {
                run = 0;
            } else if (++run == n) {
                position = static_cast<unsigned long>(8 * i + bit - static_cast<uint64_t>(n) + 1);
                cursor = i;
                XQ_RETURN_IF_ERROR(setBits(position, n));
                return Ref<Exception>();
            }
        }
    }

    XQ_RETURN_IF_ERROR(allocateBits(position, n));
    cursor = (position + static_cast<uint64_t>(n)) / 8;
    return Ref<Exception>();
}

void FileBlockManager::getTreeInfo(unsigned long& start, unsigned long& length) const {
    const BitPage& root = m_tree->getRootPage();
    start = static_cast<unsigned long>(root.m_longestStart);
    length = static_cast<unsigned long>(root.m_longestFree);
}

bool FileBlockManager::validateTree() const { return m_tree->validate(); }

uint64_t FileBlockManager::getUsedCount() const {
    uint64_t used = 0;
    for (int64_t i = 0; i < m_bitmap->m_numBytes; ++i) used += static_cast<uint64_t>(__builtin_popcount(m_bitmap->m_bytes[i]));
    return used;
}

}  // namespace Core
