#include "core/system/NicInfo.h"

#include <cstring>

#include "core/collection/CollectionFunc.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type NicInfo::TYPE("NicInfo");
const TClass<NicInfo> NicInfo::CLASS(NicInfo::TYPE);

NicInfo::NicInfo() : m_in(0), m_out(0) {}

NicInfo::NicInfo(StringValue name, unsigned long in, unsigned long out)
    : m_name(std::move(name)), m_in(in), m_out(out) {}

NicInfo::~NicInfo() = default;

void NicInfo::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeString(m_name.c_str(), m_name.length() + 1);
    encoder.writeUint64(m_in);
    encoder.writeUint64(m_out);
    encoder.writeEnd();
}

int32_t NicInfo::deserialize(Decoder& decoder) {
    if (readTypedHeader(TYPE, decoder) != 0) return -1;
    const char* data = nullptr;
    uint32_t length = 0;
    if (decoder.readString(data, length) != 0) return -1;
    m_name = data && length > 1 ? StringValue(data, strnlen(data, length)) : StringValue();
    if (decoder.readUint64(m_in) != 0 || decoder.readUint64(m_out) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

}  // namespace Core
