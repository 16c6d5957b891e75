#pragma once

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <type_traits>

#include "core/collection/TComparator.h"
#include "core/lang/Ref.h"
#include "core/lang/String.h"

namespace Core {

// The string type of every interface: one shared, never-changed Core::String.
// Every empty value points at the shared empty string without counting it.
class StringValue {
public:
    StringValue() : m_string(String::getEmptyString()) {}
    StringValue(const char* text);
    StringValue(const std::string& text);
    StringValue(const char* data, size_t length);
    explicit StringValue(int v);
    explicit StringValue(long v);
    explicit StringValue(unsigned long v);
    explicit StringValue(unsigned short v);
    explicit StringValue(double v);
    StringValue(const Ref<String>& string);
    StringValue(const StringValue& other);
    StringValue(StringValue&& other) noexcept;
    ~StringValue() { release(); }

    StringValue& operator=(const StringValue& other);
    StringValue& operator=(StringValue&& other) noexcept;
    StringValue& operator+=(const StringValue& other);

    bool isEmpty() const { return m_string->getLength() <= 1; }
    const char* c_str() const { return m_string->c_str(); }
    uint64_t length() const { return m_string->getLength() - 1; }
    std::string str() const { return std::string(c_str(), length()); }
    String* getString() const { return m_string; }
    StringValue lower() const;

    void serialize(Encoder& encoder) const;
    int32_t deserialize(Decoder& decoder);

    // Both sides are strings: straight to the bytes, no cast on this hot path.
    int64_t compare(const StringValue& other) const {
        return Blob::compareBytes(*m_string, *other.m_string);
    }
    uint64_t hash(uint64_t seed = 0) const { return m_string->hash(seed); }
    bool operator==(const StringValue& other) const { return compare(other) == 0; }
    bool operator!=(const StringValue& other) const { return compare(other) != 0; }
    bool operator<(const StringValue& other) const { return compare(other) < 0; }
    // Without making a string of the text: names are compared with literals
    // on every request.
    bool operator==(const char* text) const {
        if (!text || !*text) return *this == getEmptyString();
        const uint64_t length = std::strlen(text) + 1;
        const char* data = m_string->getData();
        return data && m_string->getLength() == length && std::memcmp(data, text, length) == 0;
    }
    bool operator!=(const char* text) const { return !(*this == text); }

    static const StringValue& getEmptyString();

private:
    void release();
    void hold(String* s);

    String* m_string;
};

StringValue operator+(const StringValue& a, const StringValue& b);
std::ostream& operator<<(std::ostream& out, const StringValue& s);

template <class T>
struct TIsRelocatable;
template <>
struct TIsRelocatable<StringValue> : std::true_type {};

template <>
struct TComparator<StringValue> {
    static int64_t compare(const StringValue& a, const StringValue& b) { return a.compare(b); }
    static uint64_t hash(const StringValue& k) { return k.hash(0); }
};

}  // namespace Core
