#include "core/services/file/FileBlockArray.h"

#include <cstring>

namespace Core {

FileBlockArray::FileBlockArray(int count) {
    if (count <= 0) return;
    m_blocks = new FileBlock[static_cast<size_t>(count)];
    std::memset(static_cast<void*>(m_blocks), 0, static_cast<size_t>(count) * FileBlock::SIZE);
    m_count = count;
    m_owner = true;
}

FileBlockArray::FileBlockArray(const void* data, int length) {
    if (!data || length <= 0) return;
    const int count = static_cast<int>(FileBlock::blocksFor(length));
    m_blocks = new FileBlock[static_cast<size_t>(count)];
    std::memset(static_cast<void*>(m_blocks), 0, static_cast<size_t>(count) * FileBlock::SIZE);
    m_count = count;
    m_owner = true;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < count; ++i) {
        const int offset = i * FileBlock::PAYLOAD;
        const int remaining = length - offset;
        FileBlock& block = m_blocks[i];
        block.setMarks();
        block.setCountField(i == 0, static_cast<uint32_t>(remaining));
        std::memcpy(block.m_payload, bytes + offset,
                    static_cast<size_t>(remaining < FileBlock::PAYLOAD ? remaining : FileBlock::PAYLOAD));
    }
}

FileBlockArray::~FileBlockArray() {
    if (m_owner) delete[] m_blocks;
}

bool FileBlockArray::checkBlocks() const {
    if (!m_blocks) return false;
    if (m_count <= 0) return true;
    return getValidPrefix() == m_count;
}

int FileBlockArray::getValidPrefix() const {
    if (!m_blocks || m_count <= 0) return 0;
    const int64_t first = m_blocks[0].getRemaining();
    int i = 0;
    for (; i < m_count; ++i) {
        const FileBlock& block = m_blocks[i];
        if (!block.hasMarks() || block.isFirst() != (i == 0)) break;
        if (static_cast<int64_t>(block.getRemaining()) != first - static_cast<int64_t>(i) * FileBlock::PAYLOAD)
            break;
    }
    return i;
}

void FileBlockArray::copyData(void*& buffer, int& length) const {
    buffer = nullptr;
    length = -1;
    if (!m_blocks || m_count <= 0) return;
    const int64_t total = m_blocks[0].getRemaining();
    char* out = new char[static_cast<size_t>(total) + (total == 0 ? 1 : 0)]();
    int64_t offset = 0;
    for (int i = 0; i < m_count && offset < total; ++i) {
        int64_t n = m_blocks[i].getRemaining();
        if (n > FileBlock::PAYLOAD) n = FileBlock::PAYLOAD;
        if (n > total - offset) n = total - offset;
        std::memcpy(out + offset, m_blocks[i].m_payload, static_cast<size_t>(n));
        offset += n;
    }
    buffer = out;
    length = static_cast<int>(total);
}

}  // namespace Core
