#include "common/space/main/operation/UniqueTuple.h"

#include <ostream>

#include "common/space/main/message/MessageItem.h"

const Core::Type UniqueTuple::TYPE("UniqueTuple");
const Core::TClass<UniqueTuple> UniqueTuple::CLASS(UniqueTuple::TYPE);

UniqueTuple::UniqueTuple() : m_ttl(0), m_isKeyTuple(false), m_instanceNum(UINT32_MAX) {}

UniqueTuple::UniqueTuple(Core::Tuple* tuple, Core::ResourceId* id, int64_t ttl, bool isKeyTuple,
                         uint32_t instanceNum)
    : m_tuple(Core::Ref<Core::Tuple>::share(tuple)),
      m_id(Core::Ref<Core::ResourceId>::share(id)),
      m_ttl(ttl),
      m_isKeyTuple(isKeyTuple),
      m_instanceNum(instanceNum) {}

UniqueTuple::~UniqueTuple() = default;

int64_t UniqueTuple::compare(const Core::Object* other) const {
    const UniqueTuple* u = dynamic_cast<const UniqueTuple*>(other);
    if (!u) return Core::Object::compare(other);
    if (!m_id || !u->m_id) return m_id ? 1 : (u->m_id ? -1 : 0);
    return m_id->compare(u->m_id.get());
}

void UniqueTuple::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    // An id is always written: a reader needs one.
    if (m_id) m_id->serialize(encoder); else Core::ResourceId().serialize(encoder);
    MessageItems::writeObject(encoder, m_tuple.get());
    encoder.writeBool(m_isKeyTuple);
    encoder.writeInt64(m_ttl);
    encoder.writeUint32(m_instanceNum);
    encoder.writeEnd();
}

int32_t UniqueTuple::deserialize(Core::Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0) return -1;
    Core::Ref<Core::ResourceId> id(new Core::ResourceId());
    if (id->deserialize(decoder) != 0) return -1;
    m_id = id;
    const int32_t tag = decoder.peekTag();
    if (tag < 0 || tag > Core::TAG_END) return -1;
    if (tag == Core::TYPE_NONE) {
        decoder.readNone();
    } else {
        Core::Ref<Core::Tuple> tuple(new Core::Tuple());
        if (tuple->deserialize(decoder) != 0) return -1;
        m_tuple = tuple;
    }
    if (MessageItems::readKept(decoder, m_isKeyTuple) != 0 || MessageItems::readKept(decoder, m_ttl) != 0 ||
        MessageItems::readKept(decoder, m_instanceNum) != 0)
        return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void UniqueTuple::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<UniqueTuple>\n";
    if (m_id) m_id->streamOut(out, format, indent + 1);
    if (m_tuple) {
        out << "\n";
        m_tuple->streamOut(out, format, indent + 1);
    }
    Core::writeIndent(out, indent);
    out << "\t\t<is_key_tuple> " << (m_isKeyTuple ? 1 : 0) << " </is_key_tuple>\n";
    Core::writeIndent(out, indent);
    out << "\t\t<ttl> " << m_ttl << " </ttl>\n";
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</UniqueTuple>";
}

uint64_t UniqueTuple::hash(uint64_t seed) const { return m_tuple ? m_tuple->hash(seed) : 0; }

void UniqueTuple::setTupleDef(Core::TupleDef* def) {
    if (def && m_tuple && !m_tuple->getTupleDef()) m_tuple->setTupleDef(def);
}
