#include "core/lang/Value.h"

#include <atomic>
#include <cstring>
#include <ios>
#include <limits>
#include <ostream>
#include <sstream>
#include <type_traits>
#include <typeinfo>

#include "core/algorithms/Lookup3.h"
#include "core/lang/Blob.h"
#include "core/lang/DateTime.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"
#include "core/lang/StringValue.h"

namespace Core {

namespace {

// A string over the caller's text: it frees the text on release only when
// told it owns it.
class TextString : public String {
public:
    TextString(const char* text, uint64_t lengthWithNul, bool owns) {
        m_data = const_cast<char*>(text);
        m_length = lengthWithNul;
        m_owns = owns;
        m_deallocator = DEALLOC_DELETE_ARRAY;
    }
};

// Width in bits of each scalar kind; bool counts as 8.
int widthOf(int32_t type) {
    switch (type) {
        case TYPE_BOOL:
        case TYPE_INT8:
        case TYPE_UINT8: return 8;
        case TYPE_INT16:
        case TYPE_UINT16: return 16;
        case TYPE_INT32:
        case TYPE_UINT32:
        case TYPE_FLOAT32: return 32;
        default: return 64;
    }
}

bool isSignedKind(int32_t t) { return t >= TYPE_BOOL && t <= TYPE_INT64; }
bool isUnsignedKind(int32_t t) { return t >= TYPE_UINT8 && t <= TYPE_UINT64; }
bool isFloatKind(int32_t t) { return t == TYPE_FLOAT32 || t == TYPE_FLOAT64; }
bool isNumericKind(int32_t t) { return t >= TYPE_BOOL && t <= TYPE_FLOAT64; }

// Truncation toward zero with a defined result out of range (and for NaN):
// the type's minimum, which is what the hardware conversion gives.
int32_t truncInt32(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

int64_t truncInt64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

uint64_t truncUint64(double d) {
    const double two63 = 9223372036854775808.0;
    if (d >= two63) return static_cast<uint64_t>(truncInt64(d - two63)) + (uint64_t(1) << 63);
    return static_cast<uint64_t>(truncInt64(d));
}

template <class T>
T fromFloat(double d) {
    if constexpr (sizeof(T) <= 2) {
        return static_cast<T>(truncInt32(d));
    } else if constexpr (std::is_same<T, int32_t>::value) {
        return truncInt32(d);
    } else if constexpr (std::is_same<T, uint32_t>::value) {
        return static_cast<T>(truncInt64(d));
    } else if constexpr (std::is_same<T, int64_t>::value) {
        return truncInt64(d);
    } else {
        return truncUint64(d);
    }
}

// Whether a conversion from kind `from` into T keeps every value.
template <class T>
bool isExact(int32_t from) {
    if constexpr (std::is_floating_point<T>::value) {
        switch (from) {
            case TYPE_BOOL:
            case TYPE_INT8:
            case TYPE_INT16:
            case TYPE_UINT8:
            case TYPE_UINT16:
            case TYPE_FLOAT32: return true;
            case TYPE_INT32:
            case TYPE_UINT32:
            case TYPE_FLOAT64: return sizeof(T) == 8;
            default: return false;
        }
    } else {
        return !isFloatKind(from) && widthOf(from) <= static_cast<int>(sizeof(T) * 8);
    }
}

enum Group { G_NONE, G_ANY, G_SIGNED, G_UNSIGNED, G_FLOAT, G_OBJECT, G_OTHER };

Group groupOf(int32_t t) {
    if (t == TYPE_NONE) return G_NONE;
    if (t == TYPE_ANY) return G_ANY;
    if (isSignedKind(t)) return G_SIGNED;
    if (isUnsignedKind(t)) return G_UNSIGNED;
    if (isFloatKind(t)) return G_FLOAT;
    if (t >= TYPE_OBJECT && t <= TYPE_DATE_TIME) return G_OBJECT;
    return G_OTHER;
}

// Restores a stream's number formatting on scope exit.
class FormatGuard {
public:
    explicit FormatGuard(std::ostream& out)
        : m_out(out), m_flags(out.flags()), m_precision(out.precision()) {}
    ~FormatGuard() {
        m_out.flags(m_flags);
        m_out.precision(m_precision);
    }

private:
    std::ostream& m_out;
    std::ios::fmtflags m_flags;
    std::streamsize m_precision;
};

// The kind of value an object makes, remembered by class: three failed
// dynamic_casts for every object put in a value (a node in a route, a
// message in an event) are dear. A slot holds a class's type_info address
// with the kind in its top byte; two classes meeting in a slot only cost
// the casts again.
int32_t objectType(const Object* object) {
    static std::atomic<uint64_t> s_kinds[64];
    constexpr uint64_t ADDRESS = (uint64_t(1) << 56) - 1;
    const uint64_t key = reinterpret_cast<uintptr_t>(&typeid(*object));
    std::atomic<uint64_t>& slot = s_kinds[(key >> 4) & 63];
    const uint64_t known = slot.load(std::memory_order_relaxed);
    if (known != 0 && (known & ADDRESS) == key) return static_cast<int32_t>(known >> 56);
    int32_t type = TYPE_OBJECT;
    if (dynamic_cast<const String*>(object))
        type = TYPE_STRING;
    else if (dynamic_cast<const Blob*>(object))
        type = TYPE_BLOB;
    else if (dynamic_cast<const DateTime*>(object))
        type = TYPE_DATE_TIME;
    slot.store(key | (static_cast<uint64_t>(type) << 56), std::memory_order_relaxed);
    return type;
}

}  // namespace

Value::Value(Object* object) {
    const int32_t type = object ? objectType(object) : TYPE_OBJECT;
    if (object) object->addRef();
    adopt(object, type);
}

Value::Value(const char* text, bool copy, bool owns) {
    String* s;
    if (!text)
        s = new String("");
    else if (copy)
        s = new String(text);
    else
        s = new TextString(text, std::strlen(text) + 1, owns);
    adopt(s, TYPE_STRING);
}

Value Value::fromString(const StringValue& text) {
    Value v;
    v.adopt(new String(text.c_str(), text.length() + 1), TYPE_STRING);
    return v;
}

void Value::adopt(Object* object, int32_t type) {
    m_payload.u64 = 0;
    m_payload.obj = object;
    m_type = type;
}

Value::Value(const Value& other) : m_payload(other.m_payload), m_type(other.m_type), m_bound(other.m_bound) {
    if (isObjectKind() && m_payload.obj) m_payload.obj->addRef();
}

Value::Value(Value&& other) noexcept
    : m_payload(other.m_payload), m_type(other.m_type), m_bound(other.m_bound) {
    other.m_payload.u64 = 0;
    other.m_type = TYPE_NONE;
}

Value& Value::operator=(const Value& other) {
    // Take the new reference before dropping the old: safe for self-assignment.
    if (other.isObjectKind() && other.m_payload.obj) other.m_payload.obj->addRef();
    release();
    m_payload = other.m_payload;
    m_type = other.m_type;
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        release();
        m_payload = other.m_payload;
        m_type = other.m_type;
        other.m_payload.u64 = 0;
        other.m_type = TYPE_NONE;
    }
    return *this;
}

void Value::clear() {
    release();
    m_payload.u64 = 0;
    m_type = TYPE_NONE;
}

String* Value::getString() const { return dynamic_cast<String*>(getObject()); }

const char* Value::getTypeAsString(BasicType type) {
    static const char* const names[] = {"none",   "bool",    "int8",    "int16",  "int32",
                                        "int64",  "uint8",   "uint16",  "uint32", "uint64",
                                        "float32", "float64", "object", "blob",   "string",
                                        "date_time"};
    if (type == TYPE_ANY) return "any";
    if (type < TYPE_NONE || type > TYPE_DATE_TIME) return "";
    return names[type];
}

// ---- conversions -----------------------------------------------------------

template <class T>
T Value::numericTo() const {
    switch (m_type) {
        case TYPE_BOOL: return static_cast<T>(m_payload.b ? 1 : 0);
        case TYPE_INT8: return static_cast<T>(m_payload.i8);
        case TYPE_INT16: return static_cast<T>(m_payload.i16);
        case TYPE_INT32: return static_cast<T>(m_payload.i32);
        case TYPE_INT64: return static_cast<T>(m_payload.i64);
        case TYPE_UINT8: return static_cast<T>(m_payload.u8);
        case TYPE_UINT16: return static_cast<T>(m_payload.u16);
        case TYPE_UINT32: return static_cast<T>(m_payload.u32);
        case TYPE_UINT64: return static_cast<T>(m_payload.u64);
        case TYPE_FLOAT32:
            if constexpr (std::is_floating_point<T>::value)
                return static_cast<T>(m_payload.f32);
            else
                return fromFloat<T>(m_payload.f32);
        case TYPE_FLOAT64:
            if constexpr (std::is_floating_point<T>::value)
                return static_cast<T>(m_payload.f64);
            else
                return fromFloat<T>(m_payload.f64);
        default: return T(0);
    }
}

template <class T>
int32_t Value::convert(T& out, bool lossy, bool parse, int32_t (String::*parser)(T&) const) const {
    if (isNumericKind(m_type)) {
        out = numericTo<T>();
        return (lossy || isExact<T>(m_type)) ? 0 : -1;
    }
    if (m_type == TYPE_NONE) {
        out = T(0);
        return -1;
    }
    if (m_type == TYPE_STRING && parse && m_payload.obj) {
        const String* s = dynamic_cast<const String*>(m_payload.obj);
        if (s) return (s->*parser)(out);
    }
    return -1;
}

bool Value::getBool() const {
    if (m_type == TYPE_BOOL) return m_payload.b;
    return m_payload.u64 != 0;
}

int8_t Value::getInt8() const { return numericTo<int8_t>(); }
int16_t Value::getInt16() const { return numericTo<int16_t>(); }
int32_t Value::getInt32() const { return numericTo<int32_t>(); }
int64_t Value::getInt64() const { return numericTo<int64_t>(); }
uint8_t Value::getUint8() const { return numericTo<uint8_t>(); }
uint16_t Value::getUint16() const { return numericTo<uint16_t>(); }
uint32_t Value::getUint32() const { return numericTo<uint32_t>(); }
uint64_t Value::getUint64() const { return numericTo<uint64_t>(); }
float Value::getFloat32() const { return numericTo<float>(); }
double Value::getFloat64() const { return numericTo<double>(); }

int32_t Value::asBool(bool& out, bool lossy, bool parse) const {
    if (m_type == TYPE_BOOL) {
        out = m_payload.b;
        return 0;
    }
    if (m_type == TYPE_STRING && parse && m_payload.obj) {
        const String* s = dynamic_cast<const String*>(m_payload.obj);
        if (s) return s->toBool(out);
    }
    out = m_payload.u64 != 0;
    return lossy ? 0 : -1;
}

int32_t Value::asInt8(int8_t& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toInt8);
}
int32_t Value::asInt16(int16_t& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toInt16);
}
int32_t Value::asInt32(int32_t& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toInt32);
}
int32_t Value::asInt64(int64_t& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toInt64);
}
int32_t Value::asUint8(uint8_t& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toUint8);
}
int32_t Value::asUint16(uint16_t& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toUint16);
}
int32_t Value::asUint32(uint32_t& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toUint32);
}
int32_t Value::asUint64(uint64_t& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toUint64);
}
int32_t Value::asFloat32(float& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toFloat32);
}
int32_t Value::asFloat64(double& out, bool lossy, bool parse) const {
    return convert(out, lossy, parse, &String::toFloat64);
}

