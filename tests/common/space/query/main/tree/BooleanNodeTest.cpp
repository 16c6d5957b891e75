#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/main/cost/AndCost.h"
#include "common/space/query/main/cost/OrCost.h"
#include "common/space/query/main/cost/RangeCost.h"
#include "common/space/query/main/tree/AndNode.h"
#include "common/space/query/main/tree/BinaryNode.h"
#include "common/space/query/main/tree/GroupNode.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LikeNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/NotNode.h"
#include "common/space/query/main/tree/OrNode.h"
#include "common/space/query/main/tree/QueryCostList.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "core/collection/HashMap.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

using Core::Ref;
using Core::Value;

namespace {

const Core::StringValue MODULE("filter");

using NodeRef = Ref<QueryNode>;

NodeRef lit(const Value& v) { return NodeRef(new LiteralNode(MODULE, v)); }
NodeRef fld(const char* name) { return NodeRef(new IdentifierNode(MODULE, name)); }
NodeRef cmp(const char* name, int32_t op, const Value& v) {
    return NodeRef(new RangeNode(MODULE, op, fld(name).get(), lit(v).get()));
}
NodeRef cmpNodes(int32_t op, const NodeRef& left, const NodeRef& right) {
    return NodeRef(new RangeNode(MODULE, op, left.get(), right.get()));
}
NodeRef bin(int32_t op, const NodeRef& left, const NodeRef& right) {
    return NodeRef(new BinaryNode(MODULE, op, left.get(), right.get()));
}
Ref<QueryNodeList> nodes(std::initializer_list<NodeRef> list) {
    Ref<QueryNodeList> l(new QueryNodeList());
    for (const NodeRef& n : list) l->append(n.get());
    return l;
}
NodeRef andOf(std::initializer_list<NodeRef> list) {
    return NodeRef(new AndNode(MODULE, nodes(list).get()));
}
NodeRef orOf(std::initializer_list<NodeRef> list) {
    return NodeRef(new OrNode(MODULE, nodes(list).get()));
}
NodeRef notOf(const NodeRef& n) { return NodeRef(new NotNode(MODULE, n.get())); }
NodeRef group(const NodeRef& n) { return NodeRef(new GroupNode(MODULE, n.get())); }
NodeRef like(const char* name, const char* pattern) {
    return NodeRef(new LikeNode(MODULE, LikeNode::LIKE, fld(name).get(), lit(Value(pattern)).get()));
}

std::string dump(const Core::Object& object, int indent = 0) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

using TestWire::encode;

using TestWire::decode;

Ref<Core::Exception> normalise(NodeRef& root) {
    NodeRef holder = root;
    return holder->reduceNode(root);
}

// An operand with a fixed value or error that counts its evaluations.
class Probe : public QueryNode {
public:
    explicit Probe(const Value& value) : m_value(value) {}
    static Ref<Probe> failing() {
        Ref<Probe> p(new Probe(Value()));
        p->m_fails = true;
        return p;
    }
    void streamOut(std::ostream& out, Core::Format, int indent) const override {
        Core::writeIndent(out, indent);
        out << "<Probe/>";
    }
    Ref<Core::Exception> visit(const Core::TupleAdapter&, Value& result) const override {
        ++m_visits;
        if (m_fails) return XQ_ERROR(QueryErrors::BAD_QUERY, "probe failed");
        result = m_value;
        return nullptr;
    }
    Ref<Core::Exception> reduceNot(NodeRef& out) override {
        out = NodeRef::share(this);
        return nullptr;
    }
    Ref<Core::Exception> applyNot(NodeRef&) override { return nullptr; }
    void reduceAnd(Ref<QueryNodeList>&) override {}
    void reduceOr(Ref<QueryNodeList>&) override {}
    void flatten() override {}
    void simplify() override {}
    Ref<QueryCost> getCost() const override { return nullptr; }

