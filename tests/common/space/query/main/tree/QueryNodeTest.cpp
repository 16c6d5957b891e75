#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/main/cost/LiteralCost.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/IdentifierNodeMap.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/collection/StringList.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

using Core::Ref;
using Core::Value;

namespace {

using TestWire::bytes;

using TestWire::encode;

int32_t decodeInto(Core::Object& object, const std::string& data) {
    Core::Decoder decoder(data.data(), static_cast<uint32_t>(data.size()));
    int32_t r = object.deserialize(decoder);
    // A successful read consumes exactly the object.
    if (r == 0) {
        EXPECT_EQ(data.size(), decoder.getPosition());
    }
    return r;
}

std::string dump(const Core::Object& object, int indent = 0) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

// The least NOT that normalisation needs: it only pushes itself down, so the
// node model's own rules can be shown without the boolean nodes.
class TestNot : public QueryNode {
public:
    explicit TestNot(QueryNode* operand)
        : QueryNode("test", operand->getHeight() + 1), m_operand(Ref<QueryNode>::share(operand)) {}
    void streamOut(std::ostream& out, Core::Format, int) const override { out << "<TestNot/>"; }
    Ref<Core::Exception> visit(const Core::TupleAdapter&, Value&) const override { return nullptr; }
    Ref<Core::Exception> reduceNot(Ref<QueryNode>& out) override {
        XQ_RETURN_IF_ERROR(m_operand->applyNot(out));
        return nullptr;
    }
    Ref<Core::Exception> applyNot(Ref<QueryNode>& out) override {
        XQ_RETURN_IF_ERROR(m_operand->reduceNot(out));
        return nullptr;
    }
    void reduceAnd(Ref<QueryNodeList>&) override {}
    void reduceOr(Ref<QueryNodeList>&) override {}
    void flatten() override {}
    void simplify() override {}
    Ref<QueryCost> getCost() const override { return Ref<QueryCost>(new LiteralCost()); }

private:
    Ref<QueryNode> m_operand;
};

// Records every normalisation call, so that the order and the node each step
// runs on can be checked. reduceNot may hand back another node.
class RecordingNode : public QueryNode {
public:
    RecordingNode(const char* name, std::vector<std::string>& log) : m_name(name), m_log(log) {}
    void streamOut(std::ostream& out, Core::Format, int) const override { out << m_name; }
    Ref<Core::Exception> visit(const Core::TupleAdapter&, Value&) const override { return nullptr; }
    Ref<Core::Exception> reduceNot(Ref<QueryNode>& out) override {
        m_log.push_back(m_name + ".reduceNot");
        out = m_replacement ? m_replacement : Ref<QueryNode>::share(this);
        return nullptr;
    }
    Ref<Core::Exception> applyNot(Ref<QueryNode>&) override { return nullptr; }
    void reduceAnd(Ref<QueryNodeList>& out) override {
        m_log.push_back(m_name + ".reduceAnd" + (out ? "(list)" : "()"));
        // An AND root hands its absorbed list back; the OR step must see it.
        out = new QueryNodeList();
    }
    void reduceOr(Ref<QueryNodeList>& out) override {
        m_log.push_back(m_name + ".reduceOr" + (out ? "(list)" : "()"));
    }
    void flatten() override { m_log.push_back(m_name + ".flatten"); }
    void simplify() override { m_log.push_back(m_name + ".simplify"); }
    Ref<QueryCost> getCost() const override { return Ref<QueryCost>(new LiteralCost()); }

