#pragma once

// Key policy of the ordered and hashed containers: a three-way comparison
// (negative, zero, positive) and a 64-bit hash. The primary template covers
// arithmetic types, enumerations, raw pointers and std::string; the system's
// own key types specialise TComparator in their own headers.

#include <cstdint>
#include <string>
#include <type_traits>

#include "core/algorithms/Lookup3.h"

namespace Core {

template<class K>
struct TComparator
{
    static_assert(std::is_arithmetic<K>::value || std::is_enum<K>::value || std::is_pointer<K>::value,
                  "TComparator has no ordering for this key type; specialise it");

    static int64_t compare(const K& a, const K& b)
    {
        if constexpr (std::is_pointer<K>::value) {
            // By address; relational operators on unrelated pointers are unspecified.
            const uintptr_t x = reinterpret_cast<uintptr_t>(a);
            const uintptr_t y = reinterpret_cast<uintptr_t>(b);
            return x < y ? -1 : (y < x ? 1 : 0);
        } else {
            return a < b ? -1 : (b < a ? 1 : 0);
        }
    }

    static uint64_t hash(const K& k)
    {
        return hashBytes(&k, sizeof(K), 0);
    }
};

template<>
struct TComparator<std::string>
{
    static int64_t compare(const std::string& a, const std::string& b)
    {
        return a.compare(b);
    }

    static uint64_t hash(const std::string& k)
    {
        return hashBytes(k.data(), k.size(), 0);
    }
};

}  // namespace Core
