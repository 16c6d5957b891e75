#pragma once

#include "common/space/main/index/Index.h"
#include "common/space/query/main/result/QueryResult.h"
#include "core/lang/Value.h"

// One range [start, end) of one index, with the entry count the index's
// range search gave (an estimate on a tree index). The index is not owned.
class IndexScanResult : public QueryResult {
public:
    // Takes copies of the two positions.
    IndexScanResult(const IndexIter& start, const IndexIter& end, long size, Core::Value::Bound bound,
                    Index* index);
    ~IndexScanResult() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    void init() override;
    int64_t getSize() const override { return m_size; }
    bool hasNext() override { return m_current != m_end; }
    StoredEntry* next() override;
    // "IndexScan" and the index definition's name ("KeyIndex" for "$key").
    void populateStatsInfo(Core::StringValue& scanType, Core::StringValue& indexName) const override;

    Index* getIndex() const { return m_index; }
    Core::Value::Bound getBound() const { return m_bound; }
    const IndexIter& getStart() const { return m_start; }
    const IndexIter& getEnd() const { return m_end; }

    static const Core::Type TYPE;

private:
    Index* m_index;
    int64_t m_size;
    Core::Value::Bound m_bound;
    IndexIter m_start;
    IndexIter m_end;
    IndexIter m_current;
};
