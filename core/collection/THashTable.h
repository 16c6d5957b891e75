#pragma once

// THashTable: chained hash table; THashSet and THashMap are the table with a
// key payload and a key-value payload.
//
// - Each node keeps the hash of its key, computed once at insertion, so that
//   resizing never calls the comparator. Two keys are equal when
//   compare(searched, stored) == 0; only the bucket of the searched key's hash
//   is looked at. For comparators whose equal keys always hash alike
//   (TEqualKeysHashAlike) the stored hash is compared first, which skips most
//   key comparisons with the same outcome.
// - THashChains is the bucket array and its chains, shared with
//   TLinkedHashTable (which adds the insertion-order list).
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
    Ref ref() const { return Ref(m_key); }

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
    Ref ref() const { return Ref(m_key, m_value); }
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

// The bucket array and its chains, for tables whose nodes carry m_pair (with
// m_key), m_hash and m_next: lookup, unlinking and rebuilding, and the
// counters every table reports.
template<class K, class C, class Node>
class THashChains
{
public:
    uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint64_t capacity() const { return m_capacity; }
    uint32_t shift() const { return m_shift; }
    int32_t changeCounter() const { return m_changeCounter; }

    static uint32_t calcShift(uint64_t n) { return THashCalcShift(n); }

protected:
    THashChains() = default;
    THashChains(const THashChains&) = delete;
    THashChains& operator=(const THashChains&) = delete;
    ~THashChains() { delete[] m_buckets; }

    uint64_t bucketOf(uint64_t h) const { return THashBucket(h, m_shift); }

    // The link that holds the node equal to key (of hash h), or the empty link
    // at the end of its chain. Needs the bucket array.
    Node** findLink(const K& key, uint64_t h) const
    {
        Node** link = &m_buckets[bucketOf(h)];
        for (; *link; link = &(*link)->m_next) {
            if constexpr (TEqualKeysHashAlike<C>::value) {
                if ((*link)->m_hash != h)
                    continue;
            }
            if (C::compare(key, (*link)->m_pair.m_key) == 0)
                break;
        }
        return link;
    }

    // The node equal to key (of hash h), or null.
    Node* findNode(const K& key, uint64_t h) const
    {
        return m_buckets ? *findLink(key, h) : nullptr;
    }

    // Takes n out of its chain; the node itself is left to the caller.
    void unlink(Node* n)
    {
        Node** link = &m_buckets[bucketOf(n->m_hash)];
        while (*link != n)
            link = &(*link)->m_next;
        *link = n->m_next;
    }

    // Replaces the bucket array by one of n buckets (none for 0, meant for an
    // empty table). forEach(f) calls f on every node, in the order that nodes
    // sharing a new bucket are to keep; each is chosen by its stored hash and
    // hung at the end of its new chain (f may change the node's m_next).
    template<class ForEach>
    void rebuild(uint64_t n, ForEach forEach)
    {
        if (n == m_capacity)
            return;
        Node** buckets = nullptr;
        if (n != 0) {
            const uint32_t shift = calcShift(n);
            buckets = new Node*[n]();
            Node** tails = new Node*[n]();
            forEach([&](Node* node) {
                const uint64_t b = THashBucket(node->m_hash, shift);
                node->m_next = nullptr;
                if (tails[b])
                    tails[b]->m_next = node;
                else
                    buckets[b] = node;
                tails[b] = node;
            });
            delete[] tails;
            m_shift = shift;
        }
        delete[] m_buckets;
        m_buckets = buckets;
        m_capacity = n;
        THashBumpCounter(m_changeCounter);
    }

    // The capacity an insert needs first: 2 buckets for the first entry, twice
    // as many once the size has reached the capacity.
    uint64_t capacityForInsert() const
    {
        if (m_capacity == 0)
            return 2;
        return m_size >= m_capacity ? 2 * m_capacity : m_capacity;
    }

    uint64_t m_capacity = 0;
    uint64_t m_size = 0;
    Node** m_buckets = nullptr;
    uint32_t m_shift = ~uint32_t(0);
    int32_t m_changeCounter = -1;
};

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
class THashTable : public THashChains<K, C, THashTableNode<P>>
{
    typedef THashChains<K, C, THashTableNode<P>> Chains;

public:
    typedef THashTableNode<P> Node;
    typedef THashTableIterBase<K, C, P, R> IterBase;

    THashTable() = default;
    THashTable(const THashTable& other) : Chains() { copy(other); }
    THashTable& operator=(const THashTable& other)
    {
        if (this != &other) {
            clear();
            copy(other);
        }
        return *this;
    }
    ~THashTable() { clear(); }

    bool orderedChains() const { return m_orderedChains; }
    void setOrderedChains(bool ordered) { m_orderedChains = ordered; }

    // True when added; false when an equal key was found and overwritten.
    bool insert(const R& ref)
    {
        toCapacity(this->capacityForInsert());
        const K& key = *ref.m_key;
        const uint64_t h = C::hash(key);
        Node** link;
        if (m_orderedChains) {
            link = &this->m_buckets[this->bucketOf(h)];
            for (; *link; link = &(*link)->m_next) {
                const int64_t r = C::compare(key, (*link)->m_pair.m_key);
                if (r == 0)
                    break;
                if (r > 0) {
                    // Descending chain: the new key goes before the first
                    // smaller one.
                    Node* n = new Node(ref, h);
                    n->m_next = *link;
                    *link = n;
                    ++this->m_size;
                    return true;
                }
            }
        } else {
            link = this->findLink(key, h);
        }
        if (*link) {
            (*link)->m_pair.assign(ref);
            return false;
        }
        *link = new Node(ref, h);
        ++this->m_size;
        return true;
    }

