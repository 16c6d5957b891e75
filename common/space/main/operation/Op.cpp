#include "common/space/main/operation/Op.h"

#include <ostream>

const Core::Type Op::TYPE("Op");

Op::Op() = default;

Op::Op(const Core::StringValue& spaceName) : m_spaceName(spaceName) {}

Op::~Op() = default;

void Op::serialize(Core::Encoder& encoder) const { m_spaceName.serialize(encoder); }

int32_t Op::deserialize(Core::Decoder& decoder) {
    if (decoder.peekTag() != Core::TYPE_STRING) return -1;
    return m_spaceName.deserialize(decoder);
}

void Op::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<Op>\n";
    Core::writeIndent(out, indent);
    out << "\t<space_name> " << m_spaceName.c_str() << " </space_name>\n";
    Core::writeIndent(out, indent);
    out << "</Op>";
}
