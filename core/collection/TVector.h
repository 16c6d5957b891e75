#pragma once

// TVector: growable contiguous array holding its elements by value, in slots
// taken from the C heap. Capacity grows 0 -> 2 -> 4 -> 8 ... and never shrinks.
//
// Relocation: element types for which TIsRelocatable<T> holds are moved as raw
// bytes (realloc, memmove), which is what makes appending cheap for values,
// counted references and plain records. Other types (std::string keeps a
// pointer into itself) are moved one by one with their move constructor.
// Specialise TIsRelocatable to true for a type whose bytes may be moved even
// though it is not trivially copyable.
//
// Iterators hold the vector and an index; index ~0 (END) is the end position.
//
//   TVector<int> v; v.push_back(1);
//   for (int& x : v) ...;
//   for (TVectorIter<int> it = v.begin(); it != v.end(); ++it) it.index();

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/collection/TComparator.h"

namespace Core {

template<class T>
struct TIsRelocatable : std::is_trivially_copyable<T>
{
};

template<class T>
class TVector;

template<class T>
class TVectorIterBase
{
public:
    static constexpr uint64_t END = ~uint64_t(0);

    TVectorIterBase() = default;
    TVectorIterBase(const TVector<T>* vector, uint64_t index) : m_vector(vector), m_index(index) {}

    uint64_t index() const { return m_index; }
    bool isEnd() const { return m_index == END; }
    const TVector<T>* vector() const { return m_vector; }

    bool operator==(const TVectorIterBase& o) const { return m_index == o.m_index && m_vector == o.m_vector; }
    bool operator!=(const TVectorIterBase& o) const { return !(*this == o); }

protected:
    // The end position stays put on a forward step.
    void stepForward(uint64_t n)
    {
        if (m_index == END)
            return;
        m_index += n;
        if (m_index >= m_vector->size())
            m_index = END;
    }

    // The end position steps back to the last element, index 0 to the end.
    void stepBack() { m_index = m_index == END ? m_vector->size() - 1 : m_index - 1; }

    const TVector<T>* m_vector = nullptr;
    uint64_t m_index = END;
};

template<class T>
class TVectorIter : public TVectorIterBase<T>
{
public:
    TVectorIter() = default;
    TVectorIter(TVector<T>* vector, uint64_t index) : TVectorIterBase<T>(vector, index) {}

    T& operator*() const { return (*mutableVector())[this->m_index]; }
    T* operator->() const { return &**this; }

    TVectorIter& operator++() { this->stepForward(1); return *this; }
    TVectorIter operator++(int) { TVectorIter r = *this; this->stepForward(1); return r; }
    TVectorIter& operator--() { this->stepBack(); return *this; }
    TVectorIter operator--(int) { TVectorIter r = *this; this->stepBack(); return r; }
    TVectorIter& operator+=(uint64_t n) { this->stepForward(n); return *this; }

private:
    // Made from a non-const vector, so handing out mutable access is sound.
    TVector<T>* mutableVector() const { return const_cast<TVector<T>*>(this->m_vector); }
};

template<class T>
class TVectorConstIter : public TVectorIterBase<T>
{
public:
    TVectorConstIter() = default;
    TVectorConstIter(const TVector<T>* vector, uint64_t index) : TVectorIterBase<T>(vector, index) {}
    TVectorConstIter(const TVectorIter<T>& it) : TVectorIterBase<T>(it) {}

    const T& operator*() const { return (*this->m_vector)[this->m_index]; }
    const T* operator->() const { return &**this; }

    TVectorConstIter& operator++() { this->stepForward(1); return *this; }
    TVectorConstIter operator++(int) { TVectorConstIter r = *this; this->stepForward(1); return r; }
    TVectorConstIter& operator--() { this->stepBack(); return *this; }
    TVectorConstIter operator--(int) { TVectorConstIter r = *this; this->stepBack(); return r; }
    TVectorConstIter& operator+=(uint64_t n) { this->stepForward(n); return *this; }
};

template<class T>
class TVector
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "TVector slots come from malloc");

