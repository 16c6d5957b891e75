#include "common/space/query/main/tree/AndNode.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "common/space/query/main/cost/AndCost.h"
#include "common/space/query/main/tree/BetweenNode.h"
#include "common/space/query/main/tree/BinaryOps.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/IdentifierNodeMap.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/OrNode.h"
#include "common/space/query/main/tree/QueryCostList.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/system/Log.h"

const Core::Type AndNode::TYPE("AndNode");
const Core::TClass<AndNode> AndNode::CLASS(AndNode::TYPE);

namespace {

// A bare field used as a condition means «field = true».
Core::Ref<QueryNode> equalsTrue(const Core::StringValue& moduleName, QueryNode* field) {
    Core::Ref<LiteralNode> literal(new LiteralNode(moduleName, Core::Value(true)));
    return Core::Ref<QueryNode>(new RangeNode(moduleName, RangeNode::EQ, field, literal.get()));
}

// The order the merge puts the literals of one field in: that of the query
// operators themselves, so a merged node answers as the comparisons it
// replaces (none, from IS NULL, equals none).
int64_t comparePlain(const Core::Value& a, const Core::Value& b) {
    if (a.isNone() || b.isNone()) return a.isNone() == b.isNone() ? 0 : (a.isNone() ? -1 : 1);
    if (opEq(a, b).getBool()) return 0;
    return opLt(a, b).getBool() ? -1 : 1;
}

enum LiteralKind { LK_NONE, LK_BOOL, LK_SIGNED, LK_UNSIGNED, LK_FLOAT, LK_STRING, LK_DATE, LK_OTHER };

LiteralKind literalKind(const Core::Value& v) {
    switch (v.getType()) {
        case Core::TYPE_NONE: return LK_NONE;
        case Core::TYPE_BOOL: return LK_BOOL;
        case Core::TYPE_INT8:
        case Core::TYPE_INT16:
        case Core::TYPE_INT32:
        case Core::TYPE_INT64: return LK_SIGNED;
        case Core::TYPE_UINT8:
        case Core::TYPE_UINT16:
        case Core::TYPE_UINT32:
        case Core::TYPE_UINT64: return LK_UNSIGNED;
        case Core::TYPE_FLOAT32:
        case Core::TYPE_FLOAT64: return LK_FLOAT;
        case Core::TYPE_STRING: return LK_STRING;
        case Core::TYPE_DATE_TIME: return LK_DATE;
        default: return LK_OTHER;
    }
}

template <class T>
int threeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Whether dropping or pinning limits by the merge's order gives, for a
// field of any type, what the comparisons themselves give. The literals
// must be of one kind, and a field meets numbers in more than one order:
// a signed field in theirs, an unsigned one through two's complement, a
// floating one as doubles and a string (or boolean) one through their
// text. Numbers merge only where all of these orders agree; strings meet
// every field as text, dates only date fields, so those always merge.
//
// Null literals (IS NULL, = null) may stand beside any kind: a field that is
// null fails every other comparison, so whatever the merge makes of them
// (a contradiction, an equality with null, or the IS NOT NULL passed
// through) is what the comparisons give.
bool mergeable(const QueryNodeList* comparisons) {
    std::vector<Core::Value> values;
    for (const Core::Ref<QueryNode>& node : *comparisons) {
        Core::Value v = static_cast<const RangeNode*>(node.get())->getValue();
        if (!v.isNone()) values.push_back(v);
    }
    if (values.empty()) return true;
    const LiteralKind kind = literalKind(values.front());
    for (const Core::Value& v : values)
        if (literalKind(v) != kind) return false;
    switch (kind) {
        case LK_BOOL:
        case LK_STRING:
        case LK_DATE:
            return true;
        case LK_OTHER:
            return false;
        default:
            break;
    }
    for (const Core::Value& v : values)
        if (kind == LK_FLOAT && std::isnan(v.getFloat64())) return false;
    std::sort(values.begin(), values.end(), [](const Core::Value& a, const Core::Value& b) {
        return comparePlain(a, b) < 0;
    });
    for (size_t i = 1; i < values.size(); ++i) {
        const Core::Value& a = values[i - 1];
        const Core::Value& b = values[i];
        const int64_t c = comparePlain(a, b);
        const int asDouble = threeWay(a.getFloat64(), b.getFloat64());
        const Core::StringValue ta = operandText(a);
        const Core::StringValue tb = operandText(b);
        const int asText = threeWay(std::string(ta.c_str(), ta.length()),
                                    std::string(tb.c_str(), tb.length()));
        if (asDouble != c || asText != c) return false;
        if (kind != LK_FLOAT && threeWay(a.getUint64(), b.getUint64()) != c) return false;
    }
    return true;
}

// The interval collected so far for one field.
struct Interval {
    bool hasLower = false;
    bool hasUpper = false;
    bool lowerInclusive = false;
    bool upperInclusive = false;
    Core::Value lower;
    Core::Value upper;

