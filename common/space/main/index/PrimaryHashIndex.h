#pragma once

#include "common/space/main/StoredEntry.h"
#include "common/space/main/index/HashIndex.h"
#include "common/space/main/index/TIndexIterHolder.h"
#include "core/collection/THashTable.h"

// The unique index on the space key for a hash key definition: one hash map
// from the tuple key of each entry's value tuple to the entry, with ordered
// chains. Its version is the table's change counter: -1 while it never held
// an entry, then one more on every growth, release and clear.
class PrimaryHashIndex : public HashIndex {
public:
    typedef Core::THashMap<IndexKey, Core::Ref<StoredEntry>> Map;

    // The map's iterator, which also tells the table version it was made at.
    class Iter : public Map::Iter {
    public:
        int32_t getVersion() const { return this->m_changeCounter; }
    };
    struct Traits {
        typedef PrimaryHashIndex::Iter Iter;
        static void next(Iter& it) { ++it; }
        static void prev(Iter&) {}
        static bool isValid(const Iter& it) {
            return it.table() && it.getVersion() == it.table()->changeCounter();
        }
    };
    typedef TIndexIterHolder<Traits> Holder;
    typedef TIndexConstIterHolder<Traits> ConstHolder;

    PrimaryHashIndex();
    explicit PrimaryHashIndex(Core::IndexDef* def);
    ~PrimaryHashIndex() override;

    uint64_t size() const override { return m_map.size(); }
    void insert(StoredEntry* entry) override;
    StoredEntry* get(Core::Tuple* tuple) const override;
    void erase(StoredEntry* entry) override;
    void clear() override;
    IndexIter find(StoredEntry* entry) override;
    IndexIter find(Core::Tuple* tuple) override;
    ConstIndexIter find(StoredEntry* entry) const override;
    ConstIndexIter find(Core::Tuple* tuple) const override;
    // The entry whose key fields equal key's values (count 1), or none; key
    // must hold a value for every key field.
    void find(IndexIter& first, IndexIter& last, const IndexKey& key, long& count) override;
    void find(ConstIndexIter& first, ConstIndexIter& last, const IndexKey& key,
              long& count) const override;
    IndexIter findNear(Core::Tuple* tuple) override;
    IndexIter findNext(UniqueTuple* row) override;
    // End: a hash index has no backward order.
    IndexIter findPrevious(UniqueTuple* row) override;
    ConstIndexIter findNear(Core::Tuple* tuple) const override;
    IndexIter findNear(StoredEntry* entry) override;
    ConstIndexIter findNear(StoredEntry* entry) const override;
    IndexIter begin() override;
    IndexIter end() override;
    ConstIndexIter begin() const override;
    ConstIndexIter end() const override;
    void erase(IndexIter& pos) override;
    int32_t getVersionId() const override { return m_map.changeCounter(); }

private:
    Iter exact(const IndexKey& key) const;
    Iter near(const IndexKey& key) const;
    void rangeFind(Iter& first, Iter& last, const IndexKey& key, long& count) const;

    Map m_map;
};
