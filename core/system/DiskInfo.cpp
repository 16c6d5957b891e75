#include "core/system/DiskInfo.h"

#include <cstring>

#include "core/collection/CollectionFunc.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type DiskInfo::TYPE("DiskInfo");
const TClass<DiskInfo> DiskInfo::CLASS(DiskInfo::TYPE);

DiskInfo::DiskInfo() : m_free(0), m_usedPct(0) {}

DiskInfo::DiskInfo(StringValue name, unsigned long free, unsigned long total)
    : m_name(std::move(name)),
      m_free(free),
      m_usedPct(total == 0 ? 100.0
                           : 100.0 - static_cast<double>(free) / static_cast<double>(total) * 100.0) {}

DiskInfo::~DiskInfo() = default;

void DiskInfo::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeString(m_name.c_str(), m_name.length() + 1);
    encoder.writeUint64(m_free);
    encoder.writeFloat32(static_cast<float>(m_usedPct));
    encoder.writeEnd();
}

int32_t DiskInfo::deserialize(Decoder& decoder) {
    if (readTypedHeader(TYPE, decoder) != 0) return -1;
    const char* data = nullptr;
    uint32_t length = 0;
    if (decoder.readString(data, length) != 0) return -1;
    m_name = data && length > 1 ? StringValue(data, strnlen(data, length)) : StringValue();
    float used = 0;
    if (decoder.readUint64(m_free) != 0 || decoder.readFloat32(used) != 0) return -1;
    m_usedPct = used;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

}  // namespace Core
