#pragma once

// TLinkedHashTable: a chained hash table (THashTable's chains, without
// ordered chains) whose entries are also linked in a list that gives the
// iteration order: oldest insertion first. Re-inserting an existing key overwrites it
// and moves it to the back; moveBack does the same without a write, which
// makes the table usable as an LRU.
//
// Access:
//   TLinkedHashMap<uint64_t, int> m; m.insert(7, 1);
//   int* v = m.find(7);                                    // null when absent
//   for (TLinkedHashMapPair<uint64_t, int>& p : m) p.m_key, p.m_value;
//   TLinkedHashMap<uint64_t, int>::Iter it;
//   for (m.begin(it); !it.isEnd(); m.next(it)) it.key(), it.value();
//   m.find(it, 7); m.moveBack(it); m.erase(it);   // erase leaves it at the next entry

#include <cstdint>

#include "core/collection/TComparator.h"
#include "core/collection/THashTable.h"

namespace Core {

// The payloads are the hash table's own.
template<class K>
using TLinkedHashSetConstPairRef = THashSetConstPairRef<K>;
template<class K, class V>
using TLinkedHashMapConstPairRef = THashMapConstPairRef<K, V>;
template<class K>
using TLinkedHashSetPair = THashSetPair<K>;
template<class K, class V>
using TLinkedHashMapPair = THashMapPair<K, V>;

template<class P>
struct TLinkedHashTableNode
{
    template<class R>
    TLinkedHashTableNode(const R& r, uint64_t hash) : m_pair(r), m_hash(hash)
    {
    }

    P m_pair;
    uint64_t m_hash;
    TLinkedHashTableNode* m_next = nullptr;      // in the chain
    TLinkedHashTableNode* m_listPrev = nullptr;  // in the order list
    TLinkedHashTableNode* m_listNext = nullptr;
};

template<class K, class C, class P, class R>
class TLinkedHashTable;

template<class K, class C, class P, class R>
class TLinkedHashTableIterBase
{
public:
    typedef TLinkedHashTable<K, C, P, R> Table;
    typedef TLinkedHashTableNode<P> Node;

    TLinkedHashTableIterBase() = default;

    Node* node() const { return m_node; }
    int64_t index() const { return m_index; }
    bool isEnd() const { return m_node == nullptr; }
    const Table* table() const { return m_table; }
    bool operator==(const TLinkedHashTableIterBase& o) const { return m_node == o.m_node; }
    bool operator!=(const TLinkedHashTableIterBase& o) const { return m_node != o.m_node; }

protected:
    friend class TLinkedHashTable<K, C, P, R>;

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
class TLinkedHashTable : public THashChains<K, C, TLinkedHashTableNode<P>>
{
    typedef THashChains<K, C, TLinkedHashTableNode<P>> Chains;

public:
    typedef TLinkedHashTableNode<P> Node;
    typedef TLinkedHashTableIterBase<K, C, P, R> IterBase;

    TLinkedHashTable() = default;
    TLinkedHashTable(const TLinkedHashTable& other) : Chains() { copy(other); }
    TLinkedHashTable& operator=(const TLinkedHashTable& other)
    {
        if (this != &other) {
            clear();
            copy(other);
        }
        return *this;
    }
    ~TLinkedHashTable() { clear(); }

    Node* head() const { return m_head; }
    Node* tail() const { return m_tail; }

    // True when added (at the back); false when an equal key was overwritten
    // and moved to the back.
    bool insert(const R& ref)
    {
        toCapacity(this->capacityForInsert());
        const K& key = *ref.m_key;
        const uint64_t h = C::hash(key);
        Node** link = this->findLink(key, h);
        if (*link) {
            (*link)->m_pair.assign(ref);
            listMoveBack(*link);
            return false;
        }
        Node* n = new Node(ref, h);
        *link = n;
        listPushBack(n);
        ++this->m_size;
        return true;
    }

    void find(IterBase& it, const K& key) const
    {
        reset(it);
        at(it, this->findNode(key, C::hash(key)));
    }

    void begin(IterBase& it) const
    {
        reset(it);
        at(it, m_head);
    }

    void next(IterBase& it) const
    {
        if (it.m_node)
            at(it, it.m_node->m_listNext);
    }

    // Removes the entry at it and leaves it at the entry that followed in
    // order; the end position is ignored.
    void erase(IterBase& it)
    {
        Node* n = it.m_node;
        if (!n)
            return;
        Node* following = n->m_listNext;
        this->unlink(n);
        listErase(n);
        delete n;
        --this->m_size;
        if (this->m_size == 0) {
            toCapacity(0);
            reset(it);
        } else {
            at(it, following);
        }
    }

    void moveBack(IterBase& it)
    {
        if (it.m_node)
            listMoveBack(it.m_node);
    }

