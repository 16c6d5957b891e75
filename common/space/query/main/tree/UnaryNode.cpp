#include "common/space/query/main/tree/UnaryNode.h"

#include <ostream>

#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "common/space/query/main/tree/UnaryOps.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type UnaryNode::TYPE("UnaryNode");
const Core::TClass<UnaryNode> UnaryNode::CLASS(UnaryNode::TYPE);

UnaryNode::UnaryNode() : m_opType(PLUS) {}

UnaryNode::UnaryNode(const Core::StringValue& moduleName, int32_t opType, QueryNode* operand)
    : QueryNode(moduleName, computeHeight(operand)),
      m_operand(Core::Ref<QueryNode>::share(operand)),
      m_opType(opType) {}

UnaryNode::~UnaryNode() = default;

const char* UnaryNode::getOpTypeAsStr(int32_t opType) {
    switch (opType) {
        case PLUS: return "PLUS";
        case MINUS: return "MINUS";
        case ABS: return "ABS";
        default: return "unknown optype for UnaryNode";
    }
}

void UnaryNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    writeChild(encoder, m_operand.get());
    encoder.writeInt32(m_opType);
    encoder.writeEnd();
}

int32_t UnaryNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    if (readChild(decoder, m_operand) != 0) return -1;
    int32_t opType = PLUS;
    if (decoder.readInt32(opType) != 0) return -1;
    m_opType = opType;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void UnaryNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<UnaryNode OpType='" << getOpTypeAsStr(m_opType) << "'>\n";
    streamOutChild(out, m_operand.get(), format, indent + 1);
    out << '\n';
    Core::writeIndent(out, indent);
    out << "</UnaryNode>";
}

Core::Ref<Core::Exception> UnaryNode::visit(const Core::TupleAdapter& tuple,
                                            Core::Value& result) const {
    if (!m_operand) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "UnaryNode operand");
    Core::Value value;
    XQ_RETURN_IF_ERROR(m_operand->visit(tuple, value));
    switch (m_opType) {
        case PLUS:
            result = value;
            break;
        case MINUS:
            result = opMinus(value);
            break;
        case ABS:
            result = opAbs(value);
            break;
        default:
            break;
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> UnaryNode::reduceNot(Core::Ref<QueryNode>& out) {
    XQ_RETURN_IF_ERROR(reduceNotEach({&m_operand}));
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> UnaryNode::applyNot(Core::Ref<QueryNode>&) {
    return XQ_ERROR(QueryErrors::BAD_OPERAND, "not operation cannot be applied to UnaryNode");
}

void UnaryNode::reduceAnd(Core::Ref<QueryNodeList>&) {
    reduceAndEach({m_operand.get()});
}

void UnaryNode::reduceOr(Core::Ref<QueryNodeList>&) {
    reduceOrEach({m_operand.get()});
}

void UnaryNode::flatten() {
    if (m_operand) m_operand->flatten();
}

void UnaryNode::simplify() {
    if (m_operand) m_operand->simplify();
}

Core::Ref<QueryCost> UnaryNode::getCost() const {
    return m_operand ? m_operand->getCost() : Core::Ref<QueryCost>();
}
