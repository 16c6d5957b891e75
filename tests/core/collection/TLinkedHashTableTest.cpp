#include "core/collection/TLinkedHashTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Core::TLinkedHashMap;
using Core::TLinkedHashSet;

namespace {

typedef TLinkedHashMap<std::string, int> Map;

std::vector<std::string> order(const Map& m)
{
    std::vector<std::string> keys;
    for (const auto& p : m)
        keys.push_back(p.m_key);
    return keys;
}

TEST(TLinkedHashTable, IteratesInInsertionOrderAndRefreshMovesToBack)
{
    Map m;
    const std::vector<std::string> keys = {"k5", "k1", "k9", "k3", "k7", "k2"};
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_TRUE(m.insert(keys[i], int(i)));
    EXPECT_EQ(keys, order(m));
    EXPECT_EQ(8u, m.capacity());

    EXPECT_FALSE(m.insert("k1", 100));
    EXPECT_EQ(100, *m.find("k1"));
    EXPECT_EQ((std::vector<std::string>{"k5", "k9", "k3", "k7", "k2", "k1"}), order(m));
    EXPECT_FALSE(m.insert("k1", 101));  // already the newest
    EXPECT_EQ("k1", m.tail()->m_pair.m_key);

    Map::Iter it;
    m.find(it, "k5");
    m.moveBack(it);
    EXPECT_EQ((std::vector<std::string>{"k9", "k3", "k7", "k2", "k1", "k5"}), order(m));

    m.find(it, "k7");
    m.erase(it);
    EXPECT_EQ("k2", it.key());  // left at the following entry
    m.find(it, "k5");
    m.erase(it);
    EXPECT_TRUE(it.isEnd());
    m.find(it, "k9");
    m.erase(it);
    EXPECT_EQ((std::vector<std::string>{"k3", "k2", "k1"}), order(m));
    EXPECT_EQ(nullptr, m.find("k7"));

    Map copy(m);
    EXPECT_EQ(order(m), order(copy));

    for (m.begin(it); !it.isEnd();)
        m.erase(it);
    EXPECT_EQ(0u, m.capacity());
    EXPECT_EQ(nullptr, m.head());
    EXPECT_EQ(nullptr, m.tail());
    m.insert("again", 1);
    EXPECT_EQ(2u, m.capacity());
    EXPECT_EQ(3u, copy.size());
}

TEST(TLinkedHashTable, OrderSurvivesGrowthAndClear)
{
    TLinkedHashSet<int> s;
    for (int i = 99; i >= 0; --i)
        s.insert(i * 31 % 100);
    EXPECT_EQ(128u, s.capacity());
    int expected = 99;
    for (int k : s) {
        EXPECT_EQ(expected * 31 % 100, k);
        --expected;
    }
    EXPECT_TRUE(s.contains(62));
    TLinkedHashSet<int>::Iter it;
    s.find(it, 62);
    EXPECT_EQ(int64_t(Core::THashBucket(Core::TComparator<int>::hash(62), s.shift())), it.index());
    s.clear();
    EXPECT_EQ(0u, s.size());
    EXPECT_FALSE(s.contains(62));
    EXPECT_EQ(s.end(), s.begin());
}

}  // namespace
