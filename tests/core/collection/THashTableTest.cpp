#include "core/collection/THashTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using Core::THashMap;
using Core::THashSet;

namespace {

// Hash = key / 100, so the bucket of a key is chosen by its hundreds and the
// keys of one bucket can be ordered freely.
struct HundredsComparator
{
    static int64_t compare(const uint64_t& a, const uint64_t& b) { return a < b ? -1 : (a > b ? 1 : 0); }
    static uint64_t hash(const uint64_t& k) { return k / 100; }
};

// Keys equal by id, told apart by a tag; hashed by the tag so that equal keys
// may land in different buckets.
struct Tagged
{
    int id;
    uint64_t tag;
};

struct TagHashComparator
{
    static int64_t compare(const Tagged& a, const Tagged& b) { return a.id - b.id; }
    static uint64_t hash(const Tagged& k) { return k.tag; }
};

TEST(THashTable, GrowsBeforeSearchingAndReleasesWhenEmptied)
{
    THashSet<int> s;
    EXPECT_EQ(0u, s.capacity());
    const uint64_t expected[] = {2, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(s.insert(i));
        EXPECT_EQ(expected[i], s.capacity()) << "after insert " << i + 1;
    }
    EXPECT_EQ(60u, s.shift());  // 64 - log2(16)

    // A full table doubles even when the key is already there.
    THashSet<int> full;
    full.insert(1);
    full.insert(2);
    EXPECT_FALSE(full.insert(1));
    EXPECT_EQ(4u, full.capacity());
    EXPECT_EQ(2u, full.size());

    const int32_t counter = s.changeCounter();
    THashSet<int>::Iter it;
    for (int i = 0; i < 9; ++i) {
        s.find(it, i);
        ASSERT_FALSE(it.isEnd());
        s.erase(it);
    }
    EXPECT_EQ(0u, s.size());
    EXPECT_EQ(0u, s.capacity());
    EXPECT_EQ(counter + 1, s.changeCounter());
    s.begin(it);
    EXPECT_TRUE(it.isEnd());
    s.insert(42);
    EXPECT_EQ(2u, s.capacity());
}

TEST(THashTable, CalcShift)
{
    const struct
    {
        uint64_t n;
        uint32_t shift;
    } cases[] = {{0, 65}, {1, 64}, {2, 63}, {3, 63}, {4, 62}, {1024, 54}, {1ull << 63, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.shift, THashSet<int>::calcShift(c.n)) << c.n;
}

TEST(THashTable, EqualKeyOverwritesOnlyWithinItsBucket)
{
    THashMap<Tagged, std::string, TagHashComparator> m;
    EXPECT_TRUE(m.insert(Tagged{1, 0}, "first"));
    EXPECT_FALSE(m.insert(Tagged{1, 2}, "second"));  // tag 2 selects bucket 0 too
    EXPECT_EQ(1u, m.size());
    auto it = m.begin();
    EXPECT_EQ(2u, it.key().tag);
    EXPECT_EQ("second", it.value());

    EXPECT_TRUE(m.insert(Tagged{1, 1}, "third"));  // bucket 1: a second entry
    EXPECT_EQ(2u, m.size());
}

TEST(THashTable, OrderedChainsStayDescendingAcrossResizes)
{
    THashSet<uint64_t, HundredsComparator> s;
    s.setOrderedChains(true);
    std::mt19937 rng(7);
    std::set<uint64_t> model;
    for (int i = 0; i < 500; ++i) {
        const uint64_t k = rng() % 5000;
        EXPECT_EQ(model.insert(k).second, s.insert(k));
    }
    EXPECT_EQ(model.size(), s.size());
    std::set<uint64_t> seen;
    THashSet<uint64_t, HundredsComparator>::Iter it;
    int64_t lastIndex = -1;
    uint64_t lastKey = 0;
    for (s.begin(it); !it.isEnd(); s.next(it)) {
        EXPECT_GE(it.index(), lastIndex);
        if (it.index() == lastIndex) {
            EXPECT_LT(*it, lastKey) << "chain " << it.index() << " not descending";
        }
        lastIndex = it.index();
        lastKey = *it;
        seen.insert(*it);
    }
    EXPECT_EQ(model, seen);

    THashSet<uint64_t, HundredsComparator> copy(s);
    EXPECT_TRUE(copy.orderedChains());
    EXPECT_EQ(s.capacity(), copy.capacity());
    std::vector<uint64_t> a, b;
    for (uint64_t k : s)
        a.push_back(k);
    for (uint64_t k : copy)
        b.push_back(k);
    EXPECT_EQ(a, b);
}

TEST(THashTable, FindNearInOrderedChains)
{
    THashSet<uint64_t, HundredsComparator> s;
    s.setOrderedChains(true);
    for (uint64_t k : {120, 150, 110, 330})
        s.insert(k);
    ASSERT_EQ(4u, s.capacity());  // bucket 1: 150 120 110; bucket 3: 330
    const struct
    {
        uint64_t key;
        int64_t found;  // -1: end
    } cases[] = {
        {150, 150}, {199, 150}, {130, 120}, {110, 110},
        {105, 330},  // past its chain: head of the next non-empty bucket
        {0, 150},    // empty bucket 0
        {250, 330},  // empty bucket 2
        {310, -1},   // past the last bucket
    };
    for (const auto& c : cases) {
        THashSet<uint64_t, HundredsComparator>::Iter it;
        s.findNear(it, c.key);
        if (c.found < 0) {
            EXPECT_TRUE(it.isEnd()) << c.key;
        } else {
            EXPECT_EQ(uint64_t(c.found), *it) << c.key;
        }
    }
}

TEST(THashTable, IterationEraseAndCopyAgainstModel)
{
    THashMap<std::string, int> m;
    std::map<std::string, int> model;
    for (int i = 0; i < 200; ++i) {
        const std::string k = "key" + std::to_string(i * 7919 % 1000);
        m.insert(k, i);
        model[k] = i;
    }
    std::map<std::string, int> seen;
    for (const auto& p : m)
        EXPECT_TRUE(seen.emplace(p.m_key, p.m_value).second);
    EXPECT_EQ(model, seen);
    ASSERT_NE(nullptr, m.find("key0"));
    *m.find("key0") = -2;
    EXPECT_EQ(-2, *m.find("key0"));
    EXPECT_EQ(nullptr, m.find("absent"));

    THashMap<std::string, int> copy;
    copy.copy(m);
    copy = copy;

    // Erase every odd value while walking; erase leaves the iterator on the
    // following entry.
    THashMap<std::string, int>::Iter it;
    m.begin(it);
    while (!it.isEnd()) {
        if (it.value() % 2)
            m.erase(it);
        else
            m.next(it);
    }
    for (auto p = model.begin(); p != model.end();)
        p = p->second % 2 ? model.erase(p) : std::next(p);
    model["key0"] = -2;
    seen.clear();
    for (const auto& p : m)
        seen[p.m_key] = p.m_value;
    EXPECT_EQ(model, seen);

    // prev does nothing and erasing at the end is ignored.
    m.begin(it);
    auto* node = it.node();
    m.prev(it);
    EXPECT_EQ(node, it.node());
    THashMap<std::string, int>::Iter end;
    m.find(end, "absent");
    m.erase(end);
    EXPECT_EQ(model.size(), m.size());

    EXPECT_EQ(200u, copy.size());
    m.clear();
    EXPECT_EQ(0u, m.capacity());
    EXPECT_EQ(200u, copy.size());
}

// The node walk (first, nextNode, last) visits what the iterators visit, in
// the same order, and eraseNode keeps the rest walkable until the table is
// empty and releases its buckets.
TEST(THashTable, NodeWalkFollowsIterationOrderAndEraseNodeKeepsTheRest)
{
    THashMap<uint64_t, int> m;
    EXPECT_EQ(nullptr, m.first());
    EXPECT_EQ(nullptr, m.last());
    for (int i = 0; i < 100; ++i)
        m.insert(uint64_t(i) * 0x9e3779b97f4a7c15ull, i);
    std::vector<const void*> byIter;
    for (auto it = m.begin(); it != m.end(); ++it)
        byIter.push_back(it.node());
    std::vector<const void*> byNode;
    for (auto* n = m.first(); n; n = m.nextNode(n))
        byNode.push_back(n);
    EXPECT_EQ(byIter, byNode);
    EXPECT_EQ(byIter.back(), m.last());

    std::map<int, bool> left;
    for (int i = 0; i < 100; ++i)
        left[i] = true;
    while (auto* n = m.first()) {
        left.erase(n->m_pair.m_value);
        m.eraseNode(n);
        ASSERT_EQ(left.size(), m.size());
        for (const auto& entry : left)
            ASSERT_NE(nullptr, m.find(uint64_t(entry.first) * 0x9e3779b97f4a7c15ull)) << entry.first;
    }
    EXPECT_EQ(0u, m.capacity());
}

}  // namespace

// Erasing by key removes only the equal key's entry, reports whether there
// was one (also on a table without buckets) and releases the buckets with
// the last entry.
TEST(THashTable, EraseByKey)
{
    THashMap<uint64_t, int, HundredsComparator> m;
    EXPECT_FALSE(m.erase(7));
    for (uint64_t k : {101u, 150u, 199u, 250u})
        m.insert(k, static_cast<int>(k));
    EXPECT_FALSE(m.erase(120));  // its bucket is searched, nothing equal in it
    EXPECT_TRUE(m.erase(150));
    EXPECT_FALSE(m.erase(150));
    EXPECT_EQ(3u, m.size());
    EXPECT_EQ(nullptr, m.find(150));
    ASSERT_NE(nullptr, m.find(101));
    ASSERT_NE(nullptr, m.find(199));
    EXPECT_EQ(199, *m.find(199));
    for (uint64_t k : {101u, 199u, 250u})
        EXPECT_TRUE(m.erase(k));
    EXPECT_EQ(0u, m.size());
    EXPECT_EQ(0u, m.capacity());
    m.insert(5, 5);
    EXPECT_EQ(5, *m.find(5));
}
