#pragma once

#include <cstdint>
#include <cstring>

#include "core/lang/BigEndian.h"

namespace Core {

// One 128-byte block of a block file as it lies on disk:
//   0   "hEaD"
//   4   count, big-endian: bit 31 marks a record's first block, bits 0-30
//       are the record bytes from this block's payload to the record's end
//   8   116 payload bytes, zero after the record's last byte
//   124 "tAiL"
// A free block is all zero. A block without both marks but with a non-zero
// remaining count is damaged: it never yields a record.
struct FileBlock {
    static constexpr int SIZE = 128;
    static constexpr int PAYLOAD = 116;
    static constexpr uint32_t FIRST_FLAG = 0x80000000u;
    static constexpr uint32_t COUNT_MASK = 0x7FFFFFFFu;

    unsigned char m_head[4];
    unsigned char m_count[4];
    unsigned char m_payload[PAYLOAD];
    unsigned char m_tail[4];

    bool hasMarks() const {
        return std::memcmp(m_head, "hEaD", 4) == 0 && std::memcmp(m_tail, "tAiL", 4) == 0;
    }
    uint32_t getCountField() const { return BigEndian::read32(m_count); }
    bool isFirst() const { return (getCountField() & FIRST_FLAG) != 0; }
    uint32_t getRemaining() const { return getCountField() & COUNT_MASK; }

    void setMarks() {
        std::memcpy(m_head, "hEaD", 4);
        std::memcpy(m_tail, "tAiL", 4);
    }
    void setCountField(bool first, uint32_t remaining) {
        BigEndian::write32(m_count, (first ? FIRST_FLAG : 0) | (remaining & COUNT_MASK));
    }

    // Blocks a record of length bytes takes.
    static int64_t blocksFor(int64_t length) { return (length + PAYLOAD - 1) / PAYLOAD; }
};

static_assert(sizeof(FileBlock) == FileBlock::SIZE, "a block is 128 bytes with no padding");

}  // namespace Core
