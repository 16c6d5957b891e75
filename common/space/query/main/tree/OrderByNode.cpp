#include "common/space/query/main/tree/OrderByNode.h"

#include <ostream>

#include "common/space/query/main/tree/QueryNode.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type OrderByNode::TYPE("OrderByNode");
const Core::TClass<OrderByNode> OrderByNode::CLASS(OrderByNode::TYPE);

OrderByNode::OrderByNode() : m_orderFields(new Core::StringList()), m_ascending(false) {}

OrderByNode::OrderByNode(Core::StringList* fields, bool ascending)
    : m_orderFields(fields ? Core::Ref<Core::StringList>::share(fields)
                           : Core::Ref<Core::StringList>(new Core::StringList())),
      m_ascending(ascending) {}

OrderByNode::~OrderByNode() = default;

void OrderByNode::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_orderFields->serialize(encoder);
    encoder.writeBool(m_ascending);
    encoder.writeEnd();
}

int32_t OrderByNode::deserialize(Core::Decoder& decoder) {
    if (QueryNode::readHeader(TYPE, decoder) != 0) return -1;
    if (m_orderFields->deserialize(decoder) != 0) return -1;
    // A writer that stops after the list leaves the direction as it is
    // (readBool would turn a missing flag into false).
    if (decoder.peekTag() == Core::TYPE_BOOL) {
        bool ascending = false;
        if (decoder.readBool(ascending) != 0) return -1;
        m_ascending = ascending;
    } else if (decoder.peekTag() != Core::TAG_END) {
        return -1;
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void OrderByNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<OrderByNode>\n";
    Core::writeIndent(out, indent);
    out << "\t<is_ascending> " << (m_ascending ? "true" : "false") << " </is_ascending>\n";
    m_orderFields->streamOut(out, format, indent + 1);
    out << '\n';
    Core::writeIndent(out, indent);
    out << "</OrderByNode>";
}