    mutable std::atomic<int> m_visits{0};

private:
    Value m_value;
    bool m_fails = false;
};

Ref<Probe> probe(const Value& v) { return Ref<Probe>(new Probe(v)); }

struct EvalCase {
    const char* name;
    bool isAnd;
    std::vector<Ref<Probe>> operands;
    const char* expected;  // "true", "false", or "error"
};

TEST(BooleanNodeEval, AndAndOrEvaluateEveryOperandAndCountNoneAsFalse) {
    const Value none;
    const std::vector<EvalCase> cases = {
        {"AND true, none", true, {probe(Value(true)), probe(none)}, "false"},
        {"AND none, true", true, {probe(none), probe(Value(true))}, "false"},
        {"AND true, true", true, {probe(Value(true)), probe(Value(true))}, "true"},
        {"AND false, true, true", true, {probe(Value(false)), probe(Value(true)), probe(Value(true))}, "false"},
        {"AND false, failing", true, {probe(Value(false)), Probe::failing()}, "error"},
        {"AND of nothing", true, {}, "true"},
        {"OR none, true", false, {probe(none), probe(Value(true))}, "true"},
        {"OR none, none", false, {probe(none), probe(none)}, "false"},
        {"OR true, false, false", false, {probe(Value(true)), probe(Value(false)), probe(Value(false))}, "true"},
        {"OR true, failing", false, {probe(Value(true)), Probe::failing()}, "error"},
        {"OR of nothing", false, {}, "false"},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<QueryNodeList> list(new QueryNodeList());
        for (const Ref<Probe>& p : c.operands) list->append(p.get());
        NodeRef node = c.isAnd ? NodeRef(new AndNode(MODULE, list.get()))
                               : NodeRef(new OrNode(MODULE, list.get()));
        Value result(42);
        Ref<Core::Exception> err = node->visit(Core::TupleAdapter(), result);
        if (std::string(c.expected) == "error") {
            ASSERT_TRUE(err);
            EXPECT_EQ("probe failed", err->getRootMsg().str());
            EXPECT_EQ(Value(42), result);
        } else {
            ASSERT_FALSE(err);
            EXPECT_EQ(Value(std::string(c.expected) == "true"), result);
            EXPECT_EQ(Core::TYPE_BOOL, result.getType());
        }
        // No short-circuit: a settled answer does not stop the loop.
        for (const Ref<Probe>& p : c.operands) EXPECT_EQ(1, p->m_visits.load());
    }
}

TEST(BooleanNodeEval, NotNeedsABooleanAndGroupPassesItsOperandOn) {
    Value result;
    ASSERT_FALSE(notOf(probe(Value(true)))->visit(Core::TupleAdapter(), result));
    EXPECT_EQ(Value(false), result);
    ASSERT_FALSE(group(probe(Value(7)))->visit(Core::TupleAdapter(), result));
    EXPECT_EQ(Value(7), result);

    for (const auto& c : {std::make_pair(Value(), "none"), std::make_pair(Value(5), "int32"),
                          std::make_pair(Value("s"), "string")}) {
        Ref<Core::Exception> err = notOf(probe(c.first))->visit(Core::TupleAdapter(), result);
        ASSERT_TRUE(err);
        EXPECT_EQ("bad_operand", err->getRootCause().str());
        EXPECT_EQ(std::string("not operation cannot be applied to ") + c.second,
                  err->getRootMsg().str());
    }
    Ref<Core::Exception> err = group(Probe::failing())->visit(Core::TupleAdapter(), result);
    ASSERT_TRUE(err);
    EXPECT_GE(err->getTraceSize(), 2u);
}

// Field values of the tuples on which a tree and its normal form must agree.
std::vector<Ref<Core::HashMap>> sampleTuples() {
    struct Row {
        int a, b, c, x, y;
        bool f;
        const char* z;
    } rows[] = {{1, 2, 3, 0, 2, true, "abc"}, {0, 1, 3, 7, 5, false, "xyz"},
                {1, 0, 0, 5, 2, true, "za"},  {2, 2, 2, 2, 2, false, "a"}};
    std::vector<Ref<Core::HashMap>> maps;
    for (const Row& r : rows) {
        Ref<Core::HashMap> m(new Core::HashMap());
        m->insert(Value("a"), Value(r.a));
        m->insert(Value("b"), Value(r.b));
        m->insert(Value("c"), Value(r.c));
        m->insert(Value("x"), Value(r.x));
        m->insert(Value("y"), Value(r.y));
        m->insert(Value("f"), Value(r.f));
        m->insert(Value("z"), Value(r.z));
        maps.push_back(m);
    }
    return maps;
}

std::string isFalseAnd() { return "<AndNode>\n\t<is_false> true </is_false>\n</AndNode>"; }
std::string isTrueOr() { return "<OrNode>\n\t<is_true> true </is_true>\n</OrNode>"; }

struct ShapeCase {
    const char* name;
    std::function<NodeRef()> input;
    std::function<std::string()> expected;
    bool sameAnswers;  // the normal form answers as the input does on every sample
};

TEST(BooleanNodeReduce, NormalFormsAndTheirAnswers) {
    using R = RangeNode;
    const std::vector<ShapeCase> cases = {
        {"double NOT", [] { return notOf(notOf(cmp("a", R::EQ, Value(1)))); },
         [] { return dump(*cmp("a", R::EQ, Value(1))); }, true},
        {"NOT of a comparison", [] { return notOf(cmp("a", R::LT, Value(5))); },
         [] { return dump(*cmp("a", R::GTE, Value(5))); }, true},
        {"NOT of a bracketed AND",
         [] { return notOf(group(andOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))}))); },
         [] { return dump(*group(orOf({cmp("a", R::NEQ, Value(1)), cmp("b", R::NEQ, Value(2))}))); },
         true},
        {"NAND", [] { return notOf(andOf({cmp("a", R::EQ, Value(1)), cmp("b", R::LT, Value(2))})); },
         [] { return dump(*orOf({cmp("a", R::NEQ, Value(1)), cmp("b", R::GTE, Value(2))})); }, true},
        {"NOR", [] { return notOf(orOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))})); },
         [] { return dump(*andOf({cmp("a", R::NEQ, Value(1)), cmp("b", R::NEQ, Value(2))})); }, true},
        {"NOT over an OR of ANDs",
         [] {
             return notOf(orOf({andOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))}),
                                cmp("c", R::EQ, Value(3))}));
         },
         [] {
             return dump(*andOf({orOf({cmp("a", R::NEQ, Value(1)), cmp("b", R::NEQ, Value(2))}),
                                 cmp("c", R::NEQ, Value(3))}));
         },
         true},
        {"nested AND absorbed",
         [] {
             return andOf({andOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))}),
                           cmp("c", R::EQ, Value(3))});
         },
         [] {
             return dump(*andOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2)),
                                 cmp("c", R::EQ, Value(3))}));
         },
         true},
        {"empty nested AND vanishes", [] { return andOf({andOf({}), cmp("c", R::EQ, Value(3))}); },
         [] { return dump(*andOf({cmp("c", R::EQ, Value(3))})); }, true},
        {"a group stops absorption",
         [] {
             return andOf({group(andOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))})),
                           cmp("c", R::EQ, Value(3))});
         },
         [] {
             return dump(*andOf({group(andOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))})),
                                 cmp("c", R::EQ, Value(3))}));
         },
         true},
        {"nested OR absorbed",
         [] {
             return orOf({orOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))}),
                          cmp("c", R::EQ, Value(3))});
         },
         [] {
             return dump(*orOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2)),
                                cmp("c", R::EQ, Value(3))}));
         },
         true},
        {"bare field under AND", [] { return andOf({fld("f"), cmp("x", R::GT, Value(1))}); },
         [] {
             return dump(*andOf({cmpNodes(R::EQ, fld("f"), lit(Value(true))), cmp("x", R::GT, Value(1))}));
         },
         true},
        {"bare field under OR", [] { return orOf({fld("f"), cmp("x", R::GT, Value(1))}); },
         [] {
             return dump(*orOf({cmpNodes(R::EQ, fld("f"), lit(Value(true))), cmp("x", R::GT, Value(1))}));
         },
         true},
        {"false settles AND",
         [] { return andOf({cmp("x", R::GT, Value(1)), lit(Value(false)), cmp("y", R::EQ, Value(2))}); },
         isFalseAnd, true},
        {"true settles OR", [] { return orOf({cmp("x", R::GT, Value(1)), lit(Value(true))}); }, isTrueOr,
         true},
        {"empty AND is true", [] { return andOf({}); }, [] { return dump(*andOf({lit(Value(true))})); },
         true},
        {"empty OR is false", [] { return orOf({}); }, [] { return dump(*orOf({lit(Value(false))})); },
         true},
        {"brackets collapse", [] { return group(group(group(cmp("a", R::EQ, Value(1))))); },
         [] { return dump(*group(cmp("a", R::EQ, Value(1)))); }, true},
        {"a group folds a constant", [] { return group(bin(BinaryNode::ADD, lit(Value(1)), lit(Value(2)))); },
         [] { return dump(*group(lit(Value(3L)))); }, true},
        {"constant folded under NOT",
         [] {
             return notOf(cmpNodes(R::LT, fld("a"),
                                   bin(BinaryNode::MULT, bin(BinaryNode::ADD, lit(Value(1)), lit(Value(2))),
                                       lit(Value(3)))));
         },
         [] { return dump(*cmp("a", R::GTE, Value(9L))); }, true},
        {"division by zero stays unfolded",
         [] { return notOf(cmpNodes(R::EQ, fld("a"), bin(BinaryNode::DIV, lit(Value(1)), lit(Value(0))))); },
         [] {
             return dump(*cmpNodes(R::NEQ, fld("a"), bin(BinaryNode::DIV, lit(Value(1)), lit(Value(0)))));
         },
         false},
        {"comparisons stand last under AND",
         [] { return andOf({cmp("y", R::EQ, Value(2)), cmp("x", R::GT, Value(1)), like("z", "a")}); },
         [] { return dump(*andOf({like("z", "a"), cmp("x", R::GT, Value(1)), cmp("y", R::EQ, Value(2))})); },
         true},
        {"an OR under AND follows the other operands, the comparisons follow it",
         [] {
             return andOf({orOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))}),
                           cmp("c", R::EQ, Value(3)), like("z", "a")});
         },
         [] {
             return dump(*andOf({like("z", "a"),
                                 orOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))}),
                                 cmp("c", R::EQ, Value(3))}));
         },
         true},
        {"an AND operand stands last under OR",
         [] {
             return orOf({andOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))}),
                          cmp("c", R::EQ, Value(3))});
         },
         [] {
             return dump(*orOf({cmp("c", R::EQ, Value(3)),
                                andOf({cmp("a", R::EQ, Value(1)), cmp("b", R::EQ, Value(2))})}));
         },
         true},
        {"contradicting comparisons make AND false",
         [] { return andOf({like("z", "a"), cmp("x", R::GT, Value(5)), cmp("x", R::LT, Value(5))}); },
         isFalseAnd, true},
    };
    const std::vector<Ref<Core::HashMap>> samples = sampleTuples();
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeRef original = c.input();
        NodeRef root = c.input();
        ASSERT_FALSE(normalise(root));
        EXPECT_EQ(c.expected(), dump(*root));
        if (!c.sameAnswers) continue;
        for (const Ref<Core::HashMap>& sample : samples) {
            const Core::TupleAdapter tuple(nullptr, sample.get());
            bool before = false, after = false;
            ASSERT_FALSE(original->eval(tuple, before));
            ASSERT_FALSE(root->eval(tuple, after));
            EXPECT_EQ(before, after) << dump(*sample);
        }
    }
}

