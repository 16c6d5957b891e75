#include "core/collection/TRbTree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using Core::TMap;
using Core::TSet;

namespace {

// Checks order, parent links, colours, black heights and the first/last/count
// bookkeeping of a tree.
template<class Tree>
class TreeChecker
{
public:
    typedef typename Tree::Node Node;

    static void check(const Tree& t)
    {
        const Node* root = t.root();
        if (!root) {
            EXPECT_EQ(nullptr, t.first());
            EXPECT_EQ(nullptr, t.last());
            EXPECT_EQ(0u, t.size());
            return;
        }
        EXPECT_EQ(nullptr, root->m_parent);
        EXPECT_EQ(Tree::BLACK, root->m_color);
        uint64_t count = 0;
        blackHeight(root, count);
        EXPECT_EQ(count, t.size());
        const Node* n = root;
        while (n->m_left)
            n = n->m_left;
        EXPECT_EQ(n, t.first());
        n = root;
        while (n->m_right)
            n = n->m_right;
        EXPECT_EQ(n, t.last());
    }

private:
    static int blackHeight(const Node* n, uint64_t& count)
    {
        if (!n)
            return 1;
        ++count;
        for (const Node* c : {n->m_left, n->m_right}) {
            if (!c)
                continue;
            EXPECT_EQ(n, c->m_parent);
            if (n->m_color == Tree::RED) {
                EXPECT_EQ(Tree::BLACK, c->m_color) << "red node with a red child";
            }
        }
        if (n->m_left) {
            EXPECT_LT(n->m_left->key(), n->key());
        }
        if (n->m_right) {
            EXPECT_LT(n->key(), n->m_right->key());
        }
        const int l = blackHeight(n->m_left, count);
        const int r = blackHeight(n->m_right, count);
        EXPECT_EQ(l, r) << "black heights differ under " << n->key();
        return l + (n->m_color == Tree::BLACK ? 1 : 0);
    }
};

typedef TMap<int, std::string> IntMap;

void expectSame(const std::map<int, std::string>& model, const IntMap& t)
{
    ASSERT_EQ(model.size(), t.size());
    auto m = model.begin();
    for (const Core::TMapPair<int, std::string>& p : t) {
        EXPECT_EQ(m->first, p.m_key);
        EXPECT_EQ(m->second, p.m_value);
        ++m;
    }
    auto r = model.rbegin();
    for (const IntMap::Node* n = t.last(); n; n = IntMap::prevNode(n), ++r)
        EXPECT_EQ(r->first, n->key());
}

TEST(TRbTree, RandomInsertEraseMatchesStdMap)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> keyDist(0, 999);
    std::map<int, std::string> model;
    IntMap tree;
    for (int op = 0; op < 20000; ++op) {
        const int key = keyDist(rng);
        if (rng() % 3 == 0) {
            EXPECT_EQ(model.erase(key) == 1, tree.erase(key));
        } else {
            const std::string value = std::to_string(op);
            const bool added = model.find(key) == model.end();
            model[key] = value;
            EXPECT_EQ(added, tree.insert(key, value));
        }
        if (op % 500 == 0) {
            TreeChecker<IntMap>::check(tree);
            expectSame(model, tree);
        }
    }
    TreeChecker<IntMap>::check(tree);
    expectSame(model, tree);

    // Drain completely through both ends.
    while (!tree.empty()) {
        tree.erase(tree.first()->key());
        if (!tree.empty())
            tree.erase(tree.last()->key());
    }
    TreeChecker<IntMap>::check(tree);
}

TEST(TRbTree, SequentialKeysStayBalanced)
{
    TSet<int> s;
    for (int i = 0; i < 4096; ++i)
        s.insert(i);
    TreeChecker<TSet<int>>::check(s);
    int depth = 0;
    for (auto* n = s.first(); n; n = n->m_parent)
        ++depth;
    EXPECT_LE(depth, 24);  // 2 log2(n)
    for (int i = 0; i < 4096; i += 2)
        EXPECT_TRUE(s.erase(i));
    TreeChecker<TSet<int>>::check(s);
    EXPECT_EQ(1, *s.begin());
}

