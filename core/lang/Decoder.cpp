#include "core/lang/Decoder.h"

#include <cstring>

#include "core/lang/BigEndian.h"

namespace Core {

Decoder::Decoder(const char* data, uint32_t length)
    : m_data(reinterpret_cast<const uint8_t*>(data)), m_length(data ? length : 0) {}

Decoder::~Decoder() {
    if (m_wipe && m_data) {
        volatile uint8_t* p = const_cast<uint8_t*>(m_data);
        for (uint32_t i = 0; i < m_length; ++i) p[i] = 0;
    }
}

int32_t Decoder::peekTag() const {
    if (m_position >= m_length) return -1;
    return m_data[m_position];
}

void Decoder::noteEnd() {
    if (m_state == STATE_NORMAL) {
        m_state = STATE_ENDED;
        m_savedDepth = m_depth;
    }
}

uint16_t Decoder::get16(uint32_t at) const { return BigEndian::read16(m_data + at); }

uint32_t Decoder::get32(uint32_t at) const { return BigEndian::read32(m_data + at); }

uint64_t Decoder::get64(uint32_t at) const { return BigEndian::read64(m_data + at); }

int32_t Decoder::begin(int32_t tag, uint32_t size) {
    int32_t t = peekTag();
    if (t == TAG_END) {
        noteEnd();
        return 1;
    }
    if (t != tag || remaining() - 1 < size) return -1;
    return 0;
}

int32_t Decoder::readNone() {
    int32_t r = begin(TYPE_NONE, 0);
    if (r == 0) m_position += 1;
    return r < 0 ? -1 : 0;
}

int32_t Decoder::readBool(bool& v) {
    int32_t r = begin(TYPE_BOOL, 1);
    if (r < 0) return -1;
    if (r == 1) {
        v = false;
        return 0;
    }
    v = m_data[m_position + 1] != 0;
    m_position += 2;
    return 0;
}

#define XQ_DECODE_FIXED(NAME, CTYPE, TAG, SIZE, EXPR)    \
    int32_t Decoder::NAME(CTYPE& v) {                    \
        int32_t r = begin(TAG, SIZE);                    \
        if (r < 0) return -1;                            \
        if (r == 1) {                                    \
            v = 0;                                       \
            return 0;                                    \
        }                                                \
        uint32_t at = m_position + 1;                    \
        v = static_cast<CTYPE>(EXPR);                    \
        m_position += 1 + (SIZE);                        \
        return 0;                                        \
    }

XQ_DECODE_FIXED(readInt8, int8_t, TYPE_INT8, 1, m_data[at])
XQ_DECODE_FIXED(readInt16, int16_t, TYPE_INT16, 2, get16(at))
XQ_DECODE_FIXED(readInt32, int32_t, TYPE_INT32, 4, get32(at))
XQ_DECODE_FIXED(readInt64, int64_t, TYPE_INT64, 8, get64(at))
XQ_DECODE_FIXED(readUint8, uint8_t, TYPE_UINT8, 1, m_data[at])
XQ_DECODE_FIXED(readUint16, uint16_t, TYPE_UINT16, 2, get16(at))
XQ_DECODE_FIXED(readUint32, uint32_t, TYPE_UINT32, 4, get32(at))
XQ_DECODE_FIXED(readUint64, uint64_t, TYPE_UINT64, 8, get64(at))

#undef XQ_DECODE_FIXED

int32_t Decoder::readFloat32(float& v) {
    int32_t r = begin(TYPE_FLOAT32, 4);
    if (r < 0) return -1;
    if (r == 1) {
        v = 0;
        return 0;
    }
    uint32_t bits = get32(m_position + 1);
    std::memcpy(&v, &bits, sizeof v);
    m_position += 5;
    return 0;
}

int32_t Decoder::readFloat64(double& v) {
    int32_t r = begin(TYPE_FLOAT64, 8);
    if (r < 0) return -1;
    if (r == 1) {
        v = 0;
        return 0;
    }
    uint64_t bits = get64(m_position + 1);
    std::memcpy(&v, &bits, sizeof v);
    m_position += 9;
    return 0;
}

int32_t Decoder::readBytes(int32_t tag, const char*& data, uint32_t& length) {
    int32_t r = begin(tag, 4);
    if (r < 0) return -1;
    if (r == 1) {
        data = nullptr;
        length = 0;
        return 0;
    }
    uint32_t n = get32(m_position + 1);
    if (remaining() - 5 < n) return -1;
    data = reinterpret_cast<const char*>(m_data + m_position + 5);
    length = n;
    m_position += 5 + n;
    return 0;
}

int32_t Decoder::readBlob(const char*& data, uint32_t& length) {
    return readBytes(TYPE_BLOB, data, length);
}

int32_t Decoder::readString(const char*& data, uint32_t& length) {
    return readBytes(TYPE_STRING, data, length);
}

int32_t Decoder::readDateTime(int16_t& year, int8_t& month, int8_t& day, int8_t& hour,
                              int8_t& minute, int8_t& second, int16_t& millis, bool& present) {
    int32_t r = begin(TYPE_DATE_TIME, 9);
    if (r < 0) return -1;
    if (r == 1) {
        present = false;
        return 0;
    }
    uint32_t at = m_position + 1;
    year = static_cast<int16_t>(get16(at));
    month = static_cast<int8_t>(m_data[at + 2]);
    day = static_cast<int8_t>(m_data[at + 3]);
    hour = static_cast<int8_t>(m_data[at + 4]);
    minute = static_cast<int8_t>(m_data[at + 5]);
    second = static_cast<int8_t>(m_data[at + 6]);
    millis = static_cast<int16_t>(get16(at + 7));
    present = true;
    m_position += 10;
    return 0;
}

int32_t Decoder::peekObjectHeader(const char*& name) const {
    name = nullptr;
    if (peekTag() != TAG_OBJECT_HEADER || remaining() < 5) return -1;
    uint32_t n = get32(m_position + 1);
    // The name must lie inside the buffer and end with its NUL.
    if (n == 0 || remaining() - 5 < n || m_data[m_position + 5 + n - 1] != 0) return -1;
    name = reinterpret_cast<const char*>(m_data + m_position + 5);
    return 0;
}

int32_t Decoder::readObjectHeader(const char*& name) {
    name = nullptr;
    int32_t t = peekTag();
    if (t == TAG_END) {
        noteEnd();
        ++m_depth;
        return 0;
    }
    if (m_depth >= MAX_DEPTH) return -1;
    if (peekObjectHeader(name) != 0) return -1;
    m_position += 5 + get32(m_position + 1);
    ++m_depth;
    return 0;
}

int32_t Decoder::skip() {
    int32_t t = peekTag();
    uint32_t size;
    switch (t) {
        case TYPE_NONE:
        case TAG_END: size = 1; break;
        case TYPE_BOOL:
        case TYPE_INT8:
        case TYPE_UINT8: size = 2; break;
        case TYPE_INT16:
        case TYPE_UINT16: size = 3; break;
        case TYPE_INT32:
        case TYPE_UINT32:
        case TYPE_FLOAT32: size = 5; break;
        case TYPE_INT64:
        case TYPE_UINT64:
        case TYPE_FLOAT64: size = 9; break;
        case TYPE_DATE_TIME: size = 10; break;
        case TYPE_BLOB:
        case TYPE_STRING:
        case TAG_OBJECT_HEADER: {
            if (remaining() < 5) return -1;
            uint64_t n = static_cast<uint64_t>(get32(m_position + 1)) + 5;
            if (n > remaining()) return -1;
            size = static_cast<uint32_t>(n);
            break;
        }
        default: return -1;  // tag 12, unknown tags, or no byte left
    }
    if (size > remaining()) return -1;
    m_position += size;
    return 0;
}

int32_t Decoder::decodeSequenceEnd() {
    for (;;) {
        int32_t t = peekTag();
        if (t < 0) return -1;
        int32_t d = m_depth;
        if (t == TAG_END) {
            --m_depth;
        } else if (t == TAG_OBJECT_HEADER) {
            if (m_depth >= MAX_DEPTH) return -1;
            ++m_depth;
        }
        if (m_state == STATE_NORMAL) {
            if (t == TAG_END) {
                ++m_position;
                return 0;
            }
            m_state = STATE_SKIPPING;
            m_savedDepth = d;
        } else if (m_state == STATE_ENDED) {
            if (t == TAG_END && d == m_savedDepth) {
                ++m_position;
                m_state = STATE_NORMAL;
                return 0;
            }
            if (t != TAG_END) {
                // Only an end item can follow an early end; anything else is
                // a malformed stream.
                if (t == TAG_OBJECT_HEADER) --m_depth;
                return -1;
            }
            // An inner object that ended early closes virtually; the
            // enclosing object consumes the end item.
            return 0;
        } else {  // skipping
            if (t == TAG_END && d == m_savedDepth) {
                ++m_position;
                m_state = STATE_NORMAL;
                return 0;
            }
        }
        if (skip() != 0) return -1;
    }
}

}  // namespace Core
