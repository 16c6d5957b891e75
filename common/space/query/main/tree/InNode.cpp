#include "common/space/query/main/tree/InNode.h"

#include <cstddef>
#include <ostream>

#include "common/space/query/main/cost/InCost.h"
#include "common/space/query/main/tree/BinaryOps.h"
#include "common/space/query/main/tree/IdentifierNode.h"
#include "common/space/query/main/tree/LiteralNode.h"
#include "core/collection/HashSet.h"
#include "core/lang/Assert.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type InNode::TYPE("InNode");
const Core::TClass<InNode> InNode::CLASS(InNode::TYPE);

InNode::InNode() : m_values(new QueryNodeList()), m_negated(false) {}

InNode::InNode(const Core::StringValue& moduleName, QueryNode* tested, const QueryNodeList* values,
               bool negated)
    : QueryNode(moduleName, 0),
      m_tested(Core::Ref<QueryNode>::share(tested)),
      m_values(new QueryNodeList()),
      m_negated(negated) {
    int32_t height = computeHeight(tested);
    if (values) {
        for (const Core::Ref<QueryNode>& value : *values) {
            m_values->append(value.get());
            if (value->getHeight() + 1 > height) height = value->getHeight() + 1;
        }
    }
    m_height = height;
}

InNode::~InNode() = default;

void InNode::serialize(Core::Encoder& encoder) const {
    writeHeader(encoder);
    QueryNode::serialize(encoder);
    writeChild(encoder, m_tested.get());
    m_values->serialize(encoder);
    encoder.writeBool(m_negated);
    encoder.writeEnd();
}

int32_t InNode::deserialize(Core::Decoder& decoder) {
    if (readHeader(TYPE, decoder) != 0) return -1;
    if (QueryNode::deserialize(decoder) != 0) return -1;
    if (readChild(decoder, m_tested) != 0) return -1;
    Core::Ref<QueryNodeList> values(new QueryNodeList());
    if (values->deserialize(decoder) != 0) return -1;
    m_values = values;
    if (decoder.peekTag() == Core::TAG_END)
        decoder.noteEnd();
    else if (decoder.readBool(m_negated) != 0)
        return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void InNode::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<InNode>\n";
    Core::writeIndent(out, indent);
    if (dynamic_cast<const IdentifierNode*>(m_tested.get())) {
        out << "\t<identifier>";
        m_tested->streamOut(out, format, 0);
        out << "</identifier>\n";
    } else {
        out << "\t<identifier>\n";
        streamOutChild(out, m_tested.get(), format, indent + 2);
        out << '\n';
        Core::writeIndent(out, indent);
        out << "\t</identifier>\n";
    }
    for (const Core::Ref<QueryNode>& value : *m_values) {
        const LiteralNode* literalNode = dynamic_cast<const LiteralNode*>(value.get());
        XQ_ASSERT(literalNode != NULL);
        if (!literalNode) continue;
        Core::writeIndent(out, indent);
        out << "\t<literal>" << literalNode->getValue().getTypeAsString() << ' '
            << literalNode->getValue() << "</literal>\n";
    }
    Core::writeIndent(out, indent);
    out << "</InNode>";
}

Core::Ref<Core::Exception> InNode::visit(const Core::TupleAdapter& tuple,
                                         Core::Value& result) const {
    if (!m_tested) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "InNode operand");
    Core::Value tested;
    XQ_RETURN_IF_ERROR(m_tested->visit(tuple, tested));
    bool found = false;
    for (const Core::Ref<QueryNode>& value : *m_values) {
        // By the registered type rather than a dynamic cast: this runs once
        // per listed value and tuple.
        const LiteralNode* literal = &value->getCommonType() == &LiteralNode::TYPE
                                         ? static_cast<const LiteralNode*>(value.get())
                                         : nullptr;
        if (!literal)
            return Core::Ref<Core::Exception>(new Core::Exception(
                Core::CoreErrors::NULL_OBJECT, XQ_FILE, __LINE__, __func__));
        // A none tested value equals nothing (opEq gives none), so it is in
        // no list.
        if (opEq(tested, literal->getValue()).getBool()) {
            found = true;
            break;
        }
    }
    result = Core::Value(found != m_negated);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> InNode::reduceNot(Core::Ref<QueryNode>& out) {
    XQ_RETURN_IF_ERROR(reduceNotEach({&m_tested}));
    Core::Ref<QueryNodeList> values(new QueryNodeList());
    for (const Core::Ref<QueryNode>& value : *m_values) {
        Core::Ref<QueryNode> reduced;
        XQ_RETURN_IF_ERROR(value->reduceNot(reduced));
        values->append(reduced ? reduced.get() : value.get());
    }
    m_values = values;
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> InNode::applyNot(Core::Ref<QueryNode>& out) {
    m_negated = !m_negated;
    out = Core::Ref<QueryNode>::share(this);
    return Core::Ref<Core::Exception>();
}

void InNode::reduceAnd(Core::Ref<QueryNodeList>&) {
    reduceAndEach({m_tested.get()});
    for (const Core::Ref<QueryNode>& value : *m_values) {
        Core::Ref<QueryNodeList> own;
        value->reduceAnd(own);
    }
}

void InNode::reduceOr(Core::Ref<QueryNodeList>&) {
    reduceOrEach({m_tested.get()});
    for (const Core::Ref<QueryNode>& value : *m_values) {
        Core::Ref<QueryNodeList> own;
        value->reduceOr(own);
    }
}

void InNode::flatten() {
    if (m_tested) m_tested->flatten();
    for (const Core::Ref<QueryNode>& value : *m_values) value->flatten();
}

void InNode::simplify() {
    if (m_tested) m_tested->simplify();
    for (const Core::Ref<QueryNode>& value : *m_values) value->simplify();
}

Core::Ref<QueryCost> InNode::getCost() const {
    if (m_negated) return Core::Ref<QueryCost>(new InCost());
    Core::Ref<Core::HashSet> set(new Core::HashSet());
    for (const Core::Ref<QueryNode>& value : *m_values) {
        const LiteralNode* literalNode = dynamic_cast<const LiteralNode*>(value.get());
        XQ_ASSERT(literalNode != NULL);
        // A value the set cannot hold would be missed by an index lookup.
        if (!literalNode) return Core::Ref<QueryCost>(new InCost());
        set->insert(literalNode->getValue());
    }
    const IdentifierNode* field = dynamic_cast<const IdentifierNode*>(m_tested.get());
    // The record keeps the empty module name its constructor gives it.
    return Core::Ref<QueryCost>(
        new InCost(field ? field->getFieldName() : Core::StringValue(), set.get()));
}
