#include "common/space/query/main/tree/OrNode.h"

#include <ostream>
#include <utility>

#include "common/space/query/main/cost/OrCost.h"
#include "common/space/query/main/tree/AndNode.h"
#include "common/space/query/main/tree/BinaryOps.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "common/space/query/main/tree/QueryCostList.h"
#include "common/space/query/main/tree/RangeNode.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type OrNode::TYPE("OrNode");
const Core::TClass<OrNode> OrNode::CLASS(OrNode::TYPE);

OrNode::OrNode() : m_children(new QueryNodeList()), m_isTrue(false) {}

OrNode::OrNode(QueryNode* left, QueryNode* right, const Core::StringValue& moduleName)
    : QueryNode(moduleName, computeHeight(left, right)),
      m_children(new QueryNodeList()),
      m_isTrue(false) {
    m_children->append(left);
    m_children->append(right);
}

OrNode::OrNode(const Core::StringValue& moduleName, const QueryNodeList* children)
    : QueryNode(moduleName, QueryNodeList::heightOf(children)),
      m_children(QueryNodeList::copyOf(children)),
      m_isTrue(false) {}

OrNode::~OrNode() = default;

void OrNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    m_children->serialize(encoder);
    encoder.writeEnd();
}

int32_t OrNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    if (decoder.peekTag() == Core::TAG_END)
        decoder.noteEnd();
    else if (m_children->deserialize(decoder) != 0)
        return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void OrNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<OrNode>\n";
    if (m_isTrue) {
        Core::writeIndent(out, indent);
        out << "\t<is_true> true </is_true>\n";
    } else {
        m_children->streamOutEach(out, format, indent);
    }
    Core::writeIndent(out, indent);
    out << "</OrNode>";
}

Core::Ref<Core::Exception> OrNode::visit(const Core::TupleAdapter& tuple,
                                         Core::Value& result) const {
    Core::Value running(false);
    for (const Core::Ref<QueryNode>& child : *m_children) {
        Core::Value value;
        XQ_RETURN_IF_ERROR(child->visit(tuple, value));
        if (value.isNone()) value = Core::Value(false);
        // Two bools, the usual case, without the operator's type dispatch.
        if (value.getType() == Core::TYPE_BOOL && running.getType() == Core::TYPE_BOOL)
            running = Core::Value(value.getBool() || running.getBool());
        else
            running = opOr(value, running);
    }
    result = std::move(running);
    return nullptr;
}

Core::Ref<Core::Exception> OrNode::reduceNot(Core::Ref<QueryNode>& out) {
    Core::Ref<QueryNodeList> reduced;
    XQ_RETURN_IF_ERROR(m_children->reduceNotEach(reduced));
    m_children = reduced;
    out = Core::Ref<QueryNode>::share(this);
    return nullptr;
}

Core::Ref<Core::Exception> OrNode::applyNot(Core::Ref<QueryNode>& out) {
    Core::Ref<QueryNodeList> negated;
    XQ_RETURN_IF_ERROR(m_children->applyNotEach(negated));
    out = new AndNode(m_moduleName, negated.get());
    return nullptr;
}

void OrNode::reduceAnd(Core::Ref<QueryNodeList>&) { m_children->passEach(&QueryNode::reduceAnd); }

void OrNode::reduceOr(Core::Ref<QueryNodeList>& out) {
    m_children = m_children->absorbEach(&QueryNode::reduceOr);
    out = m_children;
}

void OrNode::flatten() {
    Core::Ref<QueryNodeList> kept(new QueryNodeList());
    // AND operands stand after all others, each as an equivalent AND of this
    // node's module; a constant true drops them like any other operand.
    Core::Ref<QueryNodeList> conjunctions(new QueryNodeList());
    for (const Core::Ref<QueryNode>& child : *m_children) {
        child->flatten();
        if (AndNode* andNode = dynamic_cast<AndNode*>(child.get())) {
            Core::Ref<AndNode> copy(new AndNode(m_moduleName, andNode->getChildren()));
            copy->m_isFalse = andNode->m_isFalse;
            conjunctions->append(copy.get());
        } else if (LiteralNode* literal = dynamic_cast<LiteralNode*>(child.get())) {
            if (literal->isBool(true)) {
                kept->clear();
                conjunctions->clear();
                kept->append(literal);
                m_isTrue = true;
                break;
            }
            kept->append(literal);
        } else if (dynamic_cast<IdentifierNode*>(child.get())) {
            Core::Ref<LiteralNode> literal(new LiteralNode(m_moduleName, Core::Value(true)));
            Core::Ref<QueryNode> equals(
                new RangeNode(m_moduleName, RangeNode::EQ, child.get(), literal.get()));
            kept->append(equals.get());
        } else {
            kept->append(child.get());
        }
    }
    for (const Core::Ref<QueryNode>& node : *conjunctions) kept->append(node.get());
    if (kept->empty()) {
        Core::Ref<LiteralNode> literal(new LiteralNode(m_moduleName, Core::Value(false)));
        kept->append(literal.get());
    }
    m_children = kept;
}

void OrNode::simplify() {
    for (const Core::Ref<QueryNode>& child : *m_children) child->simplify();
}

Core::Ref<QueryCost> OrNode::getCost() const {
    Core::Ref<QueryCost> cost;
    if (m_isTrue) {
        cost = new OrCost();
    } else {
        Core::Ref<QueryCostList> costs(new QueryCostList());
        for (const Core::Ref<QueryNode>& child : *m_children) costs->append(child->getCost().get());
        cost = new OrCost(costs);
    }
    cost->setModuleName(m_moduleName);
    return cost;
}

bool OrNode::allowNull() const { return m_children->anyAllowsNull(); }