    Ref<QueryNode> m_replacement;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

Ref<QueryNode> literal(const Value& v) { return Ref<QueryNode>(new LiteralNode("filter", v)); }

}  // namespace

TEST(QueryNodeModel, ReduceNodeRunsTheStepsInOrderOnTheNewRoot) {
    std::vector<std::string> log;
    Ref<RecordingNode> oldRoot(new RecordingNode("old", log));
    Ref<RecordingNode> newRoot(new RecordingNode("new", log));
    oldRoot->m_replacement = newRoot;

    Ref<QueryNode> root = oldRoot;
    ASSERT_FALSE(root->reduceNode(root));
    EXPECT_EQ(newRoot.get(), root.get());
    const std::vector<std::string> expected = {"old.reduceNot", "new.reduceAnd()",
                                               "new.reduceOr(list)", "new.flatten", "new.simplify"};
    EXPECT_EQ(expected, log);
}

TEST(QueryNodeModel, ReduceNodeOnALeafKeepsTheSameRoot) {
    Ref<QueryNode> lit = literal(Value(5));
    Ref<QueryNode> root = lit;
    ASSERT_FALSE(root->reduceNode(root));
    EXPECT_EQ(lit.get(), root.get());

    Ref<QueryNode> field(new IdentifierNode("filter", "a"));
    root = field;
    ASSERT_FALSE(root->reduceNode(root));
    EXPECT_EQ(field.get(), root.get());
    EXPECT_FALSE(static_cast<IdentifierNode*>(root.get())->isNegated());
}

TEST(QueryNodeModel, NotRulesOfTheLeaves) {
    // NOT(NOT(true)) is the literal itself, unchanged.
    Ref<QueryNode> t = literal(Value(true));
    Ref<QueryNode> root(new TestNot(Ref<QueryNode>(new TestNot(t.get())).get()));
    ASSERT_FALSE(root->reduceNode(root));
    EXPECT_EQ(t.get(), root.get());
    EXPECT_TRUE(static_cast<LiteralNode*>(root.get())->isBool(true));

    // NOT(true) is the same node, now false.
    root = new TestNot(t.get());
    ASSERT_FALSE(root->reduceNode(root));
    EXPECT_EQ(t.get(), root.get());
    EXPECT_TRUE(static_cast<LiteralNode*>(root.get())->isBool(false));

    // NOT(field) marks the field; NOT(NOT(field)) leaves it alone.
    Ref<IdentifierNode> f(new IdentifierNode("filter", "b"));
    root = new TestNot(Ref<QueryNode>(new TestNot(f.get())).get());
    ASSERT_FALSE(root->reduceNode(root));
    EXPECT_EQ(f.get(), root.get());
    EXPECT_FALSE(f->isNegated());
    root = new TestNot(f.get());
    ASSERT_FALSE(root->reduceNode(root));
    EXPECT_EQ(f.get(), root.get());
    EXPECT_TRUE(f->isNegated());
}

TEST(QueryNodeModel, ReduceNodeFailureLeavesTheRootAndAddsFrames) {
    struct Case {
        Value value;
        const char* message;
    };
    for (const Case& c : {Case{Value(5), "not operation cannot be applied to int32"},
                          Case{Value(), "not operation cannot be applied to none"},
                          Case{Value("x"), "not operation cannot be applied to string"}}) {
        Ref<QueryNode> notNode(new TestNot(literal(c.value).get()));
        Ref<QueryNode> root = notNode;
        Ref<Core::Exception> err = root->reduceNode(root);
        ASSERT_TRUE(err) << c.message;
        EXPECT_EQ(QueryErrors::BAD_OPERAND, err->getRootCause());
        EXPECT_EQ(Core::StringValue(c.message), err->getRootMsg());
        // applyNot, the NOT's reduceNot and reduceNode each leave a frame.
        EXPECT_EQ(3u, err->getTraceSize());
        EXPECT_EQ(notNode.get(), root.get());
    }
}

TEST(QueryNodeModel, HeightIsOneAboveTheTallestChild) {
    Ref<QueryNode> leaf = literal(Value(1));
    Ref<QueryNode> one(new TestNot(leaf.get()));
    Ref<QueryNode> two(new TestNot(one.get()));
    EXPECT_EQ(0, leaf->getHeight());
    EXPECT_EQ(3, QueryNode::computeHeight(leaf.get(), two.get(), nullptr));
    EXPECT_EQ(0, QueryNode::computeHeight(nullptr));
}

// ---- encoding --------------------------------------------------------------

TEST(QueryNodeModel, LiteralEncodingIsExact) {
    LiteralNode node("m", Value(5));
    node.setHeight(2);
    const std::string wire = bytes(
        "10 0000000C 4C69746572616C4E6F646500  0E 00000002 6D00  04 00000002  04 00000005  11");
    EXPECT_EQ(wire, encode(node));
}

TEST(QueryNodeModel, LeavesRoundTripFieldForField) {
    const Value values[] = {Value(5),    Value("text"), Value(),
                            Value(true), Value(-2.5),   Value(static_cast<unsigned long>(1) << 63)};
    for (const Value& v : values) {
        LiteralNode written("filter", v);
        written.setHeight(7);
        LiteralNode read;
        ASSERT_EQ(0, decodeInto(read, encode(written))) << v.getTypeAsString();
        EXPECT_EQ(Core::StringValue("filter"), read.getModuleName());
        EXPECT_EQ(7, read.getHeight());
        EXPECT_EQ(v.getType(), read.getValue().getType());
        EXPECT_EQ(0, v.compare(read.getValue())) << v.getTypeAsString();
    }

    IdentifierNode field("q", "price");
    field.setNegated(true);
    IdentifierNode back;
    ASSERT_EQ(0, decodeInto(back, encode(field)));
    EXPECT_EQ(Core::StringValue("q"), back.getModuleName());
    EXPECT_EQ(Core::StringValue("price"), back.getFieldName());
    EXPECT_TRUE(back.isNegated());
}

TEST(QueryNodeModel, ShortAndLongerWritersAreRead) {
    // The end marker right after the module name: height and value default.
    LiteralNode shortRead;
    ASSERT_EQ(0, decodeInto(shortRead,
                            bytes("10 0000000C 4C69746572616C4E6F646500 0E 00000002 6D00 11")));
    EXPECT_EQ(0, shortRead.getHeight());
    EXPECT_TRUE(shortRead.getValue().isNone());

    // A newer writer's extra field (an int32, a nested object) is skipped.
    const std::string longer = bytes(
        "10 0000000C 4C69746572616C4E6F646500 0E 00000002 6D00 04 00000001 04 00000009"
        " 04 00000063  10 0000000B 537472696E674C69737400 0E 00000002 7A00 11  11");
    LiteralNode longRead;
    ASSERT_EQ(0, decodeInto(longRead, longer));
    EXPECT_EQ(1, longRead.getHeight());
    EXPECT_EQ(9, longRead.getValue().getInt32());
}

TEST(QueryNodeModel, ForeignHeaderOrBadBaseFieldFailsTheRead) {
    const std::string literalBytes = encode(LiteralNode("m", Value(1)));
    IdentifierNode field;
    EXPECT_EQ(-1, decodeInto(field, literalBytes));
    LiteralNode lit;
    EXPECT_EQ(-1, decodeInto(lit, encode(IdentifierNode("m", "a"))));
    QueryNodeList list;
    EXPECT_EQ(-1, decodeInto(list, literalBytes));

    // Height written as an int64, and a module name that is not a string.
    EXPECT_EQ(-1, decodeInto(lit, bytes("10 0000000C 4C69746572616C4E6F646500 0E 00000002 6D00 "
                                        "05 0000000000000001 11")));
    EXPECT_EQ(
        -1,
        decodeInto(lit, bytes("10 0000000C 4C69746572616C4E6F646500 04 00000001 04 00000001 11")));
    // Cut short.
    EXPECT_EQ(-1, decodeInto(lit, literalBytes.substr(0, literalBytes.size() - 1)));
}

TEST(QueryNodeModel, NodeListRoundTripsAndRefusesNonNodes) {
    QueryNodeList empty;
    EXPECT_EQ(bytes("10 0000000E 51756572794E6F64654C69737400 11"), encode(empty));
    QueryNodeList emptyBack;
    ASSERT_EQ(0, decodeInto(emptyBack, encode(empty)));
    EXPECT_EQ(0u, emptyBack.size());

    QueryNodeList list;
    EXPECT_TRUE(list.append(literal(Value(3)).get()));
    EXPECT_TRUE(list.append(Ref<QueryNode>(new IdentifierNode("filter", "a")).get()));
    EXPECT_FALSE(list.append(nullptr));
    ASSERT_EQ(2u, list.size());

    // Read through the type registry, as an enclosing reader would.
    const std::string wire = encode(list);
    Core::Decoder decoder(wire.data(), static_cast<uint32_t>(wire.size()));
    Value read;
    ASSERT_EQ(0, read.deserialize(decoder, true));
    QueryNodeList* back = dynamic_cast<QueryNodeList*>(read.getObject());
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(2u, back->size());
    EXPECT_EQ(3, static_cast<LiteralNode*>((*back)[0].get())->getValue().getInt32());
    EXPECT_EQ(Core::StringValue("a"),
              static_cast<IdentifierNode*>((*back)[1].get())->getFieldName());

    // A registered object that is not a query node, and a null element.
    Core::StringList strings;
    strings.push_back("x");
    const std::string header = bytes("10 0000000E 51756572794E6F64654C69737400");
    QueryNodeList bad;
    EXPECT_EQ(-1, decodeInto(bad, header + encode(strings) + bytes("11")));
    QueryNodeList nullElement;
    EXPECT_EQ(-1, decodeInto(nullElement, header + bytes("00 11")));
    QueryNodeList scalar;
    EXPECT_EQ(-1, decodeInto(scalar, header + bytes("04 00000001 11")));
}

TEST(QueryNodeModel, NodeListDump) {
    QueryNodeList list;
    list.append(literal(Value(3)).get());
    list.append(Ref<QueryNode>(new IdentifierNode("filter", "a")).get());
    EXPECT_EQ(
        "\t<QueryNodeList>\n"
        "\t\t<LiteralNode>\n\t\t\t<Value type='int32'>3</Value>\n\t\t</LiteralNode>\n"
        "\t\t<IdentifierNode Identifier='a'/>\n"
        "\t</QueryNodeList>",
        dump(list, 1));
}

TEST(QueryNodeModel, IdentifierNodeMapKeepsCallOrderPerNameAndNameOrder) {
    IdentifierNodeMap map;
    Ref<QueryNode> first = literal(Value(1));
    Ref<QueryNode> second(new IdentifierNode("filter", "b"));
    map.addIdentifier("b", first.get());
    map.addIdentifier("b", second.get());
    map.addIdentifier("a", Ref<QueryNode>(new IdentifierNode("filter", "a")).get());

    ASSERT_EQ(2u, map.size());
    Ref<QueryNodeList> b = map.getNodeList("b");
    ASSERT_TRUE(b);
    ASSERT_EQ(2u, b->size());
    EXPECT_EQ(first.get(), (*b)[0].get());
    EXPECT_EQ(second.get(), (*b)[1].get());
    EXPECT_FALSE(map.getNodeList("c"));

    EXPECT_EQ(
        "<IdentifierNodeMap>\n"
        "\t<entry>\n\t\t<key>a</key>\n"
        "\t\t<QueryNodeList>\n\t\t\t<IdentifierNode Identifier='a'/>\n\t\t</QueryNodeList>\n"
        "\t</entry>\n"
        "\t<entry>\n\t\t<key>b</key>\n"
        "\t\t<QueryNodeList>\n"
        "\t\t\t<LiteralNode>\n\t\t\t\t<Value type='int32'>1</Value>\n\t\t\t</LiteralNode>\n"
        "\t\t\t<IdentifierNode Identifier='b'/>\n"
        "\t\t</QueryNodeList>\n"
        "\t</entry>\n"
        "</IdentifierNodeMap>",
        dump(map));
}
