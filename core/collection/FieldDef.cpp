#include "core/collection/FieldDef.h"

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Core::Type FieldDef::TYPE("FieldDef");
const TClass<FieldDef> FieldDef::CLASS(FieldDef::TYPE);

namespace {

constexpr uint32_t bit(int32_t kind) { return 1u << kind; }

// For each field type, the value kinds it accepts, one bit per kind. Signed
// and unsigned types of one width accept the same kinds; only widening
// conversions are accepted, so a stored value never loses bits.
constexpr uint32_t SMALL_INTS = bit(TYPE_BOOL) | bit(TYPE_INT8) | bit(TYPE_UINT8);
constexpr uint32_t SHORT_INTS = SMALL_INTS | bit(TYPE_INT16) | bit(TYPE_UINT16);
constexpr uint32_t INT_INTS = SHORT_INTS | bit(TYPE_INT32) | bit(TYPE_UINT32);
constexpr uint32_t LONG_INTS = INT_INTS | bit(TYPE_INT64) | bit(TYPE_UINT64);

constexpr uint32_t ACCEPTED[16] = {
    0,                                           // type_none
    bit(TYPE_BOOL),                              // bool
    SMALL_INTS,                                  // char
    SHORT_INTS,                                  // short
    INT_INTS,                                    // integer
    LONG_INTS,                                   // long
    SMALL_INTS,                                  // uint8
    SHORT_INTS,                                  // uint16
    INT_INTS,                                    // uint32
    LONG_INTS,                                   // uint64
    SHORT_INTS | bit(TYPE_FLOAT32),              // float
    INT_INTS | bit(TYPE_FLOAT32) | bit(TYPE_FLOAT64),  // double
    0,                                           // 12: no field type
    bit(TYPE_BLOB),                              // blob
    bit(TYPE_STRING),                            // string
    bit(TYPE_DATE_TIME),                         // datetime
};

const char* const TYPE_NAMES[16] = {
    "type_none", "bool",  "char",   "short", "integer", "long",    "uint8",  "uint16",
    "uint32",    "uint64", "float", "double", nullptr,  "blob",    "string", "datetime",
};

// A type without a text name (12, or a number a read brought in) still shows
// which number it is.
std::string typeText(int32_t type) {
    const char* name = FieldDef::getFieldTypeAsString(type);
    if (name) return name;
    return "unknown(" + std::to_string(type) + ")";
}

}  // namespace

FieldDef::FieldDef()
    : m_position(0),
      m_type(FIELD_NONE),
      m_isKey(false),
      m_isNullable(false),
      m_isEncrypted(false) {}

FieldDef::FieldDef(const StringValue& name, Type type, bool nullable, bool encrypted, bool key)
    : m_position(0),
      m_name(name),
      m_type(type),
      m_isKey(key),
      m_isNullable(nullable),
      m_isEncrypted(encrypted) {}

FieldDef::~FieldDef() = default;

const Core::Type& FieldDef::getCommonType() const { return TYPE; }

const char* FieldDef::getFieldTypeAsString(int32_t type) {
    if (type < 0 || type > 15) return nullptr;
    return TYPE_NAMES[type];
}

BasicType FieldDef::getValueType(int32_t type) {
    if (type < 0 || type > 15 || type == TYPE_OBJECT) return TYPE_NONE;
    return static_cast<BasicType>(type);
}

bool FieldDef::isValid(const Value& value) const {
    // Compared unsigned, so "any" (-1) and every number outside the table
    // is accepted by no field type.
    uint32_t kind = static_cast<uint32_t>(value.getType());
    uint32_t type = static_cast<uint32_t>(m_type);
    if (kind > 15 || type > 15) return false;
    return (ACCEPTED[type] & bit(static_cast<int32_t>(kind))) != 0;
}

int64_t FieldDef::compare(const Object* other) const {
    const FieldDef* def = dynamic_cast<const FieldDef*>(other);
    if (!def) return Object::compare(other);
    return m_name.compare(def->m_name);
}

bool FieldDef::isClone(FieldDef* other) const {
    return m_position == other->m_position && m_name == other->m_name &&
           m_type == other->m_type && m_isNullable == other->m_isNullable &&
           m_isEncrypted == other->m_isEncrypted;
}

Ref<Exception> FieldDef::isCompatible(FieldDef* other) const {
    // The frame names the class, not the source file: schema mismatches are
    // reported the same way wherever the check is compiled.
    auto fail = [](const std::string& msg, int line) {
        return Ref<Exception>(new Exception(CoreErrors::INVALID_ARG, StringValue(msg), "FieldDef",
                                            line, "isCompatible"));
    };
    if (m_name != other->m_name) return fail("field names do not match", __LINE__);
    std::string name = m_name.str();
    if (m_position != other->m_position)
        return fail("field positions do not match for field name=[" + name + "]", __LINE__);
    if (m_type != other->m_type)
        return fail("field types do not match for field name=[" + name + "] current=" +
                        typeText(m_type) + " other=" + typeText(other->m_type),
                    __LINE__);
    if (m_isNullable != other->m_isNullable)
        return fail("field isNullable values do not match for field name=[" + name + "]",
                    __LINE__);
    if (m_isEncrypted != other->m_isEncrypted)
        return fail("field isEncrypted values do not match for field name=[" + name + "]",
                    __LINE__);
    return Ref<Exception>();
}

void FieldDef::serialize(Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    m_name.serialize(encoder);
    encoder.writeInt32(m_type);
    encoder.writeBool(m_isKey);
    encoder.writeBool(m_isNullable);
    encoder.writeBool(m_isEncrypted);
    encoder.writeEnd();
}

int32_t FieldDef::deserialize(Decoder& decoder) {
    const char* name = nullptr;
    if (decoder.peekTag() != TAG_OBJECT_HEADER || decoder.readObjectHeader(name) != 0 || !name ||
        TYPE != Core::Type(name))
        return -1;

    // An end item where a member stands leaves that member and every later
    // one as it is; the sequence end then closes the object.
    bool ended = false;
    auto atEnd = [&]() {
        if (!ended && decoder.peekTag() == TAG_END) {
            decoder.noteEnd();
            ended = true;
        }
        return ended;
    };

    if (!atEnd()) {
        if (decoder.peekTag() != TYPE_STRING || m_name.deserialize(decoder) != 0) return -1;
    }
    if (!atEnd()) {
        int32_t type = 0;
        if (decoder.readInt32(type) != 0) return -1;
        m_type = static_cast<Type>(type);
    }
    bool* flags[] = {&m_isKey, &m_isNullable, &m_isEncrypted};
    for (bool* flag : flags) {
        if (atEnd()) break;
        if (decoder.readBool(*flag) != 0) return -1;
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void FieldDef::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<FieldDef>\n";
    writeIndent(out, indent);
    out << "\t<name> " << m_name << " </name>\n";
    writeIndent(out, indent);
    out << "\t<pos> " << m_position << " </pos>\n";
    writeIndent(out, indent);
    out << "\t<field_type> " << typeText(m_type) << " </field_type>\n";
    writeIndent(out, indent);
    out << "\t<is_nullable> " << (m_isNullable ? "true" : "false") << " </is_nullable>\n";
    writeIndent(out, indent);
    out << "\t<is_encrypted> " << (m_isEncrypted ? 1 : 0) << " </is_encrypted>\n";
    writeIndent(out, indent);
    out << "</FieldDef>";
}

}  // namespace Core
