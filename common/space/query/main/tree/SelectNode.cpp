#include "common/space/query/main/tree/SelectNode.h"

#include <ostream>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type SelectNode::TYPE("SelectNode");
const Core::TClass<SelectNode> SelectNode::CLASS(SelectNode::TYPE);

SelectNode::SelectNode() : m_selectFields(new Core::StringList()) {}

SelectNode::SelectNode(Core::StringList* fields)
    : m_selectFields(fields ? Core::Ref<Core::StringList>::share(fields)
                            : Core::Ref<Core::StringList>(new Core::StringList())) {}

SelectNode::~SelectNode() = default;

void SelectNode::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_selectFields->serialize(encoder);
    encoder.writeEnd();
}

int32_t SelectNode::deserialize(Core::Decoder& decoder) {
    if (QueryNode::readHeader(TYPE, decoder) != 0) return -1;
    if (m_selectFields->deserialize(decoder) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void SelectNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<SelectNode>\n";
    m_selectFields->streamOut(out, format, indent + 1);
    out << '\n';
    Core::writeIndent(out, indent);
    out << "</SelectNode>";
}
