#include "common/space/query/main/result/ComputedResult.h"

#include <ostream>

#include "common/space/main/index/SecondaryHashIndex.h"
#include "common/space/main/index/SecondaryTreeIndex.h"

const Core::Type ComputedResult::TYPE("ComputedResult");

ComputedResult::ComputedResult(const Index* templateIndex) {
    Core::IndexDef* def = templateIndex ? templateIndex->getIndexDef() : nullptr;
    if (def && def->getIndexType() == Core::IndexDef::TREE_INDEX)
        m_index = new SecondaryTreeIndex(def);
    else
        m_index = new SecondaryHashIndex(def);
}

ComputedResult::~ComputedResult() = default;

void ComputedResult::init() { m_current = m_index->begin(); }

bool ComputedResult::hasNext() { return m_current != m_index->end(); }

StoredEntry* ComputedResult::next() {
    StoredEntry* entry = m_current.getValue();
    m_current.next();
    return entry;
}

void ComputedResult::populateStatsInfo(Core::StringValue& scanType, Core::StringValue& indexName) const {
    scanType = "IndexScan";
    Core::IndexDef* def = m_index->getIndexDef();
    indexName = indexNameOf(def ? def->getName() : Core::StringValue());
}

void ComputedResult::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<ComputedResult>\n";
    Core::writeIndent(out, indent);
    out << "\t<index_to_use>\n";
    m_index->streamOut(out, format, indent + 2);
    out << '\n';
    Core::writeIndent(out, indent);
    out << "\t</index_to_use>\n";
    Core::writeIndent(out, indent);
    out << "\t<index_size> " << m_index->size() << " </index_size>\n";
    Core::writeIndent(out, indent);
    out << "</ComputedResult>";
}
