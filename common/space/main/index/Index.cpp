#include "common/space/main/index/Index.h"

#include <ostream>

const Core::Type Index::TYPE("Index");

Index::Index() : m_isBuilt(true) {}

Index::Index(Core::IndexDef* def) : m_indexDef(Core::Ref<Core::IndexDef>::share(def)), m_isBuilt(true) {}

Index::~Index() = default;

void Index::initialize(const Core::StringValue& name, Core::IndexDef* def) {
    m_name = name;
    if (def != m_indexDef.get()) m_indexDef = Core::Ref<Core::IndexDef>::share(def);
}

int32_t Index::getVersionId() const { return 0; }

void Index::insert(StoredEntry* entry, const IndexKey&) { insert(entry); }

void Index::streamOutAs(std::ostream& out, int indent, const char* tag) const {
    Core::writeIndent(out, indent);
    out << '<' << tag << ">\n";
    if (m_indexDef) m_indexDef->streamOut(out, Core::FORMAT_COMPACT, indent + 1);
    out << '\n';
    Core::writeIndent(out, indent);
    out << "\t<size>" << size() << "</size>\n";
    Core::writeIndent(out, indent);
    out << "</" << tag << '>';
}

void Index::streamOut(std::ostream& out, Core::Format, int indent) const {
    streamOutAs(out, indent, "Index");
}
