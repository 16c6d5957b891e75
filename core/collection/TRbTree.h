#pragma once

// TRbTree: ordered container, a red-black tree with parent links and no
// sentinel (absent children are null and count as black). TSet and TMap are
// the tree with a key payload and a key-value payload.
//
// Keys are unique; inserting an equal key overwrites the stored key (and, for
// maps, the value). Equality is decided with two less-than tests, so the
// comparator only has to give a consistent order; a comparator known to be
// antisymmetric (TIsAntisymmetric) gets the same answer from one test.
//
// Access:
//   TMap<int, std::string> m; m.insert(1, "one");
//   TMap<int, std::string>::Node* n = m.findNode(1);
//   n->m_pair.m_key; n->m_pair.m_value;      // or n->key(), n->m_pair.value()
//   std::string* v = m.find(1);              // null when absent
//   for (TMapPair<int, std::string>& p : m) p.m_key, p.m_value;
//   for (auto it = m.begin(); it != m.end(); ++it) it.key(), it.value();
//   for (auto* n = m.first(); n; n = m.nextNode(n)) ...;
//   TSet<int> s; for (const int& k : s) ...;   // set iterators yield the key
// Erasing a node invalidates only iterators to that node.

#include <cstdint>
#include <type_traits>

#include "core/collection/TComparator.h"
#include "core/collection/TList.h"

namespace Core {

// Insert arguments: pointers to the key (and value) to copy in.
template<class K>
struct TSetConstPairRef
{
    explicit TSetConstPairRef(const K& key) : m_key(&key) {}
    const K* m_key;
};

template<class K, class V>
struct TMapConstPairRef
{
    TMapConstPairRef(const K& key, const V& value) : m_key(&key), m_value(&value) {}
    const K* m_key;
    const V* m_value;
};

// Node payloads.
template<class K>
struct TSetPair
{
    typedef TSetConstPairRef<K> Ref;

    explicit TSetPair(const Ref& r) : m_key(*r.m_key) {}
    void assign(const Ref& r)
    {
        if (&m_key != r.m_key)
            m_key = *r.m_key;
    }
    Ref ref() const { return Ref(m_key); }

    K m_key;
};

template<class K, class V>
struct TMapPair
{
    typedef TMapConstPairRef<K, V> Ref;

    explicit TMapPair(const Ref& r) : m_key(*r.m_key), m_value(*r.m_value) {}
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
struct TRbTreeNode
{
    static constexpr uint32_t RED = 0;
    static constexpr uint32_t BLACK = 1;

    template<class R>
    explicit TRbTreeNode(const R& r) : m_pair(r)
    {
    }

    const auto& key() const { return m_pair.m_key; }

    TRbTreeNode* m_parent = nullptr;
    TRbTreeNode* m_left = nullptr;
    TRbTreeNode* m_right = nullptr;
    P m_pair;
    uint32_t m_color = RED;
};

template<class K, class C, class P, class R>
class TRbTree
{
public:
    typedef TRbTreeNode<P> Node;
    static constexpr uint32_t RED = Node::RED;
    static constexpr uint32_t BLACK = Node::BLACK;

    TRbTree() = default;
    TRbTree(const TRbTree& other) { copy(other); }
    TRbTree& operator=(const TRbTree& other)
    {
        if (this != &other) {
            clear();
            copy(other);
        }
        return *this;
    }
    virtual ~TRbTree() { clear(); }

    uint64_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    Node* root() const { return m_root; }
    Node* first() const { return m_first; }
    Node* last() const { return m_last; }

    // True when a node was added; false when an equal key was overwritten.
    bool insert(const R& ref)
    {
        const uint64_t before = m_count;
        insertNode(ref);
        return m_count != before;
    }

    // The new node, or the existing node of the equal key after overwriting it.
    Node* insertNode(const R& ref)
    {
        const K& key = *ref.m_key;
        Node* parent = nullptr;
        Node* cur = m_root;
        bool left = false;
        while (cur) {
            const int64_t r = direction(key, cur->m_pair.m_key);
            if (r == 0) {
                cur->m_pair.assign(ref);
                return cur;
            }
            parent = cur;
            left = r < 0;
            cur = left ? cur->m_left : cur->m_right;
        }

        Node* n = new Node(ref);
        if (!parent) {
            n->m_color = BLACK;
            m_root = m_first = m_last = n;
            m_count = 1;
            return n;
        }
        n->m_parent = parent;
        if (left)
            parent->m_left = n;
        else
            parent->m_right = n;
        insertFixup(n);
        if (left && parent == m_first)
            m_first = n;
        if (!left && parent == m_last)
            m_last = n;
        ++m_count;
        return n;
    }

