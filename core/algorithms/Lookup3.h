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

// The system's 64-bit convention: the high half of the seed is the primary
// initial value, the low half the secondary; the result is primary << 32 |
// secondary.
inline uint64_t hashBytes(const void* p, size_t n, uint64_t seed = 0)
{
    uint32_t c = static_cast<uint32_t>(seed >> 32);
    uint32_t b = static_cast<uint32_t>(seed);
    hashlittle2(p, n, &c, &b);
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
