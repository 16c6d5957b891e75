#pragma once

#include <cstdint>
#include <cstring>

namespace Core {

// Reads and writes of unsigned integers in network (big-endian) byte order at
// any address: the wire encoding, tuple images and frame heads all use them.
// memcpy keeps them free of alignment and aliasing trouble and compiles to a
// load or store and a byte swap.
class BigEndian {
public:
    static uint16_t read16(const void* p)
    {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return toHost(v);
    }
    static uint32_t read32(const void* p)
    {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return toHost(v);
    }
    static uint64_t read64(const void* p)
    {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return toHost(v);
    }

    static void write16(void* p, uint16_t v)
    {
        v = toHost(v);
        std::memcpy(p, &v, sizeof v);
    }
    static void write32(void* p, uint32_t v)
    {
        v = toHost(v);
        std::memcpy(p, &v, sizeof v);
    }
    static void write64(void* p, uint64_t v)
    {
        v = toHost(v);
        std::memcpy(p, &v, sizeof v);
    }

private:
    // The swap between network and host order (its own inverse).
    static constexpr bool LITTLE_HOST = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    static uint16_t toHost(uint16_t v) { return LITTLE_HOST ? __builtin_bswap16(v) : v; }
    static uint32_t toHost(uint32_t v) { return LITTLE_HOST ? __builtin_bswap32(v) : v; }
    static uint64_t toHost(uint64_t v) { return LITTLE_HOST ? __builtin_bswap64(v) : v; }
};

}  // namespace Core
