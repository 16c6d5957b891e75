#include "common/space/main/operation/PutOp.h"

#include <ostream>

#include "core/collection/HashMap.h"

const Core::Type PutOp::TYPE("PutOp");
const Core::TClass<PutOp> PutOp::CLASS(PutOp::TYPE);

namespace {

Core::Ref<Core::Map> mapOf(Core::Tuple* tuple) {
    Core::Ref<Core::Map> map(new Core::HashMap());
    if (tuple) tuple->toMap(map.get());
    return map;
}

void dumpMap(std::ostream& out, int indent, const char* name, const Core::Map* map) {
    Core::writeIndent(out, indent);
    out << "\t<" << name << ">\n";
    Core::writeIndent(out, indent);
    out << "\t\t<num_fields> " << map->size() << " </num_fields>\n";
    Core::writeIndent(out, indent);
    out << "\t</" << name << ">\n";
}

}  // namespace

PutOp::PutOp() : m_entryTtl(-1), m_entryTime(0) {}

PutOp::PutOp(const Core::StringValue& spaceName, Core::Tuple* newTuple, Core::Tuple* oldTuple, int64_t ttl)
    : Op(spaceName), m_newTuple(mapOf(newTuple)), m_entryTtl(ttl), m_entryTime(0) {
    if (oldTuple) m_oldTuple = mapOf(oldTuple);
}

PutOp::~PutOp() = default;

void PutOp::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    Op::serialize(encoder);
    MessageItems::writeObject(encoder, m_newTuple.get());
    MessageItems::writeObject(encoder, m_oldTuple.get());
    encoder.writeInt64(m_entryTtl);
    encoder.writeEnd();
}

int32_t PutOp::deserialize(Core::Decoder& decoder) {
    using namespace MessageItems;
    if (readHeader(decoder, TYPE) != 0 || Op::deserialize(decoder) != 0) return -1;
    Core::Ref<Core::Object> read;
    if (readObject(decoder, REQUIRED, read, &makeObject<Core::HashMap>, &isObjectOf<Core::HashMap>) != 0) return -1;
    m_newTuple = Core::ref_cast<Core::Map>(read);
    if (readObject(decoder, OPTIONAL, read, &makeObject<Core::HashMap>, &isObjectOf<Core::HashMap>) != 0) return -1;
    m_oldTuple = Core::ref_cast<Core::Map>(read);
    if (readKept(decoder, m_entryTtl) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void PutOp::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<PutOp>\n";
    if (m_newTuple) dumpMap(out, indent, "new_tuple", m_newTuple.get());
    if (m_oldTuple) dumpMap(out, indent, "old_tuple", m_oldTuple.get());
    Core::writeIndent(out, indent);
    out << "\t<entry_ttl> " << m_entryTtl << " </entry_ttl>\n";
    Op::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</PutOp>";
}
