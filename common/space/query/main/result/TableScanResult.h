#pragma once

#include "common/space/main/index/Index.h"
#include "common/space/query/main/result/QueryResult.h"

// The full scan: every entry of one index, from its first entry to its end.
// The index is not owned; the entry store's indexes outlive every result.
class TableScanResult : public QueryResult {
public:
    explicit TableScanResult(Index* index);
    ~TableScanResult() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    void init() override;
    int64_t getSize() const override { return m_size; }
    bool hasNext() override { return m_current != m_end; }
    StoredEntry* next() override;
    // "TableScan" and "KeyIndex", whatever index is walked.
    void populateStatsInfo(Core::StringValue& scanType, Core::StringValue& indexName) const override;

    Index* getIndex() const { return m_index; }
    const IndexIter& getStart() const { return m_start; }
    const IndexIter& getEnd() const { return m_end; }

    static const Core::Type TYPE;

private:
    Index* m_index;
    int64_t m_size;
    IndexIter m_start;
    IndexIter m_end;
    IndexIter m_current;
};
