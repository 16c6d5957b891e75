#include "common/space/query/main/tree/RangeNode.h"

#include <ostream>
#include <utility>

#include "common/space/query/main/cost/RangeCost.h"
#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/BinaryOps.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/collection/StringList.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type RangeNode::TYPE("RangeNode");
const Core::TClass<RangeNode> RangeNode::CLASS(RangeNode::TYPE);

const Core::StringValue RangeNode::LOCKED_FIELD("$locked");

namespace {

// The field reference on the evaluation path, found by the registered type
// rather than a dynamic cast: the test runs once per node and tuple.
const IdentifierNode* asField(const QueryNode* node) {
    return node && &node->getCommonType() == &IdentifierNode::TYPE
               ? static_cast<const IdentifierNode*>(node)
               : nullptr;
}

}  // namespace

RangeNode::RangeNode() : m_opType(GT), m_lock(false) {}

RangeNode::RangeNode(const Core::StringValue& moduleName, int32_t opType, QueryNode* left,
                     QueryNode* right)
    : QueryNode(moduleName, computeHeight(left, right)),
      m_opType(opType),
      m_left(Core::Ref<QueryNode>::share(left)),
      m_right(Core::Ref<QueryNode>::share(right)),
      m_lock(false) {}

RangeNode::~RangeNode() = default;

const char* RangeNode::getOpTypeAsStr(int32_t opType) {
    static const char* const NAMES[] = {"GT", "GTE", "LT", "LTE", "EQ", "NEQ", "IS", "ISN"};
    return opType >= GT && opType <= ISN ? NAMES[opType] : "unknown optype for RangeNode";
}

int32_t RangeNode::negateOpType(int32_t opType) {
    switch (opType) {
        case GT: return LTE;
        case GTE: return LT;
        case LT: return GTE;
        case LTE: return GT;
        case EQ: return NEQ;
        case NEQ: return EQ;
        case IS: return ISN;
        case ISN: return IS;
        default: return opType;
    }
}

int32_t RangeNode::flipOpType() const {
    switch (m_opType) {
        case GT: return LT;
        case GTE: return LTE;
        case LT: return GT;
        case LTE: return GTE;
        default: return m_opType;
    }
}

bool RangeNode::hasIdentifierLiteral() const {
    return dynamic_cast<const IdentifierNode*>(m_left.get()) &&
           dynamic_cast<const LiteralNode*>(m_right.get());
}

Core::StringValue RangeNode::getIdentifier() const {
    const IdentifierNode* field = dynamic_cast<const IdentifierNode*>(m_left.get());
    return field ? field->getFieldName() : Core::StringValue();
}

Core::Value RangeNode::getValue() const {
    const LiteralNode* literal = dynamic_cast<const LiteralNode*>(m_right.get());
    // The copy constructor keeps the bound kind.
    return literal ? Core::Value(literal->getValue()) : Core::Value();
}

bool RangeNode::isLockTest() const {
    const IdentifierNode* field = asField(m_left.get());
    // A byte comparison: the general string order is far dearer and this
    // runs once per node and tuple.
    return field && Core::StringList::isEqual(field->getFieldName(), LOCKED_FIELD);
}

void RangeNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    writeChild(encoder, m_left.get());
    writeChild(encoder, m_right.get());
    encoder.writeInt32(m_opType);
    encoder.writeBool(m_lock.load(std::memory_order_relaxed));
    encoder.writeEnd();
}

int32_t RangeNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    if (readChild(decoder, m_left) != 0) return -1;
    if (readChild(decoder, m_right) != 0) return -1;
    // An end item in place of a scalar keeps its value (the decoder then
    // treats the object as ended).
    if (decoder.peekTag() == Core::TAG_END) {
        decoder.noteEnd();
    } else {
        int32_t opType = m_opType;
        bool lock = false;
        if (decoder.readInt32(opType) != 0) return -1;
        m_opType = opType;
        if (decoder.peekTag() == Core::TAG_END) {
            decoder.noteEnd();
        } else {
            if (decoder.readBool(lock) != 0) return -1;
            m_lock.store(lock, std::memory_order_relaxed);
        }
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void RangeNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<RangeNode OpType='" << getOpTypeAsStr(m_opType) << "'>\n";
    streamOutChild(out, m_left.get(), format, indent + 1);
    out << '\n';
    streamOutChild(out, m_right.get(), format, indent + 1);
    out << '\n';
    Core::writeIndent(out, indent);
    out << "</RangeNode>";
}