    void setLower(const Core::Value& v, bool inclusive) {
        lower = v;
        lowerInclusive = inclusive;
        hasLower = true;
    }
    void setUpper(const Core::Value& v, bool inclusive) {
        upper = v;
        upperInclusive = inclusive;
        hasUpper = true;
    }
    // v lies below the lower limit, or on an exclusive one.
    bool belowLower(const Core::Value& v) const {
        if (!hasLower) return false;
        int64_t c = comparePlain(v, lower);
        return c < 0 || (c == 0 && !lowerInclusive);
    }
    bool aboveUpper(const Core::Value& v) const {
        if (!hasUpper) return false;
        int64_t c = comparePlain(v, upper);
        return c > 0 || (c == 0 && !upperInclusive);
    }
    void write(std::ostream& out) const {
        if (hasLower && hasUpper) {
            out << lower << (lowerInclusive ? "<= " : "<") << " value "
                << (upperInclusive ? "<=" : "<") << upper;
        } else if (hasLower) {
            out << lower << (lowerInclusive ? "<=" : "<") << " value < ?";
        } else if (hasUpper) {
            out << "? < value " << (upperInclusive ? "<=" : "<") << upper;
        } else {
            out << "? < value < ?";
        }
    }
};

// The merge's trace: the interval before each comparison and at the end.
void logInterval(const Core::StringValue& moduleName, const Interval& interval) {
    if (!Core::Log::isEnabled(moduleName, Core::LogDefs::FINEST)) return;
    std::ostringstream text;
    interval.write(text);
    Core::Log::write(moduleName, Core::LogDefs::FINEST, XQ_FILE, __LINE__, "simplifyRangeNodes",
                     text.str());
}

Core::Ref<LiteralNode> boundLiteral(const Core::StringValue& moduleName, const Core::Value& value,
                                    Core::Value::Bound bound) {
    Core::Ref<LiteralNode> literal(new LiteralNode(moduleName, value));
    Core::Value marked(value);
    marked.setBound(bound);
    literal->setValue(marked);
    return literal;
}

}  // namespace

AndNode::AndNode() : m_children(new QueryNodeList()), m_isFalse(false) {}

AndNode::AndNode(QueryNode* left, QueryNode* right, const Core::StringValue& moduleName)
    : QueryNode(moduleName, computeHeight(left, right)),
      m_children(new QueryNodeList()),
      m_isFalse(false) {
    m_children->append(left);
    m_children->append(right);
}

AndNode::AndNode(const Core::StringValue& moduleName, const QueryNodeList* children)
    : QueryNode(moduleName, QueryNodeList::heightOf(children)),
      m_children(QueryNodeList::copyOf(children)),
      m_isFalse(false) {}

AndNode::~AndNode() = default;

void AndNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    m_children->serialize(encoder);
    encoder.writeBool(m_isFalse);
    encoder.writeEnd();
}

int32_t AndNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    // An object that ends here keeps its empty list and its flag.
    if (decoder.peekTag() == Core::TAG_END) {
        decoder.noteEnd();
    } else {
        if (m_children->deserialize(decoder) != 0) return -1;
        bool isFalse = false;
        if (decoder.readBool(isFalse) != 0) return -1;
        m_isFalse = isFalse;
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void AndNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<AndNode>\n";
    if (m_isFalse) {
        Core::writeIndent(out, indent);
        out << "\t<is_false> true </is_false>\n";
    } else {
        m_children->streamOutEach(out, format, indent);
    }
    Core::writeIndent(out, indent);
    out << "</AndNode>";
}

Core::Ref<Core::Exception> AndNode::visit(const Core::TupleAdapter& tuple,
                                          Core::Value& result) const {
    Core::Value running(true);
    for (const Core::Ref<QueryNode>& child : *m_children) {
        Core::Value value;
        XQ_RETURN_IF_ERROR(child->visit(tuple, value));
        if (value.isNone()) value = Core::Value(false);
        // Two bools, the usual case, without the operator's type dispatch.
        if (value.getType() == Core::TYPE_BOOL && running.getType() == Core::TYPE_BOOL)
            running = Core::Value(value.getBool() && running.getBool());
        else
            running = opAnd(value, running);
    }
    result = std::move(running);
    return nullptr;
}

Core::Ref<Core::Exception> AndNode::reduceNot(Core::Ref<QueryNode>& out) {
    Core::Ref<QueryNodeList> reduced;
    XQ_RETURN_IF_ERROR(m_children->reduceNotEach(reduced));
    m_children = reduced;
    out = Core::Ref<QueryNode>::share(this);
    return nullptr;
}

