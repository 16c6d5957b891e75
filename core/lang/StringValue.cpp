#include "core/lang/StringValue.h"

#include <cstring>
#include <ostream>
#include <sstream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

namespace Core {

namespace {

template <class T>
std::string toText(T v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

void StringValue::release() {
    if (m_string->getLength() > 1) m_string->destroy();
}

void StringValue::hold(String* s) {
    if (!s || s->getLength() <= 1 || !s->getData()) {
        m_string = String::getEmptyString();
    } else {
        s->addRef();
        m_string = s;
    }
}

StringValue::StringValue(const char* text) {
    if (!text || !*text)
        m_string = String::getEmptyString();
    else
        m_string = new String(text);
}

StringValue::StringValue(const std::string& text) {
    if (text.empty())
        m_string = String::getEmptyString();
    else
        m_string = new String(text.c_str(), text.size() + 1);
}

StringValue::StringValue(const char* data, size_t length) {
    if (!data || length == 0) {
        m_string = String::getEmptyString();
        return;
    }
    String* s = new String();
    char* buffer = new char[length + 1];
    std::memcpy(buffer, data, length);
    buffer[length] = 0;
    s->giveData(buffer, length + 1, Blob::DEALLOC_DELETE);
    m_string = s;
}

StringValue::StringValue(int v) : StringValue(toText(v)) {}
StringValue::StringValue(long v) : StringValue(toText(v)) {}
StringValue::StringValue(unsigned long v) : StringValue(toText(v)) {}
StringValue::StringValue(unsigned short v) : StringValue(toText(v)) {}
StringValue::StringValue(double v) : StringValue(toText(v)) {}

StringValue::StringValue(const Ref<String>& string) { hold(string.get()); }

StringValue::StringValue(const StringValue& other) { hold(other.m_string); }

StringValue::StringValue(StringValue&& other) noexcept : m_string(other.m_string) {
    other.m_string = String::getEmptyString();
}

StringValue& StringValue::operator=(const StringValue& other) {
    if (m_string != other.m_string) {
        String* old = m_string;
        hold(other.m_string);
        if (old->getLength() > 1) old->destroy();
    }
    return *this;
}

StringValue& StringValue::operator=(StringValue&& other) noexcept {
    if (this != &other) {
        release();
        m_string = other.m_string;
        other.m_string = String::getEmptyString();
    }
    return *this;
}

StringValue& StringValue::operator+=(const StringValue& other) {
    if (other.isEmpty()) return *this;
    if (isEmpty()) return *this = other;
    String* joined = new String(m_string->getData(), m_string->getLength());
    joined->append(other.m_string);
    release();
    m_string = joined;
    return *this;
}

StringValue operator+(const StringValue& a, const StringValue& b) {
    StringValue result(a);
    result += b;
    return result;
}

StringValue StringValue::lower() const {
    if (isEmpty()) return StringValue();
    return StringValue(m_string->lower());
}

void StringValue::serialize(Encoder& encoder) const { m_string->serialize(encoder); }

int32_t StringValue::deserialize(Decoder& decoder) {
    release();
    m_string = String::getEmptyString();
    Ref<String> read(new String());
    if (read->deserialize(decoder) != 0) return -1;
    // A text read from outside is taken up to its first NUL.
    const char* data = read->getData();
    if (data && read->getLength() > 1) {
        size_t n = strnlen(data, read->getLength());
        if (n + 1 == read->getLength())
            hold(read.get());
        else
            *this = StringValue(data, n);
    }
    return 0;
}

const StringValue& StringValue::getEmptyString() {
    static StringValue* empty = new StringValue();
    return *empty;
}

std::ostream& operator<<(std::ostream& out, const StringValue& s) { return out << s.c_str(); }

}  // namespace Core
