#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/space/main/operation/Increment.h"
#include "common/space/main/operation/Update.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "support/CaptureLogger.h"
#include "support/Wire.h"

namespace {

using Core::FieldDef;
using Core::Ref;
using Core::Value;

// key string; counter long; total uint64; small integer; ratio double.
class OperationTest : public ::testing::Test {
protected:
    Ref<Core::TupleDef> def{new Core::TupleDef()};

    void SetUp() override {
        const struct {
            const char* name;
            FieldDef::Type type;
        } fields[] = {{"key", FieldDef::FIELD_STRING},  {"counter", FieldDef::FIELD_LONG},
                      {"total", FieldDef::FIELD_UINT64}, {"small", FieldDef::FIELD_INTEGER},
                      {"ratio", FieldDef::FIELD_DOUBLE}};
        for (const auto& f : fields) def->putFieldDef(Ref<FieldDef>(new FieldDef(f.name, f.type, true)).get());
        Ref<Core::IndexDef> key(new Core::IndexDef());
        key->addFieldName("key");
        ASSERT_FALSE(def->build(key.get()));
    }

    // A tuple holding counter; every other field but the key absent.
    Ref<Core::Tuple> tupleWith(const char* field, const Value& value) {
        Ref<Core::TreeMap> values(new Core::TreeMap());
        values->insert(Value("key"), Value("k"));
        if (field) values->insert(Value(field), value);
        Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
        EXPECT_FALSE(tuple->fromMap(values.get(), false));
        return tuple;
    }

