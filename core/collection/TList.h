#pragma once

// TList: doubly linked list holding its elements by value. Used mostly as a
// queue; node addresses stay valid until the node is erased.
//
//   TList<int> l; l.push_back(1);
//   for (int& v : l) ...;                       // or TListIter it = l.begin(); it != l.end(); ++it
//   TListNode<int>* n = l[0]; n->m_value;       // indexed access is linear

#include <cstdint>

#include "core/collection/TComparator.h"

namespace Core {

template<class T>
struct TListNode
{
    explicit TListNode(const T& value) : m_value(value) {}

    T m_value;
    TListNode* m_next = nullptr;
    TListNode* m_prev = nullptr;
};

template<class T>
class TList;

// A null node is the end position.
template<class T>
class TListIter
{
public:
    TListIter() = default;
    TListIter(const TList<T>* list, TListNode<T>* node) : m_list(list), m_node(node) {}

    T& operator*() const { return m_node->m_value; }
    T* operator->() const { return &m_node->m_value; }

    TListIter& operator++()
    {
        if (m_node)
            m_node = m_node->m_next;
        return *this;
    }

    // The end position steps back to the tail.
    TListIter& operator--()
    {
        m_node = m_node ? m_node->m_prev : m_list->tail();
        return *this;
    }

    bool operator==(const TListIter& o) const { return m_node == o.m_node; }
    bool operator!=(const TListIter& o) const { return m_node != o.m_node; }

    TListNode<T>* node() const { return m_node; }

private:
    const TList<T>* m_list = nullptr;
    TListNode<T>* m_node = nullptr;
};

template<class T>
class TList
{
public:
    typedef TListNode<T> Node;
    typedef TListIter<T> Iter;

    TList() = default;
    TList(const TList& other) { copy(other); }
    TList& operator=(const TList& other)
    {
        if (this != &other) {
            clear();
            copy(other);
        }
        return *this;
    }
    ~TList() { clear(); }

    uint64_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    Node* head() const { return m_head; }
    Node* tail() const { return m_tail; }

    // The caller keeps the list non-empty.
    T& front() { return m_head->m_value; }
    const T& front() const { return m_head->m_value; }
    T& back() { return m_tail->m_value; }
    const T& back() const { return m_tail->m_value; }

    Iter begin() const { return Iter(this, m_head); }
    Iter end() const { return Iter(this, nullptr); }

    void push_back(const T& value)
    {
        Node* n = new Node(value);
        n->m_prev = m_tail;
        if (m_tail)
            m_tail->m_next = n;
        else
            m_head = n;
        m_tail = n;
        ++m_count;
    }

    void push_front(const T& value)
    {
        Node* n = new Node(value);
        n->m_next = m_head;
        if (m_head)
            m_head->m_prev = n;
        else
            m_tail = n;
        m_head = n;
        ++m_count;
    }

    void pop_front()
    {
        Node* n = m_head;
        if (!n)
            return;
        m_head = n->m_next;
        if (m_head)
            m_head->m_prev = nullptr;
        else
            m_tail = nullptr;
        delete n;
        --m_count;
    }

    void pop_back()
    {
        Node* n = m_tail;
        if (!n)
            return;
        m_tail = n->m_prev;
        if (m_tail)
            m_tail->m_next = nullptr;
        else
            m_head = nullptr;
        delete n;
        --m_count;
    }

    // Returns the position that followed the erased node; the end position is
    // ignored.
    Iter erase(const Iter& it)
    {
        Node* n = it.node();
        if (!n)
            return end();
        Node* next = n->m_next;
        if (n == m_head)
            m_head = next;
        if (n == m_tail)
            m_tail = n->m_prev;
        if (n->m_prev)
            n->m_prev->m_next = next;
        if (next)
            next->m_prev = n->m_prev;
        delete n;
        --m_count;
        return Iter(this, next);
    }

    // First element that neither compares less than the value nor greater.
    Iter find(const T& value) const
    {
        for (Node* n = m_head; n; n = n->m_next) {
            if (!(TComparator<T>::compare(n->m_value, value) < 0) && !(TComparator<T>::compare(value, n->m_value) < 0))
                return Iter(this, n);
        }
        return end();
    }

    // The index-th node from the head; the caller keeps index below size().
    Node* operator[](uint64_t index) const
    {
        Node* n = m_head;
        while (index-- > 0)
            n = n->m_next;
        return n;
    }

    void clear()
    {
        Node* n = m_head;
        while (n) {
            Node* next = n->m_next;
            delete n;
            n = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
    }

    // Appends copies of other's elements; the target is expected empty.
    void copy(const TList& other)
    {
        for (Node* n = other.m_head; n; n = n->m_next)
            push_back(n->m_value);
    }

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    uint64_t m_count = 0;
};

}  // namespace Core