bool Value::isCastable(BasicType target) const {
    switch (target) {
        case TYPE_ANY: return true;
        case TYPE_BOOL: return true;  // every value has a truth value under lossy
        case TYPE_INT8:
        case TYPE_INT16:
        case TYPE_INT32:
        case TYPE_INT64:
        case TYPE_UINT8:
        case TYPE_UINT16:
        case TYPE_UINT32:
        case TYPE_UINT64:
        case TYPE_FLOAT32:
        case TYPE_FLOAT64: return isNumericKind(m_type);
        case TYPE_OBJECT: return isObjectKind();
        case TYPE_BLOB: return isObjectKind() && dynamic_cast<Blob*>(m_payload.obj);
        case TYPE_STRING: return isObjectKind() && dynamic_cast<String*>(m_payload.obj);
        case TYPE_DATE_TIME: return isObjectKind() && dynamic_cast<DateTime*>(m_payload.obj);
        default: return false;
    }
}

int32_t Value::cast(BasicType target, bool parse) {
    Payload p;
    p.u64 = 0;
    int32_t r;
    switch (target) {
        case TYPE_BOOL: r = asBool(p.b, true, parse); break;
        case TYPE_INT8: r = asInt8(p.i8, true, parse); break;
        case TYPE_INT16: r = asInt16(p.i16, true, parse); break;
        case TYPE_INT32: r = asInt32(p.i32, true, parse); break;
        case TYPE_INT64: r = asInt64(p.i64, true, parse); break;
        case TYPE_UINT8: r = asUint8(p.u8, true, parse); break;
        case TYPE_UINT16: r = asUint16(p.u16, true, parse); break;
        case TYPE_UINT32: r = asUint32(p.u32, true, parse); break;
        case TYPE_UINT64: r = asUint64(p.u64, true, parse); break;
        case TYPE_FLOAT32: r = asFloat32(p.f32, true, parse); break;
        case TYPE_FLOAT64: r = asFloat64(p.f64, true, parse); break;
        case TYPE_OBJECT:
            if (!isObjectKind()) return -1;
            m_type = target;
            return 0;
        case TYPE_BLOB:
        case TYPE_STRING:
        case TYPE_DATE_TIME: {
            if (!isObjectKind()) return -1;
            Object* o = m_payload.obj;
            bool fits = !o || (target == TYPE_BLOB     ? dynamic_cast<Blob*>(o) != nullptr
                               : target == TYPE_STRING ? dynamic_cast<String*>(o) != nullptr
                                                       : dynamic_cast<DateTime*>(o) != nullptr);
            if (!fits) return -1;
            m_type = target;
            return 0;
        }
        case TYPE_ANY:
            clear();
            m_type = TYPE_ANY;
            return 0;
        default: return -1;
    }
    if (r != 0) return -1;
    release();
    m_payload = p;
    m_type = target;
    return 0;
}