    static Ref<Increment> increment(const char* field, const Value& by) {
        Ref<Increment> op(new Increment());
        op->setIncrement(field, by);
        return op;
    }
};

TEST_F(OperationTest, InPlaceIncrementAddsToLongAndUnsignedSlotsOnly) {
    const struct {
        const char* field;
        Value stored;
        Value by;
        Value expected;
    } cases[] = {
        {"counter", Value(41L), Value(1), Value(42L)},
        {"counter", Value(LONG_MAX), Value(1), Value(LONG_MIN)},  // wraps
        {"counter", Value(10L), Value(1.5), Value(11L)},          // truncated toward zero
        {"total", Value(7ul), Value(1u), Value(8ul)},
        {"small", Value(5), Value(1), Value(5)},      // not a 64-bit field
        {"ratio", Value(2.0), Value(1), Value(2.0)},  // not a 64-bit field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.stored.getTypeAsString());
        Ref<Core::Tuple> tuple = tupleWith(c.field, c.stored);
        EXPECT_FALSE(increment(c.field, c.by)->operateInPlace(tuple.get()));
        EXPECT_EQ(c.expected, tuple->getValueByName(c.field));
    }
    // An undefined field, and a long field holding no value, stay as they are.
    Ref<Core::Tuple> tuple = tupleWith(nullptr, Value());
    EXPECT_FALSE(increment("nothing", Value(1))->operateInPlace(tuple.get()));
    EXPECT_FALSE(increment("counter", Value(1))->operateInPlace(tuple.get()));
    EXPECT_TRUE(tuple->getValueByName("counter").isNone());
}

TEST_F(OperationTest, InPlaceIncrementByANonNumberLeavesTheSlotAndFails) {
    for (const Value& by : {Value(), Value("one")}) {
        Ref<Core::Tuple> tuple = tupleWith("counter", Value(41L));
        Ref<Core::Exception> error = increment("counter", by)->operateInPlace(tuple.get());
        ASSERT_TRUE(error);
        EXPECT_EQ("tuple_mismatch", error->getRootCause().str());
        EXPECT_EQ(Value(41L), tuple->getValueByName("counter"));
    }
}

TEST_F(OperationTest, InPlaceIncrementReportsAStepOtherThanOne) {
    TestLog::CaptureLogger& capture = TestLog::CaptureLogger::install();
    Ref<Core::Tuple> tuple = tupleWith("counter", Value(41L));
    EXPECT_FALSE(increment("counter", Value(2))->operateInPlace(tuple.get()));
    EXPECT_EQ(Value(43L), tuple->getValueByName("counter"));
    EXPECT_TRUE(capture.contains("failed _cond=v+1 == v2"));
}

TEST_F(OperationTest, IncrementBuildsANewTupleAndLeavesTheOldOne) {
    Ref<Core::Tuple> tuple = tupleWith("counter", Value(41L));
    Ref<Core::Tuple> result = increment("counter", Value(1))->operate(tuple.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(Value(42L), result->getValueByName("counter"));
    EXPECT_EQ(Value(41L), tuple->getValueByName("counter"));
    EXPECT_EQ(Value("k"), result->getValueByName("key"));
    // A field without a value stays without one.
    result = increment("small", Value(1))->operate(tuple.get());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->getValueByName("small").isNone());
    // A value that does not fit the field refuses the whole operation.
    Ref<Update> misfit(new Update());
    misfit->setUpdate("counter", Value("not a number"));
    EXPECT_FALSE(misfit->operate(tuple.get()));
}

TEST_F(OperationTest, UpdateComparesAcrossNumericKindsAndSetsTheField) {
    Ref<Core::Tuple> tuple = tupleWith("counter", Value(7L));
    const struct {
        bool compare;
        Value expected;
        const char* field;
        bool refused;
    } cases[] = {
        {true, Value(7), "small", false},   // the 32-bit 7 against a long 7
        {true, Value(8), "small", true},
        {false, Value(), "small", false},
        {false, Value(), "", false},        // no update field: an unchanged copy
    };
    for (const auto& c : cases) {
        Ref<Update> op(new Update());
        if (c.compare) op->setCompare("counter", c.expected);
        if (*c.field) op->setUpdate(c.field, Value(99));
        Ref<Core::Tuple> result = op->operate(tuple.get());
        EXPECT_EQ(c.refused, !result);
        if (!result) continue;
        EXPECT_NE(tuple.get(), result.get());
        EXPECT_EQ(Value(7L), result->getValueByName("counter"));
        EXPECT_EQ(*c.field ? Value(99) : Value(), result->getValueByName("small"));
        // In place an update changes nothing.
        EXPECT_FALSE(op->operateInPlace(tuple.get()));
        EXPECT_TRUE(tuple->getValueByName("small").isNone());
    }
}

TEST_F(OperationTest, OperationsTravelByTheirRegisteredNames) {
    Ref<Update> update(new Update());
    update->setCompare("counter", Value(3L));
    update->setUpdate("small", Value(4));
    Ref<Increment> inc = increment("counter", Value(5));
    EXPECT_EQ(TestWire::bytes("10 0000000a") + std::string("Increment", 10) + TestWire::bytes("0e 00000008") +
                  std::string("counter", 8) + TestWire::bytes("04 00000005 11"),
              TestWire::encode(*inc));
    for (const Core::Object* op : {static_cast<Core::Object*>(update.get()), static_cast<Core::Object*>(inc.get())}) {
        const std::string bytes = TestWire::encode(*op);
        Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
        Value read;
        ASSERT_EQ(0, read.deserialize(decoder, true));
        ASSERT_NE(nullptr, dynamic_cast<Operation*>(read.getObject()));
        EXPECT_EQ(bytes, TestWire::encode(*read.getObject()));
    }
    // An update that ends where its flag is due keeps the flag off.
    std::string cut = TestWire::encode(Update());
    Ref<Update> read(new Update());
    cut.erase(cut.size() - 3, 2);
    ASSERT_EQ(0, TestWire::decode(*read, cut));
    EXPECT_FALSE(read->isCompare());
    std::ostringstream text;
    update->streamOut(text, Core::FORMAT_EXPANDED, 1);
    EXPECT_EQ("\t<Operation>\n\t</Operation>", text.str());
}

}  // namespace
