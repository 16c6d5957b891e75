#include "common/space/query/main/result/TableScanResult.h"

#include <ostream>

const Core::Type TableScanResult::TYPE("TableScanResult");

TableScanResult::TableScanResult(Index* index)
    : m_index(index),
      m_size(static_cast<int64_t>(index->size())),
      m_start(index->begin()),
      m_end(index->end()),
      m_current(index->begin()) {}

TableScanResult::~TableScanResult() = default;

void TableScanResult::init() { m_current = m_start; }

StoredEntry* TableScanResult::next() {
    StoredEntry* entry = m_current.getValue();
    m_current.next();
    return entry;
}

void TableScanResult::populateStatsInfo(Core::StringValue& scanType, Core::StringValue& indexName) const {
    scanType = "TableScan";
    indexName = "KeyIndex";
}

void TableScanResult::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<TableScanResult>\n";
    Core::writeIndent(out, indent);
    out << "\t<cost> " << m_size << " </cost>\n";
    Core::writeIndent(out, indent);
    out << "</TableScanResult>";
}