Core::Ref<Core::Exception> AndNode::applyNot(Core::Ref<QueryNode>& out) {
    Core::Ref<QueryNodeList> negated;
    XQ_RETURN_IF_ERROR(m_children->applyNotEach(negated));
    out = new OrNode(m_moduleName, negated.get());
    return nullptr;
}

void AndNode::reduceAnd(Core::Ref<QueryNodeList>& out) {
    m_children = m_children->absorbEach(&QueryNode::reduceAnd);
    out = m_children;
}

void AndNode::reduceOr(Core::Ref<QueryNodeList>&) { m_children->passEach(&QueryNode::reduceOr); }

void AndNode::flatten() {
    Core::Ref<QueryNodeList> kept(new QueryNodeList());
    // OR operands stand after all others, each as an equivalent OR of this
    // node's module; a constant false drops them like any other operand.
    Core::Ref<QueryNodeList> disjunctions(new QueryNodeList());
    for (const Core::Ref<QueryNode>& child : *m_children) {
        child->flatten();
        if (OrNode* orNode = dynamic_cast<OrNode*>(child.get())) {
            Core::Ref<OrNode> copy(new OrNode(m_moduleName, orNode->getChildren()));
            copy->m_isTrue = orNode->m_isTrue;
            disjunctions->append(copy.get());
        } else if (LiteralNode* literal = dynamic_cast<LiteralNode*>(child.get())) {
            if (literal->isBool(false)) {
                kept->clear();
                disjunctions->clear();
                kept->append(literal);
                m_isFalse = true;
                break;
            }
            kept->append(literal);
        } else if (dynamic_cast<IdentifierNode*>(child.get())) {
            kept->append(equalsTrue(m_moduleName, child.get()).get());
        } else {
            kept->append(child.get());
        }
    }
    for (const Core::Ref<QueryNode>& node : *disjunctions) kept->append(node.get());
    if (kept->empty()) {
        Core::Ref<LiteralNode> literal(new LiteralNode(m_moduleName, Core::Value(true)));
        kept->append(literal.get());
    }
    m_children = kept;
}

void AndNode::simplify() {
    for (const Core::Ref<QueryNode>& child : *m_children) child->simplify();
    Core::Ref<QueryNodeList> others(new QueryNodeList());
    Core::Ref<QueryNodeList> comparisons(new QueryNodeList());
    for (const Core::Ref<QueryNode>& child : *m_children) {
        if (dynamic_cast<RangeNode*>(child.get()))
            comparisons->append(child.get());
        else
            others->append(child.get());
    }
    Core::Ref<QueryNodeList> merged = simplifyRangeNodes(comparisons);
    if (merged) {
        for (const Core::Ref<QueryNode>& node : *merged) others->append(node.get());
        m_children = others;
    } else {
        Core::Ref<QueryNodeList> settled(new QueryNodeList());
        Core::Ref<LiteralNode> literal(new LiteralNode(m_moduleName, Core::Value(false)));
        settled->append(literal.get());
        m_children = settled;
        m_isFalse = true;
    }
}

Core::Ref<QueryCost> AndNode::getCost() const {
    Core::Ref<QueryCost> cost;
    if (m_isFalse) {
        cost = new AndCost();
    } else if (m_children->size() == 1) {
        cost = (*m_children)[0]->getCost();
    } else {
        Core::Ref<QueryCostList> costs(new QueryCostList());
        for (const Core::Ref<QueryNode>& child : *m_children) costs->append(child->getCost().get());
        cost = new AndCost(costs);
    }
    if (cost) cost->setModuleName(m_moduleName);
    return cost;
}

bool AndNode::allowNull() const { return m_children->anyAllowsNull(); }