TEST(BooleanNodeReduce, RootReplacementAndFailures) {
    NodeRef inner = cmp("a", RangeNode::EQ, Value(1));
    NodeRef root = notOf(notOf(inner));
    ASSERT_FALSE(normalise(root));
    EXPECT_EQ(inner.get(), root.get());

    // NOT over a non-boolean literal fails and leaves the caller's root.
    NodeRef bad = notOf(andOf({cmp("a", RangeNode::EQ, Value(1)), lit(Value(5))}));
    NodeRef before = bad;
    Ref<Core::Exception> err = normalise(bad);
    ASSERT_TRUE(err);
    EXPECT_EQ("bad_operand", err->getRootCause().str());
    EXPECT_EQ("not operation cannot be applied to int32", err->getRootMsg().str());
    EXPECT_EQ(before.get(), bad.get());

    // The unfolded division reports itself when evaluated.
    NodeRef division =
        notOf(cmpNodes(RangeNode::EQ, fld("a"), bin(BinaryNode::DIV, lit(Value(1)), lit(Value(0)))));
    ASSERT_FALSE(normalise(division));
    Ref<Core::HashMap> sample = sampleTuples()[0];
    bool matches = true;
    err = division->eval(Core::TupleAdapter(nullptr, sample.get()), matches);
    ASSERT_TRUE(err);
    EXPECT_EQ("divide by zero", err->getRootMsg().str());
}

