#include "common/space/query/main/result/IndexScanResult.h"

#include <ostream>

const Core::Type IndexScanResult::TYPE("IndexScanResult");

IndexScanResult::IndexScanResult(const IndexIter& start, const IndexIter& end, long size,
                                 Core::Value::Bound bound, Index* index)
    : m_index(index), m_size(size), m_bound(bound), m_start(start), m_end(end), m_current(start) {}

IndexScanResult::~IndexScanResult() = default;

void IndexScanResult::init() { m_current = m_start; }

StoredEntry* IndexScanResult::next() {
    StoredEntry* entry = m_current.getValue();
    m_current.next();
    return entry;
}

void IndexScanResult::populateStatsInfo(Core::StringValue& scanType, Core::StringValue& indexName) const {
    scanType = "IndexScan";
    Core::IndexDef* def = m_index ? m_index->getIndexDef() : nullptr;
    indexName = indexNameOf(def ? def->getName() : Core::StringValue());
}

void IndexScanResult::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<IndexScanResult>\n";
    Core::writeIndent(out, indent);
    out << "\t<index_to_use>\n";
    if (m_index) m_index->streamOut(out, format, indent + 2);
    out << '\n';
    Core::writeIndent(out, indent);
    out << "\t</index_to_use>\n";
    Core::writeIndent(out, indent);
    out << "\t<index_size> " << (m_index ? m_index->size() : 0) << " </index_size>\n";
    Core::writeIndent(out, indent);
    out << "\t<estimated_cost> " << m_size << " </estimated_cost>\n";
    Core::writeIndent(out, indent);
    out << "\t<needs_eval> " << (m_needsEval ? "true" : "false") << " </needs_eval>\n";
    Core::writeIndent(out, indent);
    out << "</IndexScanResult>";
}
