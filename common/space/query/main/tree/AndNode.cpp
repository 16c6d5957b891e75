#include "common/space/query/main/tree/AndNode.h"

#include <ostream>
#include <sstream>
#include <utility>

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

int32_t listHeight(const QueryNodeList* list) {
    int32_t height = 0;
    if (list) {
        for (const Core::Ref<QueryNode>& node : *list)
            if (node->getHeight() > height) height = node->getHeight();
    }
    return height + 1;
}

Core::Ref<QueryNodeList> copyList(const QueryNodeList* list) {
    Core::Ref<QueryNodeList> copy(new QueryNodeList());
    if (list) {
        for (const Core::Ref<QueryNode>& node : *list) copy->append(node.get());
    }
    return copy;
}

// A bare field used as a condition means «field = true».
Core::Ref<QueryNode> equalsTrue(const Core::StringValue& moduleName, QueryNode* field) {
    Core::Ref<LiteralNode> literal(new LiteralNode(moduleName, Core::Value(true)));
    return Core::Ref<QueryNode>(new RangeNode(moduleName, RangeNode::EQ, field, literal.get()));
}

// Values of one field are ordered as plain values: the bound kinds that a
// previous merge wrote must not make equal limits look different.
int64_t comparePlain(const Core::Value& a, const Core::Value& b) {
    Core::Value x(a);
    Core::Value y(b);
    x.setBound(Core::Value::BOUND_NONE);
    y.setBound(Core::Value::BOUND_NONE);
    return x.compare(y);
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
    : QueryNode(moduleName, listHeight(children)), m_children(copyList(children)), m_isFalse(false) {}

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
    Core::Ref<QueryNodeList> absorbed(new QueryNodeList());
    for (const Core::Ref<QueryNode>& child : *m_children) {
        Core::Ref<QueryNodeList> nested;
        child->reduceAnd(nested);
        if (!nested) {
            absorbed->append(child.get());
        } else {
            // An empty nested AND vanishes.
            for (const Core::Ref<QueryNode>& node : *nested) absorbed->append(node.get());
        }
    }
    m_children = absorbed;
    out = absorbed;
}

void AndNode::reduceOr(Core::Ref<QueryNodeList>&) {
    for (const Core::Ref<QueryNode>& child : *m_children) {
        Core::Ref<QueryNodeList> ignored;
        child->reduceOr(ignored);
    }
}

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

bool AndNode::allowNull() const {
    for (const Core::Ref<QueryNode>& child : *m_children)
        if (child->allowNull()) return true;
    return false;
}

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
