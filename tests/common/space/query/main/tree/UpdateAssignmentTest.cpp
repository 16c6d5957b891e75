#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/FieldValueNode.h"
#include "common/space/query/main/tree/FieldValueNodeList.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Blob.h"
#include "core/lang/DateTime.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/security/controller/SecurityProvider.h"
#include "support/Wire.h"

using Core::FieldDef;
using Core::Ref;
using Core::Tuple;
using Core::TupleDef;
using Core::Value;

namespace {

const Core::StringValue MODULE("filter");

// Encrypts by inverting the bytes of the value's encoding: enough for an
// encrypted field to hold cipher text in its slot.
class InvertingProvider : public Core::SecurityProvider {
public:
    Ref<Core::Exception> encryptValue(const Value& in, Value& out, bool) override {
        Core::Encoder encoder;
        encoder.initialize(32);
        in.serialize(encoder);
        std::string data(encoder.getBuffer(), encoder.getLength());
        for (char& c : data) c = static_cast<char>(~c);
        out = Value(Ref<Core::Blob>(new Core::Blob(data.data(), data.size())));
        return nullptr;
    }
    Ref<Core::Exception> decryptValue(const Value& in, Value& out, bool) override {
        const Core::Blob* blob = dynamic_cast<const Core::Blob*>(in.getObject());
        std::string data(blob->getData(), blob->getLength());
        for (char& c : data) c = static_cast<char>(~c);
        Core::Decoder decoder(data.data(), static_cast<uint32_t>(data.size()));
        return out.deserialize(decoder, true) == 0 ? nullptr : XQ_ERROR("decrypt", "damaged");
    }
};

Ref<TupleDef> makeDef() {
    Ref<TupleDef> def(new TupleDef());
    struct {
        const char* name;
        FieldDef::Type type;
        bool encrypted;
    } fields[] = {
        {"k", FieldDef::FIELD_LONG, false},      {"a", FieldDef::FIELD_INTEGER, false},
        {"b", FieldDef::FIELD_INTEGER, false},   {"i", FieldDef::FIELD_INTEGER, false},
        {"u8", FieldDef::FIELD_UINT8, false},    {"d", FieldDef::FIELD_DOUBLE, false},
        {"x", FieldDef::FIELD_BOOL, false},      {"s", FieldDef::FIELD_STRING, false},
        {"bl", FieldDef::FIELD_BLOB, false},     {"dt", FieldDef::FIELD_DATETIME, false},
        {"n", FieldDef::FIELD_INTEGER, false},   {"enc", FieldDef::FIELD_LONG, true},
    };
    for (const auto& f : fields)
        def->putFieldDef(Ref<FieldDef>(new FieldDef(f.name, f.type, true, f.encrypted)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("k");
    EXPECT_FALSE(def->build(key.get()));
    def->setSecurityProvider(Ref<Core::SecurityProvider>(new InvertingProvider()).get());
    return def;
}

// A stored entry: every field but n holds a value.
Ref<Tuple> makeTuple(TupleDef* def) {
    Ref<Core::HashMap> values(new Core::HashMap());
    Ref<Core::DateTime> dt(new Core::DateTime());
    EXPECT_FALSE(dt->initialize(2020, 0, 1));
    values->insert(Value("k"), Value(1L));
    values->insert(Value("a"), Value(10));
    values->insert(Value("b"), Value(20));
    values->insert(Value("i"), Value(7));
    values->insert(Value("u8"), Value(static_cast<unsigned char>(5)));
    values->insert(Value("d"), Value(1.5));
    values->insert(Value("x"), Value(true));
    values->insert(Value("s"), Value("text"));
    values->insert(Value("bl"), Value(Ref<Core::Blob>(new Core::Blob("xy", 2))));
    values->insert(Value("dt"), Value(dt));
    values->insert(Value("enc"), Value(99L));
    Ref<Tuple> tuple(new Tuple(def));
    EXPECT_FALSE(tuple->fromMap(values.get(), false));
    return tuple;
}

Ref<QueryNode> lit(const Value& v) { return Ref<QueryNode>(new LiteralNode(MODULE, v)); }
Ref<QueryNode> field(const char* name) { return Ref<QueryNode>(new IdentifierNode(MODULE, name)); }

Ref<FieldValueNode> assign(const char* name, const Ref<QueryNode>& value) {
    return Ref<FieldValueNode>(new FieldValueNode(name, value.get()));
}

Ref<FieldValueNodeList> list(std::initializer_list<Ref<FieldValueNode>> nodes) {
    Ref<FieldValueNodeList> l(new FieldValueNodeList());
    for (const auto& n : nodes) l->append(n.get());
    return l;
}

using TestWire::encode;

using TestWire::decode;

std::string dump(const Core::Object& object, int indent = 0) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

std::string slotBytes(Tuple* tuple, const char* name) {
    const uint32_t pos = tuple->getTupleDef()->getFieldPos(name);
    const char* slot = tuple->getDataByPos(pos);
    const uint32_t size = Tuple::m_sizeTable[tuple->getTupleDef()->getFieldDef(name)->getType()];
    return std::string(slot, size);
}

class UpdateAssignmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_def = makeDef();
        m_tuple = makeTuple(m_def.get());
    }
    Core::TupleAdapter probe() const { return Core::TupleAdapter(m_tuple.get(), nullptr); }

    Ref<TupleDef> m_def;
    Ref<Tuple> m_tuple;
};

struct ValidationCase {
    const char* field;
    Value value;
    bool inPlace;
    const char* code;  // null: passes
    const char* message;
};

TEST_F(UpdateAssignmentTest, ValidationRefusesWhatCannotBeAssigned) {
    Ref<Core::DateTime> dt(new Core::DateTime());
    const Value blob(Ref<Core::Blob>(new Core::Blob("b", 1)));
    const std::vector<ValidationCase> cases = {
        {"$ttl", Value(5), false, nullptr, nullptr},
        {"$ttl", Value(5), true, "bad_operand", "ttl update cannot be done inPlace"},
        {"$TTL", Value(5), false, "unknown_field", "field name=$TTL"},
        {"missing", Value(5), false, "unknown_field", "field name=missing"},
        {"k", Value(5L), false, "bad_operand", "Cannot update key field: k"},
        {"i", Value("abc"), false, "bad_operand",
         "Invalid value for i. Expecting type:int32. Computed type:string"},
        {"i", Value(), false, "bad_operand",
         "Invalid value for i. Expecting type:int32. Computed type:none"},
        {"s", Value("x"), true, "bad_operand", "Cannot update in place for string"},
        {"bl", blob, true, "bad_operand", "Cannot update in place for blob"},
        {"dt", Value(dt), true, "bad_operand", "Cannot update in place for date_time"},
        {"s", Value(5), true, "bad_operand",
         "Invalid value for s. Expecting type:string. Computed type:int32"},
        {"enc", Value(5L), true, "bad_operand", "Cannot update in place for encrypted field: enc"},
        {"enc", Value(5L), false, nullptr, nullptr},
        {"x", Value(), true, nullptr, nullptr},
        {"i", Value(3.7), true, nullptr, nullptr},
        {"s", Value("x"), false, nullptr, nullptr},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.inPlace ? " in place" : ""));
        Ref<FieldValueNodeList> l = list({assign("a", lit(Value(1))), assign(c.field, lit(c.value))});
        Ref<Core::Exception> err = l->validate(probe(), m_def.get(), c.inPlace);
        if (!c.code) {
            EXPECT_FALSE(err) << err->toString();
            continue;
        }
        ASSERT_TRUE(err);
        EXPECT_EQ(c.code, err->getRootCause().str());
        EXPECT_EQ(c.message, err->getRootMsg().str());
        // The list adds a frame on top of the assignment's.
        EXPECT_GE(err->getTraceSize(), 2u);
    }
    EXPECT_FALSE(list({})->validate(probe(), m_def.get(), true));
}

