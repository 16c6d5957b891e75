#pragma once

// lookup3: Bob Jenkins' public-domain hash family (2006). Every hash in the
// system goes through these functions, so they must keep returning exactly the
// published results; they are exported with C linkage so that every library of
// the system calls the same code.

#include <cstddef>
#include <cstdint>

extern "C" {

// Hash `length` 32-bit words; `initval` is the seed.
uint32_t hashword(const uint32_t* k, size_t length, uint32_t initval);

// Same as hashword, returning two hashes: on entry *pc is the primary and *pb
// the secondary seed; on return *pc is the primary and *pb the secondary hash.
void hashword2(const uint32_t* k, size_t length, uint32_t* pc, uint32_t* pb);

// Hash `length` bytes read in little-endian word order.
uint32_t hashlittle(const void* key, size_t length, uint32_t initval);

// Two-result form of hashlittle, seeds and results as for hashword2.
void hashlittle2(const void* key, size_t length, uint32_t* pc, uint32_t* pb);

// Hash `length` bytes read in big-endian word order.
uint32_t hashbig(const void* key, size_t length, uint32_t initval);

}  // extern "C"

namespace Core {

// The byte hash itself, inline: the hashed containers call it for every
// lookup, and for the short keys they mostly hold the call would cost as
// much as the hashing. hashlittle and hashlittle2 are built on it.
namespace Lookup3 {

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

// A 32-bit word in little-endian order; memcpy keeps it free of alignment
// and aliasing trouble and compiles to a single load.
inline uint32_t loadLittle(const uint8_t* p)
{
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        uint32_t v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Mixes all blocks of the little-endian byte hash and adds the tail. Returns
// false for an empty tail, in which case the published code skips the final
// mixing. Only bytes of the key are read: whole words where the tail has
// them (the sum of a word's bytes, each shifted to its place, is the word),
// the last 1..3 bytes one by one. The published fast path reads beyond the
// key and masks; the results are the same.
inline bool littleBody(const void* key, size_t length, uint32_t& a, uint32_t& b, uint32_t& c)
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
    case 12: c += loadLittle(k + 8); b += loadLittle(k + 4); a += loadLittle(k); return true;
    case 11: c += uint32_t(k[10]) << 16; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 8;   [[fallthrough]];
    case 9:  c += k[8];                  [[fallthrough]];
    case 8:  b += loadLittle(k + 4); a += loadLittle(k); return true;
    case 7:  b += uint32_t(k[6]) << 16;  [[fallthrough]];
    case 6:  b += uint32_t(k[5]) << 8;   [[fallthrough]];
    case 5:  b += k[4];                  [[fallthrough]];
    case 4:  a += loadLittle(k); return true;
    case 3:  a += uint32_t(k[2]) << 16;  [[fallthrough]];
    case 2:  a += uint32_t(k[1]) << 8;   [[fallthrough]];
    case 1:  a += k[0]; return true;
    default: return false;
    }
}

// hashlittle2: *pc and *pb are the seeds on entry, the hashes on return.
inline void little2(const void* key, size_t length, uint32_t* pc, uint32_t* pb)
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + static_cast<uint32_t>(length) + *pc;
    c += *pb;
    if (littleBody(key, length, a, b, c))
        finalMix(a, b, c);
    *pc = c;
    *pb = b;
}

}  // namespace Lookup3

// The system's 64-bit convention: the high half of the seed is the primary
// initial value, the low half the secondary; the result is primary << 32 |
// secondary.
inline uint64_t hashBytes(const void* p, size_t n, uint64_t seed = 0)
{
    uint32_t c = static_cast<uint32_t>(seed >> 32);
    uint32_t b = static_cast<uint32_t>(seed);
    Lookup3::little2(p, n, &c, &b);
    return (static_cast<uint64_t>(c) << 32) | b;
}

inline uint64_t hashWords(const uint32_t* k, size_t n, uint64_t seed = 0)
{
    uint32_t c = static_cast<uint32_t>(seed >> 32);
    uint32_t b = static_cast<uint32_t>(seed);
    hashword2(k, n, &c, &b);
    return (static_cast<uint64_t>(c) << 32) | b;
}

}  // namespace Core
