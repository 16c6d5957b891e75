#include "common/space/query/main/tree/FieldValueNode.h"

#include <cstring>
#include <ostream>
#include <string>

#include "core/lang/BigEndian.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/collection/FieldDef.h"
#include "core/collection/StringList.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::StringValue FieldValueNode::TTL_FIELD("$ttl");
const Core::Type FieldValueNode::TYPE("FieldValueNode");
const Core::TClass<FieldValueNode> FieldValueNode::CLASS(FieldValueNode::TYPE);

namespace {

// The image's own byte order: most significant byte first.
void putBigEndian(char* slot, uint64_t bits, int bytes) {
    switch (bytes) {
        case 2: Core::BigEndian::write16(slot, static_cast<uint16_t>(bits)); break;
        case 4: Core::BigEndian::write32(slot, static_cast<uint32_t>(bits)); break;
        default: Core::BigEndian::write64(slot, bits); break;
    }
}

bool isKeyField(const Core::TupleDef* def, const Core::StringValue& name) {
    const Core::FieldDefList* keys = def->getKeyFieldDefList();
    if (!keys) return false;
    for (uint64_t i = 0; i < keys->size(); ++i) {
        const Core::FieldDef* key = (*keys)[i].get();
        if (key && key->getName() == name) return true;
    }
    return false;
}

std::string invalidValue(const Core::StringValue& name, int32_t expected, const Core::Value& value) {
    return "Invalid value for " + name.str() + ". Expecting type:" +
           Core::Value::getTypeAsString(expected) + ". Computed type:" + value.getTypeAsString();
}

}  // namespace

FieldValueNode::FieldValueNode() = default;

FieldValueNode::FieldValueNode(const Core::StringValue& name, QueryNode* value)
    : m_name(name), m_value(Core::Ref<QueryNode>::share(value)) {}

FieldValueNode::~FieldValueNode() = default;

void FieldValueNode::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_name.serialize(encoder);
    QueryNode::writeChild(encoder, m_value.get());
    encoder.writeEnd();
}

int32_t FieldValueNode::deserialize(Core::Decoder& decoder) {
    if (QueryNode::readHeader(TYPE, decoder) != 0) return -1;
    if (decoder.peekTag() != Core::TYPE_STRING) return -1;
    if (m_name.deserialize(decoder) != 0) return -1;
    if (QueryNode::readChild(decoder, m_value) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void FieldValueNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<FieldValueNode>\n";
    Core::writeIndent(out, indent);
    out << "\t<Field> " << m_name << " </Field>\n";
    Core::writeIndent(out, indent);
    out << "\t<Value>\n";
    QueryNode::streamOutChild(out, m_value.get(), format, indent + 1);
    Core::writeIndent(out, indent);
    out << "\t</Value>\n";
    Core::writeIndent(out, indent);
    out << "</FieldValueNode>";
}

Core::Ref<Core::Exception> FieldValueNode::validate(const Core::TupleAdapter& tuple,
                                                    Core::TupleDef* def, bool inPlace) const {
    if (m_name == TTL_FIELD) {
        // The time-to-live lives beside the image, not in a slot.
        if (inPlace) return XQ_ERROR(QueryErrors::BAD_OPERAND, "ttl update cannot be done inPlace");
        if (!m_value) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "assignment has no value");
        Core::Value value;
        XQ_RETURN_IF_ERROR(m_value->visit(tuple, value));
        return nullptr;
    }
    const Core::FieldDef* field = def ? def->getFieldDef(m_name) : nullptr;
    if (!field) return XQ_ERROR(QueryErrors::UNKNOWN_FIELD, "field name=" + m_name.str());
    if (isKeyField(def, m_name))
        return XQ_ERROR(QueryErrors::BAD_OPERAND, "Cannot update key field: " + m_name.str());
    const int32_t type = field->getValueType();
    if (!m_value) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "assignment has no value");

    Core::Value value;
    XQ_RETURN_IF_ERROR(m_value->visit(tuple, value));
    if (!value.isCastable(type))
        return XQ_ERROR(QueryErrors::BAD_OPERAND, invalidValue(m_name, type, value));
    if (inPlace) {
        if (type == Core::TYPE_BLOB || type == Core::TYPE_STRING || type == Core::TYPE_DATE_TIME ||
            type == Core::TYPE_ANY)
            return XQ_ERROR(QueryErrors::BAD_OPERAND,
                            std::string("Cannot update in place for ") +
                                Core::Value::getTypeAsString(type));
        // An encrypted field's slot holds a reference to its cipher text,
        // not the plain value: writing a number there would corrupt it.
        if (field->isEncrypted())
            return XQ_ERROR(QueryErrors::BAD_OPERAND,
                            "Cannot update in place for encrypted field: " + m_name.str());
    }
    return nullptr;
}