    // The node of the entry equal to key, or null.
    // An empty table is answered without hashing the key, which for tuple
    // keys costs more than the search.
    Node* findNode(const K& key) const { return this->m_buckets ? Chains::findNode(key, C::hash(key)) : nullptr; }

    // Nodes in iteration order: the first, the one after n, the last (a walk
    // of the whole table: chains only lead forward); null past either end.
    Node* first() const { return nodeFrom(0); }
    Node* nextNode(const Node* n) const
    {
        return n->m_next ? n->m_next : nodeFrom(this->bucketOf(n->m_hash) + 1);
    }
    Node* last() const
    {
        Node* n = first();
        if (n)
            for (Node* next = nextNode(n); next; next = nextNode(next))
                n = next;
        return n;
    }

    // Unlinks and frees a node of this table.
    void eraseNode(Node* n)
    {
        this->unlink(n);
        delete n;
        if (--this->m_size == 0)
            toCapacity(0);
    }

    // Removes the entry equal to key; false when there is none.
    bool erase(const K& key)
    {
        if (!this->m_buckets)
            return false;
        Node* n = *this->findLink(key, C::hash(key));
        if (!n)
            return false;
        eraseNode(n);
        return true;
    }

    // Positions it at the entry equal to key, or at the end.
    void find(IterBase& it, const K& key) const
    {
        reset(it);
        if (!this->m_buckets)
            return;
        const uint64_t h = C::hash(key);
        if (Node* n = *this->findLink(key, h)) {
            it.m_node = n;
            it.m_index = static_cast<int64_t>(this->bucketOf(h));
        }
    }

    // Positions it at the entry equal to key or at the place key would take
    // in iteration order: the first entry of key's chain that key does not
    // compare below, else the head of the next non-empty bucket, else the end.
    void findNear(IterBase& it, const K& key) const
    {
        reset(it);
        if (!this->m_buckets)
            return;
        const uint64_t b = this->bucketOf(C::hash(key));
        for (Node* n = this->m_buckets[b]; n; n = n->m_next) {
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

        this->unlink(n);
        delete n;
        --this->m_size;

        if (this->m_size == 0) {
            toCapacity(0);
            reset(it);
        } else {
            it.m_node = following.m_node;
            it.m_index = following.m_index;
        }
    }

    void clear()
    {
        for (uint64_t i = 0; i < this->m_capacity; ++i) {
            Node* n = this->m_buckets[i];
            while (n) {
                Node* next = n->m_next;
                delete n;
                n = next;
            }
        }
        delete[] this->m_buckets;
        this->m_buckets = nullptr;
        this->m_size = 0;
        this->m_capacity = 0;
        THashBumpCounter(this->m_changeCounter);
    }

    // Clones other chain by chain; the target is expected empty (whatever it
    // held is dropped, not freed).
    void copy(const THashTable& other)
    {
        this->m_shift = other.m_shift;
        this->m_capacity = other.m_capacity;
        this->m_size = other.m_size;
        m_orderedChains = other.m_orderedChains;
        this->m_buckets = this->m_capacity ? new Node*[this->m_capacity]() : nullptr;
        for (uint64_t i = 0; i < this->m_capacity; ++i) {
            Node** tail = &this->m_buckets[i];
            for (const Node* n = other.m_buckets[i]; n; n = n->m_next) {
                *tail = new Node(n->m_pair, n->m_hash);
                tail = &(*tail)->m_next;
            }
        }
        THashBumpCounter(this->m_changeCounter);
    }

    // Rebuilds the bucket array with n buckets, moving the nodes in bucket
    // order, so growth keeps ordered chains ordered. n = 0 releases the array
    // and is meant for an empty table.
    void toCapacity(uint64_t n)
    {
        this->rebuild(n, [this](auto&& hang) {
            for (uint64_t i = 0; i < this->m_capacity; ++i) {
                Node* node = this->m_buckets[i];
                while (node) {
                    Node* next = node->m_next;
                    hang(node);
                    node = next;
                }
            }
        });
    }

protected:
    void reset(IterBase& it) const
    {
        it.m_table = this;
        it.m_buckets = this->m_buckets;
        it.m_changeCounter = this->m_changeCounter;
        it.m_node = nullptr;
        it.m_index = -1;
    }

    // Head of the first non-empty bucket from index b on, else null.
    Node* nodeFrom(uint64_t b) const
    {
        for (; b < this->m_capacity; ++b)
            if (this->m_buckets[b])
                return this->m_buckets[b];
        return nullptr;
    }

    // Head of the first non-empty bucket from index b on, else the end.
    void scanFrom(IterBase& it, uint64_t b) const
    {
        for (; b < this->m_capacity; ++b) {
            if (this->m_buckets[b]) {
                it.m_node = this->m_buckets[b];
                it.m_index = static_cast<int64_t>(b);
                return;
            }
        }
        it.m_node = nullptr;
        it.m_index = -1;
    }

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
    bool contains(const K& key) const { return this->findNode(key) != nullptr; }

    Iter findIter(const K& key) const
    {
        Iter it;
        this->find(it, key);
        return it;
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
        typename Base::Node* n = this->findNode(key);
        return n ? &n->m_pair.m_value : nullptr;
    }
    const V* find(const K& key) const
    {
        const typename Base::Node* n = this->findNode(key);
        return n ? &n->m_pair.m_value : nullptr;
    }

    Iter findIter(const K& key)
    {
        Iter it;
        this->find(it, key);
        return it;
    }
    ConstIter findIter(const K& key) const
    {
        ConstIter it;
        this->find(it, key);
        return it;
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
