#pragma once

#include <cstdint>

#include "core/lang/StringValue.h"
#include "core/lang/Value.h"

namespace Core {

class Decoder;
class Encoder;
class Map;

// One message frame: an 8-byte head (magic, then the count of bytes that
// follow) and two tagged values, the header (the alias a dispatcher routes
// by) and the body. All integers are big-endian.
//
//   02 02 00 00 | 00 00 00 09 | 0E 00 00 00 03 61 62 00 | 00
//   magic         length        header "ab"               body none
//
// A plain value class owned by one thread.
class Msg {
public:
    static constexpr uint32_t MAGIC_NUMBER = 0x02020000;
    static constexpr uint32_t HEAD_SIZE = 8;
    // A none header and a none body.
    static constexpr uint32_t MIN_FRAME_SIZE = 10;

    // The largest frame (head included) a receiver accepts. A peer's declared
    // length above it is refused before any buffer is sized from it.
    static const char* const MAX_FRAME_SIZE_KEY;  // "transport.max_frame_size"
    static constexpr uint32_t DEFAULT_MAX_FRAME_SIZE = 256u * 1024u * 1024u;

    enum HeadCheck : int32_t {
        HEAD_OK = 0,         // frameSize holds the whole frame's size
        HEAD_SHORT = 1,      // fewer than 8 bytes: wait for more
        HEAD_BAD_MAGIC = 2,  // not a frame of this system: drop the connection
        HEAD_TOO_LARGE = 3,  // declared size above the limit: drop the connection
    };

    Msg() = default;
    Msg(const Value& header, const Value& body) : m_header(header), m_body(body) {}

    // Appends one frame at the encoder's end (bytes already there stay in
    // front). The encoder must hold a buffer; when it cannot grow, its failure
    // is latched (Encoder::hasFailed) and the frame must not be sent.
    void serialize(Encoder& encoder) const;
    // For a body that is a plain blob of blobLength bytes: appends the frame
    // up to the first byte of the blob's data (head, header, the blob item's
    // tag and length). Those bytes followed by the blob's data are exactly
    // what serialize writes, so a sender can write the data from the blob
    // itself. False when the frame would not fit its length field or the
    // encoder failed.
    bool serializeBlobPrefix(Encoder& encoder, uint64_t blobLength) const;

    // Reads one whole frame at the decoder's position and leaves the decoder
    // after it, so frames written back to back read one after the other: 0,
    // or -1 after logging under "transport". Never reads past the decoder's
    // bytes. The declared length is not compared with the values' size.
    int32_t deserialize(Decoder& decoder);
    // Split reading: the head and the header only, leaving the decoder on the
    // first byte of the body, so that a receiver can refuse a frame by its
    // alias; then, from the decoder's position, the body.
    int32_t deserializeToAlias(Decoder& decoder);
    int32_t deserializeFromAlias(Decoder& decoder);

    // The decoder's position after the last read, as an offset into its
    // bytes: after deserializeToAlias the first byte of the body, after the
    // other two the end of the frame.
    uint32_t getEndPosition() const { return m_next; }

    const Value& getHeader() const { return m_header; }
    const Value& getBody() const { return m_body; }
    void setHeader(const Value& header) { m_header = header; }
    void setBody(const Value& body) { m_body = body; }

    // Looks at the head of the frame at data, of which available bytes are
    // held: magic, and the frame's whole size (8 + declared length, computed
    // in 64 bits so it cannot wrap). HEAD_TOO_LARGE when that size exceeds
    // maxFrameSize. Reads nothing past available.
    static HeadCheck checkHead(const void* data, uint64_t available, uint32_t maxFrameSize,
                               uint32_t& magic, uint64_t& frameSize);
    // The limit configured under MAX_FRAME_SIZE_KEY (a number or a decimal
    // text); the default when absent, zero or unreadable, and never below
    // MIN_FRAME_SIZE.
    static uint32_t getMaxFrameSize(const Map* configuration);

    // Subjects whose frames carry credentials: a frame that fails to decode
    // is never dumped to the log when its header, or any of its bytes, names
    // one. Whoever defines such a subject registers it before its first frame
    // can arrive (the grid at process start-up); a subject is kept for the
    // life of the process, and registering it again changes nothing.
    static void addSensitiveSubject(const StringValue& subject);
    static bool isSensitive(const Value& header, const char* data, uint32_t length);

private:
    // Reads the head at the decoder's position and steps over it; -1 when
    // short.
    int32_t readHead(Decoder& decoder, uint32_t& magic, const char* caller);
    // Decodes one required value at the decoder's position.
    int32_t readValue(Decoder& decoder, Value& value);

    Value m_header;
    Value m_body;
    // The decoder's position after the last read.
    uint32_t m_next = 0;
};

}  // namespace Core