Core::Ref<Core::Exception> FieldValueNode::visit(Core::Tuple* tuple, bool inPlace,
                                                 Core::Map* fields, long& ttl) const {
    if (!m_value) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "assignment has no value");
    // Every field counts as existing here: the update was validated where
    // it was issued, and an absent field reads as none.
    const Core::TupleAdapter adapter(tuple, nullptr, true, ttl);
    Core::Value value;
    XQ_RETURN_IF_ERROR(m_value->visit(adapter, value));

    if (Core::StringList::isEqual(m_name, TTL_FIELD)) {
        ttl = value.getInt64();
        return nullptr;
    }
    if (!inPlace) {
        if (!fields) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no field map to update");
        fields->insert(Core::Value(static_cast<Core::Object*>(m_name.getString())), value);
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(writeInPlace(tuple, value));
    return nullptr;
}

Core::Ref<Core::Exception> FieldValueNode::writeInPlace(Core::Tuple* tuple,
                                                        const Core::Value& value) const {
    if (value.isNone())
        return XQ_ERROR(QueryErrors::BAD_OPERAND, "inPlace update to NULL is not allowed");
    Core::TupleDef* def = tuple ? tuple->getTupleDef() : nullptr;
    const Core::FieldDef* field = def ? def->getFieldDef(m_name) : nullptr;
    const uint32_t pos = field ? def->getFieldPos(m_name) : Core::FieldDef::INVALID_POS;
    char* slot = pos == Core::FieldDef::INVALID_POS ? nullptr : tuple->getDataByPos(pos);
    if (!slot) return XQ_ERROR(QueryErrors::BAD_OPERAND, "Cannot update NULL value inPlace");
    // Refused again here: an assignment list may reach a member without
    // having been validated against this definition.
    if (field->isEncrypted())
        return XQ_ERROR(QueryErrors::BAD_OPERAND,
                        "Cannot update in place for encrypted field: " + m_name.str());

    const int32_t type = field->getValueType();
    switch (type) {
        case Core::TYPE_BOOL: {
            bool b = false;
            if (value.asBool(b, true, false) != 0)
                return XQ_ERROR(QueryErrors::BAD_OPERAND, invalidValue(m_name, type, value));
            slot[0] = b ? 1 : 0;
            break;
        }
        case Core::TYPE_INT8: {
            int8_t v = 0;
            if (value.asInt8(v, true, false) != 0)
                return XQ_ERROR(QueryErrors::BAD_OPERAND, invalidValue(m_name, type, value));
            slot[0] = static_cast<char>(v);
            break;
        }
        case Core::TYPE_UINT8: {
            uint8_t v = 0;
            if (value.asUint8(v, true, false) != 0)
                return XQ_ERROR(QueryErrors::BAD_OPERAND, invalidValue(m_name, type, value));
            slot[0] = static_cast<char>(v);
            break;
        }
        case Core::TYPE_INT16: putBigEndian(slot, static_cast<uint16_t>(value.getInt16()), 2); break;
        case Core::TYPE_UINT16: putBigEndian(slot, value.getUint16(), 2); break;
        case Core::TYPE_INT32: putBigEndian(slot, static_cast<uint32_t>(value.getInt32()), 4); break;
        case Core::TYPE_UINT32: putBigEndian(slot, value.getUint32(), 4); break;
        case Core::TYPE_FLOAT32: {
            const float f = value.getFloat32();
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            putBigEndian(slot, bits, 4);
            break;
        }
        case Core::TYPE_INT64: putBigEndian(slot, static_cast<uint64_t>(value.getInt64()), 8); break;
        case Core::TYPE_UINT64: putBigEndian(slot, value.getUint64(), 8); break;
        case Core::TYPE_FLOAT64: {
            const double d = value.getFloat64();
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            putBigEndian(slot, bits, 8);
            break;
        }
        default:
            return XQ_ERROR(QueryErrors::BAD_OPERAND,
                            std::string("Expected basic data type. Found: ") +
                                Core::Value::getTypeAsString(type));
    }
    return nullptr;
}
