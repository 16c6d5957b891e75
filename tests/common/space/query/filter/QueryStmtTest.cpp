#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/filter/FilterTranslator.h"
#include "common/space/query/filter/QueryStmt.h"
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

// A space keyed by k, with a field of each kind the checks care about.
struct Space {
    Ref<Core::TupleDef> def{new Core::TupleDef()};
    Ref<Core::IndexDef> key{new Core::IndexDef()};

    Space() {
        const struct {
            const char* name;
            Core::FieldDef::Type type;
        } fields[] = {{"k", Core::FieldDef::FIELD_LONG},   {"a", Core::FieldDef::FIELD_INTEGER},
                      {"s", Core::FieldDef::FIELD_STRING}, {"d", Core::FieldDef::FIELD_DOUBLE},
                      {"x", Core::FieldDef::FIELD_BOOL}};
        for (const auto& f : fields)
            def->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef(f.name, f.type, true, false)).get());
        key->addFieldName("k");
        EXPECT_FALSE(def->build(key.get()));
    }
};

Ref<QueryStmt> compile(const std::string& text) {
    FilterTranslator translator("space");
    Ref<QueryStmt> stmt;
    Ref<Core::Exception> err = translator.parse(stmt, text);
    EXPECT_FALSE(err) << text << ": " << (err ? err->toString() : "");
    if (!err) {
        err = stmt->initialize();
        EXPECT_FALSE(err) << text << ": " << (err ? err->toString() : "");
    }
    return stmt;
}

using TestWire::encode;

std::string dump(const Core::Object& object) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, 0);
    return out.str();
}

std::string names(const Core::StringList* list) {
    std::string out;
    for (const StringValue& name : *list) out += (out.empty() ? "" : ",") + name.str();
    return out;
}

TEST(QueryStmtTest, Verify) {
    const struct {
        const char* text;
        const char* code;     // null when verify passes
        std::string message;  // the refusal, or the select list after verify
    } cases[] = {
        {"", nullptr, ""},
        {"SELECT a, s WHERE a > 1", nullptr, "a,s,k"},
        {"SELECT k, a", nullptr, "k,a"},
        {"SELECT a, nope WHERE zzz = 1", "bad_operand", "unknown field in select clause, name=nope"},
        {"zzz = 1", "unknown_field", "field name=zzz"},
        {"a + 1", "bad_operand", "root node does not evaluate to boolean type, value=uint64"},
        {"s", "bad_operand", "root node does not evaluate to boolean type, value=string"},
        {"null", "bad_operand", "invalid query=null"},
        {"a > 1 ORDER BY a, nope", "bad_operand", "unknown field in order by, name=nope"},
        {"a > 1 ORDER BY d DESC", nullptr, ""},
        // A bool field reads as a bool on the probe tuple: bare, negated and
        // compared with true and false.
        {"x", nullptr, ""},
        {"NOT x", nullptr, ""},
        {"x = true AND x != false", nullptr, ""},
    };
    Space space;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<QueryStmt> stmt = compile(c.text);
        Ref<Core::Exception> err = stmt->verify(space.def.get(), space.key.get());
        if (!c.code) {
            ASSERT_FALSE(err) << err->toString();
            if (!c.message.empty()) {
                EXPECT_EQ(c.message, names(stmt->getSelectList()));
            }
            continue;
        }
        ASSERT_TRUE(err);
        EXPECT_EQ(StringValue(c.code), err->getRootCause());
        EXPECT_EQ(StringValue(c.message), err->getRootMsg());
        EXPECT_NE(std::string::npos, err->toString().find("verify"));
    }
}

TEST(QueryStmtTest, EvalAndDirection) {
    Space space;
    Ref<Core::HashMap> values(new Core::HashMap());
    values->insert(Value("k"), Value(1L));
    values->insert(Value("a"), Value(7));
    Ref<Core::Tuple> tuple(new Core::Tuple(space.def.get()));
    ASSERT_FALSE(tuple->fromMap(values.get(), false));
    const Core::TupleAdapter adapter(tuple.get(), nullptr);

    const struct {
        const char* text;
        bool matches;
    } cases[] = {{"", true},           {"a = 7", true},   {"a BETWEEN 1 AND 7", true},
                 {"a NOT IN (7)", false}, {"s IS NULL", true}, {"s = 'x'", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<QueryStmt> stmt = compile(c.text);
        Value result;
        ASSERT_FALSE(stmt->eval(result, adapter));
        EXPECT_EQ(c.matches, result.getBool());
    }
    EXPECT_TRUE(compile("a = 1")->isAscending());
    EXPECT_FALSE(compile("a = 1 ORDER BY a DESC")->isAscending());

    // A statement without a condition reports it instead of crashing.
    QueryStmt empty;
    Value result;
    Ref<Core::Exception> err = empty.eval(result, adapter);
    ASSERT_TRUE(err);
}

TEST(QueryStmtTest, RoundTripAndDump) {
    for (const char* text : {"a > 1", "SELECT a WHERE a > 1 ORDER BY a DESC"}) {
        SCOPED_TRACE(text);
        Ref<QueryStmt> stmt = compile(text);
        const std::string bytes = encode(*stmt);
        QueryStmt decoded;
        Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_EQ(0, decoded.deserialize(decoder));
        EXPECT_EQ(bytes, encode(decoded));
        EXPECT_EQ(dump(*stmt), dump(decoded));
        EXPECT_EQ(stmt->getSelectList() == nullptr, decoded.getSelectList() == nullptr);
        EXPECT_EQ(stmt->getOrderBy() == nullptr, decoded.getOrderBy() == nullptr);
        EXPECT_TRUE(decoded.getQueryText().isEmpty());
        EXPECT_TRUE(decoded.getModuleName().isEmpty());
    }

    Ref<QueryStmt> stmt = compile("true");
    EXPECT_EQ(
        "<QueryStmt>\n\t<LiteralNode>\n\t\t<Value type='bool'>1</Value>\n\t</LiteralNode>\n"
        "</QueryStmt>",
        dump(*stmt));
}

// A statement whose condition is missing, not a node, or cut short does not
// decode: there would be nothing to evaluate.
TEST(QueryStmtTest, DecodeRefusals) {
    auto block = [](void (*body)(Core::Encoder&)) {
        Core::Encoder encoder;
        encoder.initialize(64);
        encoder.writeObjectHeader("QueryStmt");
        body(encoder);
        encoder.writeEnd();
        return std::string(encoder.getBuffer(), encoder.getLength());
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no condition", block([](Core::Encoder& e) { e.writeNone(); e.writeNone(); e.writeNone(); })},
        {"string condition",
         block([](Core::Encoder& e) { e.writeNone(); e.writeString("a = 1"); e.writeNone(); })},
        {"ends early", block([](Core::Encoder& e) { e.writeNone(); })},
        {"other header", [] {
             Core::Encoder e;
             e.initialize(16);
             e.writeObjectHeader("UpdateStmt");
             e.writeEnd();
             return std::string(e.getBuffer(), e.getLength());
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueryStmt decoded;
        Core::Decoder decoder(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(-1, decoded.deserialize(decoder));
        EXPECT_FALSE(decoded.getWhereNode());
    }
}

}  // namespace
