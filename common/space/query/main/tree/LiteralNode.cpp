#include "common/space/query/main/tree/LiteralNode.h"

#include <ostream>

#include "common/space/query/main/cost/LiteralCost.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type LiteralNode::TYPE("LiteralNode");
const Core::TClass<LiteralNode> LiteralNode::CLASS(LiteralNode::TYPE);

LiteralNode::LiteralNode() = default;

LiteralNode::LiteralNode(const Core::StringValue& moduleName, const Core::Value& value)
    : QueryNode(moduleName, 0), m_value(value) {}

LiteralNode::~LiteralNode() = default;

void LiteralNode::setValue(const Core::Value& value) {
    m_value = value;
    m_value.setBound(value.getBound());
}

bool LiteralNode::isBool(bool b) const {
    return m_value.getType() == Core::TYPE_BOOL && m_value.getBool() == b;
}

void LiteralNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    m_value.serialize(encoder);
    encoder.writeEnd();
}

int32_t LiteralNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    // A missing value (end item) is the null literal.
    if (m_value.deserialize(decoder, false) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void LiteralNode::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<LiteralNode>\n";
    Core::writeIndent(out, indent);
    out << "\t<Value type='" << m_value.getTypeAsString() << "'>";
    m_value.streamOut(out, Core::FORMAT_EXPANDED, 0);
    out << "</Value>\n";
    Core::writeIndent(out, indent);
    out << "</LiteralNode>";
}

Core::Ref<Core::Exception> LiteralNode::visit(const Core::TupleAdapter&,
                                              Core::Value& result) const {
    result = m_value;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> LiteralNode::reduceNot(Core::Ref<QueryNode>& out) {
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> LiteralNode::applyNot(Core::Ref<QueryNode>& out) {
    if (m_value.getType() != Core::TYPE_BOOL) {
        return XQ_ERROR(QueryErrors::BAD_OPERAND,
                        Core::StringValue("not operation cannot be applied to ") +
                            Core::StringValue(m_value.getTypeAsString()));
    }
    // Inverted in place; the bound kind is kept.
    Core::Value inverted(!m_value.getBool());
    m_value = inverted;
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

void LiteralNode::reduceAnd(Core::Ref<QueryNodeList>&) {}

void LiteralNode::reduceOr(Core::Ref<QueryNodeList>&) {}

void LiteralNode::flatten() {}

void LiteralNode::simplify() {}

Core::Ref<QueryCost> LiteralNode::getCost() const {
    Core::Ref<QueryCost> cost(new LiteralCost());
    cost->setModuleName(m_moduleName);
    return cost;
}
