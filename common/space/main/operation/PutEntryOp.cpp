#include "common/space/main/operation/PutEntryOp.h"

#include <ostream>

const Core::Type PutEntryOp::TYPE("PutEntryOp");
const Core::TClass<PutEntryOp> PutEntryOp::CLASS(PutEntryOp::TYPE);

PutEntryOp::PutEntryOp() : m_entryTime(0) {}

PutEntryOp::PutEntryOp(const Core::StringValue& spaceName, Entry* newEntry, Entry* oldEntry)
    : Op(spaceName),
      m_newEntry(Core::Ref<Entry>::share(newEntry)),
      m_oldEntry(Core::Ref<Entry>::share(oldEntry)),
      m_entryTime(0) {}

PutEntryOp::~PutEntryOp() = default;

void PutEntryOp::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    Op::serialize(encoder);
    MessageItems::writeObject(encoder, m_newEntry.get());
    MessageItems::writeObject(encoder, m_oldEntry.get());
    encoder.writeEnd();
}

int32_t PutEntryOp::deserialize(Core::Decoder& decoder) {
    using namespace MessageItems;
    if (readHeader(decoder, TYPE) != 0 || Op::deserialize(decoder) != 0) return -1;
    Core::Ref<Core::Object> read;
    if (readObject(decoder, REQUIRED, read, &makeObject<Entry>, &isObjectOf<Entry>) != 0) return -1;
    m_newEntry = Core::ref_cast<Entry>(read);
    if (readObject(decoder, OPTIONAL, read, &makeObject<Entry>, &isObjectOf<Entry>) != 0) return -1;
    m_oldEntry = Core::ref_cast<Entry>(read);
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void PutEntryOp::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<PutEntryOp>\n";
    Core::writeIndent(out, indent);
    out << "\t<space_name>\n" << m_spaceName.c_str() << " </space_name>";
    Core::writeIndent(out, indent);
    out << "\t<new_entry>\n";
    if (m_newEntry) m_newEntry->streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</new_entry>\n";
    if (m_oldEntry) {
        Core::writeIndent(out, indent);
        out << "\t<old_entry>\n";
        m_oldEntry->streamOut(out, format, indent + 1);
        out << "\n";
        Core::writeIndent(out, indent);
        out << "\t</old_entry>\n";
    }
    Core::writeIndent(out, indent);
    out << "\t<entry_time>\n" << m_entryTime << " </entry_time>";
    Op::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</PutEntryOp>";
}