    void clear()
    {
        Node* n = m_head;
        while (n) {
            Node* next = n->m_listNext;
            delete n;
            n = next;
        }
        delete[] this->m_buckets;
        this->m_buckets = nullptr;
        m_head = m_tail = nullptr;
        this->m_size = 0;
        this->m_capacity = 0;
        THashBumpCounter(this->m_changeCounter);
    }

    // Inserts other's entries in its order; the target is expected empty.
    void copy(const TLinkedHashTable& other)
    {
        this->m_capacity = 0;
        this->m_size = 0;
        this->m_buckets = nullptr;
        m_head = m_tail = nullptr;
        for (const Node* n = other.m_head; n; n = n->m_listNext)
            insert(n->m_pair.ref());
    }

    // As THashTable::toCapacity, visiting the entries in list order.
    void toCapacity(uint64_t n)
    {
        this->rebuild(n, [this](auto&& hang) {
            for (Node* node = m_head; node; node = node->m_listNext)
                hang(node);
        });
    }

    void listPushBack(Node* n)
    {
        n->m_listNext = nullptr;
        n->m_listPrev = m_tail;
        if (m_tail)
            m_tail->m_listNext = n;
        else
            m_head = n;
        m_tail = n;
    }

    void listMoveBack(Node* n)
    {
        if (n == m_tail)
            return;
        listErase(n);
        listPushBack(n);
    }

    void listErase(Node* n)
    {
        if (n->m_listPrev)
            n->m_listPrev->m_listNext = n->m_listNext;
        else
            m_head = n->m_listNext;
        if (n->m_listNext)
            n->m_listNext->m_listPrev = n->m_listPrev;
        else
            m_tail = n->m_listPrev;
        n->m_listPrev = n->m_listNext = nullptr;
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

    void at(IterBase& it, Node* n) const
    {
        it.m_node = n;
        it.m_index = n ? static_cast<int64_t>(this->bucketOf(n->m_hash)) : -1;
    }

    Node* m_head = nullptr;  // oldest
    Node* m_tail = nullptr;  // newest
};

template<class K, class C>
class TLinkedHashSetIter : public TLinkedHashTableIterBase<K, C, TLinkedHashSetPair<K>, TLinkedHashSetConstPairRef<K>>
{
public:
    const K& operator*() const { return this->m_node->m_pair.m_key; }
    const K* operator->() const { return &this->m_node->m_pair.m_key; }
    TLinkedHashSetIter& operator++() { this->stepForward(); return *this; }
};

template<class K, class V, class C>
class TLinkedHashMapIter
    : public TLinkedHashTableIterBase<K, C, TLinkedHashMapPair<K, V>, TLinkedHashMapConstPairRef<K, V>>
{
public:
    TLinkedHashMapPair<K, V>& operator*() const { return this->m_node->m_pair; }
    TLinkedHashMapPair<K, V>* operator->() const { return &this->m_node->m_pair; }
    const K& key() const { return this->m_node->m_pair.m_key; }
    V& value() const { return this->m_node->m_pair.m_value; }
    TLinkedHashMapIter& operator++() { this->stepForward(); return *this; }
};

template<class K, class C = TComparator<K>>
class TLinkedHashSet : public TLinkedHashTable<K, C, TLinkedHashSetPair<K>, TLinkedHashSetConstPairRef<K>>
{
    typedef TLinkedHashTable<K, C, TLinkedHashSetPair<K>, TLinkedHashSetConstPairRef<K>> Base;

public:
    typedef TLinkedHashSetIter<K, C> Iter;

    using Base::begin;
    using Base::find;
    using Base::insert;

    bool insert(const K& key) { return Base::insert(TLinkedHashSetConstPairRef<K>(key)); }
    bool contains(const K& key) const
    {
        Iter it;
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
class TLinkedHashMap : public TLinkedHashTable<K, C, TLinkedHashMapPair<K, V>, TLinkedHashMapConstPairRef<K, V>>
{
    typedef TLinkedHashTable<K, C, TLinkedHashMapPair<K, V>, TLinkedHashMapConstPairRef<K, V>> Base;

public:
    typedef TLinkedHashMapIter<K, V, C> Iter;

    using Base::begin;
    using Base::find;
    using Base::insert;

    bool insert(const K& key, const V& value) { return Base::insert(TLinkedHashMapConstPairRef<K, V>(key, value)); }

    // The stored value of key, or null.
    V* find(const K& key)
    {
        Iter it;
        this->find(it, key);
        return it.isEnd() ? nullptr : &it.value();
    }
    const V* find(const K& key) const
    {
        Iter it;
        this->find(it, key);
        return it.isEnd() ? nullptr : &it.value();
    }

    Iter begin() const
    {
        Iter it;
        this->begin(it);
        return it;
    }
    Iter end() const { return Iter(); }
};

}  // namespace Core
