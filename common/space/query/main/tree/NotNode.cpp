#include "common/space/query/main/tree/NotNode.h"

#include <ostream>
#include <string>

#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type NotNode::TYPE("NotNode");
const Core::TClass<NotNode> NotNode::CLASS(NotNode::TYPE);

NotNode::NotNode() = default;

NotNode::NotNode(const Core::StringValue& moduleName, QueryNode* operand)
    : QueryNode(moduleName, computeHeight(operand)),
      m_operand(Core::Ref<QueryNode>::share(operand)) {}

NotNode::~NotNode() = default;

void NotNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    writeChild(encoder, m_operand.get());
    encoder.writeEnd();
}

int32_t NotNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    if (readChild(decoder, m_operand) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void NotNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<NotNode>\n";
    streamOutChild(out, m_operand.get(), format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</NotNode>";
}

Core::Ref<Core::Exception> NotNode::visit(const Core::TupleAdapter& tuple,
                                          Core::Value& result) const {
    // Only a registry instance that was never read has no operand.
    if (!m_operand) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "not operation has no operand");
    Core::Value value;
    XQ_RETURN_IF_ERROR(m_operand->visit(tuple, value));
    if (value.getType() != Core::TYPE_BOOL)
        return XQ_ERROR(QueryErrors::BAD_OPERAND,
                        std::string("not operation cannot be applied to ") + value.getTypeAsString());
    result = Core::Value(!value.getBool());
    return nullptr;
}

Core::Ref<Core::Exception> NotNode::reduceNot(Core::Ref<QueryNode>& out) {
    if (!m_operand) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "not operation has no operand");
    XQ_RETURN_IF_ERROR(m_operand->applyNot(out));
    return nullptr;
}

Core::Ref<Core::Exception> NotNode::applyNot(Core::Ref<QueryNode>& out) {
    if (!m_operand) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "not operation has no operand");
    XQ_RETURN_IF_ERROR(m_operand->reduceNot(out));
    return nullptr;
}

void NotNode::reduceAnd(Core::Ref<QueryNodeList>&) {
    if (!m_operand) return;
    Core::Ref<QueryNodeList> ignored;
    m_operand->reduceAnd(ignored);
}

void NotNode::reduceOr(Core::Ref<QueryNodeList>&) {
    if (!m_operand) return;
    Core::Ref<QueryNodeList> ignored;
    m_operand->reduceOr(ignored);
}

void NotNode::flatten() {
    if (m_operand) m_operand->flatten();
}

void NotNode::simplify() {
    if (m_operand) m_operand->simplify();
}

Core::Ref<QueryCost> NotNode::getCost() const {
    return m_operand ? m_operand->getCost() : Core::Ref<QueryCost>();
}