TEST(BooleanNodeReduce, BuiltNodesTakeTheirBuildersModuleAndHeight) {
    Ref<AndNode> two(new AndNode(cmp("a", RangeNode::EQ, Value(1)).get(), lit(Value(true)).get(), "m"));
    EXPECT_EQ(2, two->getHeight());
    EXPECT_EQ(3, NodeRef(new NotNode(MODULE, two.get()))->getHeight());
    EXPECT_EQ(1, andOf({})->getHeight());

    NodeRef root(new AndNode(fld("f").get(), cmp("x", RangeNode::GT, Value(1)).get(), "m"));
    NodeRef negated = notOf(root);
    ASSERT_FALSE(normalise(negated));
    OrNode* disjunction = dynamic_cast<OrNode*>(negated.get());
    ASSERT_TRUE(disjunction);
    EXPECT_EQ("m", disjunction->getModuleName().str());
    EXPECT_EQ(2, disjunction->getHeight());
    // The bare field became «f = true» made by the OR.
    RangeNode* equals = dynamic_cast<RangeNode*>((*disjunction->getChildren())[0].get());
    ASSERT_TRUE(equals);
    EXPECT_EQ("m", equals->getModuleName().str());
    EXPECT_EQ(1, equals->getHeight());
}

TEST(BooleanNodeCost, AndAndOrCombineTheirOperandsCosts) {
    NodeRef single = andOf({cmp("a", RangeNode::EQ, Value(5))});
    single->setModuleName("mod");
    Ref<QueryCost> cost = single->getCost();
    RangeCost* range = dynamic_cast<RangeCost*>(cost.get());
    ASSERT_TRUE(range);
    EXPECT_EQ("mod", range->getModuleName().str());
    EXPECT_EQ("a", range->getIdentifier().str());

    NodeRef both = andOf({cmp("a", RangeNode::EQ, Value(5)), cmp("b", RangeNode::GT, Value(1))});
    Ref<AndCost> andCost = Core::ref_cast<AndCost>(both->getCost());
    ASSERT_TRUE(andCost);
    EXPECT_FALSE(andCost->isFalse());
    ASSERT_EQ(2u, andCost->getCostList()->size());
    EXPECT_EQ(MODULE, andCost->getModuleName());

    NodeRef settled = andOf({cmp("a", RangeNode::EQ, Value(5)), lit(Value(false))});
    ASSERT_FALSE(normalise(settled));
    andCost = Core::ref_cast<AndCost>(settled->getCost());
    ASSERT_TRUE(andCost);
    EXPECT_TRUE(andCost->isFalse());
    EXPECT_FALSE(andCost->getCostList());

    Ref<OrCost> orCost = Core::ref_cast<OrCost>(orOf({cmp("a", RangeNode::EQ, Value(5))})->getCost());
    ASSERT_TRUE(orCost);
    EXPECT_FALSE(orCost->isTrue());
    EXPECT_EQ(1u, orCost->getCostList()->size());

    NodeRef always = orOf({cmp("a", RangeNode::EQ, Value(5)), lit(Value(true))});
    ASSERT_FALSE(normalise(always));
    orCost = Core::ref_cast<OrCost>(always->getCost());
    ASSERT_TRUE(orCost);
    EXPECT_TRUE(orCost->isTrue());
    EXPECT_EQ(MODULE, orCost->getModuleName());

    // NOT and groups hand on their operand's cost.
    EXPECT_TRUE(Core::ref_cast<RangeCost>(group(cmp("a", RangeNode::EQ, Value(5)))->getCost()));
    EXPECT_TRUE(Core::ref_cast<RangeCost>(notOf(cmp("a", RangeNode::EQ, Value(5)))->getCost()));
}

