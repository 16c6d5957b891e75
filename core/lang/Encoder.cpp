#include "core/lang/Encoder.h"

#include <cstdlib>

#include "core/lang/BigEndian.h"

namespace Core {

Encoder::~Encoder() {
    if (m_buffer && m_wipe) {
        volatile char* p = m_buffer;
        for (uint32_t i = 0; i < m_length; ++i) p[i] = 0;
    }
    if (m_buffer && m_owns) std::free(m_buffer);
}

int Encoder::initialize(uint32_t size) {
    if (m_buffer || size == 0) return -1;
    m_buffer = static_cast<char*>(std::malloc(size));
    if (!m_buffer) return -1;
    m_capacity = size;
    return 0;
}

int Encoder::reserve(uint32_t size) {
    if (!m_buffer || size == 0) return -1;
    char* grown = static_cast<char*>(std::realloc(m_buffer, size));
    if (!grown) return -1;
    m_buffer = grown;
    m_capacity = size;
    return 0;
}

bool Encoder::ensure(uint64_t n) {
    if (!m_buffer) {
        m_failed = true;
        return false;
    }
    uint64_t needed = static_cast<uint64_t>(m_length) + n;
    if (needed > UINT32_MAX) {
        m_failed = true;
        return false;
    }
    if (m_capacity < needed) {
        uint64_t size = m_capacity ? m_capacity : 1;
        while (size < needed) size *= 2;
        if (size > UINT32_MAX) size = UINT32_MAX;
        if (reserve(static_cast<uint32_t>(size)) != 0) {
            m_failed = true;
            return false;
        }
    }
    return true;
}

void Encoder::put16(uint16_t v) {
    BigEndian::write16(m_buffer + m_length, v);
    m_length += 2;
}

void Encoder::put32(uint32_t v) {
    BigEndian::write32(m_buffer + m_length, v);
    m_length += 4;
}

void Encoder::put64(uint64_t v) {
    BigEndian::write64(m_buffer + m_length, v);
    m_length += 8;
}

void Encoder::writeTag(int32_t tag) {
    if (!ensure(1)) return;
    put8(static_cast<uint8_t>(tag));
}

void Encoder::writeBool(bool v) {
    if (!ensure(2)) return;
    put8(TYPE_BOOL);
    put8(v ? 1 : 0);
}

void Encoder::writeInt8(int8_t v) {
    if (!ensure(2)) return;
    put8(TYPE_INT8);
    put8(static_cast<uint8_t>(v));
}

void Encoder::writeInt16(int16_t v) {
    if (!ensure(3)) return;
    put8(TYPE_INT16);
    put16(static_cast<uint16_t>(v));
}

void Encoder::writeInt32(int32_t v) {
    if (!ensure(5)) return;
    put8(TYPE_INT32);
    put32(static_cast<uint32_t>(v));
}

void Encoder::writeInt64(int64_t v) {
    if (!ensure(9)) return;
    put8(TYPE_INT64);
    put64(static_cast<uint64_t>(v));
}

void Encoder::writeUint8(uint8_t v) {
    if (!ensure(2)) return;
    put8(TYPE_UINT8);
    put8(v);
}

void Encoder::writeUint16(uint16_t v) {
    if (!ensure(3)) return;
    put8(TYPE_UINT16);
    put16(v);
}

void Encoder::writeUint32(uint32_t v) {
    if (!ensure(5)) return;
    put8(TYPE_UINT32);
    put32(v);
}

void Encoder::writeUint64(uint64_t v) {
    if (!ensure(9)) return;
    put8(TYPE_UINT64);
    put64(v);
}

void Encoder::writeFloat32(float v) {
    if (!ensure(5)) return;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put8(TYPE_FLOAT32);
    put32(bits);
}

void Encoder::writeFloat64(double v) {
    if (!ensure(9)) return;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put8(TYPE_FLOAT64);
    put64(bits);
}

void Encoder::writeBlob(const void* data, uint64_t count) {
    if ((!data && count) || count > UINT32_MAX) {
        m_failed = true;
        return;
    }
    if (!ensure(count + 5)) return;
    put8(TYPE_BLOB);
    put32(static_cast<uint32_t>(count));
    if (count) std::memcpy(m_buffer + m_length, data, count);
    m_length += static_cast<uint32_t>(count);
}

void Encoder::writeString(const char* data, uint64_t count) {
    if ((!data && count) || count > UINT32_MAX) {
        m_failed = true;
        return;
    }
    if (!ensure(count + 5)) return;
    put8(TYPE_STRING);
    put32(static_cast<uint32_t>(count));
    if (count) std::memcpy(m_buffer + m_length, data, count);
    m_length += static_cast<uint32_t>(count);
}

void Encoder::writeString(const char* text) {
    if (!text) text = "";
    writeString(text, std::strlen(text) + 1);
}

void Encoder::writeDateTime(int16_t year, int8_t month, int8_t day, int8_t hour, int8_t minute,
                            int8_t second, int16_t millis) {
    if (!ensure(11)) return;  // one byte more than written, as every writer asks
    put8(TYPE_DATE_TIME);
    put16(static_cast<uint16_t>(year));
    put8(static_cast<uint8_t>(month));
    put8(static_cast<uint8_t>(day));
    put8(static_cast<uint8_t>(hour));
    put8(static_cast<uint8_t>(minute));
    put8(static_cast<uint8_t>(second));
    put16(static_cast<uint16_t>(millis));
}

void Encoder::writeObjectHeader(const char* typeName) {
    uint64_t n = std::strlen(typeName) + 1;
    if (!ensure(n + 5)) return;
    put8(TAG_OBJECT_HEADER);
    put32(static_cast<uint32_t>(n));
    std::memcpy(m_buffer + m_length, typeName, n);
    m_length += static_cast<uint32_t>(n);
}

char* Encoder::takeBuffer() {
    char* data = m_buffer;
    m_buffer = nullptr;
    m_capacity = 0;
    m_length = 0;
    return data;
}

void Encoder::freeData(char* data) { std::free(data); }

}  // namespace Core