    Node* findNode(const K& key) const
    {
        if constexpr (TIsAntisymmetric<C>::value && std::is_arithmetic<K>::value) {
            // Cheap keys: one comparison a level down to a leaf, keeping the
            // least node not below key, then one more for equality; no
            // early exit to predict.
            Node* cur = m_root;
            Node* notBelow = nullptr;
            while (cur) {
                if (C::compare(cur->m_pair.m_key, key) >= 0) {
                    notBelow = cur;
                    cur = cur->m_left;
                } else {
                    cur = cur->m_right;
                }
            }
            return notBelow && C::compare(key, notBelow->m_pair.m_key) == 0 ? notBelow : nullptr;
        }
        Node* cur = m_root;
        while (cur) {
            const int64_t r = direction(key, cur->m_pair.m_key);
            if (r == 0)
                return cur;
            cur = r < 0 ? cur->m_left : cur->m_right;
        }
        return nullptr;
    }

    // The equal node, or the node under which key would be inserted (its
    // in-order predecessor or successor); null only for an empty tree.
    Node* findNearNode(const K& key) const
    {
        Node* cur = m_root;
        while (cur) {
            const int64_t r = direction(key, cur->m_pair.m_key);
            if (r == 0)
                return cur;
            Node* child = r < 0 ? cur->m_left : cur->m_right;
            if (!child)
                return cur;
            cur = child;
        }
        return nullptr;
    }

    bool erase(const K& key)
    {
        Node* n = findNode(key);
        if (!n)
            return false;
        delete removeNode(n);
        return true;
    }

    // Unlinks and frees a node of this tree.
    void eraseNode(Node* n) { delete removeNode(n); }

    // Unlinks z and returns it; the caller destroys and frees it. Nodes are
    // relinked, never swapped, so other nodes keep their addresses.
    Node* removeNode(Node* z)
    {
        if (z == m_first)
            m_first = nextNode(z);
        if (z == m_last)
            m_last = prevNode(z);

        Node* x;
        Node* xParent;
        uint32_t removedColor = z->m_color;
        if (!z->m_left) {
            x = z->m_right;
            xParent = z->m_parent;
            transplant(z, z->m_right);
        } else if (!z->m_right) {
            x = z->m_left;
            xParent = z->m_parent;
            transplant(z, z->m_left);
        } else {
            Node* y = z->m_right;
            while (y->m_left)
                y = y->m_left;
            removedColor = y->m_color;
            x = y->m_right;
            if (y->m_parent == z) {
                xParent = y;
            } else {
                xParent = y->m_parent;
                transplant(y, y->m_right);
                y->m_right = z->m_right;
                y->m_right->m_parent = y;
            }
            transplant(z, y);
            y->m_left = z->m_left;
            y->m_left->m_parent = y;
            y->m_color = z->m_color;
        }
        if (removedColor == BLACK)
            deleteFixup(xParent, x);
        --m_count;
        z->m_parent = z->m_left = z->m_right = nullptr;
        return z;
    }

    static Node* nextNode(const Node* n)
    {
        if (n->m_right) {
            Node* c = n->m_right;
            while (c->m_left)
                c = c->m_left;
            return c;
        }
        Node* p = n->m_parent;
        while (p && n == p->m_right) {
            n = p;
            p = p->m_parent;
        }
        return p;
    }

    static Node* prevNode(const Node* n)
    {
        if (n->m_left) {
            Node* c = n->m_left;
            while (c->m_right)
                c = c->m_right;
            return c;
        }
        Node* p = n->m_parent;
        while (p && n == p->m_left) {
            n = p;
            p = p->m_parent;
        }
        return p;
    }

