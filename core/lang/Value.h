#pragma once

#include <cstdint>
#include <type_traits>
#include <iosfwd>

#include "core/collection/TComparator.h"
#include "core/lang/BasicType.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

namespace Core {

class Encoder;
class Decoder;
class String;
class StringValue;

// The dynamically typed scalar: a field of a tuple, an element or key of the
// dynamic collections, a query literal, an option value. A scalar is kept
// inline in the low bytes of the payload (the other bytes are zero, so the
// whole payload can be hashed or tested against zero); an object kind holds
// one counted reference. Never allocates for scalars.
class Value {
public:
    // Marks the ends of a range so that they sort among otherwise equal values.
    enum Bound : int32_t {
        BOUND_NONE = 0,
        BOUND_INCLUSIVE_LOWER = 1,
        BOUND_INCLUSIVE_UPPER = 2,
        BOUND_EXCLUSIVE_LOWER = 3,
        BOUND_EXCLUSIVE_UPPER = 4,
    };

    Value() { m_payload.u64 = 0; }
    Value(bool v) { setScalar(TYPE_BOOL).b = v; }
    // A plain char is text: it is kept as int8 and prints as the character.
    Value(char v) { setScalar(TYPE_INT8).i8 = static_cast<int8_t>(v); }
    Value(signed char v) { setScalar(TYPE_INT8).i8 = v; }
    Value(short v) { setScalar(TYPE_INT16).i16 = v; }
    Value(int v) { setScalar(TYPE_INT32).i32 = v; }
    Value(long v) { setScalar(TYPE_INT64).i64 = v; }
    Value(long long v) { setScalar(TYPE_INT64).i64 = v; }
    Value(unsigned char v) { setScalar(TYPE_UINT8).u8 = v; }
    Value(unsigned short v) { setScalar(TYPE_UINT16).u16 = v; }
    Value(unsigned int v) { setScalar(TYPE_UINT32).u32 = v; }
    Value(unsigned long v) { setScalar(TYPE_UINT64).u64 = v; }
    Value(unsigned long long v) { setScalar(TYPE_UINT64).u64 = v; }
    Value(float v) { setScalar(TYPE_FLOAT32).f32 = v; }
    Value(double v) { setScalar(TYPE_FLOAT64).f64 = v; }

    // Kind blob, string or date_time by the object's run-time type, object
    // for anything else (and for null). Takes a reference of its own; the
    // caller keeps its reference.
    Value(Object* object);
    template <class T>
    Value(const Ref<T>& object) : Value(static_cast<Object*>(object.get())) {}

    // A string value of the text (strlen + 1 bytes). With copy the string
    // holds a private copy; otherwise it points at the caller's text and
    // frees it (delete[]) on release only when owns is set. The defaults keep
    // Value("text") from binding to the bool constructor.
    Value(const char* text, bool copy = true, bool owns = false);
    // A string value holding a private copy of the text.
    static Value fromString(const StringValue& text);

    Value(const Value& other);
    Value(Value&& other) noexcept;
    // Copies kind and payload; the target keeps its own bound marker.
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() { release(); }

    BasicType getType() const { return static_cast<BasicType>(m_type); }
    Bound getBound() const { return static_cast<Bound>(m_bound); }
    void setBound(Bound bound) { m_bound = bound; }
    void setBound(int32_t bound) { m_bound = bound; }
    bool isNone() const { return m_type == TYPE_NONE; }
    bool isObjectKind() const { return isObjectKind(m_type); }
    // The held object, or null (scalar kinds, or an object kind holding none).
    Object* getObject() const { return isObjectKind() ? m_payload.obj : nullptr; }
    // The held object when it is a Core::String, else null.
    String* getString() const;
    // Back to none; the bound marker stays.
    void clear();

    static const char* getTypeAsString(BasicType type);
    static const char* getTypeAsString(int32_t type) {
        return getTypeAsString(static_cast<BasicType>(type));
    }
    const char* getTypeAsString() const { return getTypeAsString(m_type); }

    // The stored value converted without flags; none, text and object kinds
    // give 0. getBool is whether the payload is not zero (the byte for bool).
    bool getBool() const;
    int8_t getInt8() const;
    int16_t getInt16() const;
    int32_t getInt32() const;
    int64_t getInt64() const;
    uint8_t getUint8() const;
    uint16_t getUint16() const;
    uint32_t getUint32() const;
    uint64_t getUint64() const;
    float getFloat32() const;
    double getFloat64() const;

