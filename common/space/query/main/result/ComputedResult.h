#pragma once

#include "common/space/main/index/Index.h"
#include "common/space/query/main/result/QueryResult.h"

// A materialised set: an index of its own, over the template's definition
// and of its kind (tree or hash), into which the planner files the entries
// it found. Filing the same entry twice keeps it once.
class ComputedResult : public QueryResult {
public:
    explicit ComputedResult(const Index* templateIndex);
    ~ComputedResult() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    void init() override;
    int64_t getSize() const override { return static_cast<int64_t>(m_index->size()); }
    bool hasNext() override;
    StoredEntry* next() override;
    // "IndexScan" and the definition's name ("KeyIndex" for "$key").
    void populateStatsInfo(Core::StringValue& scanType, Core::StringValue& indexName) const override;

    void addResult(StoredEntry* entry) { m_index->insert(entry); }
    // The same, with the key the template's secondary index filed it under.
    void addResult(StoredEntry* entry, const IndexKey& key) { m_index->insert(entry, key); }
    Index* getIndex() const { return m_index.get(); }
    IndexIter getBegin() const { return m_index->begin(); }
    IndexIter getEnd() const { return m_index->end(); }

    static const Core::Type TYPE;

private:
    Core::Ref<Index> m_index;
    IndexIter m_current;
};