TEST(BooleanNodeCost, AllowNullAsksOperandsOnlyUnderAndAndOr) {
    NodeRef locked = cmp("$locked", RangeNode::EQ, Value(true));
    EXPECT_TRUE(andOf({cmp("a", RangeNode::EQ, Value(1)), locked})->allowNull());
    EXPECT_TRUE(orOf({locked})->allowNull());
    EXPECT_FALSE(andOf({cmp("a", RangeNode::EQ, Value(1))})->allowNull());
    EXPECT_FALSE(notOf(locked)->allowNull());
    EXPECT_FALSE(group(locked)->allowNull());
    EXPECT_FALSE(andOf({})->allowNull());
}

TEST(BooleanNodeEncoding, TreesRoundTripAndForeignHeadersFail) {
    NodeRef tree = andOf({notOf(cmp("a", RangeNode::EQ, Value(1))),
                          group(orOf({cmp("b", RangeNode::LT, Value(2)), fld("f")}))});
    tree->setHeight(9);
    const std::string bytes = encode(*tree);
    Ref<AndNode> back(new AndNode());
    ASSERT_EQ(0, decode(*back, bytes));
    EXPECT_EQ(dump(*tree), dump(*back));
    EXPECT_EQ(9, back->getHeight());
    EXPECT_EQ(MODULE, back->getModuleName());
    EXPECT_EQ(bytes, encode(*back));

    // is_false travels; is_true does not, the true operand does.
    NodeRef settled = andOf({cmp("a", RangeNode::EQ, Value(1)), lit(Value(false))});
    NodeRef always = orOf({cmp("a", RangeNode::EQ, Value(1)), lit(Value(true))});
    ASSERT_FALSE(normalise(settled));
    ASSERT_FALSE(normalise(always));
    Ref<AndNode> settledBack(new AndNode());
    ASSERT_EQ(0, decode(*settledBack, encode(*settled)));
    EXPECT_TRUE(settledBack->isFalse());
    Ref<OrNode> alwaysBack(new OrNode());
    ASSERT_EQ(0, decode(*alwaysBack, encode(*always)));
    EXPECT_FALSE(alwaysBack->isTrue());
    ASSERT_EQ(1u, alwaysBack->getChildren()->size());
    EXPECT_EQ(dump(*lit(Value(true)), 1), dump(*(*alwaysBack->getChildren())[0], 1));

    // Read generically, through the registry.
    Value generic;
    Core::Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(0, generic.deserialize(decoder, true));
    EXPECT_TRUE(dynamic_cast<AndNode*>(generic.getObject()));

    // An AND written without its flag reads back not false.
    std::string noFlag = encode(*andOf({cmp("a", RangeNode::EQ, Value(1))}));
    ASSERT_EQ(std::string("\x01\x00\x11", 3), noFlag.substr(noFlag.size() - 3));
    noFlag.erase(noFlag.size() - 3, 2);
    Ref<AndNode> noFlagBack(new AndNode());
    ASSERT_EQ(0, decode(*noFlagBack, noFlag));
    EXPECT_FALSE(noFlagBack->isFalse());
    EXPECT_EQ(1u, noFlagBack->getChildren()->size());

    // Foreign headers and operands that are not query nodes.
    Ref<OrNode> wrongType(new OrNode());
    EXPECT_EQ(-1, decode(*wrongType, bytes));
    Ref<NotNode> notBack(new NotNode());
    EXPECT_EQ(-1, decode(*notBack, encode(*group(fld("f")))));
    ASSERT_EQ(0, decode(*notBack, encode(*notOf(fld("f")))));

    Core::Encoder encoder;
    encoder.initialize(64);
    encoder.writeObjectHeader("GroupNode");
    MODULE.serialize(encoder);
    encoder.writeInt32(1);
    nodes({fld("f")})->serialize(encoder);  // a list is not a node
    encoder.writeEnd();
    Ref<GroupNode> groupBack(new GroupNode());
    EXPECT_EQ(-1, decode(*groupBack, std::string(encoder.getBuffer(), encoder.getLength())));
}

TEST(BooleanNodeDump, Layout) {
    NodeRef tree = andOf({notOf(fld("f")), group(fld("g"))});
    EXPECT_EQ(
        "\t<AndNode>\n"
        "\t\t<NotNode>\n"
        "\t\t\t<IdentifierNode Identifier='f'/>\n"
        "\t\t</NotNode>\n"
        "\t\t<GroupNode>\n"
        "\t\t\t<IdentifierNode Identifier='g'/>\n"
        "\t\t</GroupNode>\n"
        "\t</AndNode>",
        dump(*tree, 1));
    NodeRef settled = andOf({lit(Value(false))});
    settled->flatten();
    EXPECT_EQ("\t<AndNode>\n\t\t<is_false> true </is_false>\n\t</AndNode>", dump(*settled, 1));
}

}  // namespace