// ---- order and hash --------------------------------------------------------

int32_t Value::compareBounds(const Value& other) const {
    static const int8_t table[5][5] = {
        {0, 0, 0, 1, -1},
        {0, 0, 0, -1, 1},
        {0, 0, 0, -1, 1},
        {-1, -1, -1, 0, -1},
        {1, 1, 1, 1, 0},
    };
    if (m_bound < 0 || m_bound > 4 || other.m_bound < 0 || other.m_bound > 4) return 0;
    return table[m_bound][other.m_bound];
}

int64_t Value::compare(const Value& other) const {
    Group a = groupOf(m_type);
    Group b = groupOf(other.m_type);
    auto markers = [&]() -> int64_t {
        return (m_bound == 0 && other.m_bound == 0) ? 0 : compareBounds(other);
    };
    if (a == G_OTHER) return 0;
    if (a == G_NONE) return b == G_NONE ? compareBounds(other) : -1;
    if (a == G_ANY) return markers();
    if (b == G_OTHER) return 0;
    if (b == G_NONE) return 1;
    if (b == G_ANY) return markers();
    if (a == G_OBJECT || b == G_OBJECT) {
        if (a != b) return -1;
        const Object* x = m_payload.obj;
        const Object* y = other.m_payload.obj;
        // A null object sorts before any object; two nulls are equal.
        if (!x || !y) return (x == y) ? markers() : (x ? 1 : -1);
        int64_t c = x->compare(y);
        return c != 0 ? c : markers();
    }
    if (a == G_FLOAT || b == G_FLOAT) {
        double x = a == G_UNSIGNED ? static_cast<double>(m_payload.u64) : getFloat64();
        double y = b == G_UNSIGNED ? static_cast<double>(other.m_payload.u64) : other.getFloat64();
        if (x > y) return 1;
        if (x == y) return markers();
        return -1;
    }
    if (a == G_UNSIGNED && b == G_UNSIGNED) {
        uint64_t x = m_payload.u64;
        uint64_t y = other.m_payload.u64;
        return x > y ? 1 : (x < y ? -1 : markers());
    }
    int64_t x = getInt64();
    int64_t y = other.getInt64();
    return x > y ? 1 : (x < y ? -1 : markers());
}

