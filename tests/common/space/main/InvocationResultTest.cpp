#include <gtest/gtest.h>

#include <string>

#include "common/space/main/InvocationResult.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "support/Wire.h"

namespace {

const std::string HEADER = TestWire::bytes("10 00 00 00 11") + std::string("InvocationResult", 17);
const Core::MemberId MEMBER(1000, 0x7f000001, 50000, 3);

// The member id's bytes, as they stand between the header and the result.
std::string memberBytes() {
    std::string neither = TestWire::encode(InvocationResult(MEMBER, nullptr, nullptr));
    return neither.substr(HEADER.size(), neither.size() - HEADER.size() - 3);
}

}  // namespace

TEST(InvocationResultTest, EncodesMapOnlyErrorOnlyAndNeither) {
    Core::Ref<Core::HashMap> map(new Core::HashMap());
    map->insert(Core::Value("k"), Core::Value(int32_t(7)));
    Core::Ref<Core::Exception> err = XQ_ERROR(Core::StringValue("invoke_failed"), "boom");
    const std::string mid = memberBytes();

    std::string mapOnly = TestWire::encode(InvocationResult(MEMBER, map.get(), nullptr));
    EXPECT_EQ(mapOnly, HEADER + mid + TestWire::encode(*map) + TestWire::bytes("00 11"));
    std::string errOnly = TestWire::encode(InvocationResult(MEMBER, nullptr, err.get()));
    EXPECT_EQ(errOnly, HEADER + mid + TestWire::bytes("00") + TestWire::encode(*err) +
                           TestWire::bytes("11"));
    std::string neither = TestWire::encode(InvocationResult(MEMBER, nullptr, nullptr));
    EXPECT_EQ(neither, HEADER + mid + TestWire::bytes("00 00 11"));

    // A hash map comes back with the same entries.
    InvocationResult back;
    ASSERT_EQ(TestWire::decode(back, mapOnly), 0);
    EXPECT_EQ(back.getMemberId().getPort(), 50000);
    ASSERT_NE(dynamic_cast<Core::HashMap*>(back.getResultMap()), nullptr);
    const Core::Value* v = back.getResultMap()->getValue(Core::Value("k"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->compare(Core::Value(int32_t(7))), 0);
    EXPECT_EQ(back.getFailure(), nullptr);

    InvocationResult failed;
    ASSERT_EQ(TestWire::decode(failed, errOnly), 0);
    EXPECT_EQ(failed.getResultMap(), nullptr);
    ASSERT_NE(failed.getFailure(), nullptr);
    EXPECT_EQ(failed.getFailure()->getRootCause(), Core::StringValue("invoke_failed"));

    // Neither decoded over one that held a result leaves it empty.
    ASSERT_EQ(TestWire::decode(back, neither), 0);
    EXPECT_EQ(back.getResultMap(), nullptr);
    EXPECT_EQ(back.getFailure(), nullptr);
}

TEST(InvocationResultTest, WrongTypeNameOrByteAboveSeventeenFails) {
    std::string neither = TestWire::encode(InvocationResult(MEMBER, nullptr, nullptr));
    const size_t resultAt = neither.size() - 3;
    struct Case {
        const char* what;
        size_t at;
        char byte;
    } cases[] = {{"type name", 5 + 15, 'X'},
                 {"result byte", resultAt, 0x12},
                 {"error byte", resultAt + 1, 0x12}};
    for (const Case& c : cases) {
        std::string bad = neither;
        bad[c.at] = c.byte;
        InvocationResult r;
        EXPECT_EQ(TestWire::decode(r, bad), -1) << c.what;
    }
}

TEST(InvocationResultTest, AnyMapWrittenReadsBackAsAHashMap) {
    Core::Ref<Core::TreeMap> map(new Core::TreeMap());
    map->insert(Core::Value("a"), Core::Value(int32_t(1)));
    map->insert(Core::Value("b"), Core::Value(int32_t(2)));
    InvocationResult back;
    ASSERT_EQ(TestWire::decode(back, TestWire::encode(InvocationResult(MEMBER, map.get(), nullptr))), 0);
    ASSERT_NE(dynamic_cast<Core::HashMap*>(back.getResultMap()), nullptr);
    EXPECT_EQ(back.getResultMap()->size(), 2u);
    const Core::Value* v = back.getResultMap()->getValue(Core::Value("b"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->compare(Core::Value(int32_t(2))), 0);
}
