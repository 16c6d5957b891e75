#include "core/lang/Encoder.h"

#include <cstdlib>

#include "core/lang/BigEndian.h"

namespace Core {

namespace {

// Encoders are made and dropped per message; each thread keeps the last small
// buffer it released, so the next encoder on that thread starts without a
// malloc.
const uint32_t SPARE_LIMIT = 64 * 1024;

struct Spare {
    char* buffer = nullptr;
    uint32_t size = 0;
    // Set when the thread's spare is gone: encoders released later in the
    // thread's exit (by other destructors) free their buffers instead.
    bool gone = false;
    ~Spare() {
        std::free(buffer);
        buffer = nullptr;
        size = 0;
        gone = true;
    }
};

thread_local Spare t_spare;

}  // namespace

Encoder::~Encoder() {
    if (m_buffer && m_wipe) {
        volatile char* p = m_buffer;
        for (uint32_t i = 0; i < m_length; ++i) p[i] = 0;
    }
    if (m_buffer && m_owns) release();
}

void Encoder::release() {
    Spare& spare = t_spare;
    if (!spare.gone && m_allocated <= SPARE_LIMIT && (!spare.buffer || spare.size < m_allocated)) {
        std::free(spare.buffer);
        spare.buffer = m_buffer;
        spare.size = m_allocated;
    } else {
        std::free(m_buffer);
    }
    m_buffer = nullptr;
}

int Encoder::initialize(uint32_t size) {
    if (m_buffer || size == 0) return -1;
    Spare& spare = t_spare;
    if (spare.buffer && spare.size >= size) {
        m_buffer = spare.buffer;
        m_allocated = spare.size;
        spare.buffer = nullptr;
        spare.size = 0;
    } else {
        m_buffer = static_cast<char*>(std::malloc(size));
        if (!m_buffer) return -1;
        m_allocated = size;
    }
    m_capacity = size;
    return 0;
}

int Encoder::reserve(uint32_t size) {
    if (!m_buffer || size == 0) return -1;
    if (size > m_allocated) {
        char* grown = static_cast<char*>(std::realloc(m_buffer, size));
        if (!grown) return -1;
        m_buffer = grown;
        m_allocated = size;
    }
    m_capacity = size;
    return 0;
}

bool Encoder::grow(uint64_t n) {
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
    m_allocated = 0;
    m_length = 0;
    return data;
}

void Encoder::freeData(char* data) { std::free(data); }

}  // namespace Core
