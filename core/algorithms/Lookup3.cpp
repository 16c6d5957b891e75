#include "core/algorithms/Lookup3.h"

#include <cstring>

// The little-endian byte hash is inline in the header; the word hash and the
// big-endian byte hash are here.

namespace {

using Core::Lookup3::finalMix;
using Core::Lookup3::mix;

constexpr bool kLittleHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline uint32_t loadBig(const uint8_t* p)
{
    if (kLittleHost) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap32(v);
    }
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void wordBody(const uint32_t* k, size_t length, uint32_t& a, uint32_t& b, uint32_t& c)
{
    while (length > 3) {
        a += k[0];
        b += k[1];
        c += k[2];
        mix(a, b, c);
        length -= 3;
        k += 3;
    }
    switch (length) {
    case 3: c += k[2]; [[fallthrough]];
    case 2: b += k[1]; [[fallthrough]];
    case 1: a += k[0]; finalMix(a, b, c); break;
    default: break;
    }
}

}  // namespace

extern "C" {

uint32_t hashword(const uint32_t* k, size_t length, uint32_t initval)
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + (static_cast<uint32_t>(length) << 2) + initval;
    wordBody(k, length, a, b, c);
    return c;
}

void hashword2(const uint32_t* k, size_t length, uint32_t* pc, uint32_t* pb)
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + static_cast<uint32_t>(length << 2) + *pc;
    c += *pb;
    wordBody(k, length, a, b, c);
    *pc = c;
    *pb = b;
}

uint32_t hashlittle(const void* key, size_t length, uint32_t initval)
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + static_cast<uint32_t>(length) + initval;
    if (Core::Lookup3::littleBody(key, length, a, b, c))
        finalMix(a, b, c);
    return c;
}

void hashlittle2(const void* key, size_t length, uint32_t* pc, uint32_t* pb)
{
    Core::Lookup3::little2(key, length, pc, pb);
}

uint32_t hashbig(const void* key, size_t length, uint32_t initval)
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + static_cast<uint32_t>(length) + initval;
    const uint8_t* k = static_cast<const uint8_t*>(key);
    while (length > 12) {
        a += loadBig(k);
        b += loadBig(k + 4);
        c += loadBig(k + 8);
        mix(a, b, c);
        length -= 12;
        k += 12;
    }
    switch (length) {
    case 12: c += k[11];                 [[fallthrough]];
    case 11: c += uint32_t(k[10]) << 8;  [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 16;  [[fallthrough]];
    case 9:  c += uint32_t(k[8]) << 24;  [[fallthrough]];
    case 8:  b += k[7];                  [[fallthrough]];
    case 7:  b += uint32_t(k[6]) << 8;   [[fallthrough]];
    case 6:  b += uint32_t(k[5]) << 16;  [[fallthrough]];
    case 5:  b += uint32_t(k[4]) << 24;  [[fallthrough]];
    case 4:  a += k[3];                  [[fallthrough]];
    case 3:  a += uint32_t(k[2]) << 8;   [[fallthrough]];
    case 2:  a += uint32_t(k[1]) << 16;  [[fallthrough]];
    case 1:  a += uint32_t(k[0]) << 24; break;
    default: return c;
    }
    finalMix(a, b, c);
    return c;
}

}  // extern "C"