Core::Ref<QueryNodeList> AndNode::simplifyRangeNodes(Core::Ref<QueryNodeList> comparisons) {
    Core::Ref<QueryNodeList> result(new QueryNodeList());
    Core::Ref<IdentifierNodeMap> byField(new IdentifierNodeMap());
    if (comparisons) {
        for (const Core::Ref<QueryNode>& node : *comparisons) {
            RangeNode* range = dynamic_cast<RangeNode*>(node.get());
            if (range && range->hasIdentifierLiteral())
                byField->addIdentifier(range->getIdentifier(), range);
            else
                result->append(node.get());
        }
    }

    for (auto it = byField->begin(); it != byField->end(); ++it) {
        const Core::StringValue& field = it.key();
        const QueryNodeList* ranges = it.value().get();
        if (ranges->size() == 1) {
            result->append((*ranges)[0].get());
            continue;
        }
        if (!mergeable(ranges)) {
            for (const Core::Ref<QueryNode>& node : *ranges) result->append(node.get());
            continue;
        }

        Interval interval;
        // An equality pinned only by IS NULL tests stays a null test: an
        // equality with null would match nothing.
        bool onlyNullTests = true;
        for (const Core::Ref<QueryNode>& node : *ranges) {
            logInterval(m_moduleName, interval);
            RangeNode* range = static_cast<RangeNode*>(node.get());
            Core::Value v = range->getValue();
            v.setBound(Core::Value::BOUND_NONE);
            switch (range->getOpType()) {
                case RangeNode::GT:
                    onlyNullTests = false;
                    if (interval.hasUpper && comparePlain(v, interval.upper) >= 0) return nullptr;
                    if (!(interval.hasLower && comparePlain(v, interval.lower) < 0))
                        interval.setLower(v, false);
                    break;
                case RangeNode::GTE:
                    onlyNullTests = false;
                    if (interval.aboveUpper(v)) return nullptr;
                    if (!(interval.hasLower && comparePlain(v, interval.lower) <= 0))
                        interval.setLower(v, true);
                    break;
                case RangeNode::LT:
                    onlyNullTests = false;
                    if (interval.hasLower && comparePlain(v, interval.lower) <= 0) return nullptr;
                    if (!(interval.hasUpper && comparePlain(v, interval.upper) > 0))
                        interval.setUpper(v, false);
                    break;
                case RangeNode::LTE:
                    onlyNullTests = false;
                    if (interval.belowLower(v)) return nullptr;
                    if (!(interval.hasUpper && comparePlain(v, interval.upper) >= 0))
                        interval.setUpper(v, true);
                    break;
                case RangeNode::EQ:
                case RangeNode::IS:
                    if (range->getOpType() == RangeNode::EQ) onlyNullTests = false;
                    if (interval.belowLower(v) || interval.aboveUpper(v)) return nullptr;
                    interval.setLower(v, true);
                    interval.setUpper(v, true);
                    break;
                case RangeNode::NEQ:
                case RangeNode::ISN:
                    if (interval.hasLower && interval.hasUpper && interval.lowerInclusive &&
                        interval.upperInclusive && comparePlain(interval.lower, interval.upper) == 0 &&
                        comparePlain(v, interval.lower) == 0)
                        return nullptr;
                    result->append(range);
                    break;
                default:
                    // An operator only a foreign encoding can carry: kept as
                    // it is, outside the interval.
                    result->append(range);
                    break;
            }
        }
        logInterval(m_moduleName, interval);

        Core::Ref<IdentifierNode> identifier(new IdentifierNode(m_moduleName, field));
        Core::Ref<QueryNode> merged;
        if (interval.hasLower && interval.hasUpper) {
            if (comparePlain(interval.lower, interval.upper) == 0) {
                Core::Ref<LiteralNode> value =
                    boundLiteral(m_moduleName, interval.lower, Core::Value::BOUND_NONE);
                RangeNode::OpType op =
                    onlyNullTests && interval.lower.isNone() ? RangeNode::IS : RangeNode::EQ;
                merged = new RangeNode(m_moduleName, op, identifier.get(), value.get());
            } else {
                Core::Ref<LiteralNode> lower = boundLiteral(
                    m_moduleName, interval.lower,
                    interval.lowerInclusive ? Core::Value::BOUND_INCLUSIVE_LOWER
                                            : Core::Value::BOUND_EXCLUSIVE_LOWER);
                Core::Ref<LiteralNode> upper = boundLiteral(
                    m_moduleName, interval.upper,
                    interval.upperInclusive ? Core::Value::BOUND_INCLUSIVE_UPPER
                                            : Core::Value::BOUND_EXCLUSIVE_UPPER);
                merged = new BetweenNode(m_moduleName, identifier.get(), lower.get(), upper.get(),
                                         interval.lowerInclusive, interval.upperInclusive);
            }
        } else if (interval.hasLower) {
            Core::Ref<LiteralNode> lower = boundLiteral(
                m_moduleName, interval.lower,
                interval.lowerInclusive ? Core::Value::BOUND_INCLUSIVE_LOWER
                                        : Core::Value::BOUND_EXCLUSIVE_LOWER);
            merged = new RangeNode(m_moduleName, interval.lowerInclusive ? RangeNode::GTE : RangeNode::GT,
                                   identifier.get(), lower.get());
        } else if (interval.hasUpper) {
            Core::Ref<LiteralNode> upper = boundLiteral(
                m_moduleName, interval.upper,
                interval.upperInclusive ? Core::Value::BOUND_INCLUSIVE_UPPER
                                        : Core::Value::BOUND_EXCLUSIVE_UPPER);
            merged = new RangeNode(m_moduleName, interval.upperInclusive ? RangeNode::LTE : RangeNode::LT,
                                   identifier.get(), upper.get());
        }
        if (merged) result->append(merged.get());
    }
    return result;
}
