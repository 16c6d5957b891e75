#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/gmp/Route.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

namespace {

using Core::Ref;

Core::MemberId member(uint16_t port) { return Core::MemberId(1700000000, 0x0A000001, port, 1); }

// A route through the members on these ports, in order.
Ref<Route> routeOf(std::initializer_list<uint16_t> ports) {
    Ref<Route> r(new Route());
    for (uint16_t p : ports) r->pushBack(member(p));
    return r;
}

std::string memberItems(uint16_t port) {
    Core::Encoder e;
    e.initialize(32);
    member(port).serialize(e);
    return std::string(e.getBuffer(), e.getLength());
}

TEST(RouteTest, ReversalKeepsPositionsAndNeverCopiesTheFixedFlag) {
    Ref<Route> route = routeOf({1, 2, 3});
    route->setFixed(true);
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<int32_t>(i), route->getEntries()[i].m_position);

    Route reversed(route.get(), true);
    Route copy(route.get(), false);
    EXPECT_FALSE(reversed.isFixed());
    EXPECT_FALSE(copy.isFixed());
    ASSERT_EQ(3u, reversed.size());
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(member(static_cast<uint16_t>(3 - i)), reversed.getEntries()[i].m_memberId);
        EXPECT_EQ(static_cast<int32_t>(2 - i), reversed.getEntries()[i].m_position);
        EXPECT_EQ(route->getEntries()[i].m_memberId, copy.getEntries()[i].m_memberId);
    }
}

TEST(RouteTest, CompareLooksAtMemberIdsOnly) {
    Ref<Route> a = routeOf({1, 2});
    Ref<Route> b = routeOf({1, 2});
    b->setFixed(true);
    b->getEntries()[0].m_position = -1;
    const struct {
        Ref<Route> left;
        Ref<Route> right;
        int64_t expected;
    } cases[] = {
        {a, b, 0},
        {a, routeOf({1, 3}), -1},
        {routeOf({1, 3}), a, 1},
        {a, routeOf({1}), 1},  // different lengths give 1 both ways
        {routeOf({1}), a, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.left->compare(c.right.get()));
}

TEST(RouteTest, FindGivesTheFirstOfARepeatedMember) {
    Ref<Route> route = routeOf({4, 5, 4});
    EXPECT_EQ(0u, route->find(member(4)));
    EXPECT_EQ(3u, route->find(member(6)));
    EXPECT_TRUE(route->isExist(member(5)));
    EXPECT_FALSE(route->isExist(member(6)));
}

TEST(RouteTest, WireFormRoundTripsAndToleratesEarlyEnds) {
    Ref<Route> route = routeOf({1, 2});
    route->setFixed(true);
    route->getEntries()[1].m_position = -1;
    const std::string bytes = TestWire::encode(*route);
    EXPECT_EQ(TestWire::bytes("10 00000006") + std::string("Route", 6) + TestWire::bytes("01 01") +
                  memberItems(1) + TestWire::bytes("04 00000000") + memberItems(2) +
                  TestWire::bytes("04 ffffffff 11"),
              bytes);
    Route read;
    ASSERT_EQ(0, TestWire::decode(read, bytes));
    EXPECT_EQ(0, read.compare(route.get()));
    EXPECT_TRUE(read.isFixed());
    EXPECT_EQ(-1, read.getEntries()[1].m_position);

    // Empty: header, flag, end. Ended after the flag: no entries.
    EXPECT_EQ(TestWire::bytes("10 00000006") + std::string("Route", 6) + TestWire::bytes("01 00 11"),
              TestWire::encode(Route()));
    Route flagOnly;
    ASSERT_EQ(0, TestWire::decode(flagOnly, TestWire::bytes("10 00000006") + std::string("Route", 6) +
                                                TestWire::bytes("01 01 11")));
    EXPECT_TRUE(flagOnly.isFixed());
    EXPECT_EQ(0u, flagOnly.size());

    // A position of another tag fails the read.
    Route bad;
    EXPECT_NE(0, TestWire::decode(bad, TestWire::bytes("10 00000006") + std::string("Route", 6) +
                                           TestWire::bytes("01 00") + memberItems(1) +
                                           TestWire::bytes("08 00000000 11")));
}

TEST(RouteTest, DumpListsMembersWithTheirPositions) {
    Ref<Route> route = routeOf({1});
    std::ostringstream out;
    route->streamOut(out, Core::FORMAT_EXPANDED, 1);
    EXPECT_EQ("\t<Route>\n\t\t" + member(1).toString().str() + " 0\n\t</Route>", out.str());
}

}  // namespace