// Keys equal by id but told apart by a tag, to see which copy is stored.
struct Tagged
{
    int id;
    std::string tag;
};

struct TaggedComparator
{
    static int64_t compare(const Tagged& a, const Tagged& b) { return a.id - b.id; }
    static uint64_t hash(const Tagged& k) { return Core::TComparator<int>::hash(k.id); }
};

TEST(TRbTree, EqualKeyOverwritesKeyAndValue)
{
    TMap<Tagged, std::string, TaggedComparator> m;
    EXPECT_TRUE(m.insert(Tagged{1, "old"}, "v1"));
    EXPECT_TRUE(m.insert(Tagged{2, "two"}, "v2"));
    auto* node = m.findNode(Tagged{1, ""});
    EXPECT_FALSE(m.insert(Tagged{1, "new"}, "v1b"));
    EXPECT_EQ(2u, m.size());
    EXPECT_EQ(node, m.findNode(Tagged{1, ""}));
    EXPECT_EQ("new", node->m_pair.m_key.tag);
    EXPECT_EQ("v1b", node->m_pair.m_value);
    EXPECT_EQ(node, m.insertNode(Core::TMapConstPairRef<Tagged, std::string>(node->m_pair.m_key, node->m_pair.m_value)));
    EXPECT_EQ("new", node->m_pair.m_key.tag);

    TSet<Tagged, TaggedComparator> s;
    s.insert(Tagged{5, "a"});
    EXPECT_FALSE(s.insert(Tagged{5, "b"}));
    EXPECT_EQ("b", s.first()->m_pair.m_key.tag);
}

TEST(TRbTree, FindNearNode)
{
    TSet<int> s;
    EXPECT_EQ(nullptr, s.findNearNode(3));
    s.insert(50);
    for (int k : {-100, 50, 1000})
        EXPECT_EQ(50, s.findNearNode(k)->key()) << k;

    for (int k : {10, 20, 30, 40, 60, 70})
        s.insert(k);
    struct Case
    {
        int key, low, high;  // the result is the key itself or a neighbour
    } cases[] = {{30, 30, 30}, {25, 20, 30}, {55, 50, 60}, {5, 10, 10}, {99, 70, 70}};
    for (const Case& c : cases) {
        const int got = s.findNearNode(c.key)->key();
        EXPECT_TRUE(got == c.low || got == c.high) << c.key << " -> " << got;
    }
    EXPECT_EQ(nullptr, s.findNode(25));
}

TEST(TRbTree, IteratorsNodesAndCopy)
{
    IntMap m;
    for (int k : {5, 1, 9, 3, 7})
        m.insert(k, "v" + std::to_string(k));
    IntMap::Iter it = m.end();
    --it;
    EXPECT_EQ(9, it.key());  // the end steps back to the largest key
    it = m.begin();
    --it;
    EXPECT_EQ(m.end(), it);
    for (auto i = m.begin(); i != m.end(); ++i)
        i.value() += "!";
    EXPECT_EQ("v3!", *m.find(3));
    EXPECT_EQ(nullptr, m.find(4));

    // Erasing other nodes leaves a node where it is.
    IntMap::Node* seven = m.findNode(7);
    for (int k : {5, 9, 1})
        m.erase(k);
    EXPECT_EQ(seven, m.findNode(7));
    EXPECT_FALSE(m.erase(5));

    IntMap::Node* removed = m.removeNode(m.findNode(3));
    EXPECT_EQ(3, removed->key());
    delete removed;
    EXPECT_EQ(1u, m.size());
    EXPECT_EQ(seven, m.first());
    EXPECT_EQ(seven, m.last());

    IntMap big;
    for (int i = 0; i < 300; ++i)
        big.insert(i * 7 % 300, std::to_string(i));
    IntMap copy(big);
    TreeChecker<IntMap>::check(copy);
    std::map<int, std::string> model;
    for (const auto& p : big)
        model[p.m_key] = p.m_value;
    expectSame(model, copy);
    big.clear();
    TreeChecker<IntMap>::check(big);
    expectSame(model, copy);
    copy = copy;
    expectSame(model, copy);
}

}  // namespace
