#pragma once

// THashTable: chained hash table; THashSet and THashMap are the table with a
// key payload and a key-value payload.
//
// - Each node keeps the hash of its key, computed once at insertion, so that
//   resizing never calls the comparator. Two keys are equal when
//   compare(searched, stored) == 0; only the bucket of the searched key's hash
//   is looked at.
// - Growth is decided before the search: the first insert creates 2 buckets,
//   an insert into a table whose size has reached its capacity doubles it.
//   Erasing the last entry releases the bucket array; tables never shrink
//   otherwise.
// - Inserting an equal key overwrites the stored key (and value) and returns
//   false.
// - With ordered chains (setOrderedChains right after construction) every
//   chain is kept in descending key order, which findNear relies on.
// - Iteration is bucket order, then chain order; it changes on resize, which
//   also invalidates iterators.
//
// Access:
//   THashMap<uint64_t, int> m; m.insert(7, 1);
//   int* v = m.find(7);                                    // null when absent
//   for (THashMapPair<uint64_t, int>& p : m) p.m_key, p.m_value;
//   THashMap<uint64_t, int>::Iter it;
//   for (m.begin(it); !it.isEnd(); m.next(it)) it.key(), it.value();
//   m.find(it, 7); m.erase(it);      // erase leaves it at the following entry
//   THashSet<std::string> s; for (const std::string& k : s) ...;

#include <cstdint>

#include "core/collection/TComparator.h"

namespace Core {

template<class K>
struct THashSetConstPairRef
{
    explicit THashSetConstPairRef(const K& key) : m_key(&key) {}
    const K* m_key;
};

template<class K, class V>
struct THashMapConstPairRef
{
    THashMapConstPairRef(const K& key, const V& value) : m_key(&key), m_value(&value) {}
    const K* m_key;
    const V* m_value;
};

template<class K>
struct THashSetPair
{
    typedef THashSetConstPairRef<K> Ref;

    explicit THashSetPair(const Ref& r) : m_key(*r.m_key) {}
    void assign(const Ref& r)
    {
        if (&m_key != r.m_key)
            m_key = *r.m_key;
    }

    K m_key;
};

template<class K, class V>
struct THashMapPair
{
    typedef THashMapConstPairRef<K, V> Ref;

    explicit THashMapPair(const Ref& r) : m_key(*r.m_key), m_value(*r.m_value) {}
    void assign(const Ref& r)
    {
        if (&m_key != r.m_key)
            m_key = *r.m_key;
        if (&m_value != r.m_value)
            m_value = *r.m_value;
    }
    const K& key() const { return m_key; }
    V& value() { return m_value; }
    const V& value() const { return m_value; }

    K m_key;
    V m_value;
};

template<class P>
struct THashTableNode
{
    THashTableNode(const P& pair, uint64_t hash) : m_pair(pair), m_hash(hash) {}
    template<class R>
    THashTableNode(const R& r, uint64_t hash) : m_pair(r), m_hash(hash)
    {
    }

    P m_pair;
    uint64_t m_hash;
    THashTableNode* m_next = nullptr;
};

// Bucket of hash h: its low bits, h << shift >> shift on 64 bits.
inline uint64_t THashBucket(uint64_t h, uint32_t shift)
{
    return shift >= 64 ? 0 : (h << shift) >> shift;
}

// 65 minus the number of significant bits of n (65 for 0): 64 - log2(n) for
// the power-of-two capacities the tables use.
inline uint32_t THashCalcShift(uint64_t n)
{
    return n == 0 ? 65 : 65 - (64 - static_cast<uint32_t>(__builtin_clzll(n)));
}

inline void THashBumpCounter(int32_t& counter)
{
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1);
}

template<class K, class C, class P, class R>
class THashTable;

// The table, its bucket array and change counter when the iterator was
// positioned, the node (null at the end) and the bucket index (-1 at the end).
template<class K, class C, class P, class R>
class THashTableIterBase
{
public:
    typedef THashTable<K, C, P, R> Table;
    typedef THashTableNode<P> Node;

    THashTableIterBase() = default;

