#include "common/space/query/main/tree/GroupNode.h"

#include <ostream>

#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type GroupNode::TYPE("GroupNode");
const Core::TClass<GroupNode> GroupNode::CLASS(GroupNode::TYPE);

GroupNode::GroupNode() = default;

GroupNode::GroupNode(const Core::StringValue& moduleName, QueryNode* operand)
    : QueryNode(moduleName, computeHeight(operand)),
      m_operand(Core::Ref<QueryNode>::share(operand)) {}

GroupNode::~GroupNode() = default;

void GroupNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    writeChild(encoder, m_operand.get());
    encoder.writeEnd();
}

int32_t GroupNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    if (readChild(decoder, m_operand) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void GroupNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<GroupNode>\n";
    streamOutChild(out, m_operand.get(), format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "</GroupNode>";
}

Core::Ref<Core::Exception> GroupNode::visit(const Core::TupleAdapter& tuple,
                                            Core::Value& result) const {
    if (!m_operand) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "group has no operand");
    XQ_RETURN_IF_ERROR(m_operand->visit(tuple, result));
    return nullptr;
}

Core::Ref<Core::Exception> GroupNode::reduceNot(Core::Ref<QueryNode>& out) {
    if (!m_operand) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "group has no operand");
    Core::Ref<QueryNode> reduced;
    XQ_RETURN_IF_ERROR(m_operand->reduceNot(reduced));
    if (reduced) m_operand = reduced;
    out = Core::Ref<QueryNode>::share(this);
    return nullptr;
}

Core::Ref<Core::Exception> GroupNode::applyNot(Core::Ref<QueryNode>& out) {
    if (!m_operand) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "group has no operand");
    Core::Ref<QueryNode> negated;
    XQ_RETURN_IF_ERROR(m_operand->applyNot(negated));
    if (negated) m_operand = negated;
    out = Core::Ref<QueryNode>::share(this);
    return nullptr;
}

void GroupNode::reduceAnd(Core::Ref<QueryNodeList>&) {
    if (!m_operand) return;
    Core::Ref<QueryNodeList> ignored;
    m_operand->reduceAnd(ignored);
}

void GroupNode::reduceOr(Core::Ref<QueryNodeList>&) {
    if (!m_operand) return;
    Core::Ref<QueryNodeList> ignored;
    m_operand->reduceOr(ignored);
}

void GroupNode::flatten() {
    if (m_operand) m_operand->flatten();
}

void GroupNode::simplify() {
    if (!m_operand) return;
    m_operand->simplify();
    // The inner group has already collapsed its own brackets, so one step
    // is enough for any depth.
    if (GroupNode* inner = dynamic_cast<GroupNode*>(m_operand.get())) {
        Core::Ref<QueryNode> operand = Core::Ref<QueryNode>::share(inner->getOperand());
        if (operand) m_operand = operand;
    }
    BinaryNode::replaceFolded(m_operand, m_moduleName);
}

Core::Ref<QueryCost> GroupNode::getCost() const {
    return m_operand ? m_operand->getCost() : Core::Ref<QueryCost>();
}
