#include "core/services/basic/MemberId.h"

#include <endian.h>

#include <cinttypes>
#include <cstdio>

#include "core/algorithms/Lookup3.h"
#include "core/lang/BigEndian.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Utils.h"

namespace Core {

MemberId::MemberId(uint64_t seconds, uint32_t address, uint16_t port, uint16_t millis)
    : m_seconds(htobe64(seconds)),
      m_address(htobe32(address)),
      m_port(htobe16(port)),
      m_millis(htobe16(millis)) {}

uint64_t MemberId::getSeconds() const { return be64toh(m_seconds); }
uint32_t MemberId::getAddress() const { return be32toh(m_address); }
uint16_t MemberId::getPort() const { return be16toh(m_port); }
uint16_t MemberId::getMilliseconds() const { return be16toh(m_millis); }
void MemberId::setSeconds(uint64_t seconds) { m_seconds = htobe64(seconds); }
void MemberId::setAddress(uint32_t address) { m_address = htobe32(address); }
void MemberId::setPort(uint16_t port) { m_port = htobe16(port); }
void MemberId::setMilliseconds(uint16_t millis) { m_millis = htobe16(millis); }

void MemberId::serialize(Encoder& encoder) const {
    encoder.writeUint64(getSeconds());
    encoder.writeUint32(getAddress());
    encoder.writeUint16(getPort());
    encoder.writeUint16(getMilliseconds());
}

int32_t MemberId::deserialize(Decoder& decoder) {
    // The decoder reads an end item as 0 without consuming it; the field is
    // left alone then.
    bool present = decoder.peekTag() != TAG_END;
    uint64_t seconds = 0;
    if (decoder.readUint64(seconds) != 0) return -1;
    if (present) setSeconds(seconds);

    present = decoder.peekTag() != TAG_END;
    uint32_t address = 0;
    if (decoder.readUint32(address) != 0) return -1;
    if (present) setAddress(address);

    present = decoder.peekTag() != TAG_END;
    uint16_t port = 0;
    if (decoder.readUint16(port) != 0) return -1;
    if (present) setPort(port);

    present = decoder.peekTag() != TAG_END;
    uint16_t millis = 0;
    if (decoder.readUint16(millis) != 0) return -1;
    if (present) setMilliseconds(millis);
    return 0;
}

StringValue MemberId::toString() const {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%" PRIx32 "-%x-%" PRIx64 "-%x", getAddress(),
                          static_cast<unsigned>(getPort()), getSeconds(),
                          static_cast<unsigned>(getMilliseconds()));
    return StringValue(buffer, static_cast<size_t>(n));
}

void MemberId::fromTokens(const TVector<std::string>& tokens) {
    // Parse failures are ignored on purpose: a bad field takes the reader's
    // value. Missing fields read as 0.
    Utils::Status& ignored = Utils::m_dontCare;
    const uint64_t n = tokens.size();
    setAddress(n > 0 ? Utils::xtoi32(tokens[0], ignored) : 0);
    setPort(static_cast<uint16_t>(n > 1 ? Utils::xtoi32(tokens[1], ignored) : 0));
    setSeconds(n > 2 ? Utils::xtoi64(tokens[2], ignored) : 0);
    setMilliseconds(static_cast<uint16_t>(n > 3 ? Utils::xtoi32(tokens[3], ignored) : 0));
}

void MemberId::fromString(const StringValue& text) {
    fromTokens(Utils::tokenize(text.str(), "-"));
}

void MemberId::fromString(const StringValue& text, TVector<std::string>& tokens) {
    tokens = Utils::tokenize(text.str(), "-");
    fromTokens(tokens);
}

StringValue MemberId::getIpAsStr() const {
    const uint32_t a = getAddress();
    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF,
                          (a >> 8) & 0xFF, a & 0xFF);
    return StringValue(buffer, static_cast<size_t>(n));
}

StringValue MemberId::toMemberName() const {
    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "%" PRIx32 "-%x", getAddress(),
                          static_cast<unsigned>(getPort()));
    return StringValue(buffer, static_cast<size_t>(n));
}

void MemberId::getWords(uint32_t words[4]) const {
    const unsigned char* image = reinterpret_cast<const unsigned char*>(this);
    for (int i = 0; i < 4; ++i) words[i] = BigEndian::read32(image + 4 * i);
}

uint64_t MemberId::hash(uint64_t seed) const {
    uint32_t words[4];
    getWords(words);
    return hashWords(words, 4, seed);
}

}  // namespace Core