    Node* node() const { return m_node; }
    int64_t index() const { return m_index; }
    bool isEnd() const { return m_node == nullptr; }
    const Table* table() const { return m_table; }
    bool operator==(const THashTableIterBase& o) const { return m_node == o.m_node; }
    bool operator!=(const THashTableIterBase& o) const { return m_node != o.m_node; }

protected:
    friend class THashTable<K, C, P, R>;

    void stepForward()
    {
        if (m_table)
            m_table->next(*this);
    }

    const Table* m_table = nullptr;
    Node** m_buckets = nullptr;
    Node* m_node = nullptr;
    int64_t m_index = -1;
    int32_t m_changeCounter = -1;
};

template<class K, class C, class P, class R>
class THashTable
{
public:
    typedef THashTableNode<P> Node;
    typedef THashTableIterBase<K, C, P, R> IterBase;

    THashTable() = default;
    THashTable(const THashTable& other) { copy(other); }
    THashTable& operator=(const THashTable& other)
    {
        if (this != &other) {
            clear();
            copy(other);
        }
        return *this;
    }
    ~THashTable() { clear(); }

    uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint64_t capacity() const { return m_capacity; }
    uint32_t shift() const { return m_shift; }
    int32_t changeCounter() const { return m_changeCounter; }
    bool orderedChains() const { return m_orderedChains; }
    void setOrderedChains(bool ordered) { m_orderedChains = ordered; }

    // True when added; false when an equal key was found and overwritten.
    bool insert(const R& ref)
    {
        if (m_capacity == 0)
            toCapacity(2);
        else if (m_size >= m_capacity)
            toCapacity(2 * m_capacity);

        const K& key = *ref.m_key;
        const uint64_t h = C::hash(key);
        Node** head = &m_buckets[THashBucket(h, m_shift)];
        Node* prev = nullptr;
        Node* cur = *head;
        for (; cur; prev = cur, cur = cur->m_next) {
            const int64_t r = C::compare(key, cur->m_pair.m_key);
            if (r == 0) {
                cur->m_pair.assign(ref);
                return false;
            }
            if (m_orderedChains && r > 0)
                break;  // descending chain: the new key goes before the first smaller one
        }
        Node* n = new Node(ref, h);
        n->m_next = cur;
        if (prev)
            prev->m_next = n;
        else
            *head = n;
        ++m_size;
        return true;
    }

    // Positions it at the entry equal to key, or at the end.
    void find(IterBase& it, const K& key) const
    {
        reset(it);
        if (!m_buckets)
            return;
        const uint64_t b = THashBucket(C::hash(key), m_shift);
        for (Node* n = m_buckets[b]; n; n = n->m_next) {
            if (C::compare(key, n->m_pair.m_key) == 0) {
                it.m_node = n;
                it.m_index = static_cast<int64_t>(b);
                return;
            }
        }
    }

    // Positions it at the entry equal to key or at the place key would take
    // in iteration order: the first entry of key's chain that key does not
    // compare below, else the head of the next non-empty bucket, else the end.
    void findNear(IterBase& it, const K& key) const
    {
        reset(it);
        if (!m_buckets)
            return;
        const uint64_t b = THashBucket(C::hash(key), m_shift);
        for (Node* n = m_buckets[b]; n; n = n->m_next) {
            if (C::compare(key, n->m_pair.m_key) >= 0) {
                it.m_node = n;
                it.m_index = static_cast<int64_t>(b);
                return;
            }
        }
        scanFrom(it, b + 1);
    }

    void begin(IterBase& it) const
    {
        reset(it);
        scanFrom(it, 0);
    }

    void next(IterBase& it) const
    {
        if (!it.m_node)
            return;
        if (it.m_node->m_next) {
            it.m_node = it.m_node->m_next;
            return;
        }
        scanFrom(it, static_cast<uint64_t>(it.m_index) + 1);
    }

    // No backward iteration: the iterator stays where it is.
    void prev(IterBase&) const {}

