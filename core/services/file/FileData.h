#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/Object.h"

namespace Core {

// The handle of one record of a block file: its first block and its number
// of blocks. Erasing the record sets the position to -1 and the count to 0.
// Serialised as object "FileData" with a uint64 position and an int32 count.
class FileData : public Object {
public:
    FileData() = default;
    FileData(int64_t pos, int32_t numBlocks) : m_pos(pos), m_numBlocks(numBlocks) {}

    const Type& getCommonType() const override { return TYPE; }
    void serialize(Encoder& encoder) const override;
    // 0, or -1 for another name, another tag at a field, or an object that
    // is not closed. Fields missing at the end read as 0.
    int32_t deserialize(Decoder& decoder) override;
    // The format has no effect; indent is a number of tabs.
    void streamOut(std::ostream& out, Format format, int indent) const override;

    int64_t getPos() const { return m_pos; }
    int32_t getNumBlocks() const { return m_numBlocks; }
    void setPos(int64_t pos) { m_pos = pos; }
    void setNumBlocks(int32_t numBlocks) { m_numBlocks = numBlocks; }
    bool isErased() const { return m_pos == -1; }

    static const Type TYPE;
    static const TClass<FileData> CLASS;

private:
    int64_t m_pos = 0;
    int32_t m_numBlocks = 0;
};

}  // namespace Core
