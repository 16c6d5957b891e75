#include "core/collection/Pair.h"

#include <ostream>

#include "core/collection/CollectionFunc.h"

namespace Core {

const Type Pair::TYPE("Pair");
const TClass<Pair> Pair::CLASS(Pair::TYPE);

Pair::~Pair() = default;

int64_t Pair::compare(const Object* other) const {
    const Pair* p = dynamic_cast<const Pair*>(other);
    if (!p) return Object::compare(other);
    int64_t c = m_first.compare(p->m_first);
    return c != 0 ? c : m_second.compare(p->m_second);
}

void Pair::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_first.serialize(encoder);
    m_second.serialize(encoder);
    encoder.writeEnd();
}

int32_t Pair::deserialize(Decoder& decoder) {
    if (readTypedHeader(TYPE, decoder) != 0) return -1;
    if (m_first.deserialize(decoder, true) != 0) return -1;
    if (m_second.deserialize(decoder, true) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void Pair::streamOut(std::ostream& out, Format format, int indent) const {
    writeIndent(out, indent);
    out << "<Pair>\n";
    writeIndent(out, indent);
    out << "\t<key";
    streamOutTaggedValue(out, m_first, "key", format, indent + 1, indent + 2);
    out << '\n';
    writeIndent(out, indent);
    out << "\t<value";
    streamOutTaggedValue(out, m_second, "value", format, indent + 1, indent + 2);
    out << '\n';
    writeIndent(out, indent);
    out << "</Pair>";
}

uint64_t Pair::hash(uint64_t seed) const {
    int32_t t = m_first.getType();
    if (t >= TYPE_INT8 && t <= TYPE_FLOAT64) return m_first.hashScalar(seed);
    const Object* o = m_first.getObject();
    return o ? o->hash(seed) : seed;
}

}  // namespace Core
