#include "common/space/query/filter/UpdateStmt.h"

#include <ostream>

#include "common/space/query/filter/ProbeTuple.h"
#include "common/space/query/filter/QueryStmt.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type UpdateStmt::TYPE("UpdateStmt");
const Core::TClass<UpdateStmt> UpdateStmt::CLASS(UpdateStmt::TYPE);

UpdateStmt::UpdateStmt() = default;

UpdateStmt::UpdateStmt(const Core::StringValue& spaceName, const Core::StringValue& text)
    : m_spaceName(spaceName), m_statementText(text) {}

UpdateStmt::~UpdateStmt() = default;

void UpdateStmt::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    if (m_updateList) {
        m_updateList->serialize(encoder);
    } else {
        // Only a registry instance that never read lacks the list; the
        // reader refuses what this writes.
        encoder.writeNone();
    }
    m_statementText.serialize(encoder);
    QueryNode::writeChild(encoder, m_whereNode.get());
    encoder.writeEnd();
}

int32_t UpdateStmt::deserialize(Core::Decoder& decoder) {
    if (QueryNode::readHeader(TYPE, decoder) != 0) return -1;
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    Core::Ref<FieldValueNodeList> list(new FieldValueNodeList());
    if (list->deserialize(decoder) != 0) return -1;
    if (decoder.peekTag() != Core::TYPE_STRING) return -1;
    Core::StringValue text;
    if (text.deserialize(decoder) != 0) return -1;
    Core::Ref<QueryNode> where;
    if (QueryNode::readChild(decoder, where) != 0) return -1;
    if (decoder.decodeSequenceEnd() != 0) return -1;
    m_updateList = list;
    m_statementText = text;
    m_whereNode = where;
    return 0;
}

void UpdateStmt::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<UpdateStmt>\n";
    if (m_updateList) {
        m_updateList->streamOut(out, format, indent + 1);
    }
    if (m_whereNode) {
        m_whereNode->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "</UpdateStmt>";
}

Core::Ref<Core::Exception> UpdateStmt::verify(Core::TupleDef* def, bool inPlace) const {
    Core::Ref<Core::Tuple> probe(new ProbeTuple(def));
    const Core::TupleAdapter adapter(probe.get(), nullptr, false, 0);
    if (m_updateList) {
        XQ_RETURN_IF_ERROR(m_updateList->validate(adapter, def, inPlace));
    }
    if (!m_whereNode) {
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(QueryStmt::verifyCondition(m_whereNode.get(), def, m_statementText));
    return nullptr;
}

Core::Ref<Core::Exception> UpdateStmt::initialize() {
    if (!m_whereNode) {
        return nullptr;
    }
    Core::Ref<QueryNode> root = m_whereNode;
    XQ_RETURN_IF_ERROR(root->reduceNode(root));
    m_whereNode = root;
    return nullptr;
}

Core::Ref<QueryStmt> UpdateStmt::getQueryStmt() const {
    Core::Ref<QueryStmt> stmt(new QueryStmt(m_spaceName, m_statementText));
    stmt->setWhereNode(m_whereNode.get());
    return stmt;
}
