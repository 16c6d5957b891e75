#include "common/space/main/operation/OpList.h"

#include <ostream>

#include "core/lang/Value.h"

const Core::Type OpList::TYPE("OpList");
const Core::TClass<OpList> OpList::CLASS(OpList::TYPE);

OpList::OpList() = default;

OpList::~OpList() = default;

void OpList::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < size(); ++i) MessageItems::writeObject(encoder, (*this)[i].get());
    encoder.writeEnd();
}

int32_t OpList::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    while (decoder.peekTag() != Core::TAG_END) {
        Core::Value value;
        if (value.deserialize(decoder, true) != 0) return -1;
        Op* op = dynamic_cast<Op*>(value.getObject());
        if (!op) return -1;
        push_back(Core::Ref<Op>::share(op));
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void OpList::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<OpList>\n";
    Core::writeIndent(out, indent);
    out << "</OpList>";
}
