#include "common/space/query/main/tree/IdentifierNode.h"

#include <ostream>
#include <utility>

#include "common/space/query/main/cost/IdentifierCost.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/collection/FieldDef.h"
#include "core/collection/Map.h"
#include "core/collection/StringList.h"
#include "core/collection/Tuple.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type IdentifierNode::TYPE("IdentifierNode");
const Core::TClass<IdentifierNode> IdentifierNode::CLASS(IdentifierNode::TYPE);

const Core::StringValue IdentifierNode::TTL_FIELD("$ttl");

IdentifierNode::IdentifierNode() : m_negated(false) {}

IdentifierNode::IdentifierNode(const Core::StringValue& moduleName,
                               const Core::StringValue& fieldName)
    : QueryNode(moduleName, 0), m_fieldName(fieldName), m_negated(false) {}

IdentifierNode::~IdentifierNode() = default;

void IdentifierNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    m_fieldName.serialize(encoder);
    encoder.writeBool(m_negated);
    encoder.writeEnd();
}

int32_t IdentifierNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    if (m_fieldName.deserialize(decoder) != 0) return -1;
    // An end item in place of the flag reads as false; another tag fails.
    bool negated = false;
    if (decoder.readBool(negated) != 0) return -1;
    m_negated = negated;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void IdentifierNode::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<IdentifierNode Identifier='" << m_fieldName << "'";
    if (m_negated) out << " applyNot='true'";
    out << "/>";
}

Core::Ref<Core::Exception> IdentifierNode::visit(const Core::TupleAdapter& tuple,
                                                 Core::Value& result) const {
    // Read first and ask whether the field exists only when nothing was
    // read: a present field then costs one name lookup, not two. Reading
    // has no effect, so an unknown field still reports the same error.
    const bool isTtl = Core::StringList::isEqual(m_fieldName, TTL_FIELD);
    Core::Value value;
    // Whether a value was read: then the field surely exists.
    bool read = false;
    if (tuple.m_tuple) {
        if (isTtl) {
            value = Core::Value(static_cast<long>(tuple.m_ttl));
        } else {
            value = tuple.m_tuple->getValueByName(m_fieldName);
        }
        read = !value.isNone();
    } else if (tuple.m_map) {
        // Some maps answer a missing key with a none sentinel.
        const Core::Value* found = tuple.m_map->getValue(Core::Value(m_fieldName.getString()));
        if (found) value = *found;
        read = !value.isNone();
    }
    if (!read && !isTtl && !tuple.isFieldExist(Core::Value(m_fieldName.getString())))
        return XQ_ERROR(QueryErrors::UNKNOWN_FIELD, Core::StringValue("field name=") + m_fieldName);

    if (m_negated) {
        if (value.getType() == Core::TYPE_BOOL) {
            value = Core::Value(!value.getBool());
        } else if (!value.isNone()) {
            return XQ_ERROR(QueryErrors::BAD_OPERAND,
                            Core::StringValue("not operation cannot be applied to field name=") +
                                m_fieldName + " as its type is " + value.getTypeAsString());
        }
    }
    result = std::move(value);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> IdentifierNode::reduceNot(Core::Ref<QueryNode>& out) {
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> IdentifierNode::applyNot(Core::Ref<QueryNode>& out) {
    m_negated = true;
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

void IdentifierNode::reduceAnd(Core::Ref<QueryNodeList>&) {}

void IdentifierNode::reduceOr(Core::Ref<QueryNodeList>&) {}

void IdentifierNode::flatten() {}

void IdentifierNode::simplify() {}

Core::Ref<QueryCost> IdentifierNode::getCost() const {
    Core::Ref<QueryCost> cost(new IdentifierCost());
    cost->setModuleName(m_moduleName);
    return cost;
}

Core::BasicType IdentifierNode::getValueType(Core::Ref<Core::TupleDef> def) const {
    if (!def) return Core::TYPE_NONE;
    const Core::FieldDef* named = def->getFieldDef(m_fieldName);
    if (!named || named->getPosition() == Core::FieldDef::INVALID_POS) return Core::TYPE_NONE;
    const Core::FieldDef* placed = def->getFieldDef(named->getPosition());
    return placed ? placed->getValueType() : Core::TYPE_NONE;
}
