#pragma once

#include <cstdint>
#include <cstring>

#include "core/lang/BigEndian.h"
#include "core/lang/BasicType.h"

namespace Core {

// Writes the tagged big-endian encoding into one growing buffer. An item that
// cannot be written (no buffer, growth failed, too large) is dropped and the
// failure is latched: callers check hasFailed() before sending or storing the
// bytes, so a cut message is never taken for a whole one.
class Encoder {
public:
    Encoder() = default;
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    int initialize(uint32_t size);
    int reserve(uint32_t size);

    void writeNone() { writeTag(TYPE_NONE); }
    // Scalar items are inline: they are most of what a message holds.
    void writeBool(bool v) { writeFixed8(TYPE_BOOL, v ? 1 : 0); }
    void writeInt8(int8_t v) { writeFixed8(TYPE_INT8, static_cast<uint8_t>(v)); }
    void writeInt16(int16_t v) {
        if (!ensure(3)) return;
        put8(TYPE_INT16);
        put16(static_cast<uint16_t>(v));
    }
    void writeInt32(int32_t v) { writeFixed32(TYPE_INT32, static_cast<uint32_t>(v)); }
    void writeInt64(int64_t v) { writeFixed64(TYPE_INT64, static_cast<uint64_t>(v)); }
    void writeUint8(uint8_t v) { writeFixed8(TYPE_UINT8, v); }
    void writeUint16(uint16_t v) {
        if (!ensure(3)) return;
        put8(TYPE_UINT16);
        put16(v);
    }
    void writeUint32(uint32_t v) { writeFixed32(TYPE_UINT32, v); }
    void writeUint64(uint64_t v) { writeFixed64(TYPE_UINT64, v); }
    void writeFloat32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        writeFixed32(TYPE_FLOAT32, bits);
    }
    void writeFloat64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        writeFixed64(TYPE_FLOAT64, bits);
    }
    // Blob item of count bytes; a null data pointer writes nothing.
    void writeBlob(const void* data, uint64_t count);
    // String item; count includes the terminating NUL, which data must hold.
    void writeString(const char* data, uint64_t count);
    // Convenience: a NUL-terminated text as a string item.
    void writeString(const char* text);
    void writeDateTime(int16_t year, int8_t month, int8_t day, int8_t hour, int8_t minute,
                       int8_t second, int16_t millis);
    void writeObjectHeader(const char* typeName);
    void writeEnd() { writeTag(TAG_END); }

    const char* getBuffer() const { return m_buffer; }
    uint32_t getLength() const { return m_length; }
    uint32_t getCapacity() const { return m_capacity; }
    bool hasFailed() const { return m_failed; }
    void setWipe(bool wipe) { m_wipe = wipe; }
    void setOwns(bool owns) { m_owns = owns; }
    // Hands the buffer to the caller (who frees it with freeData).
    char* takeBuffer();

    static void freeData(char* data);

private:
    // Makes room for n more bytes; false (and latched failure) when it cannot.
    bool ensure(uint64_t n) { return uint64_t(m_length) + n <= m_capacity || grow(n); }
    bool grow(uint64_t n);
    void writeTag(int32_t tag) {
        if (!ensure(1)) return;
        put8(static_cast<uint8_t>(tag));
    }
    void writeFixed8(int32_t tag, uint8_t v) {
        if (!ensure(2)) return;
        put8(static_cast<uint8_t>(tag));
        put8(v);
    }
    void writeFixed32(int32_t tag, uint32_t v) {
        if (!ensure(5)) return;
        put8(static_cast<uint8_t>(tag));
        put32(v);
    }
    void writeFixed64(int32_t tag, uint64_t v) {
        if (!ensure(9)) return;
        put8(static_cast<uint8_t>(tag));
        put64(v);
    }
    void put8(uint8_t v) { m_buffer[m_length++] = static_cast<char>(v); }
    void put16(uint16_t v) {
        BigEndian::write16(m_buffer + m_length, v);
        m_length += 2;
    }
    void put32(uint32_t v) {
        BigEndian::write32(m_buffer + m_length, v);
        m_length += 4;
    }
    void put64(uint64_t v) {
        BigEndian::write64(m_buffer + m_length, v);
        m_length += 8;
    }
    // Gives up the buffer: kept as this thread's spare when it is small and
    // still ours, else freed.
    void release();

    char* m_buffer = nullptr;
    // What the caller asked for and growth doubled; the block behind it may
    // be larger when it was a reused spare.
    uint32_t m_capacity = 0;
    uint32_t m_allocated = 0;
    uint32_t m_length = 0;
    bool m_wipe = false;
    bool m_owns = true;
    bool m_failed = false;
};

}  // namespace Core
