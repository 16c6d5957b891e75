#include "common/space/persister/file/convert/common/Tuple20.h"

#include "core/collection/Tuple.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type Tuple20::TYPE("Tuple20");
const TClass<Tuple20> Tuple20::CLASS(Tuple20::TYPE);

Tuple20::Tuple20() : m_tupleDef(nullptr), m_hasImage(false) {}

Tuple20::~Tuple20() = default;

void Tuple20::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    if (m_hasImage) encoder.writeBlob(m_image.data(), m_image.size());
    encoder.writeEnd();
}

int32_t Tuple20::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0) return -1;
    const bool present = decoder.peekTag() != TAG_END;
    const char* data = nullptr;
    uint32_t length = 0;
    if (decoder.readBlob(data, length) != 0) return -1;
    if (decoder.decodeSequenceEnd() != 0) return -1;
    m_image.assign(present ? data : "", present ? length : 0);
    m_hasImage = true;
    return 0;
}

Ref<Exception> Tuple20::fromMap(Map* values, bool keyOnly) {
    if (!m_tupleDef) return XQ_ERROR(CoreErrors::INVALID_ARG, "no tuple definition");
    Ref<Tuple> tuple(new Tuple(m_tupleDef));
    XQ_RETURN_IF_ERROR(tuple->fromMap(values, keyOnly));
    m_image.assign(tuple->getImage(), tuple->getImageSize());
    m_hasImage = true;
    return nullptr;
}

void Tuple20::toMap(Map* map) const {
    if (!m_tupleDef || !m_hasImage || !map) return;
    // Reading through a current tuple checks the image against the
    // definition before any field is read.
    Encoder encoder;
    encoder.initialize(static_cast<uint32_t>(m_image.size()) + 32);
    encoder.writeObjectHeader(Tuple::TYPE.getName());
    encoder.writeBlob(m_image.data(), m_image.size());
    encoder.writeEnd();
    Decoder decoder(encoder.getBuffer(), encoder.getLength());
    Ref<Tuple> tuple(new Tuple(m_tupleDef));
    if (tuple->deserialize(decoder) != 0) return;
    tuple->toMap(map);
}

}  // namespace Core
