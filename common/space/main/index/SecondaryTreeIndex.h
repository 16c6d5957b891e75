#pragma once

#include "common/space/main/index/TreeIndex.h"

// A non-unique ordered index: every entry filed under the values of the
// definition's fields followed by its entry id, so entries with equal values
// take separate nodes, ordered among themselves by entry id. Exact finds
// answer the end; reads go through ranges and near searches.
class SecondaryTreeIndex : public TreeIndex {
public:
    SecondaryTreeIndex();
    explicit SecondaryTreeIndex(Core::IndexDef* def);
    ~SecondaryTreeIndex() override;

    void insert(StoredEntry* entry) override;
    void insert(StoredEntry* entry, const IndexKey& key) override;
    void erase(StoredEntry* entry) override;
    IndexIter find(StoredEntry* entry) override;
    IndexIter find(Core::Tuple* tuple) override;
    ConstIndexIter find(StoredEntry* entry) const override;
    ConstIndexIter find(Core::Tuple* tuple) const override;
    using TreeIndex::find;
    using TreeIndex::erase;
    IndexIter findNext(UniqueTuple* row) override;
    IndexIter findPrevious(UniqueTuple* row) override;

protected:
    // The probe key: the fields' values and "any", equal to every entry id.
    IndexKey keyOf(Core::Tuple* tuple) const override { return IndexKey(tuple, m_indexDef.get()); }
    IndexKey keyOf(StoredEntry* entry) const override { return IndexKey(entry, m_indexDef.get()); }
};