TEST_F(UpdateAssignmentTest, ExpressionErrorsArePassedUpFromValidation) {
    Ref<FieldValueNode> node = assign("i", field("nosuch"));
    Ref<Core::Exception> err = node->validate(probe(), m_def.get(), false);
    ASSERT_TRUE(err);
    EXPECT_EQ("unknown_field", err->getRootCause().str());
    EXPECT_EQ("field name=nosuch", err->getRootMsg().str());
}

TEST_F(UpdateAssignmentTest, NewTupleSeesOldValuesAndInPlaceSeesEarlierAssignments) {
    Ref<FieldValueNodeList> swap = list({assign("a", field("b")), assign("b", field("a")),
                                         assign("i", lit(Value(1))), assign("i", lit(Value(2)))});
    long ttl = 0;
    Ref<Tuple> updated;
    ASSERT_FALSE(swap->visit(updated, m_tuple.get(), false, m_def.get(), ttl));
    ASSERT_TRUE(updated);
    EXPECT_NE(updated.get(), m_tuple.get());
    EXPECT_EQ(Value(20), updated->getValueByName("a"));
    EXPECT_EQ(Value(10), updated->getValueByName("b"));
    EXPECT_EQ(Value(2), updated->getValueByName("i"));
    // Fields no assignment names keep their values; the old tuple is intact.
    EXPECT_EQ(Value("text"), updated->getValueByName("s"));
    EXPECT_EQ(Value(99L), updated->getValueByName("enc"));
    EXPECT_EQ(Value(10), m_tuple->getValueByName("a"));

    Ref<Tuple> untouched;
    ASSERT_FALSE(swap->visit(untouched, m_tuple.get(), true, m_def.get(), ttl));
    EXPECT_FALSE(untouched);
    EXPECT_EQ(Value(20), m_tuple->getValueByName("a"));
    EXPECT_EQ(Value(20), m_tuple->getValueByName("b"));
    EXPECT_EQ(Value(2), m_tuple->getValueByName("i"));
}

