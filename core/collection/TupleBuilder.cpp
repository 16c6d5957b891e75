#include "core/collection/TupleBuilder.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/collection/Tuple.h"
#include "core/lang/BigEndian.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/DateTime.h"
#include "core/lang/String.h"
#include "core/security/utils/SecurityErrors.h"

namespace Core {

namespace {

const uint32_t HEADER_SIZE = 8;
const uint32_t VAR_SLOT_SIZE = 8;
const uint32_t DATETIME_SIZE = 9;

void put16(char* p, uint16_t v) { BigEndian::write16(p, v); }
void put32(char* p, uint32_t v) { BigEndian::write32(p, v); }
void put64(char* p, uint64_t v) { BigEndian::write64(p, v); }

bool isVarType(int32_t type) { return type == FieldDef::FIELD_BLOB || type == FieldDef::FIELD_STRING; }

// The blob (or string) a value of kind blob or string holds; those kinds are
// only ever given to blobs, so no run-time cast is needed.
const Blob* blobOf(const Value& value) {
    const int32_t kind = value.getType();
    return kind == TYPE_BLOB || kind == TYPE_STRING ? static_cast<const Blob*>(value.getObject())
                                                    : dynamic_cast<const Blob*>(value.getObject());
}

// Value::isCastable, without its run-time casts when the kind already fits.
bool castable(const Value& value, BasicType target) {
    const int32_t kind = value.getType();
    if (kind == target && kind != TYPE_NONE) return true;
    if (kind == TYPE_STRING && target == TYPE_BLOB) return true;
    return value.isCastable(target);
}

Ref<Exception> failure(const StringValue& code, const std::string& msg, int line,
                       const char* function) {
    return Ref<Exception>(new Exception(code, StringValue(msg), XQ_FILE, line, function));
}

uint32_t fixedSize(int32_t type) {
    return type >= 0 && type < 16 ? static_cast<uint32_t>(Tuple::m_sizeTable[type]) : 0;
}

void putDateTime(char* p, int year, int month, int day, int hour, int minute, int second,
                 int millis) {
    put16(p, static_cast<uint16_t>(year));
    p[2] = static_cast<char>(month);
    p[3] = static_cast<char>(day);
    p[4] = static_cast<char>(hour);
    p[5] = static_cast<char>(minute);
    p[6] = static_cast<char>(second);
    put16(p + 7, static_cast<uint16_t>(millis));
}

// The fixed slot bytes of a scalar value cast to the slot type.
void putScalar(char* p, int32_t type, const Value& value) {
    switch (type) {
        case FieldDef::FIELD_BOOL: p[0] = value.getBool() ? 1 : 0; break;
        case FieldDef::FIELD_CHAR: p[0] = static_cast<char>(value.getInt8()); break;
        case FieldDef::FIELD_SHORT: put16(p, static_cast<uint16_t>(value.getInt16())); break;
        case FieldDef::FIELD_INTEGER: put32(p, static_cast<uint32_t>(value.getInt32())); break;
        case FieldDef::FIELD_LONG: put64(p, static_cast<uint64_t>(value.getInt64())); break;
        case FieldDef::FIELD_UINT8: p[0] = static_cast<char>(value.getUint8()); break;
        case FieldDef::FIELD_UINT16: put16(p, value.getUint16()); break;
        case FieldDef::FIELD_UINT32: put32(p, value.getUint32()); break;
        case FieldDef::FIELD_UINT64: put64(p, value.getUint64()); break;
        case FieldDef::FIELD_FLOAT: {
            const float f = value.getFloat32();
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            put32(p, bits);
            break;
        }
        case FieldDef::FIELD_DOUBLE: {
            const double d = value.getFloat64();
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            put64(p, bits);
            break;
        }
        case FieldDef::FIELD_DATETIME: {
            const DateTime* dt = dynamic_cast<const DateTime*>(value.getObject());
            if (!dt) {
                std::memset(p, 0, DATETIME_SIZE);
                break;
            }
            putDateTime(p, dt->getYear(), dt->getMonth(), dt->getDay(), dt->getHour(),
                        dt->getMinute(), dt->getSecond(), dt->getMilliseconds());
            break;
        }
        default: break;  // no slot content
    }
}

}  // namespace

TupleBuilder::TupleBuilder(TupleDef* def) : m_def(Ref<TupleDef>::share(def)) {
    const uint64_t count = def ? def->getFieldCount() : 0;
    // fromMap refuses larger definitions before it gets here.
    m_entries.resize(count > 0xFFFFFFFFu ? 0 : static_cast<size_t>(count));
    for (uint32_t pos = 0; pos < m_entries.size(); ++pos) {
        const FieldDef* field = def->getFieldDef(pos);
        if (field && !field->isEncrypted() && field->getPosition() == pos)
            m_entries[pos].directType = field->getType();
    }
}

TupleBuilder::~TupleBuilder() = default;

void TupleBuilder::reset() {
    for (Entry& e : m_entries) {
        if (!e.present) continue;
        e.present = false;
        e.value = Value();
    }
}

TupleBuilder::Entry* TupleBuilder::direct(uint32_t pos, int32_t type) {
    if (pos >= m_entries.size() || m_entries[pos].directType != type) return nullptr;
    Entry& e = m_entries[pos];
    if (e.present && !e.value.isNone()) e.value = Value();
    e.present = true;
    e.slotType = type;
    e.var = nullptr;
    e.length = 0;
    e.addNul = false;
    return &e;
}

Ref<Exception> TupleBuilder::set(uint32_t pos, const Value& value, bool keyOnly) {
    return set(pos, value, keyOnly, "set");
}

Ref<Exception> TupleBuilder::set(uint32_t pos, const Value& value, bool keyOnly,
                                 const char* function) {
    if (pos >= m_entries.size()) return nullptr;
    const FieldDef* field = m_def->getFieldDef(pos);
    if (!field || field->getPosition() != pos) return nullptr;
    Entry& entry = m_entries[pos];
    if (value.isNone()) {
        entry.present = false;
        entry.value = Value();
        return nullptr;
    }
    if (!castable(value, field->getValueType())) {
        const std::string name = field->getName().str();
        const char* fieldType = field->getFieldTypeAsString();
        return failure(CoreErrors::BAD_FIELD_TYPE,
                       "field name=" + name + " type=" + value.getTypeAsString() +
                           " is not castable to " + (fieldType ? fieldType : ""),
                       __LINE__, function);
    }
    if (field->isEncrypted()) {
        if (keyOnly || field->isKey())
            return failure(SecurityErrors::SECURITY_ERROR,
                           "Key field cannot be encrypted: " + field->getName().str(), __LINE__,
                           function);
        Value secured;
        SecurityProvider* provider = m_def->getSecurityProvider();
        if (provider) {
            Ref<Exception> err = provider->encryptValue(value, secured, false);
            if (err) {
                err->trace(XQ_FILE, __LINE__, "secureData");
                err->trace(XQ_FILE, __LINE__, function);
                return err;
            }
        }
        // Without a provider, or with one that gave no bytes, there is
        // nothing to store; storing the value in the clear is no option.
        if (!blobOf(secured))
            return failure(SecurityErrors::SECURITY_ERROR,
                           "no encrypted form for encrypted field: " + field->getName().str(),
                           __LINE__, function);
        entry.value = secured;
        entry.slotType = FieldDef::FIELD_BLOB;
    } else {
        entry.value = value;
        entry.slotType = field->getType();
    }
    entry.present = true;
    entry.var = nullptr;
    entry.length = 0;
    entry.addNul = false;
    if (isVarType(entry.slotType)) {
        const Blob* blob = blobOf(entry.value);
        const uint64_t length = blob && blob->getData() ? blob->getLength() : 0;
        entry.var = length ? blob->getData() : nullptr;
        entry.length = length;
        // A string always keeps its terminator in the image.
        if (entry.slotType == FieldDef::FIELD_STRING &&
            (length == 0 || blob->getData()[length - 1] != 0)) {
            entry.addNul = true;
            ++entry.length;
        }
    } else {
        putScalar(entry.fixed, entry.slotType, entry.value);
    }
    return nullptr;
}

#define XQ_TUPLE_SETTER(NAME, CTYPE, FIELD, PUT)          \
    Ref<Exception> TupleBuilder::NAME(uint32_t pos, CTYPE v) { \
        Entry* e = direct(pos, FieldDef::FIELD);            \
        if (!e) return set(pos, Value(v));                  \
        PUT;                                                \
        return nullptr;                                     \
    }

XQ_TUPLE_SETTER(setBool, bool, FIELD_BOOL, e->fixed[0] = v ? 1 : 0)
XQ_TUPLE_SETTER(setInt8, int8_t, FIELD_CHAR, e->fixed[0] = static_cast<char>(v))
XQ_TUPLE_SETTER(setInt16, int16_t, FIELD_SHORT, put16(e->fixed, static_cast<uint16_t>(v)))
XQ_TUPLE_SETTER(setInt32, int32_t, FIELD_INTEGER, put32(e->fixed, static_cast<uint32_t>(v)))
XQ_TUPLE_SETTER(setInt64, int64_t, FIELD_LONG, put64(e->fixed, static_cast<uint64_t>(v)))
XQ_TUPLE_SETTER(setUint8, uint8_t, FIELD_UINT8, e->fixed[0] = static_cast<char>(v))
XQ_TUPLE_SETTER(setUint16, uint16_t, FIELD_UINT16, put16(e->fixed, v))
XQ_TUPLE_SETTER(setUint32, uint32_t, FIELD_UINT32, put32(e->fixed, v))
XQ_TUPLE_SETTER(setUint64, uint64_t, FIELD_UINT64, put64(e->fixed, v))
XQ_TUPLE_SETTER(setFloat, float, FIELD_FLOAT, putScalar(e->fixed, FieldDef::FIELD_FLOAT, Value(v)))
XQ_TUPLE_SETTER(setDouble, double, FIELD_DOUBLE,
                putScalar(e->fixed, FieldDef::FIELD_DOUBLE, Value(v)))

#undef XQ_TUPLE_SETTER

Ref<Exception> TupleBuilder::setString(uint32_t pos, const char* text, uint32_t length) {
    if (!text) length = 0;
    Entry* e = direct(pos, FieldDef::FIELD_STRING);
    if (!e) {
        const std::string copy(text ? text : "", length);
        return set(pos, Value(Ref<String>(new String(copy.c_str(), copy.size() + 1))));
    }
    e->var = length ? text : nullptr;
    e->length = uint64_t(length) + 1;
    e->addNul = true;
    return nullptr;
}

Ref<Exception> TupleBuilder::setBlob(uint32_t pos, const char* data, uint32_t length) {
    if (!data) length = 0;
    Entry* e = direct(pos, FieldDef::FIELD_BLOB);
    if (!e) {
        Ref<Blob> blob(new Blob(data, length));
        return set(pos, Value(blob));
    }
    e->var = length ? data : nullptr;
    e->length = length;
    return nullptr;
}

Ref<Exception> TupleBuilder::setDateTime(uint32_t pos, int year, int month, int day, int hour,
                                         int minute, int second, int millis) {
    if (pos < m_entries.size() && m_entries[pos].directType == FieldDef::FIELD_DATETIME) {
        // Checked as a DateTime would be, without making one.
        if (!DateTime::isDateValid(year, month, day))
            return XQ_ERROR(CoreErrors::BAD_OBJECT, "invalid date");
        if (!DateTime::isTimeValid(hour, minute, second) || millis < -1 || millis > 999)
            return XQ_ERROR(CoreErrors::BAD_OBJECT, "invalid time");
        Entry* e = direct(pos, FieldDef::FIELD_DATETIME);
        putDateTime(e->fixed, year, month, day, hour, minute, second, millis);
        return nullptr;
    }
    Ref<DateTime> dt(new DateTime());
    XQ_RETURN_IF_ERROR(dt->initialize(year, month, day, hour, minute, second, millis));
    return set(pos, Value(dt));
}

void TupleBuilder::setRaw(uint32_t pos, const char* slot, const char* var, uint64_t length) {
    if (pos >= m_entries.size()) return;
    const FieldDef* field = m_def->getFieldDef(pos);
    if (!field) return;
    Entry& e = m_entries[pos];
    e.value = Value();
    e.present = true;
    e.addNul = false;
    e.slotType = field->isEncrypted() ? static_cast<int32_t>(FieldDef::FIELD_BLOB) : field->getType();
    if (isVarType(e.slotType)) {
        e.var = var;
        e.length = length;
    } else {
        e.var = nullptr;
        e.length = 0;
        std::memcpy(e.fixed, slot, fixedSize(e.slotType));
    }
}

Ref<Exception> TupleBuilder::build(Tuple* tuple) const {
    if (!tuple) return XQ_ERROR(CoreErrors::NULL_OBJECT, "no tuple to build");
    const uint32_t count = static_cast<uint32_t>(m_entries.size());
    const uint64_t header = HEADER_SIZE + (uint64_t(count) + 7) / 8;
    uint64_t fixed = 0;
    uint64_t variable = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& e = m_entries[i];
        if (!e.present) continue;
        if (isVarType(e.slotType)) {
            fixed += VAR_SLOT_SIZE;
            variable += e.length;
        } else {
            fixed += fixedSize(e.slotType);
        }
        // Every offset in the image is 32 bits wide; a longer image would
        // wrap its offsets and corrupt itself.
        if (e.length > 0xFFFFFFFFu || header + fixed + variable > 0xFFFFFFFFu)
            return XQ_ERROR(CoreErrors::OUT_OF_BOUNDS,
                            StringValue("tuple image would exceed 4294967295 bytes at field " +
                                        std::to_string(i)));
    }
    const uint64_t total = header + fixed + variable;
    char* image = static_cast<char*>(std::malloc(total));
    if (!image) return XQ_ERROR(CoreErrors::OUT_OF_MEMORY, "no memory for a tuple image");
    std::memset(image, 0, header);
    put32(image, static_cast<uint32_t>(m_def->getVersionNum()));
    put32(image + 4, count);

    uint32_t slot = static_cast<uint32_t>(header);
    uint32_t var = static_cast<uint32_t>(header + fixed);
    for (uint32_t pos = 0; pos < count; ++pos) {
        const Entry& e = m_entries[pos];
        if (!e.present) continue;
        image[HEADER_SIZE + pos / 8] |= static_cast<char>(1u << (pos % 8));
        if (isVarType(e.slotType)) {
            const uint32_t length = static_cast<uint32_t>(e.length);
            const uint32_t bytes = e.addNul ? length - 1 : length;
            if (bytes) std::memcpy(image + var, e.var, bytes);
            if (e.addNul) image[var + bytes] = 0;
            put32(image + slot, var);
            put32(image + slot + 4, length);
            slot += VAR_SLOT_SIZE;
            var += length;
        } else {
            const uint32_t size = fixedSize(e.slotType);
            std::memcpy(image + slot, e.fixed, size);
            slot += size;
        }
    }
    tuple->replaceImage(image, static_cast<uint32_t>(total));
    return nullptr;
}

}  // namespace Core