    // Removes the entry at it and leaves it at the entry that followed; the
    // end position is ignored.
    void erase(IterBase& it)
    {
        Node* n = it.m_node;
        if (!n)
            return;
        IterBase following = it;
        next(following);

        Node** link = &m_buckets[THashBucket(n->m_hash, m_shift)];
        while (*link != n)
            link = &(*link)->m_next;
        *link = n->m_next;
        delete n;
        --m_size;

        if (m_size == 0) {
            toCapacity(0);
            reset(it);
        } else {
            it.m_node = following.m_node;
            it.m_index = following.m_index;
        }
    }

    void clear()
    {
        for (uint64_t i = 0; i < m_capacity; ++i) {
            Node* n = m_buckets[i];
            while (n) {
                Node* next = n->m_next;
                delete n;
                n = next;
            }
        }
        delete[] m_buckets;
        m_buckets = nullptr;
        m_size = 0;
        m_capacity = 0;
        THashBumpCounter(m_changeCounter);
    }

    // Clones other chain by chain; the target is expected empty (whatever it
    // held is dropped, not freed).
    void copy(const THashTable& other)
    {
        m_shift = other.m_shift;
        m_capacity = other.m_capacity;
        m_size = other.m_size;
        m_orderedChains = other.m_orderedChains;
        m_buckets = m_capacity ? new Node*[m_capacity]() : nullptr;
        for (uint64_t i = 0; i < m_capacity; ++i) {
            Node** tail = &m_buckets[i];
            for (const Node* n = other.m_buckets[i]; n; n = n->m_next) {
                *tail = new Node(n->m_pair, n->m_hash);
                tail = &(*tail)->m_next;
            }
        }
        THashBumpCounter(m_changeCounter);
    }

    // Rebuilds the bucket array with n buckets, moving the nodes (chosen by
    // their stored hash) and keeping the relative order of nodes that share a
    // new bucket, so growth keeps ordered chains ordered. n = 0 releases the
    // array and is meant for an empty table.
    void toCapacity(uint64_t n)
    {
        if (n == m_capacity)
            return;
        if (n == 0) {
            delete[] m_buckets;
            m_buckets = nullptr;
            m_capacity = 0;
            THashBumpCounter(m_changeCounter);
            return;
        }
        const uint32_t shift = calcShift(n);
        Node** buckets = new Node*[n]();
        Node** tails = new Node*[n]();
        for (uint64_t i = 0; i < m_capacity; ++i) {
            Node* node = m_buckets[i];
            while (node) {
                Node* next = node->m_next;
                const uint64_t b = THashBucket(node->m_hash, shift);
                node->m_next = nullptr;
                if (tails[b])
                    tails[b]->m_next = node;
                else
                    buckets[b] = node;
                tails[b] = node;
                node = next;
            }
        }
        delete[] tails;
        delete[] m_buckets;
        m_buckets = buckets;
        m_capacity = n;
        m_shift = shift;
        THashBumpCounter(m_changeCounter);
    }

    static uint32_t calcShift(uint64_t n) { return THashCalcShift(n); }

protected:
    void reset(IterBase& it) const
    {
        it.m_table = this;
        it.m_buckets = m_buckets;
        it.m_changeCounter = m_changeCounter;
        it.m_node = nullptr;
        it.m_index = -1;
    }

    // Head of the first non-empty bucket from index b on, else the end.
    void scanFrom(IterBase& it, uint64_t b) const
    {
        for (; b < m_capacity; ++b) {
            if (m_buckets[b]) {
                it.m_node = m_buckets[b];
                it.m_index = static_cast<int64_t>(b);
                return;
            }
        }
        it.m_node = nullptr;
        it.m_index = -1;
    }

    uint64_t m_capacity = 0;
    uint64_t m_size = 0;
    Node** m_buckets = nullptr;
    uint32_t m_shift = ~uint32_t(0);
    int32_t m_changeCounter = -1;
    bool m_orderedChains = false;
};

// Set iterators yield the key, which must not be changed in place.
template<class K, class C, class P, class R>
class THashTableIter : public THashTableIterBase<K, C, P, R>
{
public:
    const K& operator*() const { return this->m_node->m_pair.m_key; }
    const K* operator->() const { return &this->m_node->m_pair.m_key; }
    THashTableIter& operator++() { this->stepForward(); return *this; }
};