TEST_F(UpdateAssignmentTest, EmptyListCopiesTheTupleOrChangesNothing) {
    const std::string image(m_tuple->getImage(), m_tuple->getImageSize());
    long ttl = 5;
    Ref<Tuple> updated;
    ASSERT_FALSE(list({})->visit(updated, m_tuple.get(), false, m_def.get(), ttl));
    ASSERT_TRUE(updated);
    EXPECT_TRUE(updated->isClone(m_tuple.get()));
    ASSERT_FALSE(list({})->visit(updated, m_tuple.get(), true, m_def.get(), ttl));
    EXPECT_EQ(image, std::string(m_tuple->getImage(), m_tuple->getImageSize()));
    EXPECT_EQ(5, ttl);
}

TEST_F(UpdateAssignmentTest, NullWithoutInPlaceLeavesTheFieldEmpty) {
    Ref<FieldValueNodeList> l = list({assign("x", lit(Value()))});
    ASSERT_FALSE(l->validate(probe(), m_def.get(), false));
    long ttl = 0;
    Ref<Tuple> updated;
    ASSERT_FALSE(l->visit(updated, m_tuple.get(), false, m_def.get(), ttl));
    EXPECT_TRUE(updated->getValueByName("x").isNone());
    EXPECT_EQ(Value(7), updated->getValueByName("i"));
}

TEST_F(UpdateAssignmentTest, InPlaceWritesConvertedValuesIntoTheSlots) {
    Ref<FieldValueNodeList> l = list({assign("i", lit(Value(3.7))),
                                      assign("u8", lit(Value(300))),
                                      assign("a", lit(Value(1))),
                                      assign("d", lit(Value(-2))),
                                      assign("x", lit(Value(0)))});
    ASSERT_FALSE(l->validate(probe(), m_def.get(), true));
    const uint32_t size = m_tuple->getImageSize();
    long ttl = 0;
    Ref<Tuple> result;
    ASSERT_FALSE(l->visit(result, m_tuple.get(), true, m_def.get(), ttl));
    EXPECT_EQ(size, m_tuple->getImageSize());
    EXPECT_EQ(Value(3), m_tuple->getValueByName("i"));
    EXPECT_EQ(Value(static_cast<unsigned char>(300 & 0xFF)), m_tuple->getValueByName("u8"));
    EXPECT_EQ(std::string("\0\0\0\x01", 4), slotBytes(m_tuple.get(), "a"));
    EXPECT_EQ(Value(-2.0), m_tuple->getValueByName("d"));
    EXPECT_EQ(Value(false), m_tuple->getValueByName("x"));
}

TEST_F(UpdateAssignmentTest, InPlaceRefusesNullsAndEmptySlotsAfterEarlierWrites) {
    long ttl = 0;
    Ref<Tuple> result;
    Ref<Core::Exception> err =
        list({assign("x", lit(Value()))})->visit(result, m_tuple.get(), true, m_def.get(), ttl);
    ASSERT_TRUE(err);
    EXPECT_EQ("bad_operand", err->getRootCause().str());
    EXPECT_EQ("inPlace update to NULL is not allowed", err->getRootMsg().str());

    err = list({assign("a", lit(Value(42))), assign("n", lit(Value(1)))})
              ->visit(result, m_tuple.get(), true, m_def.get(), ttl);
    ASSERT_TRUE(err);
    EXPECT_EQ("Cannot update NULL value inPlace", err->getRootMsg().str());
    EXPECT_EQ(Value(42), m_tuple->getValueByName("a"));
    EXPECT_FALSE(result);
}

