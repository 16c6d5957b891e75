#include "common/space/query/main/result/QueryResultList.h"

#include <ostream>

const Core::Type QueryResultList::TYPE("QueryResultList");

QueryResultList::QueryResultList() : m_position(-1) {}

QueryResultList::~QueryResultList() = default;

void QueryResultList::append(QueryResult* result) {
    if (result) m_members.push_back(Core::Ref<QueryResult>::share(result));
}

void QueryResultList::skipEmpty() {
    while (m_position >= 0 && !m_members[static_cast<uint64_t>(m_position)]->hasNext()) {
        ++m_position;
        if (static_cast<uint64_t>(m_position) >= m_members.size()) m_position = -1;
    }
}

void QueryResultList::init() {
    m_position = -1;
    if (m_members.empty()) return;
    for (Core::Ref<QueryResult>& member : m_members) member->init();
    m_position = 0;
    skipEmpty();
}

int64_t QueryResultList::getSize() const {
    int64_t size = 0;
    for (const Core::Ref<QueryResult>& member : m_members) size += member->getSize();
    return size;
}

StoredEntry* QueryResultList::next() {
    StoredEntry* entry = m_members[static_cast<uint64_t>(m_position)]->next();
    skipEmpty();
    return entry;
}

void QueryResultList::populateStatsInfo(Core::StringValue& scanType, Core::StringValue& indexName) const {
    scanType = "TableScan";
    indexName = "KeyIndex";
}

void QueryResultList::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<QueryResultList>\n";
    Core::writeIndent(out, indent);
    out << "\t<filter> \"" << m_filter << "\" </filter>\n";
    for (const Core::Ref<QueryResult>& member : m_members) {
        member->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "\t<size> " << getSize() << " </size>\n";
    Core::writeIndent(out, indent);
    out << "</QueryResultList>";
}
