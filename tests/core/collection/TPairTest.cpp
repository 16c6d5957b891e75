#include "core/collection/TPair.h"

#include <gtest/gtest.h>

#include <string>

#include "core/collection/THashTable.h"
#include "core/collection/TRbTree.h"

using Core::TComparator;
using Core::TPair;

namespace {

typedef TPair<int, std::string> P;

TEST(TPair, OrdersByFirstThenSecond)
{
    struct Case
    {
        P a, b;
        int sign;
    } cases[] = {
        {P(1, "z"), P(2, "a"), -1},
        {P(2, "a"), P(1, "z"), 1},
        {P(1, "a"), P(1, "b"), -1},
        {P(1, "b"), P(1, "a"), 1},
        {P(1, "a"), P(1, "a"), 0},
    };
    for (const Case& c : cases) {
        const int64_t r = TComparator<P>::compare(c.a, c.b);
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a.m_first << c.a.m_second << " " << c.b.m_first << c.b.m_second;
    }
    EXPECT_EQ(TComparator<int>::hash(3) + TComparator<std::string>::hash("x"), TComparator<P>::hash(P(3, "x")));
}

TEST(TPair, AssignsAndServesAsKey)
{
    P p(1, "one");
    P q(2, "two");
    p = q;
    p = p;
    EXPECT_EQ(2, p.m_first);
    EXPECT_EQ("two", p.m_second);

    Core::TMap<P, int> tree;
    Core::THashMap<P, int> hash;
    for (int i = 0; i < 10; ++i) {
        tree.insert(P(i % 3, std::to_string(i)), i);
        hash.insert(P(i % 3, std::to_string(i)), i);
    }
    EXPECT_EQ(0, tree.first()->m_pair.m_key.m_first);
    EXPECT_EQ("0", tree.first()->m_pair.m_key.m_second);
    ASSERT_NE(nullptr, hash.find(P(2, "5")));
    EXPECT_EQ(5, *hash.find(P(2, "5")));
    EXPECT_EQ(nullptr, hash.find(P(1, "5")));
}

}  // namespace
