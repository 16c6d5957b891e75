#include "common/space/query/main/tree/QueryNode.h"

#include <cstring>
#include <ostream>

#include "common/space/query/main/cost/QueryCost.h"
#include "common/space/query/main/tree/QueryNodeList.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

QueryNode::QueryNode() : m_height(0) {}

QueryNode::QueryNode(const Core::StringValue& moduleName, int32_t height)
    : m_moduleName(moduleName), m_height(height) {}

QueryNode::~QueryNode() = default;

void QueryNode::serialize(Core::Encoder& encoder) const {
    m_moduleName.serialize(encoder);
    encoder.writeInt32(m_height);
}

int32_t QueryNode::deserialize(Core::Decoder& decoder) {
    // The module name must be a string item; an end item here would leave
    // the name empty, which a writer never produces.
    if (decoder.peekTag() != Core::TYPE_STRING) return -1;
    if (m_moduleName.deserialize(decoder) != 0) return -1;
    // An end item in place of the height reads as 0 (the decoder notes the
    // early end); any other tag fails.
    int32_t height = 0;
    if (decoder.readInt32(height) != 0) return -1;
    m_height = height;
    return 0;
}

bool QueryNode::allowNull() const { return false; }

bool QueryNode::checkLock() const { return false; }

Core::Ref<Core::Exception> QueryNode::reduceNode(Core::Ref<QueryNode>& root) {
    Core::Ref<QueryNode> newRoot;
    XQ_RETURN_IF_ERROR(reduceNot(newRoot));
    // A node that hands back nothing stands for itself.
    if (!newRoot) newRoot = Core::Ref<QueryNode>::share(this);

    // Whatever the root's own absorption hands back is not needed: the root
    // has already taken its flattened operands as its own.
    Core::Ref<QueryNodeList> absorbed;
    newRoot->reduceAnd(absorbed);
    newRoot->reduceOr(absorbed);
    absorbed.reset();

    newRoot->flatten();
    newRoot->simplify();

    if (newRoot.get() != root.get()) root = newRoot;
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> QueryNode::eval(const Core::TupleAdapter& tuple, bool& matches) const {
    matches = false;
    Core::Value result;
    XQ_RETURN_IF_ERROR(visit(tuple, result));
    matches = result.getBool();
    return Core::Ref<Core::Exception>();
}

int32_t QueryNode::computeHeight(const QueryNode* a, const QueryNode* b, const QueryNode* c) {
    int32_t height = -1;
    for (const QueryNode* n : {a, b, c}) {
        if (n && n->m_height > height) height = n->m_height;
    }
    return height + 1;
}

void QueryNode::writeChild(Core::Encoder& encoder, const QueryNode* child) {
    if (child)
        child->serialize(encoder);
    else
        encoder.writeNone();
}

int32_t QueryNode::readChild(Core::Decoder& decoder, Core::Ref<QueryNode>& out) {
    out.reset();
    // Only an object header can start a node; a none item, a missing item
    // (end) or a scalar is not one.
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    Core::Value value;
    if (value.deserialize(decoder, true) != 0) return -1;
    QueryNode* node = dynamic_cast<QueryNode*>(value.getObject());
    if (!node) return -1;
    out = Core::Ref<QueryNode>::share(node);
    return 0;
}

int32_t QueryNode::readHeader(const Core::Type& type, Core::Decoder& decoder) {
    if (decoder.peekTag() != Core::TAG_OBJECT_HEADER) return -1;
    const char* name = nullptr;
    if (decoder.readObjectHeader(name) != 0 || !name) return -1;
    return std::strcmp(name, type.getName()) == 0 ? 0 : -1;
}

void QueryNode::writeHeader(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(getCommonType().getName());
}

Core::Ref<Core::Exception> QueryNode::reduceNotEach(std::initializer_list<Core::Ref<QueryNode>*> operands) {
    for (Core::Ref<QueryNode>* operand : operands) {
        if (!*operand) continue;
        Core::Ref<QueryNode> reduced;
        Core::Ref<Core::Exception> err = (*operand)->reduceNot(reduced);
        if (err) return err;
        if (reduced) *operand = reduced;
    }
    return Core::Ref<Core::Exception>();
}

void QueryNode::reduceAndEach(std::initializer_list<QueryNode*> operands) {
    for (QueryNode* operand : operands) {
        Core::Ref<QueryNodeList> own;
        if (operand) operand->reduceAnd(own);
    }
}

void QueryNode::reduceOrEach(std::initializer_list<QueryNode*> operands) {
    for (QueryNode* operand : operands) {
        Core::Ref<QueryNodeList> own;
        if (operand) operand->reduceOr(own);
    }
}

void QueryNode::streamOutChild(std::ostream& out, const QueryNode* child, Core::Format format,
                               int indent) {
    if (child) {
        child->streamOut(out, format, indent);
    } else {
        Core::writeIndent(out, indent);
        out << "<NULL/>";
    }
}
