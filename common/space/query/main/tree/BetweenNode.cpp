#include "common/space/query/main/tree/BetweenNode.h"

#include <ostream>
#include <utility>

#include "common/space/query/main/cost/BetweenCost.h"
#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/BinaryOps.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type BetweenNode::TYPE("BetweenNode");
const Core::TClass<BetweenNode> BetweenNode::CLASS(BetweenNode::TYPE);

BetweenNode::BetweenNode() : m_lowerInclusive(false), m_upperInclusive(false), m_negated(false) {}

BetweenNode::BetweenNode(const Core::StringValue& moduleName, QueryNode* tested, QueryNode* lower,
                         QueryNode* upper, bool lowerInclusive, bool upperInclusive)
    : QueryNode(moduleName, computeHeight(tested, lower, upper)),
      m_tested(Core::Ref<QueryNode>::share(tested)),
      m_lower(Core::Ref<QueryNode>::share(lower)),
      m_upper(Core::Ref<QueryNode>::share(upper)),
      m_lowerInclusive(lowerInclusive),
      m_upperInclusive(upperInclusive),
      m_negated(false) {}

BetweenNode::~BetweenNode() = default;

void BetweenNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    writeChild(encoder, m_tested.get());
    writeChild(encoder, m_lower.get());
    writeChild(encoder, m_upper.get());
    encoder.writeBool(m_lowerInclusive);
    encoder.writeBool(m_upperInclusive);
    encoder.writeBool(m_negated);
    encoder.writeEnd();
}

int32_t BetweenNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    if (readChild(decoder, m_tested) != 0) return -1;
    if (readChild(decoder, m_lower) != 0) return -1;
    if (readChild(decoder, m_upper) != 0) return -1;
    // An end item in place of a flag keeps it and every later one.
    for (bool* flag : {&m_lowerInclusive, &m_upperInclusive, &m_negated}) {
        if (decoder.peekTag() == Core::TAG_END) {
            decoder.noteEnd();
            break;
        }
        if (decoder.readBool(*flag) != 0) return -1;
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void BetweenNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<BetweenNode>\n";
    for (const QueryNode* operand : {m_tested.get(), m_lower.get(), m_upper.get()}) {
        streamOutChild(out, operand, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "</BetweenNode>";
}

Core::Ref<Core::Exception> BetweenNode::visit(const Core::TupleAdapter& tuple,
                                              Core::Value& result) const {
    if (!m_tested || !m_lower || !m_upper)
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "BetweenNode operand");
    Core::Value lower;
    Core::Value upper;
    Core::Value tested;
    XQ_RETURN_IF_ERROR(m_lower->visit(tuple, lower));
    XQ_RETURN_IF_ERROR(m_upper->visit(tuple, upper));
    XQ_RETURN_IF_ERROR(m_tested->visit(tuple, tested));

    // The query operators, combined as the AND of the two comparisons the
    // node stands for (NOT BETWEEN: the OR of their negations), so that a
    // merged range answers exactly as the comparisons it replaced. Bound
    // kinds do not take part in the operators.
    Core::Value tests[2];
    if (!m_negated) {
        tests[0] = m_lowerInclusive ? opGe(tested, lower) : opGt(tested, lower);
        tests[1] = m_upperInclusive ? opLe(tested, upper) : opLt(tested, upper);
    } else {
        tests[0] = m_lowerInclusive ? opLt(tested, lower) : opLe(tested, lower);
        tests[1] = m_upperInclusive ? opGt(tested, upper) : opGe(tested, upper);
    }
    Core::Value running(!m_negated);
    for (Core::Value& test : tests) {
        if (test.isNone()) test = Core::Value(false);
        running = m_negated ? opOr(test, running) : opAnd(test, running);
    }
    result = std::move(running);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> BetweenNode::reduceNot(Core::Ref<QueryNode>& out) {
    XQ_RETURN_IF_ERROR(reduceNotEach({&m_tested, &m_lower, &m_upper}));
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> BetweenNode::applyNot(Core::Ref<QueryNode>& out) {
    m_negated = !m_negated;
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

void BetweenNode::reduceAnd(Core::Ref<QueryNodeList>&) {
    reduceAndEach({m_lower.get(), m_upper.get()});
}

void BetweenNode::reduceOr(Core::Ref<QueryNodeList>&) {
    reduceOrEach({m_lower.get(), m_upper.get()});
}

void BetweenNode::flatten() {
    for (const Core::Ref<QueryNode>& operand : {m_tested, m_lower, m_upper})
        if (operand) operand->flatten();
}

void BetweenNode::simplify() {
    for (Core::Ref<QueryNode>* operand : {&m_tested, &m_lower, &m_upper}) {
        if (!*operand) continue;
        (*operand)->simplify();
        BinaryNode::replaceFolded(*operand, m_moduleName);
    }
}

Core::Ref<QueryCost> BetweenNode::getCost() const {
    Core::Ref<BetweenCost> cost(new BetweenCost());
    const IdentifierNode* field = dynamic_cast<const IdentifierNode*>(m_tested.get());
    const LiteralNode* lower = dynamic_cast<const LiteralNode*>(m_lower.get());
    const LiteralNode* upper = dynamic_cast<const LiteralNode*>(m_upper.get());
    if (!m_negated && field && lower && upper) {
        cost->setIndexable(true);
        cost->setGrouped(false);
        cost->setIdentifier(field->getFieldName());
        cost->setLeftValue(lower->getValue());
        cost->setRightValue(upper->getValue());
        cost->setLeftInclusive(m_lowerInclusive);
        cost->setRightInclusive(m_upperInclusive);
    } else {
        cost->setIndexable(false);
    }
    cost->setModuleName(m_moduleName);
    return cost;
}

bool BetweenNode::allowNull() const { return false; }
