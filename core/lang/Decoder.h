#pragma once

#include <cstdint>

#include "core/lang/BasicType.h"

namespace Core {

// Reads the tagged encoding. Every read is bounded by the bytes given: an item,
// a length or a nesting depth that runs past them fails the read (-1) instead
// of over-reading. A member missing at the end of an object (tag 17 where an
// item is expected) reads as its default; members a reader does not know are
// skipped up to the object's end by decodeSequenceEnd().
class Decoder {
public:
    enum SequenceState : int32_t { STATE_NORMAL = 0, STATE_ENDED = 1, STATE_SKIPPING = 2 };
    static constexpr int32_t MAX_DEPTH = 200;

    Decoder(const char* data, uint32_t length);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The tag at the position, or -1 when no byte is left.
    int32_t peekTag() const;

    int32_t readNone();
    int32_t readBool(bool& v);
    int32_t readInt8(int8_t& v);
    int32_t readInt16(int16_t& v);
    int32_t readInt32(int32_t& v);
    int32_t readInt64(int64_t& v);
    int32_t readUint8(uint8_t& v);
    int32_t readUint16(uint16_t& v);
    int32_t readUint32(uint32_t& v);
    int32_t readUint64(uint64_t& v);
    int32_t readFloat32(float& v);
    int32_t readFloat64(double& v);
    // Blob and string items point into the buffer (data, length L). A missing
    // member gives data null and length 0.
    int32_t readBlob(const char*& data, uint32_t& length);
    int32_t readString(const char*& data, uint32_t& length);
    // The nine bytes of a date-time item; a missing member returns 0 with
    // present false and leaves the parts alone.
    int32_t readDateTime(int16_t& year, int8_t& month, int8_t& day, int8_t& hour,
                         int8_t& minute, int8_t& second, int16_t& millis, bool& present);
    // Reads an object header: name points at the NUL-terminated type name in
    // the buffer, or is null when the object is missing (tag 17).
    int32_t readObjectHeader(const char*& name);
    // The type name of the object header at the position without consuming it.
    int32_t peekObjectHeader(const char*& name) const;
    // Steps over one item (a nested object's header only).
    int32_t skip();
    // Steps over count bytes that are no tagged item (a message frame's
    // head); -1 without moving when fewer remain.
    int32_t skipRaw(uint32_t count) {
        if (count > remaining()) return -1;
        m_position += count;
        return 0;
    }
    // Closes the current object, skipping members the reader does not know.
    // Returns 0, or -1 when the buffer ends or holds garbage before the end.
    int32_t decodeSequenceEnd();
    // Records that an end item stood where a member was expected.
    void noteEnd();

    uint32_t getPosition() const { return m_position; }
    uint32_t getLength() const { return m_length; }
    uint32_t remaining() const { return m_length - m_position; }
    int32_t getDepth() const { return m_depth; }
    int32_t getState() const { return m_state; }
    const char* getData() const { return reinterpret_cast<const char*>(m_data); }
    void setWipe(bool wipe) { m_wipe = wipe; }

private:
    // -1 and nothing consumed unless the expected tag and size bytes are there;
    // 1 when the member is missing (end item); 0 when the tag matches and
    // size bytes follow it.
    int32_t begin(int32_t tag, uint32_t size);
    uint16_t get16(uint32_t at) const;
    uint32_t get32(uint32_t at) const;
    uint64_t get64(uint32_t at) const;
    int32_t readBytes(int32_t tag, const char*& data, uint32_t& length);

    const uint8_t* m_data;
    uint32_t m_length;
    uint32_t m_position = 0;
    int32_t m_depth = 0;
    int32_t m_state = STATE_NORMAL;
    int32_t m_savedDepth = 0;
    bool m_wipe = false;
};

}  // namespace Core
