#include "common/space/query/main/tree/BinaryNode.h"

#include <ostream>

#include "common/space/query/main/cost/BinaryCost.h"
#include "common/space/query/main/tree/BinaryOps.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/system/Log.h"

const Core::Type BinaryNode::TYPE("BinaryNode");
const Core::TClass<BinaryNode> BinaryNode::CLASS(BinaryNode::TYPE);

namespace {

// Whether a divisor counts as zero: every integer, unsigned and floating
// zero, and false. The wildcard compares equal to everything but is no zero.
bool isZero(const Core::Value& divisor) {
    if (divisor.getType() == Core::TYPE_ANY) return false;
    Core::Value plain(divisor);
    plain.setBound(Core::Value::BOUND_NONE);
    return plain.compare(Core::Value(0)) == 0;
}

}  // namespace

BinaryNode::BinaryNode() : m_opType(CONCAT) {}

BinaryNode::BinaryNode(const Core::StringValue& moduleName, int32_t opType, QueryNode* left,
                       QueryNode* right)
    : QueryNode(moduleName, computeHeight(left, right)),
      m_opType(opType),
      m_left(Core::Ref<QueryNode>::share(left)),
      m_right(Core::Ref<QueryNode>::share(right)) {}

BinaryNode::~BinaryNode() = default;

const char* BinaryNode::getOpTypeAsStr(int32_t opType) {
    static const char* const NAMES[] = {"concat", "add", "sub", "mult", "div", "mod"};
    return opType >= CONCAT && opType <= MOD ? NAMES[opType] : "unknown optype for BinaryNode";
}

void BinaryNode::replaceFolded(Core::Ref<QueryNode>& operand, const Core::StringValue& moduleName) {
    BinaryNode* binary = dynamic_cast<BinaryNode*>(operand.get());
    if (binary && !binary->m_foldedValue.isNone())
        operand = new LiteralNode(moduleName, binary->m_foldedValue);
}

void BinaryNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    encoder.writeInt32(m_opType);
    writeChild(encoder, m_left.get());
    writeChild(encoder, m_right.get());
    m_foldedValue.serialize(encoder);
    encoder.writeEnd();
}

int32_t BinaryNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    // An end item in place of the op type reads as 0; the operands are then
    // missing, which fails the read.
    int32_t opType = 0;
    if (decoder.readInt32(opType) != 0) return -1;
    m_opType = opType;
    if (readChild(decoder, m_left) != 0) return -1;
    if (readChild(decoder, m_right) != 0) return -1;
    if (m_foldedValue.deserialize(decoder, false) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void BinaryNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<BinaryNode OpType='" << getOpTypeAsStr(m_opType) << "'>\n";
    if (!m_foldedValue.isNone()) {
        Core::writeIndent(out, indent);
        out << "\t<value>" << m_foldedValue << "</value>\n";
    }
    streamOutChild(out, m_left.get(), format, indent + 1);
    out << '\n';
    streamOutChild(out, m_right.get(), format, indent + 1);
    out << '\n';
    Core::writeIndent(out, indent);
    out << "</BinaryNode>";
}

Core::Ref<Core::Exception> BinaryNode::visit(const Core::TupleAdapter& tuple,
                                             Core::Value& result) const {
    if (!m_left || !m_right) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "BinaryNode operand");
    Core::Value left;
    Core::Value right;
    XQ_RETURN_IF_ERROR(m_left->visit(tuple, left));
    XQ_RETURN_IF_ERROR(m_right->visit(tuple, right));

    switch (m_opType) {
        case CONCAT:
            if (left.getType() != Core::TYPE_STRING)
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                Core::StringValue("concat applies to String values, left node type=") +
                                    Core::StringValue(left.getTypeAsString()));
            if (right.getType() != Core::TYPE_STRING)
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                Core::StringValue("concat applies to String values, right node type =") +
                                    Core::StringValue(right.getTypeAsString()));
            result = opPlus(left, right);
            break;
        case ADD:
            result = opPlus(left, right);
            break;
        case SUB:
            result = opMinus(left, right);
            break;
        case MULT:
            if (right.getType() == Core::TYPE_BOOL)
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                "multiply applies decimal values, right node is boolean");
            result = opStar(left, right);
            break;
        case DIV:
        case MOD: {
            const bool div = m_opType == DIV;
            if (right.getType() == Core::TYPE_BOOL)
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                div ? "divide applies decimal values, right node is boolean"
                                    : "mod decimal values, right node is boolean");
            if (isZero(right)) return XQ_ERROR(QueryErrors::BAD_OPERAND, "divide by zero");
            // The one integer quotient that cannot be represented traps in
            // hardware; it is an operand error like the zero divisor.
            if (isDivideOverflow(left, right))
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                div ? "divide overflow, smallest int64 divided by -1"
                                    : "mod overflow, smallest int64 modulo -1");
            result = div ? opSlash(left, right) : opMod(left, right);
            break;
        }
        default:
            // Only a foreign serialised node carries another op type.
            break;
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> BinaryNode::reduceNot(Core::Ref<QueryNode>& out) {
    XQ_RETURN_IF_ERROR(reduceNotEach({&m_left, &m_right}));
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> BinaryNode::applyNot(Core::Ref<QueryNode>&) {
    return XQ_ERROR(QueryErrors::BAD_OPERAND, "not operation cannot be applied to BinaryNode");
}

void BinaryNode::reduceAnd(Core::Ref<QueryNodeList>&) {
    Core::Ref<QueryNodeList> own;
    if (m_left) m_left->reduceAnd(own);
    if (m_right) m_right->reduceAnd(own);
}

void BinaryNode::reduceOr(Core::Ref<QueryNodeList>&) {
    Core::Ref<QueryNodeList> own;
    if (m_left) m_left->reduceOr(own);
    if (m_right) m_right->reduceOr(own);
}

void BinaryNode::flatten() {
    if (m_left) m_left->flatten();
    if (m_right) m_right->flatten();
}

void BinaryNode::simplify() {
    if (!m_left || !m_right) return;
    m_left->simplify();
    m_right->simplify();
    replaceFolded(m_left, m_moduleName);
    replaceFolded(m_right, m_moduleName);

    const LiteralNode* leftLiteral = dynamic_cast<const LiteralNode*>(m_left.get());
    const LiteralNode* rightLiteral = dynamic_cast<const LiteralNode*>(m_right.get());
    if (!leftLiteral || !rightLiteral) return;
    const Core::Value& left = leftLiteral->getValue();
    const Core::Value& right = rightLiteral->getValue();

    // Evaluation's operand checks other than the zero divisor are not made
    // here: a constant product with a bool factor folds like any other.
    switch (m_opType) {
        case CONCAT:
            if (left.getType() == Core::TYPE_STRING && right.getType() == Core::TYPE_STRING)
                m_foldedValue = opPlus(left, right);
            else
                XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "concat applies to String values");
            break;
        case ADD:
            m_foldedValue = opPlus(left, right);
            break;
        case SUB:
            m_foldedValue = opMinus(left, right);
            break;
        case MULT:
            m_foldedValue = opStar(left, right);
            break;
        case DIV:
        case MOD:
            // Left for evaluation to report.
            if (isZero(right) || isDivideOverflow(left, right)) break;
            m_foldedValue = m_opType == DIV ? opSlash(left, right) : opMod(left, right);
            break;
        default:
            break;
    }
}

Core::Ref<QueryCost> BinaryNode::getCost() const {
    Core::Ref<QueryCost> cost(new BinaryCost());
    cost->setModuleName(m_moduleName);
    return cost;
}
