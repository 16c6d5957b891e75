#include "common/space/query/main/tree/QueryNodeList.h"

#include <ostream>

#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type QueryNodeList::TYPE("QueryNodeList");
const Core::TClass<QueryNodeList> QueryNodeList::CLASS(QueryNodeList::TYPE);

QueryNodeList::QueryNodeList() = default;

QueryNodeList::~QueryNodeList() = default;

bool QueryNodeList::append(QueryNode* node) {
    if (!node) return false;
    push_back(Core::Ref<QueryNode>::share(node));
    return true;
}

void QueryNodeList::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (const Core::Ref<QueryNode>& node : *this) QueryNode::writeChild(encoder, node.get());
    encoder.writeEnd();
}

int32_t QueryNodeList::deserialize(Core::Decoder& decoder) {
    if (QueryNode::readHeader(TYPE, decoder) != 0) return -1;
    while (decoder.peekTag() != Core::TAG_END) {
        Core::Ref<QueryNode> node;
        if (QueryNode::readChild(decoder, node) != 0) return -1;
        push_back(node);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void QueryNodeList::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<QueryNodeList>\n";
    streamOutEach(out, format, indent);
    Core::writeIndent(out, indent);
    out << "</QueryNodeList>";
}

void QueryNodeList::streamOutEach(std::ostream& out, Core::Format format, int indent) const {
    for (const Core::Ref<QueryNode>& node : *this) {
        QueryNode::streamOutChild(out, node.get(), format, indent + 1);
        out << '\n';
    }
}

namespace {

using Rewrite = Core::Ref<Core::Exception> (QueryNode::*)(Core::Ref<QueryNode>&);

Core::Ref<Core::Exception> rewriteEach(const QueryNodeList& nodes, Rewrite rewrite,
                                       Core::Ref<QueryNodeList>& out) {
    Core::Ref<QueryNodeList> rewritten(new QueryNodeList());
    for (const Core::Ref<QueryNode>& node : nodes) {
        Core::Ref<QueryNode> replacement;
        XQ_RETURN_IF_ERROR((node.get()->*rewrite)(replacement));
        rewritten->append(replacement ? replacement.get() : node.get());
    }
    out = rewritten;
    return nullptr;
}

}  // namespace

Core::Ref<Core::Exception> QueryNodeList::reduceNotEach(Core::Ref<QueryNodeList>& out) const {
    return rewriteEach(*this, &QueryNode::reduceNot, out);
}

Core::Ref<Core::Exception> QueryNodeList::applyNotEach(Core::Ref<QueryNodeList>& out) const {
    return rewriteEach(*this, &QueryNode::applyNot, out);
}

int32_t QueryNodeList::heightOf(const QueryNodeList* list) {
    int32_t height = 0;
    if (list) {
        for (const Core::Ref<QueryNode>& node : *list)
            if (node->getHeight() > height) height = node->getHeight();
    }
    return height + 1;
}

Core::Ref<QueryNodeList> QueryNodeList::copyOf(const QueryNodeList* list) {
    Core::Ref<QueryNodeList> copy(new QueryNodeList());
    if (list) {
        for (const Core::Ref<QueryNode>& node : *list) copy->append(node.get());
    }
    return copy;
}

Core::Ref<QueryNodeList> QueryNodeList::absorbEach(Reduce reduce) const {
    Core::Ref<QueryNodeList> absorbed(new QueryNodeList());
    for (const Core::Ref<QueryNode>& node : *this) {
        Core::Ref<QueryNodeList> nested;
        (node.get()->*reduce)(nested);
        if (!nested) {
            absorbed->append(node.get());
        } else {
            // An empty nested node of the same kind vanishes.
            for (const Core::Ref<QueryNode>& inner : *nested) absorbed->append(inner.get());
        }
    }
    return absorbed;
}

void QueryNodeList::passEach(Reduce reduce) const {
    for (const Core::Ref<QueryNode>& node : *this) {
        Core::Ref<QueryNodeList> ignored;
        (node.get()->*reduce)(ignored);
    }
}

bool QueryNodeList::anyAllowsNull() const {
    for (const Core::Ref<QueryNode>& node : *this)
        if (node->allowNull()) return true;
    return false;
}
