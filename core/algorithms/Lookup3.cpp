#include "core/algorithms/Lookup3.h"

#include <cstring>

// Reads never go past the end of the key: whole 32-bit words are loaded only
// for the full 12-byte blocks, the last 0..12 bytes are assembled byte by byte.
// The published fast path that loads the last word whole and masks it reads
// beyond the key, which memory checkers rightly report; the results are the
// same either way.

namespace {

constexpr bool kLittleHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline uint32_t rot(uint32_t x, int k)
{
    return (x << k) | (x >> (32 - k));
}

inline void mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= c; a ^= rot(c, 4);  c += b;
    b -= a; b ^= rot(a, 6);  a += c;
    c -= b; c ^= rot(b, 8);  b += a;
    a -= c; a ^= rot(c, 16); c += b;
    b -= a; b ^= rot(a, 19); a += c;
    c -= b; c ^= rot(b, 4);  b += a;
}

inline void finalMix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    c ^= b; c -= rot(b, 14);
    a ^= c; a -= rot(c, 11);
    b ^= a; b -= rot(a, 25);
    c ^= b; c -= rot(b, 16);
    a ^= c; a -= rot(c, 4);
    b ^= a; b -= rot(a, 14);
    c ^= b; c -= rot(b, 24);
}

// Loads a 32-bit word in little-endian order; memcpy keeps it free of
// alignment and aliasing trouble and compiles to a single load.
inline uint32_t loadLittle(const uint8_t* p)
{
    if (kLittleHost) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint32_t loadBig(const uint8_t* p)
{
    if (kLittleHost) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_bswap32(v);
    }
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Mixes all blocks of the little-endian byte hash and adds the tail. Returns
// false for an empty tail, in which case the published code skips the final
// mixing.
bool littleBody(const void* key, size_t length, uint32_t& a, uint32_t& b, uint32_t& c)
{
    const uint8_t* k = static_cast<const uint8_t*>(key);
    while (length > 12) {
        a += loadLittle(k);
        b += loadLittle(k + 4);
        c += loadLittle(k + 8);
        mix(a, b, c);
        length -= 12;
        k += 12;
    }
    switch (length) {
    case 12: c += uint32_t(k[11]) << 24; [[fallthrough]];
    case 11: c += uint32_t(k[10]) << 16; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 8;   [[fallthrough]];
    case 9:  c += k[8];                  [[fallthrough]];
    case 8:  b += uint32_t(k[7]) << 24;  [[fallthrough]];
    case 7:  b += uint32_t(k[6]) << 16;  [[fallthrough]];
    case 6:  b += uint32_t(k[5]) << 8;   [[fallthrough]];
    case 5:  b += k[4];                  [[fallthrough]];
    case 4:  a += uint32_t(k[3]) << 24;  [[fallthrough]];
    case 3:  a += uint32_t(k[2]) << 16;  [[fallthrough]];
    case 2:  a += uint32_t(k[1]) << 8;   [[fallthrough]];
    case 1:  a += k[0]; return true;
    default: return false;
    }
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
    if (littleBody(key, length, a, b, c))
        finalMix(a, b, c);
    return c;
}

void hashlittle2(const void* key, size_t length, uint32_t* pc, uint32_t* pb)
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + static_cast<uint32_t>(length) + *pc;
    c += *pb;
    if (littleBody(key, length, a, b, c))
        finalMix(a, b, c);
    *pc = c;
    *pb = b;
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
