#include "common/space/main/operation/TakeEntryOp.h"

#include <ostream>

const Core::Type TakeEntryOp::TYPE("TakeEntryOp");
const Core::TClass<TakeEntryOp> TakeEntryOp::CLASS(TakeEntryOp::TYPE);

TakeEntryOp::TakeEntryOp() = default;

TakeEntryOp::TakeEntryOp(const Core::StringValue& spaceName, Entry* oldEntry)
    : Op(spaceName), m_oldEntry(Core::Ref<Entry>::share(oldEntry)) {}

TakeEntryOp::~TakeEntryOp() = default;

void TakeEntryOp::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    Op::serialize(encoder);
    MessageItems::writeObject(encoder, m_oldEntry.get());
    encoder.writeEnd();
}

int32_t TakeEntryOp::deserialize(Core::Decoder& decoder) {
    using namespace MessageItems;
    if (readHeader(decoder, TYPE) != 0 || Op::deserialize(decoder) != 0) return -1;
    Core::Ref<Core::Object> read;
    if (readObject(decoder, REQUIRED, read, &makeObject<Entry>, &isObjectOf<Entry>) != 0) return -1;
    m_oldEntry = Core::ref_cast<Entry>(read);
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void TakeEntryOp::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<TakeEntryOp>\n";
    Core::writeIndent(out, indent);
    out << "\t<old_entry>\n";
    if (m_oldEntry) m_oldEntry->streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</old_entry>\n";
    Op::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</TakeEntryOp>";
}