uint64_t Value::hashScalar(uint64_t seed) const {
    uint64_t v;
    size_t n;
    switch (m_type) {
        case TYPE_BOOL:
        case TYPE_INT8:
        case TYPE_UINT8: v = m_payload.u8; n = 1; break;
        case TYPE_INT16:
        case TYPE_UINT16: v = m_payload.u16; n = 2; break;
        case TYPE_INT32:
        case TYPE_UINT32:
        case TYPE_FLOAT32: v = m_payload.u32; n = 4; break;
        case TYPE_INT64:
        case TYPE_UINT64:
        case TYPE_FLOAT64: v = m_payload.u64; n = 8; break;
        default: return seed;
    }
    // Big-endian bytes so that every platform hashes a value alike.
    unsigned char bytes[8];
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * (n - 1 - i)));
    return hashBytes(bytes, n, seed);
}

// ---- encoding --------------------------------------------------------------

void Value::serialize(Encoder& encoder) const {
    switch (m_type) {
        case TYPE_BOOL: encoder.writeBool(m_payload.b); break;
        case TYPE_INT8: encoder.writeInt8(m_payload.i8); break;
        case TYPE_INT16: encoder.writeInt16(m_payload.i16); break;
        case TYPE_INT32: encoder.writeInt32(m_payload.i32); break;
        case TYPE_INT64: encoder.writeInt64(m_payload.i64); break;
        case TYPE_UINT8: encoder.writeUint8(m_payload.u8); break;
        case TYPE_UINT16: encoder.writeUint16(m_payload.u16); break;
        case TYPE_UINT32: encoder.writeUint32(m_payload.u32); break;
        case TYPE_UINT64: encoder.writeUint64(m_payload.u64); break;
        case TYPE_FLOAT32: encoder.writeFloat32(m_payload.f32); break;
        case TYPE_FLOAT64: encoder.writeFloat64(m_payload.f64); break;
        case TYPE_OBJECT:
        case TYPE_BLOB:
        case TYPE_STRING:
        case TYPE_DATE_TIME:
            if (m_payload.obj) {
                m_payload.obj->serialize(encoder);
                break;
            }
            encoder.writeNone();
            break;
        default: encoder.writeNone(); break;
    }
}

