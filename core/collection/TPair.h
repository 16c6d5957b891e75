#pragma once

// TPair: two members held by value. Usable as a key of the ordered and hashed
// containers: ordered by the first members, then by the second; its hash is
// the sum of the members' hashes.

#include "core/collection/TComparator.h"

namespace Core {

template<class A, class B>
class TPair
{
public:
    TPair() : m_first(), m_second() {}
    TPair(const A& first, const B& second) : m_first(first), m_second(second) {}
    TPair(const TPair& other) = default;
    virtual ~TPair() = default;  // members are destroyed second first, then first

    TPair& operator=(const TPair& other)
    {
        if (this != &other) {
            m_first = other.m_first;
            m_second = other.m_second;
        }
        return *this;
    }

    A m_first;
    B m_second;
};

template<class A, class B>
struct TComparator<TPair<A, B>>
{
    static int64_t compare(const TPair<A, B>& a, const TPair<A, B>& b)
    {
        const int64_t r = TComparator<A>::compare(a.m_first, b.m_first);
        if (r != 0)
            return r;
        return TComparator<B>::compare(a.m_second, b.m_second);
    }

    static uint64_t hash(const TPair<A, B>& k)
    {
        return TComparator<A>::hash(k.m_first) + TComparator<B>::hash(k.m_second);
    }
};

}  // namespace Core