    // Frees leaf after leaf, climbing back to the parent: no recursion and no
    // extra storage.
    void clear()
    {
        Node* n = m_root;
        while (n) {
            if (n->m_left) {
                n = n->m_left;
            } else if (n->m_right) {
                n = n->m_right;
            } else {
                Node* parent = n->m_parent;
                if (parent) {
                    if (parent->m_left == n)
                        parent->m_left = nullptr;
                    else
                        parent->m_right = nullptr;
                }
                delete n;
                --m_count;
                n = parent;
            }
        }
        m_root = m_first = m_last = nullptr;
        m_count = 0;
    }

    // Inserts other's entries breadth-first; the target is expected empty
    // (whatever it held is dropped, not freed).
    void copy(const TRbTree& other)
    {
        m_root = m_first = m_last = nullptr;
        m_count = 0;
        TList<const Node*> queue;
        if (other.m_root)
            queue.push_back(other.m_root);
        while (!queue.empty()) {
            const Node* n = queue.front();
            queue.pop_front();
            insert(n->m_pair.ref());
            if (n->m_left)
                queue.push_back(n->m_left);
            if (n->m_right)
                queue.push_back(n->m_right);
        }
        m_count = other.m_count;
        m_first = m_last = m_root;
        if (m_root) {
            while (m_first->m_left)
                m_first = m_first->m_left;
            while (m_last->m_right)
                m_last = m_last->m_right;
        }
    }

protected:
    // Where key goes from a node of nodeKey: negative to the left, 0 it is
    // the node's, positive to the right. compare(key, node) < 0 sends it
    // left; otherwise compare(node, key) >= 0 means equal.
    static int64_t direction(const K& key, const K& nodeKey)
    {
        if constexpr (TIsAntisymmetric<C>::value) {
            return C::compare(key, nodeKey);
        } else {
            if (C::compare(key, nodeKey) < 0)
                return -1;
            return C::compare(nodeKey, key) >= 0 ? 0 : 1;
        }
    }

    static uint32_t colorOf(const Node* n) { return n ? n->m_color : BLACK; }

    void insertFixup(Node* z)
    {
        while (z->m_parent && z->m_parent->m_color == RED) {
            Node* p = z->m_parent;
            Node* g = p->m_parent;  // a red node is never the root
            if (p == g->m_left) {
                Node* u = g->m_right;
                if (colorOf(u) == RED) {
                    p->m_color = BLACK;
                    u->m_color = BLACK;
                    g->m_color = RED;
                    z = g;
                } else {
                    if (z == p->m_right) {
                        z = p;
                        leftRotate(z);
                        p = z->m_parent;
                    }
                    p->m_color = BLACK;
                    g->m_color = RED;
                    rightRotate(g);
                }
            } else {
                Node* u = g->m_left;
                if (colorOf(u) == RED) {
                    p->m_color = BLACK;
                    u->m_color = BLACK;
                    g->m_color = RED;
                    z = g;
                } else {
                    if (z == p->m_left) {
                        z = p;
                        rightRotate(z);
                        p = z->m_parent;
                    }
                    p->m_color = BLACK;
                    g->m_color = RED;
                    leftRotate(g);
                }
            }
        }
        m_root->m_color = BLACK;
    }

    // x may be null (a black leaf); its parent is passed separately.
    void deleteFixup(Node* parent, Node* x)
    {
        while (x != m_root && colorOf(x) == BLACK) {
            if (x == parent->m_left) {
                Node* w = parent->m_right;
                if (colorOf(w) == RED) {
                    w->m_color = BLACK;
                    parent->m_color = RED;
                    leftRotate(parent);
                    w = parent->m_right;
                }
                if (colorOf(w->m_left) == BLACK && colorOf(w->m_right) == BLACK) {
                    w->m_color = RED;
                    x = parent;
                    parent = x->m_parent;
                } else {
                    if (colorOf(w->m_right) == BLACK) {
                        w->m_left->m_color = BLACK;
                        w->m_color = RED;
                        rightRotate(w);
                        w = parent->m_right;
                    }
                    w->m_color = parent->m_color;
                    parent->m_color = BLACK;
                    w->m_right->m_color = BLACK;
                    leftRotate(parent);
                    x = m_root;
                    parent = nullptr;
                }
            } else {
                Node* w = parent->m_left;
                if (colorOf(w) == RED) {
                    w->m_color = BLACK;
                    parent->m_color = RED;
                    rightRotate(parent);
                    w = parent->m_left;
                }
                if (colorOf(w->m_right) == BLACK && colorOf(w->m_left) == BLACK) {
                    w->m_color = RED;
                    x = parent;
                    parent = x->m_parent;
                } else {
                    if (colorOf(w->m_left) == BLACK) {
                        w->m_right->m_color = BLACK;
                        w->m_color = RED;
                        leftRotate(w);
                        w = parent->m_left;
                    }
                    w->m_color = parent->m_color;
                    parent->m_color = BLACK;
                    w->m_left->m_color = BLACK;
                    rightRotate(parent);
                    x = m_root;
                    parent = nullptr;
                }
            }
        }
        if (x)
            x->m_color = BLACK;
    }