int32_t Value::deserialize(Decoder& decoder, bool endIsError) {
    clear();
    Payload p;
    p.u64 = 0;
    int32_t tag = decoder.peekTag();
    int32_t r;
    switch (tag) {
        case TYPE_NONE: return decoder.readNone();
        case TYPE_BOOL: r = decoder.readBool(p.b); break;
        case TYPE_INT8: r = decoder.readInt8(p.i8); break;
        case TYPE_INT16: r = decoder.readInt16(p.i16); break;
        case TYPE_INT32: r = decoder.readInt32(p.i32); break;
        case TYPE_INT64: r = decoder.readInt64(p.i64); break;
        case TYPE_UINT8: r = decoder.readUint8(p.u8); break;
        case TYPE_UINT16: r = decoder.readUint16(p.u16); break;
        case TYPE_UINT32: r = decoder.readUint32(p.u32); break;
        case TYPE_UINT64: r = decoder.readUint64(p.u64); break;
        case TYPE_FLOAT32: r = decoder.readFloat32(p.f32); break;
        case TYPE_FLOAT64: r = decoder.readFloat64(p.f64); break;
        case TYPE_BLOB: {
            const char* data = nullptr;
            uint32_t length = 0;
            if (decoder.readBlob(data, length) != 0) return -1;
            adopt(new Blob(data, length), TYPE_BLOB);
            return 0;
        }
        case TYPE_STRING: {
            const char* data = nullptr;
            uint32_t length = 0;
            if (decoder.readString(data, length) != 0) return -1;
            // No room for a terminator reads as the empty text; otherwise the
            // last byte is the terminator whatever the sender put there.
            String* s = length == 0 ? new String("") : new String(data, length);
            if (length) s->getData()[length - 1] = 0;
            adopt(s, TYPE_STRING);
            return 0;
        }
        case TYPE_DATE_TIME: {
            Ref<DateTime> dt(new DateTime());
            if (dt->deserialize(decoder) != 0) return -1;
            adopt(dt.detach(), TYPE_DATE_TIME);
            return 0;
        }
        case TAG_OBJECT_HEADER: {
            const char* name = nullptr;
            if (decoder.peekObjectHeader(name) != 0) return -1;
            Ref<Object> object = Factory::create(name);
            if (!object || object->deserialize(decoder) != 0) return -1;
            adopt(object.detach(), TYPE_OBJECT);
            return 0;
        }
        case TAG_END:
            // Left for the enclosing reader, which closes its object with it.
            return endIsError ? -1 : 0;
        default: return -1;  // tag 12, unknown tags, no byte left
    }
    if (r != 0) return -1;
    m_payload = p;
    m_type = tag;
    return 0;
}

