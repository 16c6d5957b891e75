#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/collection/TComparator.h"
#include "core/collection/TVector.h"
#include "core/lang/StringValue.h"

namespace Core {

class Encoder;
class Decoder;

// The identity of a member process: when it was made (seconds and
// milliseconds) and the IPv4 address and port it listens on. A plain 16-byte
// value copied by value. Every field is held in network byte order, so the
// bytes in memory are the bytes on the wire and order, equality and hash all
// work on that image.
class MemberId {
public:
    MemberId() : m_seconds(0), m_address(0), m_port(0), m_millis(0) {}
    // Host-order values.
    MemberId(uint64_t seconds, uint32_t address, uint16_t port, uint16_t millis);

    uint64_t getSeconds() const;
    uint32_t getAddress() const;
    uint16_t getPort() const;
    uint16_t getMilliseconds() const;
    void setSeconds(uint64_t seconds);
    void setAddress(uint32_t address);
    void setPort(uint16_t port);
    void setMilliseconds(uint16_t millis);

    // Four items, no object header: uint64 seconds, uint32 address, uint16
    // port, uint16 milliseconds.
    void serialize(Encoder& encoder) const;
    // 0, or -1 at the first item of another tag (earlier fields keep their
    // new values). An end item in place of a field leaves that field as it
    // was and records the early end in the decoder.
    int32_t deserialize(Decoder& decoder);

    // address-port-seconds-millis in lower-case hex without leading zeros:
    // a000001-c350-ff-7b.
    StringValue toString() const;
    // Reads the first four "-"-separated fields as hexadecimal; a field that
    // does not parse takes what the reader returns, a missing one is 0.
    void fromString(const StringValue& text);
    // The same, and hands back every field of the text.
    void fromString(const StringValue& text, TVector<std::string>& tokens);
    // Sets the fields from text already split at "-".
    void fromTokens(const TVector<std::string>& tokens);
    // Dotted decimal: 10.0.0.1.
    StringValue getIpAsStr() const;
    // The address and port part of the text form: a000001-c350.
    StringValue toMemberName() const;

    // lookup3 hashword2 over the four big-endian words of the image.
    uint64_t hash(uint64_t seed = 0) const;
    // <0, 0, >0 as the 16-byte images compare as unsigned bytes.
    int compare(const MemberId& other) const { return std::memcmp(this, &other, sizeof(MemberId)); }
    // The image as four big-endian words, as the hashes read it.
    void getWords(uint32_t words[4]) const;

    bool operator==(const MemberId& o) const { return compare(o) == 0; }
    bool operator!=(const MemberId& o) const { return compare(o) != 0; }
    bool operator<(const MemberId& o) const { return compare(o) < 0; }
    bool operator<=(const MemberId& o) const { return compare(o) <= 0; }
    bool operator>(const MemberId& o) const { return compare(o) > 0; }
    bool operator>=(const MemberId& o) const { return compare(o) >= 0; }

private:
    uint64_t m_seconds;
    uint32_t m_address;
    uint16_t m_port;
    uint16_t m_millis;
};

static_assert(sizeof(MemberId) == 16, "a member id is its 16-byte wire image");
static_assert(std::is_trivially_copyable<MemberId>::value, "a member id is copied as bytes");

template <>
struct TComparator<MemberId> {
    static int64_t compare(const MemberId& a, const MemberId& b) {
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    static uint64_t hash(const MemberId& k) { return k.hash(0); }
};

}  // namespace Core
