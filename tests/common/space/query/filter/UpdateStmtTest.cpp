#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/filter/FilterTranslator.h"
#include "common/space/query/filter/QueryStmt.h"
#include "common/space/query/filter/UpdateStmt.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

using Core::Ref;
using Core::StringValue;
using Core::Value;

namespace {

Ref<Core::TupleDef> makeDef() {
    Ref<Core::TupleDef> def(new Core::TupleDef());
    const struct {
        const char* name;
        Core::FieldDef::Type type;
    } fields[] = {{"k", Core::FieldDef::FIELD_LONG},     {"a", Core::FieldDef::FIELD_INTEGER},
                  {"s", Core::FieldDef::FIELD_STRING},   {"bl", Core::FieldDef::FIELD_BLOB},
                  {"dt", Core::FieldDef::FIELD_DATETIME}, {"d", Core::FieldDef::FIELD_DOUBLE}};
    for (const auto& f : fields)
        def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, true, false)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("k");
    EXPECT_FALSE(def->build(key.get()));
    return def;
}

Ref<UpdateStmt> compile(const std::string& text) {
    FilterTranslator translator("orders");
    Ref<UpdateStmt> stmt;
    Ref<Core::Exception> err = translator.parse(stmt, text);
    EXPECT_FALSE(err) << text << ": " << (err ? err->toString() : "");
    return stmt;
}

using TestWire::encode;

std::string dump(const Core::Object& object) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, 0);
    return out.str();
}

TEST(UpdateStmtTest, Verify) {
    const struct {
        const char* text;
        bool inPlace;
        const char* code;  // null when the statement passes
        const char* message;
    } cases[] = {
        {"SET a = 1", false, nullptr, ""},
        {"SET a = a * 2, d = d / 3 WHERE k = 2", true, nullptr, ""},
        // "$ttl" sets the entry's time-to-live: refused only in place.
        {"SET $ttl = 100", false, nullptr, ""},
        {"SET $ttl = zzz", false, "unknown_field", "field name=zzz"},
        {"SET $ttl = 100", true, "bad_operand", "ttl update cannot be done inPlace"},
        {"SET a = 1, k = 1", false, "bad_operand", "Cannot update key field: k"},
        {"SET nope = 1", false, "unknown_field", "field name=nope"},
        {"SET a = zzz", false, "unknown_field", "field name=zzz"},
        {"SET a = dt", false, "bad_operand",
         "Invalid value for a. Expecting type:int32. Computed type:date_time"},
        {"SET s = 'xy', bl = bl, dt = dt", false, nullptr, ""},
        {"SET s = 'xy'", true, "bad_operand", "Cannot update in place for string"},
        {"SET bl = bl", true, "bad_operand", "Cannot update in place for blob"},
        {"SET dt = dt", true, "bad_operand", "Cannot update in place for date_time"},
        {"SET a = 1 WHERE zzz = 1", false, "unknown_field", "field name=zzz"},
        {"SET a = 1 WHERE null", false, "bad_operand", "invalid query=SET a = 1 WHERE null"},
        {"SET a = 1 WHERE a + 1", false, "bad_operand",
         "root node does not evaluate to boolean type, value=uint64"},
    };
    Ref<Core::TupleDef> def = makeDef();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.inPlace ? " (in place)" : ""));
        Ref<UpdateStmt> stmt = compile(c.text);
        const std::string before = encode(*stmt);
        Ref<Core::Exception> err = stmt->verify(def.get(), c.inPlace);
        EXPECT_EQ(before, encode(*stmt));
        if (!c.code) {
            EXPECT_FALSE(err) << err->toString();
            continue;
        }
        ASSERT_TRUE(err);
        EXPECT_EQ(StringValue(c.code), err->getRootCause());
        EXPECT_EQ(StringValue(c.message), err->getRootMsg());
        EXPECT_NE(std::string::npos, err->toString().find("verify"));
    }
}