    // 0 when the conversion is exact, or lossy and lossy is allowed, or the
    // value is text that parses (parse set); -1 otherwise.
    int32_t asBool(bool& out, bool lossy, bool parse) const;
    int32_t asInt8(int8_t& out, bool lossy, bool parse) const;
    int32_t asInt16(int16_t& out, bool lossy, bool parse) const;
    int32_t asInt32(int32_t& out, bool lossy, bool parse) const;
    int32_t asInt64(int64_t& out, bool lossy, bool parse) const;
    int32_t asUint8(uint8_t& out, bool lossy, bool parse) const;
    int32_t asUint16(uint16_t& out, bool lossy, bool parse) const;
    int32_t asUint32(uint32_t& out, bool lossy, bool parse) const;
    int32_t asUint64(uint64_t& out, bool lossy, bool parse) const;
    int32_t asFloat32(float& out, bool lossy, bool parse) const;
    int32_t asFloat64(double& out, bool lossy, bool parse) const;

    bool isCastable(BasicType target) const;
    bool isCastable(int32_t target) const { return isCastable(static_cast<BasicType>(target)); }
    // Converts in place; on failure the value is left as it was.
    int32_t cast(BasicType target, bool parse = false);
    int32_t cast(int32_t target, bool parse = false) {
        return cast(static_cast<BasicType>(target), parse);
    }

    // Orders across numeric kinds; none first, scalars before objects, any
    // equal to everything; equal values are ordered by their bound markers.
    int64_t compare(const Value& other) const;
    // -1, 0 or 1 from the two bound markers alone.
    int32_t compareBounds(const Value& other) const;
    // lookup3 over the scalar's big-endian bytes; other kinds give the seed.
    uint64_t hashScalar(uint64_t seed) const;

    // One item of the tagged encoding.
    void serialize(Encoder& encoder) const;
    // Replaces the value with the item at the position. An end item gives
    // none without consuming it unless endIsError. -1 leaves the value none.
    int32_t deserialize(Decoder& decoder, bool endIsError);

    int32_t streamOut(std::ostream& out, Format format, int indent) const;
    // The compact text form, for text values or when forced; else empty, -1.
    int32_t asString(StringValue& out, bool force) const;

    bool operator==(const Value& other) const { return compare(other) == 0; }
    bool operator!=(const Value& other) const { return compare(other) != 0; }

private:
    union Payload {
        bool b;
        int8_t i8;
        int16_t i16;
        int32_t i32;
        int64_t i64;
        uint8_t u8;
        uint16_t u16;
        uint32_t u32;
        uint64_t u64;
        float f32;
        double f64;
        Object* obj;
    };

    static bool isObjectKind(int32_t type) { return type >= TYPE_OBJECT && type <= TYPE_DATE_TIME; }

    Payload& setScalar(int32_t type) {
        m_payload.u64 = 0;
        m_type = type;
        return m_payload;
    }
    void release() {
        if (isObjectKind() && m_payload.obj) m_payload.obj->destroy();
    }
    void adopt(Object* object, int32_t type);

    template <class T>
    T numericTo() const;
    template <class T>
    int32_t convert(T& out, bool lossy, bool parse, int32_t (String::*parser)(T&) const) const;

    Payload m_payload;
    int32_t m_type = TYPE_NONE;
    int32_t m_bound = BOUND_NONE;
};

static_assert(sizeof(Value) == 16, "a value is an 8-byte payload and two 32-bit words");

std::ostream& operator<<(std::ostream& out, const Value& value);

template <>
struct TComparator<Value> {
    static int64_t compare(const Value& a, const Value& b) { return a.compare(b); }
    // none, bool and any share bucket 0; objects hash through their own hash.
    static uint64_t hash(const Value& v) {
        int32_t t = v.getType();
        if (t >= TYPE_INT8 && t <= TYPE_FLOAT64) return v.hashScalar(0);
        Object* o = v.getObject();
        return o ? o->hash(0) : 0;
    }
};

// A value is a tagged payload whose object pointer may move as raw bytes.
template <class T>
struct TIsRelocatable;
template <>
struct TIsRelocatable<Value> : std::true_type {};

}  // namespace Core
