#include "common/space/main/index/IndexList.h"

#include <ostream>

const Core::Type IndexList::TYPE("IndexList");

IndexList::IndexList() = default;

IndexList::~IndexList() = default;

void IndexList::append(Index* index) {
    if (index) push_back(Core::Ref<Index>::share(index));
}

void IndexList::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<IndexList>\n";
    for (const Core::Ref<Index>& index : *this) {
        index->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "</IndexList>";
}
