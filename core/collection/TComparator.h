#pragma once

// Key policy of the ordered and hashed containers: a three-way comparison
// (negative, zero, positive) and a 64-bit hash. The primary template covers
// arithmetic types, enumerations, raw pointers and std::string; the system's
// own key types specialise TComparator in their own headers, with the hashes
// their formats define. The plain types here are no key of any format, so
// their hashes are chosen for speed alone: a 64-bit mixer for the scalars,
// the standard library's string hash for strings.

#include <cstdint>
#include <functional>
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
        if constexpr (sizeof(K) <= sizeof(uint64_t) && !std::is_floating_point<K>::value) {
            uint64_t x;
            if constexpr (std::is_pointer<K>::value)
                x = reinterpret_cast<uintptr_t>(k);
            else
                x = static_cast<uint64_t>(k);
            // MurmurHash3's finaliser: every input bit reaches the low bits
            // that choose the bucket.
            x ^= x >> 33;
            x *= 0xff51afd7ed558ccdull;
            x ^= x >> 33;
            x *= 0xc4ceb9fe1a85ec53ull;
            x ^= x >> 33;
            return x;
        } else {
            return hashBytes(&k, sizeof(K), 0);
        }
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
        return std::hash<std::string>()(k);
    }
};

// Whether C's comparison is antisymmetric by construction (compare(a, b) < 0
// exactly when compare(b, a) > 0), as the plain types' comparisons above are.
// The trees then settle each step with one comparison instead of two.
template<class C>
struct TIsAntisymmetric : std::false_type
{
};

template<class K>
struct TIsAntisymmetric<TComparator<K>>
    : std::integral_constant<bool, std::is_arithmetic<K>::value || std::is_enum<K>::value ||
                                       std::is_pointer<K>::value || std::is_same<K, std::string>::value>
{
};

// Whether keys that C compares equal always have equal hashes, as for the
// integers, pointers and strings above (not floating point: 0.0 and -0.0 are
// equal with different bytes). Hash tables then compare the stored hash
// before the key; for other comparators the key comparison alone decides, as
// it always has.
template<class C>
struct TEqualKeysHashAlike : std::false_type
{
};

template<class K>
struct TEqualKeysHashAlike<TComparator<K>>
    : std::integral_constant<bool, std::is_integral<K>::value || std::is_enum<K>::value ||
                                       std::is_pointer<K>::value || std::is_same<K, std::string>::value>
{
};

}  // namespace Core
