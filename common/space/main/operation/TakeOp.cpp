#include "common/space/main/operation/TakeOp.h"

#include <ostream>

#include "core/collection/HashMap.h"

const Core::Type TakeOp::TYPE("TakeOp");
const Core::TClass<TakeOp> TakeOp::CLASS(TakeOp::TYPE);

TakeOp::TakeOp() = default;

TakeOp::TakeOp(const Core::StringValue& spaceName, Core::Tuple* oldTuple)
    : Op(spaceName), m_oldTuple(new Core::HashMap()) {
    if (oldTuple) oldTuple->toMap(m_oldTuple.get());
}

TakeOp::~TakeOp() = default;

void TakeOp::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    Op::serialize(encoder);
    MessageItems::writeObject(encoder, m_oldTuple.get());
    encoder.writeEnd();
}

int32_t TakeOp::deserialize(Core::Decoder& decoder) {
    using namespace MessageItems;
    if (readHeader(decoder, TYPE) != 0 || Op::deserialize(decoder) != 0) return -1;
    Core::Ref<Core::Object> read;
    if (readObject(decoder, REQUIRED, read, &makeObject<Core::HashMap>, &isObjectOf<Core::HashMap>) != 0) return -1;
    m_oldTuple = Core::ref_cast<Core::Map>(read);
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void TakeOp::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<TakeOp>\n";
    if (m_oldTuple) {
        Core::writeIndent(out, indent);
        out << "\t<old_tuple>\n";
        Core::writeIndent(out, indent);
        out << "\t\t<num_fields> " << m_oldTuple->size() << " </num_fields>\n";
        Core::writeIndent(out, indent);
        out << "\t</old_tuple>\n";
    }
    Op::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</TakeOp>";
}