    void leftRotate(Node* x)
    {
        Node* y = x->m_right;
        x->m_right = y->m_left;
        if (y->m_left)
            y->m_left->m_parent = x;
        replaceChild(x, y);
        y->m_left = x;
        x->m_parent = y;
    }

    void rightRotate(Node* x)
    {
        Node* y = x->m_left;
        x->m_left = y->m_right;
        if (y->m_right)
            y->m_right->m_parent = x;
        replaceChild(x, y);
        y->m_right = x;
        x->m_parent = y;
    }

    // Puts v (possibly null) where u hangs.
    void transplant(Node* u, Node* v)
    {
        replaceChild(u, v);
    }

    void replaceChild(Node* u, Node* v)
    {
        Node* p = u->m_parent;
        if (!p)
            m_root = v;
        else if (u == p->m_left)
            p->m_left = v;
        else
            p->m_right = v;
        if (v)
            v->m_parent = p;
    }

    Node* m_root = nullptr;
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    uint64_t m_count = 0;
};

// Iterators: the tree and a node; a null node is the end position.
// Decrementing the end position gives the last node, the first node gives the
// end position.
template<class K, class C, class P, class R>
class TRbTreeIterBase
{
public:
    typedef TRbTree<K, C, P, R> Tree;
    typedef typename Tree::Node Node;

    TRbTreeIterBase() = default;
    TRbTreeIterBase(const Tree* tree, Node* node) : m_tree(tree), m_node(node) {}

    Node* node() const { return m_node; }
    bool isEnd() const { return m_node == nullptr; }
    const Tree* table() const { return m_tree; }
    bool operator==(const TRbTreeIterBase& o) const { return m_node == o.m_node; }
    bool operator!=(const TRbTreeIterBase& o) const { return m_node != o.m_node; }

protected:
    void stepForward()
    {
        if (m_node)
            m_node = Tree::nextNode(m_node);
    }
    void stepBack() { m_node = m_node ? Tree::prevNode(m_node) : m_tree->last(); }

    const Tree* m_tree = nullptr;
    Node* m_node = nullptr;
};

// Set iterators yield the key, which must not be changed in place.
template<class K, class C, class P, class R>
class TRbTreeIter : public TRbTreeIterBase<K, C, P, R>
{
public:
    using TRbTreeIterBase<K, C, P, R>::TRbTreeIterBase;

    const K& operator*() const { return this->m_node->m_pair.m_key; }
    const K* operator->() const { return &this->m_node->m_pair.m_key; }
    TRbTreeIter& operator++() { this->stepForward(); return *this; }
    TRbTreeIter& operator--() { this->stepBack(); return *this; }
};

template<class K, class C, class P, class R>
class TRbTreeConstIter : public TRbTreeIterBase<K, C, P, R>
{
public:
    using TRbTreeIterBase<K, C, P, R>::TRbTreeIterBase;
    TRbTreeConstIter(const TRbTreeIter<K, C, P, R>& it) : TRbTreeIterBase<K, C, P, R>(it) {}

