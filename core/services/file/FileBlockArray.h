#pragma once

#include <cstdint>

#include "core/services/file/FileBlock.h"

namespace Core {

// The image of one record as consecutive blocks: a record of L bytes takes
// ceil(L / 116) blocks; block i carries bytes 116 i .. min(L, 116 (i + 1)) - 1
// and the remaining count L - 116 i; only block 0 has the first-block flag.
class FileBlockArray {
public:
    FileBlockArray() = default;
    // A view of blocks owned elsewhere.
    FileBlockArray(FileBlock* blocks, int count) : m_blocks(blocks), m_count(count) {}
    // count all-zero blocks.
    explicit FileBlockArray(int count);
    // Frames length bytes as a record; no bytes give no blocks.
    FileBlockArray(const void* data, int length);
    ~FileBlockArray();
    FileBlockArray(const FileBlockArray&) = delete;
    FileBlockArray& operator=(const FileBlockArray&) = delete;

    // A well-formed record: both marks on every block, the flag on block 0
    // only, remaining counts falling by 116 a block. No block pointer: false;
    // a pointer with no block: true.
    bool checkBlocks() const;
    // How many leading blocks are well formed as the start of a record (the
    // first must carry the flag); checkBlocks holds when that is all of them.
    int getValidPrefix() const;
    // A new buffer (new char[], the caller's) of block 0's remaining count,
    // filled with the payloads in order; never written past its end. Bytes
    // that the blocks do not carry are zero. No blocks: null and -1.
    void copyData(void*& buffer, int& length) const;

    FileBlock* getBlocks() const { return m_blocks; }
    int getCount() const { return m_count; }
    int64_t getByteSize() const { return static_cast<int64_t>(m_count) * FileBlock::SIZE; }

private:
    FileBlock* m_blocks = nullptr;
    int32_t m_count = 0;
    bool m_owner = false;
};

}  // namespace Core