TEST(UpdateStmtTest, DecodedStatementsChooseLikeTheirOriginals) {
    Ref<Core::TupleDef> def = makeDef();
    std::vector<Ref<Core::Tuple>> tuples;
    for (long k = 0; k < 6; ++k) {
        Ref<Core::HashMap> values(new Core::HashMap());
        values->insert(Value("k"), Value(k));
        values->insert(Value("a"), Value(static_cast<int>(k * 3 % 4)));
        Ref<Core::Tuple> tuple(new Core::Tuple(def.get()));
        ASSERT_FALSE(tuple->fromMap(values.get(), false));
        tuples.push_back(tuple);
    }
    auto chosen = [&](const QueryStmt& stmt) {
        std::string out;
        for (const Ref<Core::Tuple>& tuple : tuples) {
            Value result;
            EXPECT_FALSE(stmt.eval(result, Core::TupleAdapter(tuple.get(), nullptr)));
            out += result.getBool() ? '1' : '0';
        }
        return out;
    };

    for (const char* text : {"SET a = a + 1", "SET a = 0, d = 1.5 WHERE a >= 2 OR k = 0"}) {
        SCOPED_TRACE(text);
        Ref<UpdateStmt> stmt = compile(text);
        const std::string bytes = encode(*stmt);
        UpdateStmt decoded;
        Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_EQ(0, decoded.deserialize(decoder));
        EXPECT_EQ(bytes, encode(decoded));
        EXPECT_EQ(dump(*stmt), dump(decoded));
        EXPECT_FALSE(decoded.verify(def.get(), false));

        Ref<QueryStmt> original = stmt->getQueryStmt();
        Ref<QueryStmt> query = decoded.getQueryStmt();
        EXPECT_EQ(StringValue("orders"), original->getModuleName());
        EXPECT_TRUE(query->getModuleName().isEmpty());
        EXPECT_EQ(StringValue(text), query->getQueryText());
        EXPECT_EQ(decoded.getWhereNode(), query->getWhereNode());
        EXPECT_FALSE(query->getSelectList());
        EXPECT_FALSE(query->getOrderBy());
        EXPECT_EQ(chosen(*original), chosen(*query));
    }
    // Without WHERE every entry is chosen.
    EXPECT_EQ("111111", chosen(*compile("SET a = 1")->getQueryStmt()));
    EXPECT_EQ("100110", chosen(*compile("SET a = 1 WHERE NOT (a = 3) AND a <> 2")->getQueryStmt()));
}

TEST(UpdateStmtTest, InitializeNormalisesTheCondition) {
    Ref<UpdateStmt> stmt = compile("SET a = 1 WHERE NOT (NOT (a = 1))");
    QueryNode* before = stmt->getWhereNode();
    ASSERT_FALSE(stmt->initialize());
    EXPECT_NE(before, stmt->getWhereNode());
    EXPECT_EQ(std::string::npos, dump(*stmt).find("NotNode"));
}

TEST(UpdateStmtTest, DecodeRefusals) {
    Ref<UpdateStmt> good = compile("SET a = 1 WHERE k = 2");
    // list: 0 the list, 1 none; cond: 0 a node, 1 none, 2 a string, 3 cut.
    auto block = [&](const char* header, int list, int cond) {
        Core::Encoder e;
        e.initialize(64);
        e.writeObjectHeader(header);
        if (list == 0) good->getUpdateList()->serialize(e);
        else e.writeNone();
        StringValue("SET a = 1").serialize(e);
        if (cond == 0) QueryNode::writeChild(e, good->getWhereNode());
        if (cond == 1) e.writeNone();
        if (cond == 2) e.writeString("k = 2");
        e.writeEnd();
        return std::string(e.getBuffer(), e.getLength());
    };
    const struct {
        const char* name;
        std::string bytes;
        int32_t expected;
    } cases[] = {
        {"complete", block("UpdateStmt", 0, 0), 0},
        {"other header", block("QueryStmt", 0, 0), -1},
        {"no list", block("UpdateStmt", 1, 0), -1},
        {"no condition", block("UpdateStmt", 0, 1), -1},
        {"string condition", block("UpdateStmt", 0, 2), -1},
        {"cut before the condition", block("UpdateStmt", 0, 3), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateStmt decoded;
        Core::Decoder decoder(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(c.expected, decoded.deserialize(decoder));
        EXPECT_EQ(c.expected == 0, decoded.getWhereNode() != nullptr);
    }
}

}  // namespace