template<class K, class C, class P, class R>
class THashTableConstIter : public THashTableIterBase<K, C, P, R>
{
public:
    THashTableConstIter() = default;
    THashTableConstIter(const THashTableIter<K, C, P, R>& it) : THashTableIterBase<K, C, P, R>(it) {}

    const K& operator*() const { return this->m_node->m_pair.m_key; }
    const K* operator->() const { return &this->m_node->m_pair.m_key; }
    THashTableConstIter& operator++() { this->stepForward(); return *this; }
};

// Map iterators yield the pair (m_key, m_value); only the value may be changed.
template<class K, class V, class C>
class THashMapIter : public THashTableIterBase<K, C, THashMapPair<K, V>, THashMapConstPairRef<K, V>>
{
public:
    THashMapPair<K, V>& operator*() const { return this->m_node->m_pair; }
    THashMapPair<K, V>* operator->() const { return &this->m_node->m_pair; }
    const K& key() const { return this->m_node->m_pair.m_key; }
    V& value() const { return this->m_node->m_pair.m_value; }
    THashMapIter& operator++() { this->stepForward(); return *this; }
};

template<class K, class V, class C>
class THashMapConstIter : public THashTableIterBase<K, C, THashMapPair<K, V>, THashMapConstPairRef<K, V>>
{
    typedef THashTableIterBase<K, C, THashMapPair<K, V>, THashMapConstPairRef<K, V>> Base;

public:
    THashMapConstIter() = default;
    THashMapConstIter(const THashMapIter<K, V, C>& it) : Base(it) {}

    const THashMapPair<K, V>& operator*() const { return this->m_node->m_pair; }
    const THashMapPair<K, V>* operator->() const { return &this->m_node->m_pair; }
    const K& key() const { return this->m_node->m_pair.m_key; }
    const V& value() const { return this->m_node->m_pair.m_value; }
    THashMapConstIter& operator++() { this->stepForward(); return *this; }
};

template<class K, class C = TComparator<K>>
class THashSet : public THashTable<K, C, THashSetPair<K>, THashSetConstPairRef<K>>
{
    typedef THashTable<K, C, THashSetPair<K>, THashSetConstPairRef<K>> Base;

public:
    typedef THashTableIter<K, C, THashSetPair<K>, THashSetConstPairRef<K>> Iter;
    typedef THashTableConstIter<K, C, THashSetPair<K>, THashSetConstPairRef<K>> ConstIter;

    using Base::begin;
    using Base::find;
    using Base::insert;

    bool insert(const K& key) { return Base::insert(THashSetConstPairRef<K>(key)); }
    bool contains(const K& key) const
    {
        ConstIter it;
        this->find(it, key);
        return !it.isEnd();
    }

    Iter begin() const
    {
        Iter it;
        this->begin(it);
        return it;
    }
    Iter end() const { return Iter(); }
};

template<class K, class V, class C = TComparator<K>>
class THashMap : public THashTable<K, C, THashMapPair<K, V>, THashMapConstPairRef<K, V>>
{
    typedef THashTable<K, C, THashMapPair<K, V>, THashMapConstPairRef<K, V>> Base;

public:
    typedef THashMapIter<K, V, C> Iter;
    typedef THashMapConstIter<K, V, C> ConstIter;

    using Base::begin;
    using Base::find;
    using Base::insert;

    bool insert(const K& key, const V& value) { return Base::insert(THashMapConstPairRef<K, V>(key, value)); }

    // The stored value of key, or null.
    V* find(const K& key)
    {
        Iter it;
        this->find(it, key);
        return it.isEnd() ? nullptr : &it.value();
    }
    const V* find(const K& key) const
    {
        ConstIter it;
        this->find(it, key);
        return it.isEnd() ? nullptr : &it.value();
    }

    Iter begin()
    {
        Iter it;
        this->begin(it);
        return it;
    }
    Iter end() { return Iter(); }
    ConstIter begin() const
    {
        ConstIter it;
        this->begin(it);
        return it;
    }
    ConstIter end() const { return ConstIter(); }
};

}  // namespace Core
