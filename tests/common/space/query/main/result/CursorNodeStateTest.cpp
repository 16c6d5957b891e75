#include <gtest/gtest.h>

#include <string>

#include "common/space/main/EntryFixtures.h"
#include "common/space/query/main/result/CursorNodeState.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

namespace {

using Core::Ref;

const Core::MemberId kSeeder(1700000000, 0x0A000001, 9002, 5);

std::string memberBytes() {
    Core::Encoder e;
    e.initialize(64);
    kSeeder.serialize(e);
    return std::string(e.getBuffer(), e.getLength());
}

const std::string kHeader = TestWire::bytes("10 00000010") + std::string("CursorNodeState", 16);

TEST(CursorNodeStateTest, AFreshStateHasExactBytesAndReadsBack) {
    Ref<CursorNodeState> state(new CursorNodeState(nullptr, kSeeder, -1, -1));
    const std::string wire = TestWire::encode(*state);
    EXPECT_EQ(kHeader + TestWire::bytes("00") + memberBytes() + TestWire::bytes("04 ffffffff 04 ffffffff 11"), wire);

    Ref<Core::Object> made = Core::Factory::create("CursorNodeState");
    ASSERT_TRUE(made);
    EXPECT_EQ("CursorNodeState", std::string(made->getCommonType().getName()));
    CursorNodeState* read = dynamic_cast<CursorNodeState*>(made.get());
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(0, TestWire::decode(*read, wire));
    EXPECT_EQ(nullptr, read->getLastTuple());
    EXPECT_EQ(kSeeder, read->getMemberId());
    EXPECT_EQ(-1, read->getVersionId());
    EXPECT_EQ(-1, read->getViewNum());
    EXPECT_EQ(wire, TestWire::encode(*read));
}

TEST(CursorNodeStateTest, ALastTupleAndNumbersTravel) {
    Ref<Core::TupleDef> def = TestEntries::makeDef();
    Ref<UniqueTuple> last(new UniqueTuple(TestEntries::makeTuple(def.get(), 4).get(), TestEntries::makeId(9).get(),
                                          1000, false, 0));
    CursorNodeState state(last.get(), kSeeder, 3, 12);
    const std::string wire = TestWire::encode(state);
    EXPECT_EQ(kHeader + TestWire::encode(*last) + memberBytes() + TestWire::bytes("04 00000003 04 0000000c 11"), wire);
    CursorNodeState read;
    ASSERT_EQ(0, TestWire::decode(read, wire));
    ASSERT_NE(nullptr, read.getLastTuple());
    EXPECT_EQ(0, read.getLastTuple()->compare(last.get()));
    read.setTupleDef(def.get());
    EXPECT_EQ(def.get(), read.getLastTuple()->getTuple()->getTupleDef());
    EXPECT_EQ(3, read.getVersionId());
    EXPECT_EQ(12, read.getViewNum());
}

TEST(CursorNodeStateTest, TheTwoIntegersMayBeMissingButNotMistyped) {
    const std::string start = kHeader + TestWire::bytes("00") + memberBytes();
    const struct {
        std::string tail;
        int32_t result;
        int32_t version;
        int32_t view;
    } cases[] = {
        {TestWire::bytes("11"), 0, -1, -1},                   // both missing
        {TestWire::bytes("04 00000007 11"), 0, 7, -1},        // the view number missing
        {TestWire::bytes("05 0000000000000007 11"), -1, 0, 0}, // an int64 in place of an int32
        {TestWire::bytes("04 00000007 04 00000008"), -1, 0, 0},  // no end of sequence
        {TestWire::bytes("12"), -1, 0, 0},                    // a tag above 17 where the tuple goes
    };
    for (const auto& c : cases) {
        const std::string wire = c.tail == TestWire::bytes("12") ? kHeader + c.tail : start + c.tail;
        CursorNodeState read;
        EXPECT_EQ(c.result, TestWire::decode(read, wire)) << c.version;
        if (c.result == 0) {
            EXPECT_EQ(c.version, read.getVersionId());
            EXPECT_EQ(c.view, read.getViewNum());
            EXPECT_EQ(kSeeder, read.getMemberId());
        }
    }
}

}  // namespace
