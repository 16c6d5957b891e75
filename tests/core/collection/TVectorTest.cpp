#include "core/collection/TVector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/collection/TList.h"

using Core::TVector;

namespace {

template<class T>
std::vector<T> contents(const TVector<T>& v)
{
    std::vector<T> out;
    for (const T& x : v)
        out.push_back(x);
    return out;
}

TEST(TVector, AppendGrowsByDoublingFromTwo)
{
    TVector<int> v;
    EXPECT_EQ(0u, v.capacity());
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.end(), v.begin());
    const uint64_t expected[] = {2, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        v.push_back(i);
        EXPECT_EQ(expected[i], v.capacity()) << "after append " << i + 1;
    }
    EXPECT_EQ(9u, v.size());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i, v[i]);
}

TEST(TVector, RangeInsertDoublesUntilItFits)
{
    TVector<int> src;
    for (int i = 0; i < 5; ++i)
        src.push_back(i);
    TVector<int> v;
    v.insert(v.end(), src.begin(), src.end());
    EXPECT_EQ(8u, v.capacity());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), contents(v));

    // A bounded range from the middle, into the middle.
    TVector<int>::Iter first = src.begin();
    first += 1;
    TVector<int>::Iter last = src.begin();
    last += 3;
    TVector<int>::Iter pos = v.begin();
    ++pos;
    v.insert(pos, first, last);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 1, 2, 3, 4}), contents(v));

    // An empty range changes nothing and allocates nothing.
    TVector<int> empty;
    empty.insert(empty.end(), src.end(), src.end());
    EXPECT_EQ(0u, empty.capacity());
}

TEST(TVector, SelfAppendAndSelfAssign)
{
    TVector<std::string> v;
    v.push_back("a");
    v.push_back("b");
    v.push_back("c");
    v += v;
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "a", "b", "c"}), contents(v));
    v = v;
    EXPECT_EQ(6u, v.size());

    TVector<std::string> copy(v);
    TVector<std::string> assigned;
    assigned.push_back("gone");
    assigned = v;
    v[0] = "changed";
    EXPECT_EQ("a", copy[0]);
    EXPECT_EQ(contents(copy), contents(assigned));
}

// Short strings keep their characters inside the object, so moving their bytes
// leaves them pointing at freed slots; the sanitizer run catches that.
TEST(TVector, NonRelocatableElementsSurviveGrowthInsertAndErase)
{
    static_assert(!Core::TIsRelocatable<std::string>::value, "std::string must be moved element by element");
    static_assert(Core::TIsRelocatable<int>::value, "plain types use realloc");

    TVector<std::string> v;
    std::vector<std::string> model;
    for (int i = 0; i < 20; ++i) {
        const std::string s = (i % 2 ? "s" : "a long string that lives on the heap #") + std::to_string(i);
        v.push_back(s);
        model.push_back(s);
    }
    TVector<std::string> mid;
    mid.push_back("x");
    mid.push_back("y, also long enough to need a heap block");
    TVector<std::string>::Iter at = v.begin();
    at += 7;
    v.insert(at, mid.begin(), mid.end());
    model.insert(model.begin() + 7, {"x", "y, also long enough to need a heap block"});
    EXPECT_EQ(model, contents(v));

    at = v.begin();
    at += 3;
    v.erase(at);
    model.erase(model.begin() + 3);
    v.erase(v.end());  // ignored
    EXPECT_EQ(model, contents(v));

    // A range of the vector itself, inserted into its own middle.
    TVector<std::string>::Iter first = v.begin();
    TVector<std::string>::Iter last = v.begin();
    last += 4;
    at = v.begin();
    at += 2;
    v.insert(at, first, last);
    const std::vector<std::string> head(model.begin(), model.begin() + 4);
    model.insert(model.begin() + 2, head.begin(), head.end());
    EXPECT_EQ(model, contents(v));

    v.clear();
    EXPECT_EQ(0u, v.size());
    EXPECT_EQ(32u, v.capacity());  // clearing keeps the slots
}

TEST(TVector, AppendingOwnElementWhileFull)
{
    TVector<std::string> v;
    v.push_back("first element, long enough to be on the heap");
    v.push_back("second");
    ASSERT_EQ(v.size(), v.capacity());
    v.push_back(v[0]);
    EXPECT_EQ(v[0], v[2]);
}

TEST(TVector, IteratorSteps)
{
    TVector<int> v;
    for (int i = 0; i < 3; ++i)
        v.push_back(i * 10);
    TVector<int>::Iter it = v.begin();
    --it;
    EXPECT_TRUE(it.isEnd());  // before index 0 is the end position
    --it;
    EXPECT_EQ(2u, it.index());  // before the end is the last element
    EXPECT_EQ(20, *it);
    it += 5;
    EXPECT_EQ(v.end(), it);

    TVector<int>::ConstIter c = v.begin();
    ++c;
    EXPECT_EQ(10, *c);
    ++c;
    ++c;
    EXPECT_EQ(v.end(), c);
    for (int& x : v)
        x += 1;
    EXPECT_EQ(21, v[2]);
}

TEST(TFind, ReturnsFirstEqualOrLast)
{
    TVector<int> v;
    for (int x : {5, 7, 9, 7, 3})
        v.push_back(x);
    EXPECT_EQ(1u, Core::TFind(v.begin(), v.end(), 7).index());
    EXPECT_EQ(v.end(), Core::TFind(v.begin(), v.end(), 4));
    TVector<int>::Iter from = v.begin();
    from += 2;
    EXPECT_EQ(3u, Core::TFind(from, v.end(), 7).index());

    Core::TList<std::string> l;
    l.push_back("a");
    l.push_back("b");
    l.push_back("b");
    EXPECT_EQ(l[1], Core::TFind(l.begin(), l.end(), std::string("b")).node());
}

}  // namespace
