#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/space/query/main/cost/IdentifierCost.h"
#include "common/space/query/main/cost/LiteralCost.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/collection/FieldDef.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleAdapter.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/String.h"

using Core::FieldDef;
using Core::Ref;
using Core::Value;

namespace {

// id long (key), name string, flag bool, note string; every test tuple holds
// id, name and flag but not note.
class LiteralFieldNode : public ::testing::Test {
protected:
    void SetUp() override {
        m_def = new Core::TupleDef();
        const struct {
            const char* name;
            FieldDef::Type type;
        } fields[] = {{"id", FieldDef::FIELD_LONG},
                      {"name", FieldDef::FIELD_STRING},
                      {"flag", FieldDef::FIELD_BOOL},
                      {"note", FieldDef::FIELD_STRING}};
        for (const auto& f : fields)
            m_def->putFieldDef(
                Ref<FieldDef>(new FieldDef(f.name, f.type, f.type != FieldDef::FIELD_LONG)).get());
        Ref<Core::IndexDef> key(new Core::IndexDef());
        key->addFieldName("id");
        ASSERT_FALSE(m_def->build(key.get()));

        m_tuple = new Core::Tuple(m_def.get());
        Ref<Core::TreeMap> values(new Core::TreeMap());
        values->insert(Value("id"), Value(7L));
        values->insert(Value("name"), Value("ab"));
        values->insert(Value("flag"), Value(true));
        ASSERT_FALSE(m_tuple->fromMap(values.get(), false));
    }

    Core::TupleAdapter adapter(int64_t ttl = 0) const {
        return Core::TupleAdapter(m_tuple.get(), nullptr, false, ttl);
    }

    Ref<Core::TupleDef> m_def;
    Ref<Core::Tuple> m_tuple;
};

Ref<Core::Exception> read(const char* field, const Core::TupleAdapter& tuple, Value& result,
                          bool negated = false) {
    IdentifierNode node("filter", field);
    node.setNegated(negated);
    return node.visit(tuple, result);
}

std::string dump(const Core::Object& object, int indent) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

}  // namespace

TEST_F(LiteralFieldNode, LiteralVisitCopiesAndSharesObjects) {
    Value text("abc");
    LiteralNode node("filter", text);
    Value result(99);
    ASSERT_FALSE(node.visit(Core::TupleAdapter(), result));
    EXPECT_EQ(text.getObject(), result.getObject());
    EXPECT_EQ(Core::TYPE_STRING, result.getType());

    LiteralNode null;
    ASSERT_FALSE(null.visit(adapter(), result));
    EXPECT_TRUE(result.isNone());
}

TEST_F(LiteralFieldNode, FieldValuesFromATuple) {
    struct Case {
        const char* field;
        bool negated;
        Value expected;
    };
    const Case cases[] = {
        {"id", false, Value(7L)},
        {"name", false, Value("ab")},
        {"flag", false, Value(true)},
        {"flag", true, Value(false)},
        // Defined but absent: none, negated or not.
        {"note", false, Value()},
        {"note", true, Value()},
    };
    for (const Case& c : cases) {
        Value result(99);
        ASSERT_FALSE(read(c.field, adapter(), result, c.negated)) << c.field;
        EXPECT_EQ(c.expected.getType(), result.getType()) << c.field << " negated=" << c.negated;
        EXPECT_EQ(0, c.expected.compare(result)) << c.field << " negated=" << c.negated;
    }
}

TEST_F(LiteralFieldNode, FieldErrors) {
    Value result;
    Ref<Core::Exception> err = read("zz", adapter(), result);
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::UNKNOWN_FIELD, err->getRootCause());
    EXPECT_EQ(Core::StringValue("field name=zz"), err->getRootMsg());

    err = read("name", adapter(), result, true);
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
    EXPECT_EQ(Core::StringValue(
                  "not operation cannot be applied to field name=name as its type is string"),
              err->getRootMsg());

    err = read("id", adapter(), result, true);
    ASSERT_TRUE(err);
    EXPECT_EQ(
        Core::StringValue("not operation cannot be applied to field name=id as its type is int64"),
        err->getRootMsg());

    // Reading nothing is not the same as lacking the field: a key held with
    // no value, and any name where every field counts as existing, are none.
    Ref<Core::TreeMap> map(new Core::TreeMap());
    map->insert(Value("held"), Value());
    const Core::TupleAdapter byMap(nullptr, map.get());
    const Core::TupleAdapter anyField(m_tuple.get(), nullptr, true);
    const Core::TupleAdapter nothing;
    struct Case {
        const char* field;
        const Core::TupleAdapter* tuple;
        bool unknown;
    };
    const Case cases[] = {
        {"held", &byMap, false}, {"other", &byMap, true},     {"zz", &anyField, false},
        {"note", &anyField, false}, {"id", &nothing, true},
    };
    for (const Case& c : cases) {
        result = Value(99);
        err = read(c.field, *c.tuple, result);
        EXPECT_EQ(c.unknown, static_cast<bool>(err)) << c.field;
        if (c.unknown) {
            EXPECT_EQ(QueryErrors::UNKNOWN_FIELD, err->getRootCause()) << c.field;
        } else {
            EXPECT_TRUE(result.isNone()) << c.field;
        }
    }
}

