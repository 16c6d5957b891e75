#pragma once

#include "common/space/main/index/TreeIndex.h"

// The unique key index of a space whose key definition is a tree index:
// every entry filed under the tuple key of its value tuple, in key order.
class PrimaryTreeIndex : public TreeIndex {
public:
    PrimaryTreeIndex();
    explicit PrimaryTreeIndex(Core::IndexDef* def);
    ~PrimaryTreeIndex() override;

    void insert(StoredEntry* entry) override;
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
    IndexKey keyOf(Core::Tuple* tuple) const override { return IndexKey(tuple); }
    IndexKey keyOf(StoredEntry* entry) const override;
};