    const K& operator*() const { return this->m_node->m_pair.m_key; }
    const K* operator->() const { return &this->m_node->m_pair.m_key; }
    TRbTreeConstIter& operator++() { this->stepForward(); return *this; }
    TRbTreeConstIter& operator--() { this->stepBack(); return *this; }
};

// Map iterators yield the pair (m_key, m_value); only the value may be changed.
template<class K, class V, class C>
class TMapIter : public TRbTreeIterBase<K, C, TMapPair<K, V>, TMapConstPairRef<K, V>>
{
    typedef TRbTreeIterBase<K, C, TMapPair<K, V>, TMapConstPairRef<K, V>> Base;

public:
    using Base::Base;

    TMapPair<K, V>& operator*() const { return this->m_node->m_pair; }
    TMapPair<K, V>* operator->() const { return &this->m_node->m_pair; }
    const K& key() const { return this->m_node->m_pair.m_key; }
    V& value() const { return this->m_node->m_pair.m_value; }
    TMapIter& operator++() { this->stepForward(); return *this; }
    TMapIter& operator--() { this->stepBack(); return *this; }
};

template<class K, class V, class C>
class TMapConstIter : public TRbTreeIterBase<K, C, TMapPair<K, V>, TMapConstPairRef<K, V>>
{
    typedef TRbTreeIterBase<K, C, TMapPair<K, V>, TMapConstPairRef<K, V>> Base;

public:
    using Base::Base;
    TMapConstIter(const TMapIter<K, V, C>& it) : Base(it) {}

    const TMapPair<K, V>& operator*() const { return this->m_node->m_pair; }
    const TMapPair<K, V>* operator->() const { return &this->m_node->m_pair; }
    const K& key() const { return this->m_node->m_pair.m_key; }
    const V& value() const { return this->m_node->m_pair.m_value; }
    TMapConstIter& operator++() { this->stepForward(); return *this; }
    TMapConstIter& operator--() { this->stepBack(); return *this; }
};

template<class K, class C = TComparator<K>>
class TSet : public TRbTree<K, C, TSetPair<K>, TSetConstPairRef<K>>
{
    typedef TRbTree<K, C, TSetPair<K>, TSetConstPairRef<K>> Base;

public:
    typedef TRbTreeIter<K, C, TSetPair<K>, TSetConstPairRef<K>> Iter;
    typedef TRbTreeConstIter<K, C, TSetPair<K>, TSetConstPairRef<K>> ConstIter;

    using Base::insert;
    bool insert(const K& key) { return Base::insert(TSetConstPairRef<K>(key)); }
    bool contains(const K& key) const { return this->findNode(key) != nullptr; }

    Iter find(const K& key) { return Iter(this, this->findNode(key)); }
    ConstIter find(const K& key) const { return ConstIter(this, this->findNode(key)); }
    Iter findIter(const K& key) { return find(key); }
    ConstIter findIter(const K& key) const { return find(key); }
    Iter begin() { return Iter(this, this->m_first); }
    Iter end() { return Iter(this, nullptr); }
    ConstIter begin() const { return ConstIter(this, this->m_first); }
    ConstIter end() const { return ConstIter(this, nullptr); }
};

template<class K, class V, class C = TComparator<K>>
class TMap : public TRbTree<K, C, TMapPair<K, V>, TMapConstPairRef<K, V>>
{
    typedef TRbTree<K, C, TMapPair<K, V>, TMapConstPairRef<K, V>> Base;

public:
    typedef TMapIter<K, V, C> Iter;
    typedef TMapConstIter<K, V, C> ConstIter;

    using Base::insert;
    bool insert(const K& key, const V& value) { return Base::insert(TMapConstPairRef<K, V>(key, value)); }

    // The stored value of key, or null.
    V* find(const K& key)
    {
        typename Base::Node* n = this->findNode(key);
        return n ? &n->m_pair.m_value : nullptr;
    }
    const V* find(const K& key) const
    {
        typename Base::Node* n = this->findNode(key);
        return n ? &n->m_pair.m_value : nullptr;
    }

    Iter findIter(const K& key) { return Iter(this, this->findNode(key)); }
    ConstIter findIter(const K& key) const { return ConstIter(this, this->findNode(key)); }
    Iter begin() { return Iter(this, this->m_first); }
    Iter end() { return Iter(this, nullptr); }
    ConstIter begin() const { return ConstIter(this, this->m_first); }
    ConstIter end() const { return ConstIter(this, nullptr); }
};

}  // namespace Core