TEST_F(LiteralFieldNode, TimeToLivePseudoField) {
    Value result;
    ASSERT_FALSE(read("$ttl", adapter(3600), result));
    EXPECT_EQ(Core::TYPE_INT64, result.getType());
    EXPECT_EQ(3600, result.getInt64());

    // Only the exact name is the pseudo-field.
    Ref<Core::Exception> err = read("$ttlx", adapter(3600), result);
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::UNKNOWN_FIELD, err->getRootCause());
    EXPECT_TRUE(read("$tt", adapter(3600), result));

    // A map of field values has no time-to-live unless it carries the key.
    Ref<Core::TreeMap> map(new Core::TreeMap());
    map->insert(Value("a"), Value(1));
    const Core::TupleAdapter byMap(nullptr, map.get(), false, 3600);
    result = Value(5);
    ASSERT_FALSE(read("$ttl", byMap, result));
    EXPECT_TRUE(result.isNone());
    ASSERT_FALSE(read("a", byMap, result));
    EXPECT_EQ(1, result.getInt32());
    EXPECT_TRUE(read("b", byMap, result));
}

TEST_F(LiteralFieldNode, LiteralNotInvertsBoolsOnly) {
    LiteralNode t("filter", Value(true));
    Ref<QueryNode> out;
    ASSERT_FALSE(t.applyNot(out));
    EXPECT_EQ(&t, out.get());
    EXPECT_TRUE(t.isBool(false));
    ASSERT_FALSE(t.reduceNot(out));
    EXPECT_EQ(&t, out.get());

    LiteralNode five("filter", Value(5));
    out.reset();
    Ref<Core::Exception> err = five.applyNot(out);
    ASSERT_TRUE(err);
    EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
    EXPECT_EQ(Core::StringValue("not operation cannot be applied to int32"), err->getRootMsg());
    EXPECT_FALSE(out);
    EXPECT_EQ(5, five.getValue().getInt32());
}

TEST_F(LiteralFieldNode, ValueTypeFromTheDefinition) {
    EXPECT_EQ(Core::TYPE_INT64, IdentifierNode("f", "id").getValueType(m_def));
    EXPECT_EQ(Core::TYPE_STRING, IdentifierNode("f", "note").getValueType(m_def));
    EXPECT_EQ(Core::TYPE_BOOL, IdentifierNode("f", "flag").getValueType(m_def));
    EXPECT_EQ(Core::TYPE_NONE, IdentifierNode("f", "zz").getValueType(m_def));
    EXPECT_EQ(Core::TYPE_NONE, IdentifierNode("f", "id").getValueType(nullptr));

    // A field that is not placed, or placed where no field stands.
    Ref<FieldDef> late(new FieldDef("late", FieldDef::FIELD_INTEGER));
    m_def->putFieldDef(late.get());
    FieldDef* stored = m_def->getFieldDef(Core::StringValue("late"));
    ASSERT_NE(nullptr, stored);
    stored->setPosition(FieldDef::INVALID_POS);
    EXPECT_EQ(Core::TYPE_NONE, IdentifierNode("f", "late").getValueType(m_def));
    stored->setPosition(99);
    EXPECT_EQ(Core::TYPE_NONE, IdentifierNode("f", "late").getValueType(m_def));
}

TEST_F(LiteralFieldNode, CostsCarryTheModuleName) {
    Ref<QueryCost> cost = LiteralNode("mod", Value(1)).getCost();
    ASSERT_TRUE(dynamic_cast<LiteralCost*>(cost.get()));
    EXPECT_EQ(Core::StringValue("mod"), cost->getModuleName());
    EXPECT_FALSE(cost->isIndexable());

    cost = IdentifierNode("mod2", "a").getCost();
    ASSERT_TRUE(dynamic_cast<IdentifierCost*>(cost.get()));
    EXPECT_EQ(Core::StringValue("mod2"), cost->getModuleName());
    EXPECT_FALSE(cost->isIndexable());
}

TEST_F(LiteralFieldNode, Dumps) {
    EXPECT_EQ("\t<LiteralNode>\n\t\t<Value type='string'>ab</Value>\n\t</LiteralNode>",
              dump(LiteralNode("f", Value("ab")), 1));
    EXPECT_EQ("<LiteralNode>\n\t<Value type='none'></Value>\n</LiteralNode>",
              dump(LiteralNode(), 0));

    IdentifierNode field("f", "price");
    EXPECT_EQ("<IdentifierNode Identifier='price'/>", dump(field, 0));
    field.setNegated(true);
    EXPECT_EQ("\t<IdentifierNode Identifier='price' applyNot='true'/>", dump(field, 1));
}

TEST_F(LiteralFieldNode, IdentifierFlagIsOptionalButMustBeABool) {
    // Header, base block (module "m", height 0), field name "a", then end.
    const char head[] =
        "\x10\x00\x00\x00\x0fIdentifierNode\x00"
        "\x0e\x00\x00\x00\x02m\x00"
        "\x04\x00\x00\x00\x00"
        "\x0e\x00\x00\x00\x02"
        "a\x00";
    const std::string prefix(head, sizeof(head) - 1);

    const std::string noFlag = prefix + "\x11";
    IdentifierNode node;
    node.setNegated(true);
    Core::Decoder decoder(noFlag.data(), static_cast<uint32_t>(noFlag.size()));
    ASSERT_EQ(0, node.deserialize(decoder));
    EXPECT_FALSE(node.isNegated());
    EXPECT_EQ(Core::StringValue("a"), node.getFieldName());

    const std::string intFlag = prefix + std::string("\x04\x00\x00\x00\x01\x11", 6);
    IdentifierNode bad;
    Core::Decoder badDecoder(intFlag.data(), static_cast<uint32_t>(intFlag.size()));
    EXPECT_EQ(-1, bad.deserialize(badDecoder));
}
