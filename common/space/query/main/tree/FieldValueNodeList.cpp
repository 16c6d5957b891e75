#include "common/space/query/main/tree/FieldValueNodeList.h"

#include <cstring>
#include <ostream>

#include "core/collection/HashMap.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type FieldValueNodeList::TYPE("FieldValueNodeList");
const Core::TClass<FieldValueNodeList> FieldValueNodeList::CLASS(FieldValueNodeList::TYPE);

FieldValueNodeList::FieldValueNodeList() = default;

FieldValueNodeList::~FieldValueNodeList() = default;

bool FieldValueNodeList::append(FieldValueNode* node) {
    if (!node) return false;
    push_back(Core::Ref<FieldValueNode>::share(node));
    return true;
}

void FieldValueNodeList::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (const Core::Ref<FieldValueNode>& node : *this) node->serialize(encoder);
    encoder.writeEnd();
}

int32_t FieldValueNodeList::deserialize(Core::Decoder& decoder) {
    if (QueryNode::readHeader(TYPE, decoder) != 0) return -1;
    while (decoder.peekTag() != Core::TAG_END) {
        const char* name = nullptr;
        if (decoder.peekObjectHeader(name) != 0 || std::strcmp(name, FieldValueNode::TYPE.getName()) != 0)
            return -1;
        Core::Ref<FieldValueNode> node(new FieldValueNode());
        if (node->deserialize(decoder) != 0) return -1;
        push_back(node);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void FieldValueNodeList::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<FieldValueNodeList>\n";
    Core::writeIndent(out, indent);
    out << "\t<size> " << size() << " </size>\n";
    for (const Core::Ref<FieldValueNode>& node : *this) {
        node->streamOut(out, format, indent + 1);
        out << "\n";
    }
    Core::writeIndent(out, indent);
    out << "</FieldValueNodeList>";
}

Core::Ref<Core::Exception> FieldValueNodeList::validate(const Core::TupleAdapter& tuple,
                                                        Core::TupleDef* def, bool inPlace) const {
    for (const Core::Ref<FieldValueNode>& node : *this)
        XQ_RETURN_IF_ERROR(node->validate(tuple, def, inPlace));
    return nullptr;
}

Core::Ref<Core::Exception> FieldValueNodeList::visit(Core::Ref<Core::Tuple>& result,
                                                     Core::Tuple* tuple, bool inPlace,
                                                     Core::TupleDef* def, long& ttl) const {
    if (!tuple) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no tuple to update");
    Core::Ref<Core::HashMap> fields(new Core::HashMap());
    if (!inPlace) tuple->toMap(fields.get());
    for (const Core::Ref<FieldValueNode>& node : *this)
        XQ_RETURN_IF_ERROR(node->visit(tuple, inPlace, fields.get(), ttl));
    if (inPlace) return nullptr;

    if (!def) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no tuple definition for the update");
    Core::Ref<Core::Tuple> updated(new Core::Tuple(def));
    XQ_RETURN_IF_ERROR(updated->fromMap(fields.get(), false));
    result = updated;
    return nullptr;
}
