#pragma once

#include <cstdint>
#include <cstring>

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
    void writeBool(bool v);
    void writeInt8(int8_t v);
    void writeInt16(int16_t v);
    void writeInt32(int32_t v);
    void writeInt64(int64_t v);
    void writeUint8(uint8_t v);
    void writeUint16(uint16_t v);
    void writeUint32(uint32_t v);
    void writeUint64(uint64_t v);
    void writeFloat32(float v);
    void writeFloat64(double v);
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
    bool ensure(uint64_t n);
    void writeTag(int32_t tag);
    void put8(uint8_t v) { m_buffer[m_length++] = static_cast<char>(v); }
    void put16(uint16_t v);
    void put32(uint32_t v);
    void put64(uint64_t v);

    char* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    bool m_wipe = false;
    bool m_owns = true;
    bool m_failed = false;
};

}  // namespace Core