// ---- text ------------------------------------------------------------------

int32_t Value::streamOut(std::ostream& out, Format, int indent) const {
    switch (m_type) {
        case TYPE_NONE: writeIndent(out, indent); return -1;
        case TYPE_BOOL: out << (m_payload.b ? '1' : '0'); return 0;
        case TYPE_INT8:
            writeIndent(out, indent);
            out << static_cast<char>(m_payload.i8);
            return 0;
        case TYPE_INT16:
        case TYPE_INT32:
        case TYPE_INT64:
            writeIndent(out, indent);
            {
                FormatGuard guard(out);
                out << std::dec << getInt64();
            }
            return 0;
        case TYPE_UINT8:
        case TYPE_UINT16:
        case TYPE_UINT32:
        case TYPE_UINT64:
            writeIndent(out, indent);
            {
                FormatGuard guard(out);
                out << std::dec << m_payload.u64;
            }
            return 0;
        case TYPE_FLOAT32:
        case TYPE_FLOAT64:
            writeIndent(out, indent);
            {
                // Always the stream's default form, whatever the caller set.
                FormatGuard guard(out);
                out.unsetf(std::ios::floatfield | std::ios::showpoint);
                out.precision(6);
                out << getFloat64();
            }
            return 0;
        case TYPE_OBJECT:
        case TYPE_BLOB:
        case TYPE_STRING:
        case TYPE_DATE_TIME:
            if (!m_payload.obj) return -1;
            m_payload.obj->streamOut(out, FORMAT_COMPACT, 0);
            return 0;
        default: return -1;
    }
}

int32_t Value::asString(StringValue& out, bool force) const {
    if (m_type != TYPE_STRING && !force) {
        out = StringValue();
        return -1;
    }
    if (m_type == TYPE_STRING) {
        const String* s = dynamic_cast<const String*>(m_payload.obj);
        out = s ? StringValue(s->c_str()) : StringValue();
        return s ? 0 : -1;
    }
    std::ostringstream text;
    int32_t r = streamOut(text, FORMAT_COMPACT, 0);
    out = StringValue(text.str());
    return r;
}

std::ostream& operator<<(std::ostream& out, const Value& value) {
    value.streamOut(out, FORMAT_COMPACT, 0);
    return out;
}

}  // namespace Core