public:
    typedef TVectorIter<T> Iter;
    typedef TVectorConstIter<T> ConstIter;
    static constexpr uint64_t END = TVectorIterBase<T>::END;

    TVector() = default;
    TVector(const TVector& other) { insert(end(), other.begin(), other.end()); }

    ~TVector()
    {
        clear();
        std::free(static_cast<void*>(m_items));
    }

    TVector& operator=(const TVector& other)
    {
        if (this != &other) {
            clear();
            insert(end(), other.begin(), other.end());
        }
        return *this;
    }

    // Appending a vector to itself appends a copy of what was there before.
    TVector& operator+=(const TVector& other)
    {
        if (this == &other) {
            TVector snapshot(other);
            insert(end(), snapshot.begin(), snapshot.end());
        } else {
            insert(end(), other.begin(), other.end());
        }
        return *this;
    }

    uint64_t size() const { return m_size; }
    uint64_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }

    // Indices outside [0, size) are outside the contract.
    T& operator[](uint64_t i) { return m_items[i]; }
    const T& operator[](uint64_t i) const { return m_items[i]; }
    T* data() { return m_items; }
    const T* data() const { return m_items; }
    T& front() { return m_items[0]; }
    const T& front() const { return m_items[0]; }
    T& back() { return m_items[m_size - 1]; }
    const T& back() const { return m_items[m_size - 1]; }

    Iter begin() { return Iter(this, m_size ? 0 : END); }
    Iter end() { return Iter(this, END); }
    ConstIter begin() const { return ConstIter(this, m_size ? 0 : END); }
    ConstIter end() const { return ConstIter(this, END); }

    void push_back(const T& value)
    {
        if (m_size == m_capacity) {
            if (owns(&value)) {
                // Growing moves the slots, and value with them.
                T copy(value);
                grow();
                new (static_cast<void*>(m_items + m_size)) T(std::move(copy));
                ++m_size;
                return;
            }
            grow();
        }
        new (static_cast<void*>(m_items + m_size)) T(value);
        ++m_size;
    }

    void pop_back()
    {
        if (m_size == 0)
            return;
        --m_size;
        m_items[m_size].~T();
    }

    void grow() { relocate(m_capacity == 0 ? 2 : m_capacity * 2); }

    // Copies [first, last) in before position (the end position appends). The
    // range may come from this vector.
    void insert(const TVectorIterBase<T>& position, const TVectorIterBase<T>& first, const TVectorIterBase<T>& last)
    {
        const TVector* source = first.vector();
        uint64_t count = 0;
        if (!first.isEnd())
            count = (last.isEnd() ? source->m_size : last.index()) - first.index();
        if (count == 0)
            return;
        if (source == this) {
            TVector range;
            range.insert(range.end(), first, last);
            insert(position, range.begin(), range.end());
            return;
        }

        uint64_t capacity = m_capacity == 0 ? 2 : m_capacity;
        while (capacity < m_size + count)
            capacity *= 2;
        if (capacity != m_capacity)
            relocate(capacity);

        const uint64_t at = position.isEnd() ? m_size : position.index();
        moveUp(at, count);
        const T* from = source->m_items + first.index();
        for (uint64_t i = 0; i < count; ++i)
            new (static_cast<void*>(m_items + at + i)) T(from[i]);
        m_size += count;
    }

    // Destroys the element and moves the following ones down; the end position
    // is ignored.
    void erase(const TVectorIterBase<T>& it)
    {
        if (it.isEnd() || it.index() >= m_size)
            return;
        const uint64_t at = it.index();
        m_items[at].~T();
        if constexpr (TIsRelocatable<T>::value) {
            std::memmove(static_cast<void*>(m_items + at), static_cast<const void*>(m_items + at + 1),
                         (m_size - at - 1) * sizeof(T));
        } else {
            for (uint64_t i = at; i + 1 < m_size; ++i) {
                new (static_cast<void*>(m_items + i)) T(std::move(m_items[i + 1]));
                m_items[i + 1].~T();
            }
        }
        --m_size;
    }

    // Destroys the elements and keeps the slots.
    void clear()
    {
        for (uint64_t i = 0; i < m_size; ++i)
            m_items[i].~T();
        m_size = 0;
    }

private:
    bool owns(const T* p) const
    {
        // Compared as integers: relational operators across arrays are unspecified.
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        const uintptr_t lo = reinterpret_cast<uintptr_t>(m_items);
        return m_items && a >= lo && a < lo + m_size * sizeof(T);
    }

    void relocate(uint64_t capacity)
    {
        T* items;
        if constexpr (TIsRelocatable<T>::value) {
            items = static_cast<T*>(std::realloc(static_cast<void*>(m_items), capacity * sizeof(T)));
            if (!items)
                std::abort();
        } else {
            items = static_cast<T*>(std::malloc(capacity * sizeof(T)));
            if (!items)
                std::abort();
            for (uint64_t i = 0; i < m_size; ++i) {
                new (static_cast<void*>(items + i)) T(std::move(m_items[i]));
                m_items[i].~T();
            }
            std::free(static_cast<void*>(m_items));
        }
        m_items = items;
        m_capacity = capacity;
    }

    // Opens a gap of count raw slots at index at; capacity is already enough.
    void moveUp(uint64_t at, uint64_t count)
    {
        if constexpr (TIsRelocatable<T>::value) {
            std::memmove(static_cast<void*>(m_items + at + count), static_cast<const void*>(m_items + at),
                         (m_size - at) * sizeof(T));
        } else {
            for (uint64_t i = m_size; i > at; --i) {
                new (static_cast<void*>(m_items + i - 1 + count)) T(std::move(m_items[i - 1]));
                m_items[i - 1].~T();
            }
        }
    }

    uint64_t m_capacity = 0;
    uint64_t m_size = 0;
    T* m_items = nullptr;
};

// First position in [first, last) whose element equals value (neither
// compares below the other, the searched value first), or last.
template<class It, class V>
It TFind(It first, const It& last, const V& value)
{
    for (; first != last; ++first) {
        if (TComparator<V>::compare(value, *first) >= 0 && TComparator<V>::compare(*first, value) >= 0)
            return first;
    }
    return last;
}

}  // namespace Core