Core::Ref<Core::Exception> RangeNode::visit(const Core::TupleAdapter& tuple,
                                            Core::Value& result) const {
    if (!m_left || !m_right) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "RangeNode operand");

    if (isLockTest()) {
        // The entry's lock state is not in the tuple: the node answers the
        // wanted state and the result-set builder compares it with each
        // entry's (checkLock).
        if (m_opType != EQ && m_opType != IS)
            return XQ_ERROR(QueryErrors::BAD_QUERY,
                            Core::StringValue("$locked expects equality, found=") +
                                Core::StringValue(getOpTypeAsStr(m_opType)));
        Core::Value wanted;
        XQ_RETURN_IF_ERROR(m_right->visit(tuple, wanted));
        if (wanted.getType() != Core::TYPE_BOOL)
            return XQ_ERROR(QueryErrors::BAD_QUERY,
                            Core::StringValue("$locked expects boolean, found=") +
                                Core::StringValue(wanted.getTypeAsString()));
        m_lock.store(true, std::memory_order_relaxed);
        result = Core::Value(wanted.getBool());
        return Core::Ref<Core::Exception>();
    }

    Core::Value left;
    XQ_RETURN_IF_ERROR(m_left->visit(tuple, left));
    // A literal, the usual right side, is read in place rather than copied
    // out: its visit could neither fail nor change anything.
    Core::Value computed;
    const Core::Value* rightValue = &computed;
    if (&m_right->getCommonType() == &LiteralNode::TYPE)
        rightValue = &static_cast<const LiteralNode*>(m_right.get())->getValue();
    else
        XQ_RETURN_IF_ERROR(m_right->visit(tuple, computed));
    const Core::Value& right = *rightValue;
    switch (m_opType) {
        case IS:
        case ISN:
            if (!right.isNone())
                return XQ_ERROR(QueryErrors::BAD_OPERAND,
                                "is operation can be used with 'null' right side child");
            result = Core::Value(left.isNone() == (m_opType == IS));
            break;
        case GT: result = opGt(left, right); break;
        case GTE: result = opGe(left, right); break;
        case LT: result = opLt(left, right); break;
        case LTE: result = opLe(left, right); break;
        case EQ: result = opEq(left, right); break;
        case NEQ: result = opNe(left, right); break;
        default:
            // Only a foreign serialised node carries another operator.
            break;
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> RangeNode::reduceNot(Core::Ref<QueryNode>& out) {
    XQ_RETURN_IF_ERROR(reduceNotEach({&m_left, &m_right}));
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> RangeNode::applyNot(Core::Ref<QueryNode>& out) {
    m_opType = negateOpType(m_opType);
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

void RangeNode::reduceAnd(Core::Ref<QueryNodeList>&) {
    reduceAndEach({m_left.get(), m_right.get()});
}

void RangeNode::reduceOr(Core::Ref<QueryNodeList>&) {
    reduceOrEach({m_left.get(), m_right.get()});
}

void RangeNode::flatten() {
    if (m_left) m_left->flatten();
    if (m_right) m_right->flatten();
    if (dynamic_cast<const IdentifierNode*>(m_right.get()) &&
        dynamic_cast<const LiteralNode*>(m_left.get())) {
        m_opType = flipOpType();
        std::swap(m_left, m_right);
    }
}

void RangeNode::simplify() {
    if (m_left) m_left->simplify();
    if (m_right) m_right->simplify();
    const QueryNode* left = m_left.get();
    BinaryNode::replaceFolded(m_left, m_moduleName);
    BinaryNode::replaceFolded(m_right, m_moduleName);
    // «1 + 2 = a»: the folded left side is a literal now; the field goes left.
    if (m_left.get() != left && dynamic_cast<const IdentifierNode*>(m_right.get())) {
        m_opType = flipOpType();
        std::swap(m_left, m_right);
    }
}

Core::Ref<QueryCost> RangeNode::getCost() const {
    Core::Ref<RangeCost> cost(new RangeCost());
    if (hasIdentifierLiteral() && !isLockTest()) {
        cost->setIndexable(true);
        cost->setGrouped(false);
        cost->setIdentifier(getIdentifier());
        cost->setValue(getValue());
        cost->setOpType(m_opType);
    } else {
        cost->setIndexable(false);
        cost->setOpType(m_opType);
    }
    cost->setModuleName(m_moduleName);
    return cost;
}

bool RangeNode::allowNull() const { return hasIdentifierLiteral() && isLockTest(); }

bool RangeNode::checkLock() const { return m_lock.load(std::memory_order_relaxed); }