TEST_F(UpdateAssignmentTest, EncryptedFieldIsRefusedInPlaceAlsoWithoutValidation) {
    const std::string image(m_tuple->getImage(), m_tuple->getImageSize());
    long ttl = 0;
    Ref<Tuple> result;
    Ref<Core::Exception> err =
        list({assign("enc", lit(Value(5L)))})->visit(result, m_tuple.get(), true, m_def.get(), ttl);
    ASSERT_TRUE(err);
    EXPECT_EQ("bad_operand", err->getRootCause().str());
    EXPECT_EQ("Cannot update in place for encrypted field: enc", err->getRootMsg().str());
    EXPECT_EQ(image, std::string(m_tuple->getImage(), m_tuple->getImageSize()));
    EXPECT_EQ(Value(99L), m_tuple->getValueByName("enc"));

    // A new tuple encrypts the new value like any other write.
    ASSERT_FALSE(list({assign("enc", lit(Value(5L)))})
                     ->visit(result, m_tuple.get(), false, m_def.get(), ttl));
    EXPECT_EQ(Value(5L), result->getValueByName("enc"));
}

TEST_F(UpdateAssignmentTest, TtlAssignmentIsSeenByLaterExpressions) {
    Ref<FieldValueNodeList> l = list({assign("$ttl", lit(Value(300))), assign("i", field("$ttl"))});
    for (bool inPlace : {false, true}) {
        long ttl = 60;
        Ref<Tuple> updated;
        ASSERT_FALSE(l->visit(updated, m_tuple.get(), inPlace, m_def.get(), ttl));
        EXPECT_EQ(300, ttl);
        Tuple* target = inPlace ? m_tuple.get() : updated.get();
        EXPECT_EQ(Value(300), target->getValueByName("i"));
    }
}

TEST_F(UpdateAssignmentTest, ListRoundTripsThroughTheEncoding) {
    Ref<QueryNode> sum(new BinaryNode(MODULE, BinaryNode::ADD, field("a").get(), lit(Value(1)).get()));
    Ref<FieldValueNodeList> l = list({assign("b", sum), assign("s", lit(Value("new")))});
    const std::string bytes = encode(*l);
    Ref<FieldValueNodeList> back(new FieldValueNodeList());
    ASSERT_EQ(0, decode(*back, bytes));
    ASSERT_EQ(2u, back->size());
    EXPECT_EQ("b", (*back)[0]->getName().str());
    EXPECT_EQ("s", (*back)[1]->getName().str());
    EXPECT_EQ(dump(*l), dump(*back));
    EXPECT_EQ(bytes, encode(*back));

    const std::string header = std::string("\x10\0\0\0\x13", 5) + "FieldValueNodeList" + '\0';
    EXPECT_EQ(header + '\x11', encode(*list({})));
}

TEST_F(UpdateAssignmentTest, ForeignItemsFailTheRead) {
    // An assignment whose expression is a tuple, not a query node.
    Core::Encoder encoder;
    encoder.initialize(64);
    encoder.writeObjectHeader("FieldValueNode");
    Core::StringValue("a").serialize(encoder);
    m_tuple->serialize(encoder);
    encoder.writeEnd();
    const std::string badNode(encoder.getBuffer(), encoder.getLength());
    Ref<FieldValueNode> node(new FieldValueNode());
    EXPECT_EQ(-1, decode(*node, badNode));

    // A list holding that assignment, and a list holding a bare node.
    const std::string header = std::string("\x10\0\0\0\x13", 5) + "FieldValueNodeList" + '\0';
    Ref<FieldValueNodeList> back(new FieldValueNodeList());
    EXPECT_EQ(-1, decode(*back, header + badNode + '\x11'));
    Ref<FieldValueNodeList> back2(new FieldValueNodeList());
    EXPECT_EQ(-1, decode(*back2, header + encode(*lit(Value(1))) + '\x11'));
    // A list header read as an assignment.
    Ref<FieldValueNode> node2(new FieldValueNode());
    EXPECT_EQ(-1, decode(*node2, encode(*list({}))));
}

TEST_F(UpdateAssignmentTest, DumpLayout) {
    Ref<FieldValueNodeList> l = list({assign("a", lit(Value(1)))});
    EXPECT_EQ(
        "<FieldValueNodeList>\n"
        "\t<size> 1 </size>\n"
        "\t<FieldValueNode>\n"
        "\t\t<Field> a </Field>\n"
        "\t\t<Value>\n" +
            dump(*lit(Value(1)), 2) +
            "\t\t</Value>\n"
            "\t</FieldValueNode>\n"
            "</FieldValueNodeList>",
        dump(*l));
}

}  // namespace
