#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/BasicType.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

namespace Core {

// One field of a tuple: its name, its position in the tuple definition, its
// type and the key, nullable and encrypted attributes. The tuple image sizes,
// writes and reads the field's slot by the type; the tuple definition gives
// the position when it is built.
class FieldDef : public Object {
public:
    // Numbered as the value kinds they hold; 12 (a generic object) is no field
    // type, and a number read from outside is kept as it comes.
    enum Type : int32_t {
        FIELD_NONE = 0,
        FIELD_BOOL = 1,
        FIELD_CHAR = 2,
        FIELD_SHORT = 3,
        FIELD_INTEGER = 4,
        FIELD_LONG = 5,
        FIELD_UINT8 = 6,
        FIELD_UINT16 = 7,
        FIELD_UINT32 = 8,
        FIELD_UINT64 = 9,
        FIELD_FLOAT = 10,
        FIELD_DOUBLE = 11,
        FIELD_BLOB = 13,
        FIELD_STRING = 14,
        FIELD_DATETIME = 15,
    };

    // The position that a lookup by an unknown name gives.
    static constexpr uint32_t INVALID_POS = 0xFFFFFFFFu;

    FieldDef();
    // An empty name shares the empty string. The key flag is only ever set
    // here or by a read.
    FieldDef(const StringValue& name, Type type, bool nullable = false, bool encrypted = false,
             bool key = false);
    ~FieldDef() override;

    const Core::Type& getCommonType() const override;
    // Orders by name only (stored bytes, then stored length).
    int64_t compare(const Object* other) const override;
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;
    // The format is not used.
    void streamOut(std::ostream& out, Format format, int indent) const override;

    uint32_t getPosition() const { return m_position; }
    void setPosition(uint32_t position) { m_position = position; }
    const StringValue& getName() const { return m_name; }
    Type getType() const { return m_type; }
    bool isKey() const { return m_isKey; }
    bool isNullable() const { return m_isNullable; }
    void setNullable(bool nullable) { m_isNullable = nullable; }
    bool isEncrypted() const { return m_isEncrypted; }
    void setEncrypted(bool encrypted) { m_isEncrypted = encrypted; }

    // The type's text name, or null for 12 and numbers above 15.
    const char* getFieldTypeAsString() const { return getFieldTypeAsString(m_type); }
    static const char* getFieldTypeAsString(int32_t type);
    // The value kind the field holds (none for 12 and numbers outside 0..15).
    BasicType getValueType() const { return getValueType(m_type); }
    static BasicType getValueType(int32_t type);
    // Whether the value's kind is one this field's type accepts; the content
    // is not looked at.
    bool isValid(const Value& value) const;

    // Equal in position, name, type, nullable and encrypted; the key flag is
    // not compared. other must not be null.
    bool isClone(FieldDef* other) const;
    // Null when other may stand for this field, else an INVALID_ARG error that
    // names the first difference (name, position, type, nullable, encrypted).
    Ref<Exception> isCompatible(FieldDef* other) const;

    static const Core::Type TYPE;
    static const TClass<FieldDef> CLASS;

private:
    uint32_t m_position;
    StringValue m_name;
    Type m_type;
    bool m_isKey;
    bool m_isNullable;
    bool m_isEncrypted;
};

}  // namespace Core
