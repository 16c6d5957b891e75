#include "core/services/file/FileData.h"

#include <ostream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type FileData::TYPE("FileData");
const TClass<FileData> FileData::CLASS(FileData::TYPE);

void FileData::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeUint64(static_cast<uint64_t>(m_pos));
    encoder.writeInt32(m_numBlocks);
    encoder.writeEnd();
}

int32_t FileData::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Type(name))
        return -1;
    uint64_t pos = 0;
    int32_t numBlocks = 0;
    if (decoder.readUint64(pos) != 0 || decoder.readInt32(numBlocks) != 0) return -1;
    if (decoder.decodeSequenceEnd() != 0) return -1;
    m_pos = static_cast<int64_t>(pos);
    m_numBlocks = numBlocks;
    return 0;
}

void FileData::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<FileData>\n";
    writeIndent(out, indent);
    out << "\t<pos> " << m_pos << " </pos>\n";
    writeIndent(out, indent);
    out << "\t<num_blocks> " << m_numBlocks << " </num_blocks>\n";
    writeIndent(out, indent);
    out << "</FileData>";
}

}  // namespace Core
