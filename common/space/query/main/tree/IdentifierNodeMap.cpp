#include "common/space/query/main/tree/IdentifierNodeMap.h"

#include <ostream>

const Core::Type IdentifierNodeMap::TYPE("IdentifierNodeMap");

IdentifierNodeMap::IdentifierNodeMap() = default;

IdentifierNodeMap::~IdentifierNodeMap() = default;

void IdentifierNodeMap::addIdentifier(const Core::StringValue& name, QueryNode* node) {
    Core::Ref<QueryNodeList>* list = find(name);
    if (!list) {
        insert(name, Core::Ref<QueryNodeList>(new QueryNodeList()));
        list = find(name);
    }
    (*list)->append(node);
}

Core::Ref<QueryNodeList> IdentifierNodeMap::getNodeList(const Core::StringValue& name) const {
    const Core::Ref<QueryNodeList>* list = find(name);
    return list ? *list : Core::Ref<QueryNodeList>();
}

void IdentifierNodeMap::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<IdentifierNodeMap>\n";
    for (ConstIter it = begin(); it != end(); ++it) {
        Core::writeIndent(out, indent);
        out << "\t<entry>\n";
        Core::writeIndent(out, indent);
        out << "\t\t<key>" << it.key() << "</key>\n";
        it.value()->streamOut(out, format, indent + 2);
        out << '\n';
        Core::writeIndent(out, indent);
        out << "\t</entry>\n";
    }
    Core::writeIndent(out, indent);
    out << "</IdentifierNodeMap>";
}
