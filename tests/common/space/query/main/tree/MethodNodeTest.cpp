#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "common/space/query/main/cost/MethodCost.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/MethodNode.h"
#include "common/space/query/main/tree/NotNode.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/lang/Blob.h"
#include "core/lang/DateTime.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

using Core::Ref;
using Core::Value;

namespace {

const Core::StringValue MODULE("filter");

using NodeRef = Ref<QueryNode>;

NodeRef lit(const Value& v) { return NodeRef(new LiteralNode(MODULE, v)); }

NodeRef call(const char* name, std::initializer_list<NodeRef> args) {
    Ref<QueryNodeList> list(new QueryNodeList());
    for (const NodeRef& a : args) list->append(a.get());
    return NodeRef(new MethodNode(MODULE, name, list.get()));
}

Value dateTime(int year, int month, int day, int hour, int minute, int second, int millis) {
    Ref<Core::DateTime> dt(new Core::DateTime());
    EXPECT_FALSE(dt->initialize(year, month, day, hour, minute, second, millis));
    return Value(dt);
}
Value dateOnly(int year, int month, int day) {
    Ref<Core::DateTime> dt(new Core::DateTime());
    EXPECT_FALSE(dt->initialize(year, month, day));
    return Value(dt);
}
Value timeOnly(int hour, int minute, int second) {
    Ref<Core::DateTime> dt(new Core::DateTime());
    EXPECT_FALSE(dt->initialize(hour, minute, second, 0));
    return Value(dt);
}

std::string dump(const Core::Object& object, int indent = 0) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

using TestWire::encode;

using TestWire::decode;

// An argument that counts its evaluations and can fail.
class CountingArgument : public QueryNode {
public:
    explicit CountingArgument(bool fails) : m_fails(fails) {}
    void streamOut(std::ostream& out, Core::Format, int indent) const override {
        Core::writeIndent(out, indent);
        out << "<CountingArgument/>";
    }
    Ref<Core::Exception> visit(const Core::TupleAdapter&, Value& result) const override {
        ++m_visits;
        if (m_fails) return XQ_ERROR(QueryErrors::BAD_QUERY, "argument failed");
        result = Value(1);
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
    bool m_fails;
};

struct ResultCase {
    const char* label;
    NodeRef node;
    Value expected;
};

TEST(MethodNode, FunctionValues) {
    const Value stamp = dateTime(2021, 2, 15, 10, 20, 30, 456);
    const std::vector<ResultCase> cases = {
        {"year", call("year", {lit(stamp)}), Value(static_cast<short>(2021))},
        {"YEAR", call("YEAR", {lit(stamp)}), Value(static_cast<short>(2021))},
        {"yEaR", call("yEaR", {lit(stamp)}), Value(static_cast<short>(2021))},
        {"month counts from 0", call("month", {lit(dateOnly(2021, 0, 5))}),
         Value(static_cast<signed char>(0))},
        {"December", call("Month", {lit(dateOnly(2021, 11, 5))}), Value(static_cast<signed char>(11))},
        {"day", call("day", {lit(dateOnly(2021, 4, 1))}), Value(static_cast<signed char>(1))},
        {"hour", call("hour", {lit(stamp)}), Value(static_cast<signed char>(10))},
        {"minute", call("minute", {lit(stamp)}), Value(static_cast<signed char>(20))},
        {"second", call("second", {lit(stamp)}), Value(static_cast<signed char>(30))},
        {"hour of a date", call("hour", {lit(dateOnly(2021, 4, 1))}), Value(static_cast<signed char>(-1))},
        {"second of a date", call("second", {lit(dateOnly(2021, 4, 1))}),
         Value(static_cast<signed char>(-1))},
        {"year of a time", call("year", {lit(timeOnly(8, 0, 0))}), Value(static_cast<short>(-1))},
        {"date keeps every part", call("date", {lit(stamp)}), stamp},
        {"time keeps every part", call("time", {lit(stamp)}), stamp},
        {"mod", call("mod", {lit(Value(7)), lit(Value(3))}), Value(1L)},
        {"mod keeps the dividend's sign", call("MOD", {lit(Value(-7)), lit(Value(2))}), Value(-1L)},
        {"mod by zero", call("mod", {lit(Value(7)), lit(Value(0))}), Value()},
        {"mod of the smallest integer by -1",
         call("mod", {lit(Value(static_cast<long>(INT64_MIN))), lit(Value(-1))}), Value()},
        {"upper", call("upper", {lit(Value("aBc1-z"))}), Value("ABC1-Z")},
        {"lower", call("Lower", {lit(Value("AbC1-Z"))}), Value("abc1-z")},
        {"dayname", call("dayname", {lit(dateOnly(2024, 0, 1))}), Value("Monday")},
        {"dayofweek counts Sunday as 1", call("dayofweek", {lit(dateOnly(2023, 11, 31))}),
         Value(static_cast<signed char>(1))},
        {"dayofyear in a leap year", call("dayofyear", {lit(dateOnly(2024, 11, 31))}),
         Value(static_cast<short>(366))},
        {"dayofyear", call("dayofyear", {lit(dateOnly(2023, 2, 1))}), Value(static_cast<short>(60))},
        {"dayname of a time", call("dayname", {lit(timeOnly(8, 0, 0))}), Value()},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.label);
        Value result;
        ASSERT_FALSE(c.node->visit(Core::TupleAdapter(), result));
        EXPECT_EQ(c.expected.getType(), result.getType());
        EXPECT_EQ(0, c.expected.compare(result)) << result;
    }
}

TEST(MethodNode, NowIsTheCurrentTime) {
    Value result;
    ASSERT_FALSE(call("now", {})->visit(Core::TupleAdapter(), result));
    ASSERT_EQ(Core::TYPE_DATE_TIME, result.getType());
    const Core::DateTime* now = dynamic_cast<const Core::DateTime*>(result.getObject());
    ASSERT_TRUE(now);
    EXPECT_GE(now->getYear(), 2024);
}

struct ErrorCase {
    const char* label;
    NodeRef node;
    const char* message;
};

TEST(MethodNode, CountsTypesAndNamesAreChecked) {
    const Value blob(Ref<Core::Blob>(new Core::Blob("ab", 2)));
    const NodeRef failing(new CountingArgument(true));
    const NodeRef stamp = lit(dateOnly(2021, 0, 1));
    const std::vector<ErrorCase> cases = {
        {"unknown name", call("Foo", {stamp}), "method 'Foo' is not supported"},
        {"empty name", call("", {}), "method '' is not supported"},
        {"date, two arguments", call("date", {failing, failing}), "date method expects single argument"},
        {"time, none", call("time", {}), "date method expects single argument"},
        {"year, two", call("year", {stamp, stamp}), "day method expects single argument"},
        {"dayofyear, none", call("dayofyear", {}), "day method expects single argument"},
        {"mod, one", call("mod", {lit(Value(1))}), "mod method expects two arguments"},
        {"mod, three", call("mod", {lit(Value(1)), lit(Value(2)), lit(Value(3))}),
         "mod method expects two arguments"},
        {"now, one", call("now", {failing}), "now method does not take arguments"},
        {"upper, two", call("upper", {lit(Value("a")), lit(Value("b"))}), "upper method expects one argument"},
        {"lower, none", call("lower", {}), "lower method expects one argument"},
        {"upper of a blob", call("upper", {lit(blob)}), "upper method expects string argument, type=blob"},
        {"lower of a number", call("lower", {lit(Value(5))}), "lower method expects string argument, type=int32"},
        {"date of a string", call("date", {lit(Value("2021-01-01"))}),
         "date method expects datetime argument, type=string"},
        {"minute of null", call("minute", {lit(Value())}), "date method expects datetime argument, type=none"},
        {"dayname of a number", call("dayname", {lit(Value(1))}),
         "date method expects datetime argument, type=int32"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        Value result(42);
        Ref<Core::Exception> err = c.node->visit(Core::TupleAdapter(), result);
        ASSERT_TRUE(err);
        EXPECT_EQ("bad_operand", err->getRootCause().str());
        EXPECT_EQ(c.message, err->getRootMsg().str());
        EXPECT_EQ(Value(42), result);
    }
    // Counts are checked before anything is evaluated.
    EXPECT_EQ(0, static_cast<CountingArgument*>(failing.get())->m_visits.load());
}

TEST(MethodNode, ArgumentErrorsPassUpAndStopTheEvaluation) {
    Ref<CountingArgument> first(new CountingArgument(true));
    Ref<CountingArgument> second(new CountingArgument(false));
    Value result(42);
    Ref<Core::Exception> err = call("mod", {first, second})->visit(Core::TupleAdapter(), result);
    ASSERT_TRUE(err);
    EXPECT_EQ("argument failed", err->getRootMsg().str());
    EXPECT_GE(err->getTraceSize(), 2u);
    EXPECT_EQ(0, second->m_visits.load());
    EXPECT_EQ(Value(42), result);

    // A field the tuple lacks fails as unknown, not as a type error.
    err = call("year", {NodeRef(new IdentifierNode(MODULE, "missing"))})
              ->visit(Core::TupleAdapter(), result);
    ASSERT_TRUE(err);
    EXPECT_EQ("unknown_field", err->getRootCause().str());
}

TEST(MethodNode, NormalisationLeavesTheCallAndRefusesItsNegation) {
    // A NOT inside an argument is not the call's business.
    NodeRef inner(new NotNode(MODULE, lit(Value(true)).get()));
    NodeRef root = call("upper", {inner});
    NodeRef holder = root;
    ASSERT_FALSE(holder->reduceNode(root));
    EXPECT_EQ(holder.get(), root.get());
    EXPECT_NE(std::string::npos, dump(*root).find("<NotNode>"));

    NodeRef negated(new NotNode(MODULE, call("year", {lit(dateOnly(2021, 0, 1))}).get()));
    holder = negated;
    Ref<Core::Exception> err = holder->reduceNode(negated);
    ASSERT_TRUE(err);
    EXPECT_EQ("bad_operand", err->getRootCause().str());
    EXPECT_EQ("not operation cannot be applied to BinaryNode", err->getRootMsg().str());
    EXPECT_EQ(holder.get(), negated.get());
}

TEST(MethodNode, CostHeightAndEncoding) {
    NodeRef node = call("YeAr", {call("now", {})});
    EXPECT_EQ(2, node->getHeight());
    EXPECT_EQ(1, call("now", {})->getHeight());

    Ref<MethodCost> cost = Core::ref_cast<MethodCost>(node->getCost());
    ASSERT_TRUE(cost);
    EXPECT_EQ(MODULE, cost->getModuleName());
    EXPECT_FALSE(cost->isIndexable());
    EXPECT_TRUE(Ref<MethodNode>(new MethodNode())->getCost());

    const std::string bytes = encode(*node);
    Ref<MethodNode> back(new MethodNode());
    ASSERT_EQ(0, decode(*back, bytes));
    EXPECT_EQ("YeAr", back->getMethodName().str());
    EXPECT_EQ(MODULE, back->getModuleName());
    EXPECT_EQ(2, back->getHeight());
    ASSERT_EQ(1u, back->getArguments()->size());
    EXPECT_EQ(dump(*node), dump(*back));
    EXPECT_EQ(bytes, encode(*back));

    Ref<MethodNode> other(new MethodNode());
    EXPECT_EQ(-1, decode(*other, encode(*lit(Value(1)))));
    EXPECT_EQ(-1, decode(*other, bytes.substr(bytes.find("MethodNode") + 11)));
}

TEST(MethodNode, DumpLayout) {
    EXPECT_EQ(
        "\t<MethodNode>\n"
        "\t\t<method_name> Upper </method_name>\n"
        "\t\t<QueryNodeList>\n" +
            dump(*lit(Value("a")), 3) +
            "\n"
            "\t\t</QueryNodeList>\n"
            "\t</MethodNode>",
        dump(*call("Upper", {lit(Value("a"))}), 1));
}

}  // namespace
