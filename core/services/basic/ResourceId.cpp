#include "core/services/basic/ResourceId.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "core/algorithms/Lookup3.h"
#include "core/lang/Cast.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Utils.h"

namespace Core {

const Type ResourceId::TYPE("ResourceId");
const TClass<ResourceId> ResourceId::CLASS(ResourceId::TYPE);

int64_t ResourceId::compare(const Object* other) const {
    const ResourceId* o = castLike(this, other);
    if (!o) return Object::compare(other);
    const int c = m_id.compare(o->m_id);
    if (c != 0) return c < 0 ? -1 : 1;
    return m_number < o->m_number ? -1 : (m_number > o->m_number ? 1 : 0);
}

void ResourceId::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_id.serialize(encoder);
    encoder.writeUint64(m_number);
    encoder.writeEnd();
}

int32_t ResourceId::deserialize(Decoder& decoder) {
    // An end item here means the object itself is missing: not a resource id.
    if (decoder.peekTag() != TAG_OBJECT_HEADER) return -1;
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0 || !name || std::strcmp(name, TYPE.getName()) != 0)
        return -1;
    MemberId id;
    if (id.deserialize(decoder) != 0) return -1;
    uint64_t number = m_number;
    const bool present = decoder.peekTag() != TAG_END;
    uint64_t read = 0;
    if (decoder.readUint64(read) != 0) return -1;
    if (present) number = read;
    if (decoder.decodeSequenceEnd() != 0) return -1;
    m_id = id;
    m_number = number;
    return 0;
}

void ResourceId::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<ResourceId> " << toString() << " </ResourceId>";
}

uint64_t ResourceId::hash(uint64_t seed) const {
    // The number's halves low word first, whatever the host's byte order.
    const uint32_t halves[2] = {static_cast<uint32_t>(m_number),
                                static_cast<uint32_t>(m_number >> 32)};
    return m_id.hash(seed) + hashWords(halves, 2, seed);
}

StringValue ResourceId::toString() const {
    char buffer[24];
    int n = std::snprintf(buffer, sizeof buffer, "-%" PRIx64, m_number);
    return m_id.toString() + StringValue(buffer, static_cast<size_t>(n));
}

Ref<Exception> ResourceId::fromString(const StringValue& text) {
    TVector<std::string> tokens = Utils::tokenize(text.str(), "-");
    if (tokens.size() != 5)
        return Ref<Exception>(new Exception(CoreErrors::INVALID_ARG, XQ_FILE, __LINE__, __func__));
    m_id.fromTokens(tokens);
    m_number = Utils::xtoi64(tokens[4], Utils::m_dontCare);
    return nullptr;
}

}  // namespace Core
