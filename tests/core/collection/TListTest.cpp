#include "core/collection/TList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Core::TList;

namespace {

std::vector<std::string> contents(const TList<std::string>& l)
{
    std::vector<std::string> out;
    for (const std::string& s : l)
        out.push_back(s);
    // The backward walk must agree.
    std::vector<std::string> back;
    for (auto* n = l.tail(); n; n = n->m_prev)
        back.insert(back.begin(), n->m_value);
    EXPECT_EQ(out, back);
    EXPECT_EQ(out.size(), l.size());
    return out;
}

TEST(TList, PushAndPopAtBothEnds)
{
    TList<std::string> l;
    l.pop_front();  // no-op on an empty list
    l.pop_back();
    l.push_back("b");
    l.push_front("a");
    l.push_back("c");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), contents(l));
    EXPECT_EQ("a", l.front());
    EXPECT_EQ("c", l.back());
    l.pop_front();
    l.pop_back();
    EXPECT_EQ((std::vector<std::string>{"b"}), contents(l));
    l.pop_back();
    EXPECT_EQ(nullptr, l.head());
    EXPECT_EQ(nullptr, l.tail());
    EXPECT_EQ(0u, l.size());
    l.push_front("again");
    EXPECT_EQ((std::vector<std::string>{"again"}), contents(l));
}

TEST(TList, EraseFindIndexAndCopy)
{
    TList<std::string> l;
    for (const char* s : {"a", "b", "c", "d"})
        l.push_back(s);
    EXPECT_EQ("c", l[2]->m_value);

    // Erasing returns the following position, at the head, middle and tail.
    TList<std::string>::Iter it = l.erase(l.find("b"));
    EXPECT_EQ("c", *it);
    EXPECT_EQ(l.end(), l.erase(l.find("d")));
    it = l.erase(l.begin());
    EXPECT_EQ("c", *it);
    EXPECT_EQ((std::vector<std::string>{"c"}), contents(l));
    EXPECT_EQ(l.end(), l.erase(l.end()));
    EXPECT_EQ(l.end(), l.find("zz"));

    TList<std::string> copy;
    copy.copy(l);
    l.push_back("e");
    EXPECT_EQ((std::vector<std::string>{"c"}), contents(copy));
    TList<std::string> empty, target;
    target.copy(empty);
    EXPECT_TRUE(target.empty());

    TList<std::string>::Iter last = l.end();
    --last;
    EXPECT_EQ("e", *last);
    l.clear();
    EXPECT_EQ(nullptr, l.head());
    EXPECT_EQ(0u, l.size());
}

}  // namespace
