#include "core/lang/String.h"

#include <cstring>
#include <ostream>
#include <sstream>
#include <limits>
#include <string>

#include "core/algorithms/Lookup3.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

const Type String::TYPE("String");
const TClass<String> String::CLASS(String::TYPE);

String::String(const char* text) {
    if (!text) text = "";
    copyData(text, std::strlen(text) + 1);
}

String::String(const char* data, uint64_t lengthWithNul) { copyData(data, lengthWithNul); }

String::~String() = default;

String* String::getEmptyString() {
    // Never freed: string values point at it without counting.
    static String* empty = new String("");
    return empty;
}

Ref<Object> String::clone() const {
    String* copy = new String();
    copy->copyData(m_data, m_data ? m_length : 0);
    return Ref<Object>(copy);
}

void String::serialize(Encoder& encoder) const { writeItem(encoder, TYPE_STRING, m_length); }

int32_t String::deserialize(Decoder& decoder) {
    if (readItem(decoder, TYPE_STRING) != 0) return -1;
    // A stored text always ends with its terminator, even when the item did
    // not carry one.
    if (m_length > 0 && m_data[m_length - 1] != 0) m_data[m_length - 1] = 0;
    return 0;
}

void String::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << c_str();
}

uint64_t String::hash(uint64_t seed) const {
    if (!m_data) return seed;
    return hashBytes(m_data, m_length ? m_length - 1 : 0, seed);
}

String* String::trim() {
    const char* text = c_str();
    size_t n = std::strlen(text);
    size_t b = 0;
    while (b < n && text[b] == ' ') ++b;
    size_t e = n;
    while (e > b && text[e - 1] == ' ') --e;
    char* buffer = new char[e - b + 1];
    std::memcpy(buffer, text + b, e - b);
    buffer[e - b] = 0;
    giveData(buffer, e - b + 1, DEALLOC_DELETE);
    return this;
}

String* String::append(const String* other) {
    if (!other || !other->m_data || other->m_length == 0) return this;
    uint64_t mine = m_length ? m_length - 1 : 0;
    uint64_t total = mine + other->m_length;
    char* buffer = new char[total];
    if (mine) std::memcpy(buffer, m_data, mine);
    std::memcpy(buffer + mine, other->m_data, other->m_length);
    giveData(buffer, total, DEALLOC_DELETE);
    return this;
}

Ref<String> String::subString(unsigned int position, unsigned long count) const {
    if (static_cast<uint64_t>(position) + count > m_length) count = 0;
    size_t n = 0;
    while (n < count && m_data[position + n] != 0) ++n;
    Ref<String> result(new String());
    char* buffer = new char[n + 1];
    if (n) std::memcpy(buffer, m_data + position, n);
    buffer[n] = 0;
    result->giveData(buffer, n + 1, DEALLOC_DELETE);
    return result;
}

namespace {

Ref<String> mapCase(const String& s, char from, char to) {
    Ref<String> result(new String());
    result->copyData(s.getData() ? s.getData() : "", s.getData() ? s.getLength() : 1);
    char* p = result->getData();
    for (uint64_t i = 0; i < result->getLength(); ++i)
        if (p[i] >= from && p[i] <= static_cast<char>(from + 25)) p[i] = static_cast<char>(p[i] - from + to);
    return result;
}

template <class T>
int32_t extract(const char* text, T& v) {
    std::istringstream in(text);
    in >> v;
    if (in.fail()) return -1;
    char extra;
    if (in.get(extra)) return -1;
    return 0;
}

template <class T>
int32_t extractUnsigned(const char* text, T& v) {
    // Formatted extraction of an unsigned type accepts "-1" and wraps it; the
    // unsigned conversions take only an optional "+".
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    if (*p == '-') return -1;
    unsigned long long wide = 0;
    if (extract(text, wide) != 0) return -1;
    if (wide > static_cast<unsigned long long>(static_cast<T>(~T(0)))) return -1;
    v = static_cast<T>(wide);
    return 0;
}

template <class T>
int32_t extractSigned(const char* text, T& v) {
    long long wide = 0;
    if (extract(text, wide) != 0) return -1;
    if (wide < static_cast<long long>(std::numeric_limits<T>::min()) ||
        wide > static_cast<long long>(std::numeric_limits<T>::max()))
        return -1;
    v = static_cast<T>(wide);
    return 0;
}

int32_t extractChar(const char* text, uint8_t& v) {
    std::istringstream in(text);
    char c;
    in >> c;
    if (in.fail()) return -1;
    v = static_cast<uint8_t>(c);
    char extra;
    if (in.get(extra)) return -1;
    return 0;
}

}  // namespace

Ref<String> String::lower() const { return mapCase(*this, 'A', 'a'); }
Ref<String> String::upper() const { return mapCase(*this, 'a', 'A'); }

Ref<String> String::stringfy(const char* text) {
    if (!text) text = "";
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '"') out += '\\';
        out += *p;
    }
    return Ref<String>(new String(out.c_str()));
}

int32_t String::toBool(bool& v) const {
    std::string t(c_str());
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (t == "TRUE" || t == "1") {
        v = true;
        return 0;
    }
    v = false;
    return (t == "FALSE" || t == "0" || t.empty()) ? 0 : -1;
}

int32_t String::toInt8(int8_t& v) const {
    uint8_t c = 0;
    int32_t r = extractChar(c_str(), c);
    v = static_cast<int8_t>(c);
    return r;
}
int32_t String::toUint8(uint8_t& v) const { return extractChar(c_str(), v); }
int32_t String::toInt16(int16_t& v) const { return extractSigned(c_str(), v); }
int32_t String::toInt32(int32_t& v) const { return extractSigned(c_str(), v); }
int32_t String::toInt64(int64_t& v) const { return extract(c_str(), v); }
int32_t String::toUint16(uint16_t& v) const { return extractUnsigned(c_str(), v); }
int32_t String::toUint32(uint32_t& v) const { return extractUnsigned(c_str(), v); }
int32_t String::toUint64(uint64_t& v) const { return extractUnsigned(c_str(), v); }
int32_t String::toFloat32(float& v) const { return extract(c_str(), v); }
int32_t String::toFloat64(double& v) const { return extract(c_str(), v); }

}  // namespace Core
